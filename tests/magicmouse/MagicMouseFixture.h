#pragma once

#include "../input/trackpad/TouchFixture.h"
#include "PvlFrameTrace.h"
#include "QuietMouseTouchEnvironment.h"

#include "input/devices/PVLSiriRemote.h"
#include "input/mouse/PVLMagicMouse.h"

// The Magic Mouse and Siri Remote neighbours as a test sees them: the trackpad input's
// recording environment (reports, configured types and actions) plus the mouse
// input's own calls, noted in the same list: "leftclick", "rightclick", "scroll",
// "move", "drag", "click<N>" (the click notification).
class RecordingMouseEnvironment : public QuietMouseTouchEnvironment
{
public:
    explicit RecordingMouseEnvironment(RecordingTouchEnvironment& base) : base(base) { }

    bool flag(PVLFamilyFlag f) const override { return base.flag(f); }
    bool performShortcutOrActionForGestureID(qint64 id) override
    {
        return base.performShortcutOrActionForGestureID(id);
    }
    bool performShortcutOrActionForGestureIDDelayedBy(qint64 id, double seconds) override
    {
        return base.performShortcutOrActionForGestureIDDelayedBy(id, seconds);
    }
    void stopDelayTimer() override { base.stopDelayTimer(); }
    qint64 getActionForGestureID(qint64 id) override { return base.getActionForGestureID(id); }
    void performAction(qint64 action) override { base.performAction(action); }
    void triggerNamedTrigger(const QString& name) override { base.triggerNamedTrigger(name); }
    QPointF pointerPosition() const override { return base.pointerPosition(); }
    void setSiriRemoteConnected(bool on) override { base.setSiriRemoteConnected(on); }
    void leftclick() override { base.note(QStringLiteral("leftclick")); }
    void rightclick() override { base.note(QStringLiteral("rightclick")); }
    void siriRemotepostScrollWheelEventWithOffset(const QPointF&) override { base.note(QStringLiteral("scroll")); }
    void moveTabletToXAndY(double, double) override { base.note(QStringLiteral("move")); }
    void startDraggingWhenMouseMoves() override { base.note(QStringLiteral("drag")); }
    void postClickNotification(quint64 button) override { base.note(QStringLiteral("click%1").arg(button)); }
    // The Live View sees each frame that reaches the recogniser: its contact count.
    bool liveViewActive() const override { return liveView; }
    void liveViewPoints(const MultitouchContact*, int count, double) override
    {
        std::lock_guard lock(base.mutex);
        liveViewCounts << count;
    }

    RecordingTouchEnvironment& base;
    std::atomic<bool> liveView{false};
    QList<int> liveViewCounts;
};

// The multitouch input with a simulated Magic Mouse bound to the Magic Mouse
// recogniser through the input's own family table, and a Siri Remote over a simulated
// button manager; the registered defaults; recognition running.
class MagicMouseTest : public TouchTest
{
protected:
    void SetUp() override
    {
        TouchTest::SetUp();
        mouse = addDevice(QStringLiteral("mouse-0x70"));
        create();
        magicMouse = std::make_unique<PVLMagicMouse>(mouseEnv, touch->pipeline(), *touch, shared);
        auto manager = std::make_unique<PVLSimSiriRemoteHIDManager>();
        hid = manager.get();
        siri = std::make_unique<PVLSiriRemote>(mouseEnv, touch->pipeline(), *touch, shared, std::move(manager));
        touch->setMagicMouseCallback(magicMouse->frameCallback());
        touch->setMagicMouseUsed(true);
        settle();
        // The device checks after creation (each resets the recognition state) are over.
        advanceSettled(6.0);
        env.takeReports();
    }
    void TearDown() override
    {
        for (const auto& d : devices)
            d->releaseStop();
        touch.reset();
        siri.reset();
        magicMouse.reset();
        TouchTest::TearDown();
    }
    void flags(std::initializer_list<PVLFamilyFlag> on)
    {
        for (auto f : on)
            env.setFlag(f, true);
    }
    // The mismatches of the trace through the Magic Mouse, one per line.
    std::string replay(const QString& trace)
    {
        return pvlReplayFrameTrace(PvlFrameTrace::parse(trace), clock, *mouse, [this] { return env.takeReports(); })
            .join(QLatin1Char('\n'))
            .toStdString();
    }
    // A frame on the remote's surface, on the calling thread at the clock's time.
    void surface(std::vector<std::pair<float, float>> points, float size = 1.0f)
    {
        std::vector<MultitouchContact> contacts;
        for (auto [x, y] : points) {
            MultitouchContact c;
            c.x = x, c.y = y, c.size = size;
            contacts.push_back(c);
        }
        siri->siriRemoteCallback(contacts.data(), int(contacts.size()), clock.now());
    }
    std::string reports() { return env.takeReports().join(QLatin1Char(' ')).toStdString(); }

    RecordingMouseEnvironment mouseEnv{env};
    PVLMouseTouchShared shared;
    std::shared_ptr<pvl::SimMultitouchDevice> mouse;
    std::unique_ptr<PVLMagicMouse> magicMouse;
    PVLSimSiriRemoteHIDManager* hid = nullptr;
    std::unique_ptr<PVLSiriRemote> siri;
};
