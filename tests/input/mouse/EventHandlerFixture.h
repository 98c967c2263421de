/*
 * Puts a real PVLEventHandler between an environment that records its requests and a simulated
 * source of taps. A test calls start(), changes env, the defaults or the source, and then reads
 * the outcome from states() and from what env recorded. The handler works on the fixture's own
 * env, so a field changed after start() takes effect on the running handler. states() dereferences
 * the handler and therefore needs a start() before it.
 */
#pragma once

#include "PvlTest.h"
#include "QuietEventHandlerEnvironment.h"

#include "app/PVLRegisteredDefaults.h"
#include "input/mouse/PVLEventHandler.h"
#include "platform/events/SimEventTapSource.h"

#include <QList>

#include <optional>

// The handler's neighbours, recording what the handler asks of them.
class RecordingEventHandlerEnvironment : public QuietEventHandlerEnvironment
{
public:
    bool processTrusted() const override { return trusted; }
    bool accessibilityApiEnabled() const override { return false; }
    QString frontmostApp() const override { return front; }
    bool monitorMouseMovementForApp(const QString& app) const override { return monitoredApps.contains(app); }
    bool isTPPinchingOrRotatingUsed() const override { return pinchingOrRotating; }
    bool hasSnapAreaController() const override { return snapAreas; }
    void restartApp() override { ++restarts; }
    void endProcess(int status) override { endStatus = status; }
    void setCurrentlyRecordingShortcut(bool on) override { recording = on; }
    void setLastShortcutRecordingTime(double t) override { recordingStamps.append(t); }
    void sendEventToApplication(const pvl::TapEvent& e) override { sentToApplication.append(e); }
    void deliverUserNotification(const pvl::UserNotification& n) override { notifications.append(n); }
    pvl::AlertResponse runModalAlert(const pvl::AlertRequest& a) override
    {
        alerts.append(a);
        return {};
    }
    double secondsSinceLastInputEvent() const override { return idleSeconds; }
    void leftMouseUp() override { ++leftMouseUps; }
    void resetPinch() override { ++resetPinches; }
    void keyboardReenableAll() override { ++keyboardReenables; }
    void keyboardDisable(bool d) override { keyboardDisables.append(d); }
    void setCmdTab(bool on) override { cmdTabs.append(on); }

    // These initial values are also what an assignment of {} to env brings back, which the table
    // tests use between cases. The object stays in place, so a handler still alive keeps a valid
    // environment.
    bool trusted = true;
    QString front = QStringLiteral("org.example.editor");
    QStringList monitoredApps;
    bool pinchingOrRotating = false;
    bool snapAreas = false;
    double idleSeconds = 0;

    int restarts = 0;
    // Empty until endProcess() is called, so a process ended with status 0 differs from one never
    // ended.
    std::optional<int> endStatus;
    bool recording = false;
    QList<double> recordingStamps;
    QList<pvl::TapEvent> sentToApplication;
    QList<pvl::UserNotification> notifications;
    QList<pvl::AlertRequest> alerts;
    int leftMouseUps = 0;
    int resetPinches = 0;
    int keyboardReenables = 0;
    QList<bool> keyboardDisables;
    QList<bool> cmdTabs;
};

// A handler on a chain of its own, fed by the simulated source, with the program's
// registered defaults.
class EventHandlerFixture : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        defaults->registerDefaults(PVLRegisteredDefaults::registrationDictionary(true));
    }
    void TearDown() override
    {
        handler.reset();
        PvlTest::TearDown();
    }

    PVLEventHandler& start()
    {
        // The old handler goes first: make_unique alone would build the new one before the
        // assignment destroyed the old, and two handlers would share the chain for a moment.
        handler.reset();
        handler = std::make_unique<PVLEventHandler>(env, chain);
        return *handler;
    }

    // The taps by PVLEventHandler::TapId: '1' on, '0' off, 'x' invalid, '-' none.
    QString states() const
    {
        QString s;
        for (int id = 0; id < PVLEventHandler::kTapCount; ++id) {
            const auto& tap = handler->tap(PVLEventHandler::TapId(id));
            // The order of the tests matters: a missing tap must be caught before it is
            // dereferenced, and an invalid one is shown as 'x' whatever its enabled state. In
            // "1010001101-" the flags, session click, scroll, normal mice and non-intercepting
            // drag taps are on, and the shortcut fetch tap does not exist yet.
            s += !tap ? QChar('-') : !tap->isValid() ? QChar('x') : tap->isEnabled() ? QChar('1') : QChar('0');
        }
        return s;
    }

    std::optional<pvl::TapEvent> inject(pvl::TapEventType type)
    {
        pvl::TapEvent e(type);
        e.setLocation({100, 100});
        return source.inject(e);
    }

    // Tap order: flags, gestures, session click, click-and-move, HID click, moved, scroll,
    // normal mice, intercepting drag, non-intercepting drag, shortcut fetch.
    static constexpr const char* kDefaultStart = "1010001101-";

    // Members are destroyed in reverse order, so the handler goes before the environment and the
    // chain it was built on, and the source before its chain.
    pvl::EventTapChain chain;
    pvl::SimEventTapSource source{chain};
    RecordingEventHandlerEnvironment env;
    std::unique_ptr<PVLEventHandler> handler;
};
