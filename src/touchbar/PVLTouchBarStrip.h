#pragma once

#include "platform/touchbar/TouchBarPresenter.h"

#include <QPointer>
#include <QRect>

#include <memory>

class QWidget;

// The Touch Bar of this system: a strip on screen, 1085 by 30 points at the bottom
// centre of the primary screen, frameless, above other windows, without a taskbar entry
// and never taking the focus, so that a user with a mouse gets the same bar. The
// control-strip area (80 points at the left end) holds the program's tray item; with
// placement 0 the bar fills the remaining 1005 points beside it, with placement 1 the
// whole width; minimised, only the control-strip area stays. It shows on every desktop
// and keeps its band of the screen, so that maximised windows end above it. The strip is on screen
// only while it is switched on; while off, every call is only recorded.
class PVLTouchBarStrip : public pvl::RecordingTouchBarPresenter
{
public:
    static constexpr const char* kWindowTitle = "Pivolan Touch Bar";
    // The user default that switches the strip on.
    static constexpr const char* kEnabledKey = "PVLTouchBarStripEnabled";

    PVLTouchBarStrip();
    ~PVLTouchBarStrip() override;

    bool isStripEnabled() const { return m_enabled; }
    void setStripEnabled(bool enabled);

    // The window (null until first switched on).
    QWidget* window() const { return m_window.get(); }
    // Where the window goes for the current state on a screen of that geometry; empty
    // when nothing is to show.
    QRect windowFrame(const QRect& screen) const;
    // Where the bar's view and the tray item sit in the window; empty when not shown.
    QRect barRect() const;
    QRect trayRect() const;

    void postEventWithMouseActivity(int activity, double x, double y) override;

protected:
    void stateChanged() override;

private:
    void ensureWindow();
    void layout();
    void markAsDock();
    void askToSkipTaskbar();
    void reserveSpace(const QRect& frame);
    bool stillWithdrawn();
    // Takes a view the strip no longer shows out of its window.
    void letGo(QWidget* view);

    class WithdrawalWatch;

    bool m_enabled = false;
    // Hidden on X11 and not yet let go by the window manager.
    bool m_withdrawing = false;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<WithdrawalWatch> m_withdrawalWatch;
    // The views placed in the window last: one taken away since (the tray item removed)
    // is let go, not left on show over the bar.
    QPointer<QWidget> m_placedBar;
    QPointer<QWidget> m_placedTray;
};
