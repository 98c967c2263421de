#pragma once

#include "legacyprefs/PVLLegacyTouchBarSettings.h"

#include <QObject>
#include <QPointer>
#include <QPushButton>

#include "legacyprefs/PVLLegacyTabs.h"

#include <array>
#include <functional>

class QAbstractButton;
class QMenu;
class WindowController;

// The trigger page's controls that run window commands without a place of their own: a
// row under each trigger table with the information button of the selected row's trigger
// type and the tab's help or icon buttons; the plug-in triggers' add and delete buttons
// and trigger pop-up; the printout and support buttons under the app list. Every control
// runs an existing command of the window. Owned by the window controller.
class PVLLegacyWindowControls : public QObject
{
    Q_OBJECT
public:
    // The plug-in triggers' tab (it has no category button: the other-triggers tab leads
    // to it).
    static constexpr int kPluginTab = 4;
    static constexpr int kOtherTriggersTab = 7;

    explicit PVLLegacyWindowControls(WindowController& window);
    ~PVLLegacyWindowControls() override;

    // The button's menu pops up with its first item at the pointer.
    void showLegacySupportMenu(QAbstractButton* button);
    // The trigger type an information button shows for the row: the row's own, for an
    // attached action its trigger's; 0 for none.
    static qint64 informationTag(const class Gesture* row);

    QPushButton* informationButton(int tab) const;
    PVLPluginButton* pluginButton() const { return m_pluginButton; }
    QPushButton* supportButton() const { return m_supportButton; }
    // How a menu pops up (at the pointer, its first item under it); tests replace it.
    std::function<void(QMenu*)> popupMenu;

private:
    void buildTabRows();
    void buildPluginControls(class QHBoxLayout* row);
    void buildAppListButtons();
    QMenu* buildSupportMenu(QWidget* parent);
    void selectionChanged(int tab);

    WindowController& m_window;
    std::array<QPointer<QPushButton>, PVLLegacyTabs::kCount> m_information{};
    QPointer<PVLPluginButton> m_pluginButton;
    QPointer<QPushButton> m_supportButton;
    bool m_updatingControls = false;
};
