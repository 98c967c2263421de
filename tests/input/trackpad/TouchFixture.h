#pragma once

#include "PvlTest.h"
#include "QuietTouchEnvironment.h"
#include "app/PVLRegisteredDefaults.h"
#include "input/trackpad/PVLTouch.h"
#include "input/trackpad/PVLTouchEnvironment.h"
#include "input/trackpad/PVLTrackpadRecognizers.h"
#include "platform/multitouch/SimMultitouch.h"

#include <array>
#include <map>
#include <set>

// The trackpad input's neighbours as a test sees them: switchable family flags and
// sleep, and a record of what the input asked for.
class RecordingTouchEnvironment : public QuietTouchEnvironment<>
{
public:
    std::atomic<bool> asleep{false};
    std::atomic<int> restarts{0};
    std::atomic<int> trackpadSettingsReads{0};
    std::atomic<bool> trackpadConnected{false}, builtInTrackpad{false}, magicMouseConnected{false},
        siriRemoteConnected{false}, macbook2016{false};
    std::array<std::atomic<bool>, size_t(PVLFamilyFlag::Count)> flags{};
    std::mutex mutex;
    QStringList reports;

    void setFlag(PVLFamilyFlag f, bool on) { flags[size_t(f)] = on; }
    QStringList takeReports()
    {
        std::lock_guard lock(mutex);
        return std::exchange(reports, {});
    }

    bool sleeping() const override { return asleep; }
    void restartApp() override { ++restarts; }
    void setHasBuiltInTrackpad(bool v) override { builtInTrackpad = builtInTrackpad || v; }
    void setTrackpadConnected(bool v) override { trackpadConnected = v; }
    void setMagicMouseConnected(bool v) override { magicMouseConnected = v; }
    void setSiriRemoteConnected(bool v) override { siriRemoteConnected = v; }
    void setMacbook2016(bool v) override { macbook2016 = v; }
    void getTrackpadSettings() override { ++trackpadSettingsReads; }
    bool flag(PVLFamilyFlag f) const override { return flags[size_t(f)]; }
    bool performShortcutOrActionForGestureID(qint64 id) override
    {
        std::lock_guard lock(mutex);
        reports << QString::number(id);
        return !unconfigured.count(id);
    }

    // ---- what the recognisers ask of the dispatcher, recorded in the same list:
    // "N@ms" a delayed report scheduled (its firing later adds "N"), "stop" the pending
    // one dropped, "aN" action N run, "named:<name>" a named trigger fired.
    std::set<qint64> unconfigured; // types without a trigger
    std::map<qint64, qint64> actions; // the action configured for a type
    bool performShortcutOrActionForGestureIDDelayedBy(qint64 id, double seconds) override
    {
        {
            std::lock_guard lock(mutex);
            reports << QStringLiteral("%1@%2").arg(id).arg(qRound(seconds * 1000));
            pending.cancel();
        }
        pending = pvl::clock().callAfter(seconds, [this, id] { performShortcutOrActionForGestureID(id); });
        return !unconfigured.count(id);
    }
    void stopDelayTimer() override
    {
        std::lock_guard lock(mutex);
        reports << QStringLiteral("stop");
        pending.cancel();
    }
    qint64 getActionForGestureID(qint64 id) override
    {
        const auto it = actions.find(id);
        return it == actions.end() ? -1 : it->second;
    }
    void performAction(qint64 action) override
    {
        std::lock_guard lock(mutex);
        reports << QStringLiteral("a%1").arg(action);
    }
    void triggerNamedTrigger(const QString& name) override
    {
        std::lock_guard lock(mutex);
        reports << QStringLiteral("named:") + name;
    }
    void stopRelativeWindowMoving() override
    {
        std::lock_guard lock(mutex);
        reports << QStringLiteral("stopMoving");
    }
    bool checkIfGestureIsUsedInFrontmostApp(qint64 id) const override { return !unconfigured.count(id); }
    // A report with an extra string: "N:string".
    bool performShortcutOrActionForGestureIDWithString(qint64 id, bool, const QString& extra) override
    {
        std::lock_guard lock(mutex);
        reports << QStringLiteral("%1:%2").arg(id).arg(extra);
        return !unconfigured.count(id);
    }
    // Buttons held for a click: "mdown", "mup", "rdown", "rup".
    void middleMouseDown() override { note(QStringLiteral("mdown")); }
    void middleMouseUp() override { note(QStringLiteral("mup")); }
    void rightMouseDown() override { note(QStringLiteral("rdown")); }
    void rightMouseUp() override { note(QStringLiteral("rup")); }
    bool threeFingerRightClicked() const override { return rightClickedByTap; }
    void note(const QString& what)
    {
        std::lock_guard lock(mutex);
        reports << what;
    }
    std::atomic<bool> rightClickedByTap{false};
    // The Touch Bar's emulated mouse, in the same list: "tbDown", "tbUp".
    void touchBarMouseDown() override
    {
        std::lock_guard lock(mutex);
        reports << QStringLiteral("tbDown");
    }
    void touchBarMouseUp() override
    {
        std::lock_guard lock(mutex);
        reports << QStringLiteral("tbUp");
    }
    // Gestures that keep the pointer still put it back: it lands there.
    void warpPointer(const QPointF& point) override
    {
        ++warps;
        pointer = point;
    }
    bool threeFingerMouseMoveBlocked() const override { return blockThreeFingerMouseMove; }
    void performActionForGesture(Gesture*) override { ++rowRuns; }
    void setBlockThreeFingerMouseMove(bool block) override { blockThreeFingerMouseMove = block; }
    void setPointerHidden(bool hidden) override { pointerHidden = hidden; }
    // The pointer moves by this much (points, x) each time it is asked for.
    QPointF pointerPosition() const override
    {
        pointer.setX(pointer.x() + pointerStep);
        return pointer;
    }
    bool runningOnHighSierra() const override { return highSierra; }
    bool forceTouchCapableFramework() const override { return forceFramework; }

    pvl::Timer pending;
    std::atomic<int> rowRuns{0}, warps{0};
    std::atomic<bool> blockThreeFingerMouseMove{false}, pointerHidden{false}, highSierra{true}, forceFramework{true};
    mutable QPointF pointer{100, 100};
    double pointerStep = 0;
};

// A multitouch input over a simulated device layer, with the registered defaults.
class TouchTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        PVLRegisteredDefaults::registerDefaults(false);
        desktop.noteUserInput();
    }
    void TearDown() override
    {
        for (const auto& d : devices)
            d->releaseStop();
        touch.reset();
        PvlTest::TearDown();
    }
    std::shared_ptr<pvl::SimMultitouchDevice> addDevice(const QString& name, bool force = false)
    {
        auto d = framework.addDevice(name, force);
        devices.push_back(d);
        return d;
    }
    // Over the given recognisers, else the recording ones.
    void create(PVLTrackpadRecognizers* over = nullptr)
    {
        touch = std::make_unique<PVLTouch>(env, over ? *over : recognizers, &framework);
    }
    // Lets the background queue and the main thread finish what they were given.
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            touch->waitForBackgroundQueue();
            processEvents();
        }
    }
    void advanceSettled(double seconds)
    {
        // In small steps, so that work queued in between runs in its turn.
        const double end = clock.now() + seconds;
        while (clock.now() < end - 1e-9) {
            const double next = clock.nextDueTime();
            clock.advance(next > 0 && next < end ? std::max(0.0, next - clock.now()) : end - clock.now());
            settle();
        }
        settle();
    }

    pvl::SimMultitouchFramework framework;
    std::vector<std::shared_ptr<pvl::SimMultitouchDevice>> devices;
    RecordingTouchEnvironment env;
    PVLRecordingRecognizers recognizers;
    std::unique_ptr<PVLTouch> touch;
};
