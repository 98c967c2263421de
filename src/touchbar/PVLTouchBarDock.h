#pragma once

#include "platform/core/Clock.h"
#include "touchbar/PVLTouchBarRowWidget.h"

#include <QHash>
#include <QPointer>
#include <QVariantList>

class PVLTouchBarButton;
class PVLTouchBarPressRecognizer;
class VXMacWinHandler;

// The Dock widget of the bar (trigger type 656): the Dock's items as a scrolling row of
// icons, each with its badge and a dot under running applications, filtered and ordered
// by the item settings. A tap presses the Dock item and runs the widget's own actions; a
// long press shows the Dock's window overview for it. The items and badges come from the
// window manager's reading of the Dock, which polls every 8 seconds while a Dock widget
// exists. Main thread.
class PVLTouchBarDock : public PVLTouchBarRowWidget
{
    Q_OBJECT
public:
    static constexpr qint64 kType = 656;
    static constexpr double kItemWidth = 40;
    static constexpr double kItemHeight = 30;
    static constexpr double kStatusCheckTime = 8;

    // windows: the window manager that reads the Dock (not owned); perform runs the
    // widget trigger's own actions after a tap.
    PVLTouchBarDock(Gesture* row, VXMacWinHandler* windows, std::function<void(Gesture*)> perform);
    ~PVLTouchBarDock() override;

    void updateApps() override;
    void activateApplication(PVLTouchBarButton* button);
    void pressAndHold(PVLTouchBarPressRecognizer& recognizer);

    // ---- the rules as data
    // Orders Dock items by the order number under the key of the settings (0 keeps the
    // Dock's order): 1 running first, then the others, then folders; 2 not running
    // (folders included) before running; 3 folders first. Stable within each class.
    static QVariantList sortedArray(const QVariantList& items, qint64 order);
    // The items the settings let through, in order (hide flags and the title list).
    static QVariantList filtered(const QVariantList& items, const QVariantMap& settings);
    // The item views shown, left to right.
    QList<QWidget*> itemViews() const;

protected:
    void viewDidLoad() override;
    void appLaunched() override;
    void appQuit() override;

private:
    void reloadLater();

    VXMacWinHandler* m_windows;
    std::function<void(Gesture*)> m_perform;
    QHash<QString, QPointer<PVLTouchBarButton>> m_appButtons;
    pvl::Timer m_reload;
};
