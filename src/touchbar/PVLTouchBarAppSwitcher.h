#pragma once

#include "touchbar/PVLTouchBarRowWidget.h"

#include <QHash>
#include <QList>
#include <QPointer>

class PVLTouchBarButton;

// One application in the front-to-back order: its process, its bundle (the folder or
// executable it was started from) and whether it counts as a regular application (one
// with a normal window).
struct PVLLaunchedApplication
{
    qint64 pid = 0;
    QString bundlePath;
    bool regular = false;
};

// The running applications front to back (most recently active first), read from the
// window system's stacking order: the owners of the windows from the top, each once.
QList<PVLLaunchedApplication> CopyLaunchedApplicationsInFrontToBackOrder();

// The app switcher widget of the bar (trigger type 635): one icon button per running
// regular application, front to back, in a scrolling row; a tap brings the application
// forward with all its windows and runs the widget's own actions. Buttons are kept by
// bundle path for the life of the widget. Main thread.
class PVLTouchBarAppSwitcher : public PVLTouchBarRowWidget
{
    Q_OBJECT
public:
    static constexpr qint64 kType = 635;
    static constexpr double kButtonWidth = 40;
    static constexpr double kButtonHeight = 30;

    // perform runs the widget trigger's own actions after a tap.
    PVLTouchBarAppSwitcher(Gesture* row, std::function<void(Gesture*)> perform);
    ~PVLTouchBarAppSwitcher() override;

    void updateApps() override;
    void activateApplication(PVLTouchBarButton* button);

    // The front-to-back list (replaceable in tests).
    using Lister = std::function<QList<PVLLaunchedApplication>()>;
    void setLister(Lister lister) { m_lister = std::move(lister); }
    // The buttons shown, left to right, and the process each one raises.
    QList<PVLTouchBarButton*> shownButtons() const;
    static qint64 pidOf(const PVLTouchBarButton* button);
    int cachedButtonCount() const { return int(m_appButtons.size()); }

private:
    PVLTouchBarButton* makeButton(qint64 pid, const QString& bundlePath);

    std::function<void(Gesture*)> m_perform;
    Lister m_lister;
    QHash<QString, QPointer<PVLTouchBarButton>> m_appButtons;
};
