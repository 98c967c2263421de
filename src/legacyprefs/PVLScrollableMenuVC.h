#pragma once

#include "platform/core/NotificationCenter.h"

#include <QList>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

class PVLMenuHoverButton;

// The row of trigger-category buttons over the legacy window's trigger tabs: one button
// per family, shown or hidden by one user default each, the visible ones packed from the
// left without gaps. Changes of the defaults apply only while the user is active (some
// input within the last 20 seconds), so a script writing them does not rearrange it.
class PVLScrollableMenuVC : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kIdleSeconds = 20.0;

    // One category: its user default, its button's name and the tab its button selects.
    struct Category
    {
        const char* defaultsKey;
        const char* button;
        int tab;
        const char* title;
    };
    enum CategoryIndex
    {
        PVLRemote,
        MagicMouse,
        Trackpad,
        Keyboard,
        Drawings,
        NormalMice,
        SiriRemote,
        TouchBar,
        OtherTriggers,
        kCategoryCount
    };
    // In layout order.
    static const std::array<Category, kCategoryCount>& categories();
    // The order in which flags are applied (load and defaults changes).
    static const std::array<CategoryIndex, kCategoryCount>& applyOrder();

    explicit PVLScrollableMenuVC(QWidget* parent = nullptr);
    ~PVLScrollableMenuVC() override;

    // The buttons in layout order.
    const QList<PVLMenuHoverButton*>& buttonArray() const { return m_buttons; }
    PVLMenuHoverButton* button(CategoryIndex c) const { return m_buttons.value(c); }
    bool flag(CategoryIndex c) const { return m_flags[size_t(c)]; }

    void configureTab(CategoryIndex c, bool shown);
    void configureTrackpadTab(bool shown) { configureTab(Trackpad, shown); }
    void configureMagicMouseTab(bool shown) { configureTab(MagicMouse, shown); }
    void configureKeyboardTab(bool shown) { configureTab(Keyboard, shown); }
    void configureAppleRemoteTab(bool shown) { configureTab(TouchBar, shown); }
    void configurePVLRemoteTab(bool shown) { configureTab(PVLRemote, shown); }
    void configureNormalMiceTab(bool shown) { configureTab(NormalMice, shown); }
    void configureOtherTriggersTab(bool shown) { configureTab(OtherTriggers, shown); }
    void configureDrawingsTab(bool shown) { configureTab(Drawings, shown); }
    void configureSiriRemoteTab(bool shown) { configureTab(SiriRemote, shown); }

    // Moves each button to the right edge of the one before it, or to that one's place
    // when it is hidden.
    void arrangeButtons();
    // Schedules applying changed defaults on the main queue.
    void userDefaultsChanged();
    // Applies changed defaults now (unless the user has been idle).
    void applyChangedDefaults();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<PVLMenuHoverButton*> m_buttons;
    std::array<bool, kCategoryCount> m_flags{};
    std::vector<pvl::ScopedObserver> m_observers;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
