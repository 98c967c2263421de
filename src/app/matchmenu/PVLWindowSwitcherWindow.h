#pragma once

#include "platform/core/NotificationCenter.h"

#include <QWidget>

#include <functional>

class PVLWorkaroundButton;

// The program's borderless panel of buttons (the window switcher and the multiple-match
// menu): it stays above other windows, deletes itself when closed, and closes on a left
// mouse-down in another of the program's windows, when another application takes the
// focus, and on the in-process notification "otherPVLMenuDidOpen". A close asked for in
// the first 0.3 seconds after it was made is ignored, so the click that opened it does
// not close it again. Callers add buttons, set the geometry and show it.
class PVLWindowSwitcherWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char* kOtherMenuDidOpenNotification = "otherPVLMenuDidOpen";

    PVLWindowSwitcherWindow();
    ~PVLWindowSwitcherWindow() override;

    // When the panel was made (seconds on the program's clock).
    double openTime() const { return m_openTime; }

    // Shows the panel in front and makes it the key window.
    void showInFront();

    // The window switcher's choice: raises the button's window and brings its
    // application to the front with that window; a button without a window does nothing.
    void menuItemSelected(const PVLWorkaroundButton* button);

    // Run whenever a panel closes (the action engine learns that the switcher closed).
    static void setWindowSwitcherDidClose(std::function<void()> handler);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    double m_openTime;
    pvl::ScopedObserver m_otherMenuObserver;
    bool m_monitoring = true;
};
