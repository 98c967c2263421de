#pragma once

#include "platform/core/Clock.h"

#include <QMainWindow>
#include <QPointer>

class PVLRootPreferencesWC;
#include "app/ui/PVLSharedControls.h"

// The preferences window. It announces which list or search field has the keyboard
// focus and refuses focus changes while the configuration column rebuilds its key-view
// loop; it reports its life to its root window controller (the window's delegate): key,
// resigning, closing and the end of a resize by the user.
class PVLNewPreferencesWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit PVLNewPreferencesWindow(QWidget* parent = nullptr);
    ~PVLNewPreferencesWindow() override;

    void setController(PVLRootPreferencesWC* controller) { m_controller = controller; }
    PVLRootPreferencesWC* controller() const { return m_controller; }
    // The root window controller of the preferences window that holds w, if any.
    static PVLRootPreferencesWC* rootOf(const QWidget* w);

    PVLSearchField* currentlyActiveSearchField() const { return m_activeSearchField; }
    void setCurrentlyActiveSearchField(PVLSearchField* field) { m_activeSearchField = field; }

    // Sets the frame from code: the end of such a resize stores nothing.
    void setFrameByProgram(const QRect& frame);
    // The frame the window opens with (the designed or the stored one), from code as
    // well; the window, its decoration included, is kept on the screen.
    void openAt(const QRect& frame);

    // The pause after the last resize step that ends a resize by the user.
    static constexpr double kLiveResizeEndDelay = 0.3;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The focus moved from old to now (QApplication::focusChanged).
    void focusChanged(QWidget* old, QWidget* now);

    QPointer<PVLRootPreferencesWC> m_controller;
    QPointer<PVLSearchField> m_activeSearchField;
    QSize m_programSize;
    pvl::Timer m_resizeEnd;
    bool m_refocusing = false;
};
