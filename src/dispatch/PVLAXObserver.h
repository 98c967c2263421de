#pragma once

#include "dispatch/context/PVLContextNeighbours.h"
#include "platform/core/Clock.h"
#include "platform/desktop/Desktop.h"

#include <QString>

#include <optional>
#include <vector>

class PVLSwitchObserver;

// The focused-element observer: follows, through the desktop's accessibility service,
// the title of the frontmost app's focused window and the role and subrole of its
// focused element. These feed the conditions "windowName", "focusedElementRole" and
// "focusedElementSubrole" of the activation groups. Observation costs the observed app
// work, so it runs only while a loaded condition needs one of the values (or the
// condition builder is open); every change of a value asks the context tracker to
// evaluate the groups again.
//
// The context tracker owns the one instance and hands it each new frontmost app. Main
// thread only: the accessibility callbacks, the retries and the delayed reads all run
// there.
class PVLAXObserver : public PVLAXObserving
{
public:
    static constexpr int kMaxRegistrationRetries = 20;
    static constexpr double kRetryInterval = 0.1;

    PVLAXObserver() = default;
    ~PVLAXObserver() override;
    PVLAXObserver(const PVLAXObserver&) = delete;
    PVLAXObserver& operator=(const PVLAXObserver&) = delete;

    // The tracker whose activation-group flags decide what is observed and which
    // evaluates the groups on every change (not owned; null observes nothing).
    void setSwitchObserver(PVLSwitchObserver* tracker) { m_tracker = tracker; }

    // ---- PVLAXObserving
    QString currentWindowTitle() const override { return m_currentWindowTitle; }
    QString currentlyFocusedElementRole() const override { return m_currentlyFocusedElementRole; }
    QString currentlyFocusedElementSubRole() const override { return m_currentlyFocusedElementSubRole; }
    void setCurrentWindowTitle(const QString& title) override { m_currentWindowTitle = title; }
    void setCurrentlyFocusedElementRole(const QString& role) override { m_currentlyFocusedElementRole = role; }
    void setCurrentlyFocusedElementSubRole(const QString& subrole) override
    {
        m_currentlyFocusedElementSubRole = subrole;
    }
    // Starts observing a new frontmost app (the previous app's registrations end).
    void applicationChanged(const pvl::RunningApplication& app) override;

    const std::optional<pvl::RunningApplication>& runningApplication() const { return m_runningApplication; }
    const std::optional<pvl::AXElement>& applicationElement() const { return m_applicationElement; }
    const std::optional<pvl::AXElement>& focusedWindowElementForAXTitleChangedNotification() const
    {
        return m_focusedWindowElementForAXTitleChangedNotification;
    }
    pvl::AXObserverId observer() const { return m_observer; }

    // Read the current value(s); a change asks the tracker to evaluate the groups.
    void updateTitleOfFocusedWindow();
    void updateFocusedElement();
    // Moves the title notification to the window focused now.
    void startListeningToTitleChangedNotificationOfFocusedWindow();
    // Register the app-level notification; true when registered. A refused registration
    // is retried kMaxRegistrationRetries times, kRetryInterval apart, refreshing the
    // value before each retry.
    bool listenForWindowNotificationsOfCurrentApp(int attempt);
    bool listenForFocusedElementNotificationsOfCurrentApp(int attempt);
    void stopTitleNotification();
    void stopFocusedElementObservation();
    void stopFocusedWindowObservation();
    // Removes every registration and ends the observer.
    void resetNotifications();
    // The one place that registers and unregisters; true when done or nothing to do.
    bool observeAXNotification(const pvl::AXElement& element, const QString& notification, bool add);

    // The accessibility callback.
    void observerCallback(const pvl::AXElement& element, const QString& notification);

private:
    bool windowTitleObservingNecessary() const;
    bool focusedElementObservingNecessary() const;
    void askTrackerToEvaluate();
    bool listenForAppNotification(int attempt, const char* notification, void (PVLAXObserver::*refresh)(),
                                  bool (PVLAXObserver::*listen)(int));
    std::optional<pvl::AXElement> focusedWindowOfApp() const;
    // Runs fn on the main queue after the delay, unless the observed app changes first.
    void schedule(double seconds, std::function<void()> fn);
    void cancelPendingWork();

    PVLSwitchObserver* m_tracker = nullptr;
    QString m_currentWindowTitle;
    QString m_currentlyFocusedElementRole;
    QString m_currentlyFocusedElementSubRole;
    std::optional<pvl::RunningApplication> m_runningApplication;
    std::optional<pvl::AXElement> m_applicationElement;
    std::optional<pvl::AXElement> m_focusedWindowElementForAXTitleChangedNotification;
    pvl::AXObserverId m_observer = 0;
    // Retries and delayed reads for the app observed now; cancelled when it changes.
    std::vector<pvl::Timer> m_pending;
};
