#pragma once

#include "platform/desktop/Desktop.h"

#include <deque>
#include <mutex>

namespace pvl {

// A desktop held in memory. Tests set it up (screens, pointer, apps, the frontmost app,
// the answers to alerts) and read back what the program did (alerts shown).
class SimDesktop : public Desktop
{
public:
    SimDesktop();

    // ---- Desktop
    QList<Screen> screens() const override;
    QPointF pointerLocation() const override;
    QList<RunningApplication> runningApplications() const override;
    std::optional<RunningApplication> frontmostApplication() const override;
    qint64 currentProcessId() const override;
    AlertResponse runModalAlert(const AlertRequest& alert) override;

    // ---- driving the simulation
    void setScreens(const QList<Screen>& screens);
    void setPointerLocation(const QPointF& p);
    // Adds (or replaces, by pid) a running application.
    void launchApplication(const RunningApplication& app);
    void terminateApplication(qint64 pid);
    // Makes the app with this pid frontmost; false when no such app runs.
    bool activateApplication(qint64 pid);
    void setCurrentProcessId(qint64 pid);

    // Answers for the next alerts, in order; an alert without a queued answer gets
    // button 0.
    void queueAlertResponse(AlertResponse r);
    QList<AlertRequest> alertsShown() const;

private:
    mutable std::mutex m_mutex;
    QList<Screen> m_screens;
    QPointF m_pointer;
    QList<RunningApplication> m_apps;
    qint64 m_frontmostPid = 0;
    qint64 m_ownPid = 0;
    std::deque<AlertResponse> m_alertResponses;
    QList<AlertRequest> m_alerts;
};

} // namespace pvl
