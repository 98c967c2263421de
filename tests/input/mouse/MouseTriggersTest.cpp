// Mouse-button, wheel and click triggers on the simulated source, as one table of cases:
// configured rows, touch state and settings, then a sequence of events on the virtual
// clock, each passed, changed or swallowed, with the triggers run and the synthetic posts
// made. Then the screen-corner poll, the Touch Bar band insets, title-bar buttons and the
// slow mouse.

#include "EventHandlerFixture.h"

#include "input/trackpad/PVLTouchQueries.h"
#include "platform/events/EventFlags.h"
#include "platform/sim/SimPointerSystem.h"

#include <functional>
#include <map>

using pvl::TapEvent;
using pvl::TapEventType;
namespace F = pvl::TapEventField;

namespace {

// The one modifier these tests use. It serves both as a row's `modifierKeys` and as an event's
// flags, so a row matches an event when the two agree.
constexpr quint64 kCmd = pvl::EventFlags::kCommand;

// The trackpad input's answers, as a test sets them.
class ScriptedTouch : public PVLTouchQueries
{
public:
    void setIsRecordingMouseGesture(bool) override { }
    // Also decides `oneFingerDown()`, which is true exactly when this is 1.
    qint64 lastTap = 0;
    bool isTouchpad = false;
    bool threeFingers = false;
    QStringList calls;

    bool isClickAllowedWithEvent(const pvl::SyntheticEvent*) override { return true; }
    bool isRightClickAllowed() const override { return true; }
    bool blockScrolling() override { return false; }
    bool threeFingerGesturesWhichProduceAClickEventUsed() const override { return false; }
    bool touchpad() const override { return isTouchpad; }
    qint64 getLastTap() const override { return lastTap; }
    int getLastUsedTrackpadType() const override { return 0; }
    bool noMouseSinceTrackpad() const override { return true; }
    void activateActivatedGestures() override { }
    void refreshConnecteDDMice() override { }
    bool isCurrentlyClicked() const override { return false; }
    bool isCurrentlyClicked2() const override { return false; }
    bool forceTouchInUse() const override { return false; }
    // The opposite of `touchpad()`, so one of the two is always true. By default the tests run as
    // if on a Magic Mouse.
    bool magicMouse() const override { return !isTouchpad; }
    bool getThreeFinger() const override { return threeFingers; }
    bool fourFingerDown() const override { return false; }
    bool oneFingerDown() const override { return lastTap == 1; }
    bool getLeftClick() const override { return true; }
    bool getLeftClickAuto() const override { return true; }
    bool getTwoFingerClick() const override { return false; }
    bool getSingleFingerClickMiddle() const override { return false; }
    ThreeFingerTimes getThreeFingerTimes() const override { return {}; }
    bool allow3FingeSwipe() const override { return false; }
    bool lionThreeFingerUpDownSwipesUsed() const override { return false; }
    bool lionThreeFingerLeftRightSwipesUsed() const override { return false; }
    bool moveStartedByGesture() const override { return false; }
    bool getMoving() const override { return false; }
    void setMoving(bool) override { }
    bool getResizing() const override { return false; }
    void setResizing(bool) override { }
    bool getTouchpadMode() const override { return false; }
    void setTouchpadMode(bool) override { }
    bool getSiriTouchpadMode() const override { return false; }
    void setSiriTouchpadMode(bool) override { }
    void setCmdTab(bool) override { }
    void setSystemThreeFingerHorizEnabled(bool) override { }
    void setSystemThreeFingerVertEnabled(bool) override { }
    void setSystemThreeFingerDraggingEnabled(bool) override { }
    void stopThreeFingerClickPerform() override { }
    void disableBlockScroll() override { }
    void disableMomentumScrollBlock() override { }
    void lastTapScroll() override { }
    void resetLastTap() override { }
    void justClicked() override { calls << "justClicked"; }
    void noMiddleClick() override { calls << "noMiddleClick"; }
    void swipeGestureDone() override { }
    void disableForSeconds(double) override { }
    void disableZooming() override { }
    void enableZooming() override { }
    void disableBecauseOfKeyboardAction() override { }
    void enableAfterKeyboardInputDelay() override { }
    void showCursor() override { }
    void hideCursor() override { }
    void startRepeatTimer(Gesture*) override { }
    void stopRepeatTimer() override { }
    void repeatAction(Gesture*) override { }
    void resetAfterSleepWithoutRefresh(bool) override { }
    void resetAfterSleep() override { }
};

struct ConfiguredRow
{
    qint64 type;
    PVLMouseTriggerRow row;
};

// The dispatcher, the context tracker and the action engine as a table of rows: every
// run and every synthetic post is written to `log`.
class TriggerEnvironment : public RecordingEventHandlerEnvironment
{
public:
    // `findMouseRows` hands out pointers into this vector. Add all rows before the handler starts
    // looking them up, because a later `push_back` may move the elements and leave those handles
    // dangling.
    std::vector<ConfiguredRow> rows;
    std::map<qint64, qint64> actions;
    QList<PVLFamilyFlag> families;
    // Not owned. It stays null in tests that need no touch state, and then `touchQueries()`
    // returns null.
    ScriptedTouch* scriptedTouch = nullptr;
    QStringList log;

    // A `triggerOnDown` of 1 makes an up row, one that runs on release, as `findMouseRows` reads
    // it. For screen corners `delay` is the dwell time, so add(612, 0, 0, 0, 1.0) is a corner that
    // needs one second.
    void add(qint64 type, qint64 triggerOnDown = 0, qint64 modifiers = 0, double rate = 0, double delay = 0)
    {
        PVLMouseTriggerRow r;
        r.triggerOnDown = triggerOnDown;
        r.modifierKeys = modifiers;
        r.hasAction = true;
        r.repeatRate = rate;
        r.repeatDelay = delay;
        rows.push_back({type, r});
    }
    // Returns the rows of a type for one phase only: after add(1003, 1) the row is found with `up`
    // true and not with `up` false. Modifiers are not filtered here, so choosing the row whose
    // modifiers match is left to the handler.
    QList<PVLMouseTriggerRow> findMouseRows(qint64 type, bool up) override
    {
        QList<PVLMouseTriggerRow> out;
        for (const ConfiguredRow& c : rows)
            if (c.type == type && (c.row.triggerOnDown == 1) == up) {
                PVLMouseTriggerRow r = c.row;
                // The address of the stored element, which is why the loop has to go by reference.
                // `performMouseRow` casts it back to find the type to log.
                r.handle = &c;
                out.append(r);
            }
        return out;
    }
    bool performMouseRow(const PVLMouseTriggerRow& r) override
    {
        log << QString::number(static_cast<const ConfiguredRow*>(r.handle)->type);
        return true;
    }
    // Runs the first row only, so the list must not be empty.
    bool performMouseRows(const QList<PVLMouseTriggerRow>& rs) override { return performMouseRow(rs.first()); }
    // Looks at the type alone, whatever the row's phase or modifiers. The result tells the caller
    // whether anything ran, and nothing is logged when no row exists.
    bool performMouseTrigger(qint64 type) override
    {
        const bool exists =
            std::any_of(rows.begin(), rows.end(), [&](const ConfiguredRow& c) { return c.type == type; });
        if (exists)
            log << QString::number(type);
        return exists;
    }
    // Counts press rows only; a type configured just as an up row answers false.
    bool checkMouseTrigger(qint64 type) override { return !findMouseRows(type, false).isEmpty(); }
    // -1 stands for no action configured.
    qint64 actionForMouseTrigger(qint64 type) override { return actions.count(type) ? actions[type] : -1; }
    void performMouseAction(qint64 action) override { log << QStringLiteral("action %1").arg(action); }
    // Types 1000 to 1031 are buttons 0 to 31, so 1003 becomes button 3. Wheel types such as 997
    // fall outside the range and are left out.
    QList<PVLMouseButtonUse> configuredMouseButtons() override
    {
        QList<PVLMouseButtonUse> uses;
        for (const ConfiguredRow& c : rows)
            if (c.type >= 1000 && c.type < 1032)
                uses.append({int(c.type - 1000), c.row.modifierKeys});
        return uses;
    }
    bool mouseFamilyUsed(PVLFamilyFlag f) const override { return families.contains(f); }
    // This and the next two write down the synthetic clicks instead of posting them, so their
    // order relative to the triggers shows in the same log.
    void rightClick() override { log << "post right click"; }
    void middleMouseDown() override { log << "post middle down"; }
    void middleMouseUp() override { log << "post middle up"; }
    PVLTouchQueries* touchQueries() const override { return scriptedTouch; }
};

// One input event of a case: its type, button, modifier flags, wheel deltas, the time
// that passes before it, and what the taps must make of it.
struct Step
{
    TapEventType type;
    int button = 0;
    quint64 flags = 0;
    // Seconds on the virtual clock, advanced before the event is injected, so it is the gap to the
    // previous step.
    double before = 0;
    double vertical = 0, horizontal = 0;
    // `run` can also answer "reversed", for a wheel event that comes out with its vertical delta
    // negated.
    const char* expected = "pass"; // pass, swallow, zeroed
};

struct Case
{
    const char* name;
    // Runs before the handler is made, so the handler finds the rows, families and settings
    // already in place at construction.
    std::function<void(TriggerEnvironment&, ScriptedTouch&, pvl::UserDefaults&)> setup;
    std::vector<Step> steps;
    QStringList log;
    // Seconds to let pass after the last step, before the log is compared. It gives delayed posts
    // time to appear, or shows that a stopped repetition stays stopped.
    double after = 0;
};

class MouseTriggersTest : public EventHandlerFixture
{
protected:
    // The handler keeps using `e` and joins the fixture's chain, so the environment has to outlive
    // it.
    std::unique_ptr<PVLEventHandler> makeHandler(TriggerEnvironment& e)
    {
        return std::make_unique<PVLEventHandler>(e, chain);
    }

    // Injects one event at the source, from where the chain brings it to the handler's taps, and
    // names what came out at the other end.
    QString run(PVLEventHandler&, const Step& s, qint64 number)
    {
        if (s.before > 0)
            advance(s.before);
        TapEvent e(s.type);
        e.setLocation({300, 300});
        e.setFlags(s.flags);
        e.setIntegerValueField(F::MouseEventNumber, number);
        e.setIntegerValueField(F::MouseEventButtonNumber, s.button);
        e.setIntegerValueField(F::MouseEventClickState, 1);
        if (s.type == TapEventType::ScrollWheel) {
            // Axis 1 is vertical and axis 2 horizontal. Point and line deltas get the same value,
            // so the result does not depend on which of them the handler reads.
            e.setDoubleValueField(F::ScrollWheelEventPointDeltaAxis1, s.vertical);
            e.setDoubleValueField(F::ScrollWheelEventPointDeltaAxis2, s.horizontal);
            e.setDoubleValueField(F::ScrollWheelEventDeltaAxis1, s.vertical);
            e.setDoubleValueField(F::ScrollWheelEventDeltaAxis2, s.horizontal);
        }
        // An empty result means that a tap swallowed the event.
        const std::optional<TapEvent> out = source.inject(e);
        if (!out)
            return "swallow";
        // An event that was injected with no deltas at all would look zeroed as well, so it only
        // counts if there was something to clear.
        if (out->type() == TapEventType::ScrollWheel && (s.vertical != 0 || s.horizontal != 0) &&
            out->doubleValueField(F::ScrollWheelEventPointDeltaAxis1) == 0 &&
            out->doubleValueField(F::ScrollWheelEventPointDeltaAxis2) == 0)
            return "zeroed";
        // The test for a non-zero vertical delta matters: with a purely horizontal turn, 0 equals
        // -0 and the event would be taken for reversed.
        if (out->type() == TapEventType::ScrollWheel &&
            out->doubleValueField(F::ScrollWheelEventPointDeltaAxis1) == -s.vertical && s.vertical != 0)
            return "reversed";
        return "pass";
    }
};

using T = TapEventType;

TEST_F(MouseTriggersTest, eventsBecomeTriggersAndArePassedChangedOrSwallowed)
{
    // A step lists type, button, flags, time before, vertical, horizontal and outcome. In the case
    // with a 0.01 s delay the rate is 0.1 s and the release comes 0.25 s after the press: one run
    // at the press and two repeats make three entries. The second that passes afterwards must add
    // none.
    const Case cases[] = {
        {"a plain middle press runs 1002 and its release is swallowed too",
         [](auto& e, auto&, auto&) { e.add(1002); },
         {{T::OtherMouseDown, 2, 0, 0, 0, 0, "swallow"}, {T::OtherMouseUp, 2, 0, 0.1, 0, 0, "swallow"}},
         {"1002"}},
        {"an unconfigured button passes",
         [](auto& e, auto&, auto&) { e.add(1002); },
         {{T::OtherMouseDown, 3}, {T::OtherMouseUp, 3}},
         {}},
        {"a left press without a modifier never fires, not even 1000",
         [](auto& e, auto&, auto&) { e.add(1000, 0, 0); },
         {{T::LeftMouseDown, 0}, {T::LeftMouseUp, 0}},
         {}},
        {"command-left with its row runs it; the release is swallowed with the press",
         [](auto& e, auto&, auto&) { e.add(1000, 0, kCmd); },
         {{T::LeftMouseDown, 0, kCmd, 0, 0, 0, "swallow"}, {T::LeftMouseUp, 0, kCmd, 0.1, 0, 0, "swallow"}},
         {"1000"}},
        {"Trigger on Mouse Up: the press is swallowed and the row runs on the release",
         [](auto& e, auto&, auto&) { e.add(1003, 1); },
         {{T::OtherMouseDown, 3, 0, 0, 0, 0, "swallow"}, {T::OtherMouseUp, 3, 0, 0.1, 0, 0, "swallow"}},
         {"1003"}},
        {"a left or right up row runs only while the modifiers are still held",
         [](auto& e, auto&, auto&) { e.add(1001, 1, kCmd); },
         {{T::RightMouseDown, 1, kCmd, 0, 0, 0, "swallow"},
          {T::RightMouseUp, 1, 0, 0.1, 0, 0, "swallow"},
          {T::RightMouseDown, 1, kCmd, 0.1, 0, 0, "swallow"},
          {T::RightMouseUp, 1, kCmd, 0.1, 0, 0, "swallow"}},
         {"1001"}},
        {"a stale release flag of the other button swallows no press that runs nothing",
         [](auto& e, auto&, auto&) { e.add(1001, 1, kCmd); },
         {{T::RightMouseDown, 1, kCmd, 0, 0, 0, "swallow"},
          {T::RightMouseUp, 1, 0, 0.1, 0, 0, "swallow"},
          {T::LeftMouseDown, 0, kCmd, 0.1},
          {T::LeftMouseUp, 0, kCmd, 0.1}},
         {}},
        {"a repeat delay of 0.01 s starts repetition at once; the release stops it",
         [](auto& e, auto&, auto&) { e.add(1004, 0, 0, 0.1, 0.01); },
         {{T::OtherMouseDown, 4, 0, 0, 0, 0, "swallow"}, {T::OtherMouseUp, 4, 0, 0.25, 0, 0, "swallow"}},
         {"1004", "1004", "1004"},
         1.0},
        {"a release before a longer repeat delay prevents any repetition",
         [](auto& e, auto&, auto&) { e.add(1004, 0, 0, 0.1, 0.5); },
         {{T::OtherMouseDown, 4, 0, 0, 0, 0, "swallow"}, {T::OtherMouseUp, 4, 0, 0.3, 0, 0, "swallow"}},
         {"1004"},
         1.0},
        {"three tilt ticks within 0.45 s run 998 once and are all consumed",
         [](auto& e, auto&, auto&) {
             // The ticks come at 1.0, 1.1, 1.2 and 1.7 s. The first three lie within 0.45 s and
             // run 998 once; the fourth comes 0.5 s after the third and runs it again, which makes
             // two entries. All four lose their deltas, whether they fire or not.
             e.add(998);
             e.families << PVLFamilyFlag::isTiltWheelUsed;
         },
         // (the wheel times are stamped at start: the first tick comes a second later)
         {{T::ScrollWheel, 0, 0, 1, 0, 1, "zeroed"},
          {T::ScrollWheel, 0, 0, 0.1, 0, 1, "zeroed"},
          {T::ScrollWheel, 0, 0, 0.1, 0, 1, "zeroed"},
          {T::ScrollWheel, 0, 0, 0.5, 0, 1, "zeroed"}},
         {"998", "998"}},
        {"a wheel-up row claims the wheel; down is not configured and passes",
         [](auto& e, auto&, auto&) {
             // Both the row and the family flag are set. A delta of 1 runs 997, while -1 finds no
             // row and keeps its delta.
             e.add(997);
             e.families << PVLFamilyFlag::isUpDownWheelUsed;
         },
         {{T::ScrollWheel, 0, 0, 1, 1, 0, "zeroed"}, {T::ScrollWheel, 0, 0, 1, -1, 0}},
         {"997"}},
        {"reversed plain wheel scrolling",
         [](auto&, auto&, auto& d) { d.setBool("PVLReverseScrollingOnNormalMice", true); },
         {{T::ScrollWheel, 0, 0, 0, 1, 0, "reversed"}},
         {}},
        {"a three-finger Magic Mouse click becomes a forced middle click released at the release",
         [](auto& e, auto& t, auto&) {
             // No row is added: the middle click comes from the touch state together with action 1
             // for type 21. The physical left press and release are swallowed and a synthetic
             // middle pair takes their place.
             t.lastTap = 3;
             t.threeFingers = true;
             e.actions[21] = 1;
         },
         {{T::LeftMouseDown, 0, 0, 0, 0, 0, "swallow"}, {T::LeftMouseUp, 0, 0, 0.1, 0, 0, "swallow"}},
         {"post middle down", "post middle up"}},
        {"a right press that starts no drawing is replayed as a right click 20 ms after its release",
         [](auto& e, auto&, auto& d) {
             // Action 161 is logged first. No drawing follows it, so the swallowed click has to be
             // given back, and the 0.05 s at the end covers the 20 ms until the replay.
             d.setBool("PVLDrawingRightMouse", true);
             e.families << PVLFamilyFlag::drawingsUsed;
         },
         {{T::RightMouseDown, 1, 0, 0, 0, 0, "swallow"}, {T::RightMouseUp, 1, 0, 0.1, 0, 0, "swallow"}},
         {"action 161", "post right click"},
         0.05},
        {"while a recorder field has the pointer other buttons pass untouched",
         [](auto& e, auto&, auto&) { e.add(1002); },
         {{T::OtherMouseDown, 2}, {T::OtherMouseUp, 2}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, so no log, row or touch state carries over. Both are declared
        // before the handler, which uses them until it ends.
        TriggerEnvironment e;
        ScriptedTouch touch;
        e.scriptedTouch = &touch;
        // The defaults belong to the fixture and outlive a case. Without this, reversed scrolling
        // or right-button drawing would stay on for the cases that follow.
        defaults->removeObjectForKey("PVLReverseScrollingOnNormalMice");
        defaults->removeObjectForKey("PVLDrawingRightMouse");
        c.setup(e, touch, *defaults);
        auto h = makeHandler(e);
        // This case is recognised by the start of its name, because the call needs the finished
        // handler and `setup` runs too early for it. Renaming the case would silently drop the
        // call.
        if (QString::fromLatin1(c.name).startsWith("while a recorder field"))
            h->disableMouseClickFetch();
        qint64 number = 100;
        for (const Step& s : c.steps) {
            // A press and its release share their event number.
            const bool press = s.type == T::LeftMouseDown || s.type == T::RightMouseDown || s.type == T::OtherMouseDown;
            // Only a press takes a new number, so the first press is 101 and its release is 101
            // too; a wheel event uses whatever number is current.
            if (press)
                ++number;
            EXPECT_EQ(run(*h, s, number), QString::fromLatin1(s.expected)) << "step " << int(s.type);
        }
        if (c.after > 0)
            advance(c.after);
        EXPECT_EQ(e.log, c.log);
        // Takes the taps out of the shared chain before the next case puts its own handler there.
        h.reset();
    }
}

TEST_F(MouseTriggersTest, configuredButtonsAndWheelsAreGrabbedWhileTheirFamilyIsInUse)
{
    TriggerEnvironment e;
    e.add(1003);
    e.add(1000, 0, kCmd);
    e.add(1001, 0, 0); // a plain right click is never taken
    auto h = makeHandler(e);
    using G = pvl::EventGrab;
    // Only two of the three rows are grabbed, in the order in which they were added: button 3
    // without modifiers and button 0 with command.
    EXPECT_EQ(chain.grabs(), (QList<G>{G{G::Kind::Button, 3, 0, 0}, G{G::Kind::Button, 0, 0, kCmd}}));

    e.families << PVLFamilyFlag::isUpDownWheelUsed;
    // The family was added after the handler was made, so the handler has to be told to work out
    // its grabs again.
    h->updateMouseGrabs();
    EXPECT_TRUE(chain.grabs().contains(G{G::Kind::Wheel, 0, 0, 0}));

    h->disable(true);
    EXPECT_TRUE(chain.grabs().isEmpty());
    h->disable(false);
    // The two buttons and the wheel: switching on again restores the full set without another call
    // to `updateMouseGrabs`.
    EXPECT_EQ(chain.grabs().size(), 3);
    h.reset();
    EXPECT_TRUE(chain.grabs().isEmpty());
}

// Every family the taps feed (buttons, modifier clicks, wheels, the touchpad's pinch and
// rotate, drawings) fires nothing while the program is off and leaves each event as it
// came; switched on again, each fires.
TEST_F(MouseTriggersTest, everyPointerFamilyIsQuietWhileTheProgramIsOff)
{
    // Like `Step`, but with gesture values and without an expected outcome, since while the
    // program is off every event must come through unchanged.
    struct Input
    {
        TapEventType type;
        int button = 0;
        quint64 flags = 0;
        double vertical = 0, horizontal = 0;
        // The touchpad's change of scale or its turn, and the gesture a generic gesture
        // event carries (the touchpad's pinch comes only as one).
        double gesture = 0;
        TapEventType carried = TapEventType::Null;
    };
    struct Family
    {
        const char* name;
        std::function<void(TriggerEnvironment&, pvl::UserDefaults&)> setup;
        std::vector<Input> inputs;
        // The complete log once the program is on. Nothing may have been logged before that, so it
        // is compared as a whole.
        QStringList firedWhenOn;
    };
    const Family families[] = {
        {"other button", [](auto& e, auto&) { e.add(1003); }, {{T::OtherMouseDown, 3}, {T::OtherMouseUp, 3}}, {"1003"}},
        {"command-left click",
         [](auto& e, auto&) { e.add(1000, 0, kCmd); },
         {{T::LeftMouseDown, 0, kCmd}, {T::LeftMouseUp, 0, kCmd}},
         {"1000"}},
        {"wheel up",
         [](auto& e, auto&) {
             e.add(997);
             e.families << PVLFamilyFlag::isUpDownWheelUsed;
         },
         {{T::ScrollWheel, 0, 0, 1}},
         {"997"}},
        {"pinch out",
         [](auto& e, auto&) {
             // A pinch is injected as a generic gesture event that carries Magnify; its positive
             // scale change of 0.75 runs 116.
             e.add(116);
             e.families << PVLFamilyFlag::isTPPinchingUsed;
         },
         {{T::Gesture, 0, 0, 0, 0, 0.75, T::Magnify}},
         {"116"}},
        {"rotate left",
         [](auto& e, auto&) {
             // The sign gives the direction: +90 runs 117 here, and -90 runs 118 in the next
             // family.
             e.add(117);
             e.families << PVLFamilyFlag::isTPRotateUsed;
         },
         {{T::Rotate, 0, 0, 0, 0, 90}},
         {"117"}},
        {"rotate right in a generic gesture event",
         [](auto& e, auto&) {
             e.add(118);
             e.families << PVLFamilyFlag::isTPRotateUsed;
         },
         {{T::Gesture, 0, 0, 0, 0, -90, T::Rotate}},
         {"118"}},
        {"right-button drawing",
         [](auto& e, auto& d) {
             d.setBool("PVLDrawingRightMouse", true);
             e.families << PVLFamilyFlag::drawingsUsed;
         },
         {{T::RightMouseDown, 1}, {T::RightMouseUp, 1}},
         {"action 161", "post right click"}},
    };
    for (const Family& f : families) {
        SCOPED_TRACE(f.name);
        TriggerEnvironment e;
        ScriptedTouch touch;
        e.scriptedTouch = &touch;
        e.pinchingOrRotating = true;
        defaults->removeObjectForKey("PVLDrawingRightMouse");
        f.setup(e, *defaults);
        auto h = makeHandler(e);
        qint64 number = 500;
        // These two helpers fill the event's gesture fields and also give the values expected back
        // while the program is off. A rotation may come directly or inside a generic gesture
        // event, a magnification only inside one.
        const auto magnification = [](const Input& in) { return in.carried == T::Magnify ? in.gesture : 0; };
        const auto rotation = [](const Input& in) {
            return in.type == T::Rotate || in.carried == T::Rotate ? in.gesture : 0;
        };
        const auto feed = [&](const Input& in) {
            // Keeps successive events a full second apart, so that limits on quick repeats, like
            // the one for wheel ticks, do not hold back a trigger.
            advance(1);
            TapEvent ev(in.type);
            ev.setLocation({300, 300});
            ev.setFlags(in.flags);
            // The virtual clock counts seconds and the timestamp is in nanoseconds, so the stamp
            // moves on together with `advance`.
            ev.setTimestamp(quint64(pvl::clock().now() * 1e9));
            const bool release = in.type == T::LeftMouseUp || in.type == T::RightMouseUp || in.type == T::OtherMouseUp;
            // A release reuses the number of the press before it: the first press gets 501 and its
            // release 501 again. Every other event takes a new number.
            ev.setIntegerValueField(F::MouseEventNumber, release ? number : ++number);
            ev.setIntegerValueField(F::MouseEventButtonNumber, in.button);
            ev.setIntegerValueField(F::MouseEventClickState, 1);
            ev.setDoubleValueField(F::ScrollWheelEventPointDeltaAxis1, in.vertical);
            ev.setDoubleValueField(F::ScrollWheelEventDeltaAxis1, in.vertical);
            ev.setIntegerValueField(F::GestureEventType, qint64(in.carried));
            ev.setDoubleValueField(F::GestureMagnification, magnification(in));
            ev.setDoubleValueField(F::GestureRotation, rotation(in));
            return source.inject(ev);
        };
        // Off comes first and on second, with the same handler, so anything remembered from the
        // events seen while off would show up in the second half.
        h->disable(true);
        for (const Input& in : f.inputs) {
            const std::optional<TapEvent> out = feed(in);
            // An assertion and not an expectation, because the next lines read the event and an
            // empty result would be dereferenced.
            ASSERT_TRUE(out.has_value()) << "swallowed while off: " << int(in.type);
            EXPECT_EQ(out->doubleValueField(F::ScrollWheelEventPointDeltaAxis1), in.vertical);
            EXPECT_EQ(out->doubleValueField(F::GestureMagnification), magnification(in));
            EXPECT_EQ(out->doubleValueField(F::GestureRotation), rotation(in));
        }
        // Waits well past the 20 ms of the right-click replay, so a delayed post would be caught
        // as well.
        advance(1);
        EXPECT_EQ(e.log, QStringList()) << "fired while off";

        h->disable(false);
        for (const Input& in : f.inputs)
            feed(in);
        // Long enough for the replayed right click of the drawing family to reach the log.
        advance(0.1);
        EXPECT_EQ(e.log, f.firedWhenOn);
        h.reset();
    }
}

// ---- screen corners ------------------------------------------------------------------

TEST_F(MouseTriggersTest, aCornerFiresOnceAndItsLeaveTriggerAfterTwentyPoints)
{
    // With a single screen of 1440 by 900 the corners used in these tests are at x 0 or 1440 and y
    // 0 or 900.
    desktop.setScreens({pvl::Screen{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 900), "main"}});
    TriggerEnvironment e;
    // 609 is the top-left corner, 664 its leave trigger and 661 the top edge.
    e.add(609);
    e.add(664);
    e.add(661);
    auto h = makeHandler(e);
    h->monitorCornerMouseMoves(true);
    // Each log is cumulative and repeats everything fired so far. At 10 points from the corner the
    // pointer has not left yet, so neither 664 nor the edge's 661 runs; at 25 points it is past
    // the limit of twenty and 664 runs once.
    const struct
    {
        QPointF at;
        QStringList log;
    } moves[] = {
        {{0, 0}, {"609"}},
        {{10, 0}, {"609"}}, // along the top edge: nothing
        {{0, 0}, {"609"}}, // still in the corner: no second firing
        {{0, 25}, {"609", "664"}}, // 25 points away: the leave trigger
        {{300, 0}, {"609", "664", "661"}}, // the top edge on its own
    };
    for (const auto& m : moves) {
        desktop.setPointerLocation(m.at);
        // Corners are noticed by polling on the virtual clock, so time has to pass after each move
        // before the log can change.
        advance(0.2);
        EXPECT_EQ(e.log, m.log) << m.at.x();
    }
}

// The poll goes on while the program is off (for all apps, or for the frontmost one):
// no corner fires then, and none is left behind as active when it comes back on.
TEST_F(MouseTriggersTest, noCornerFiresWhileTheProgramIsOff)
{
    desktop.setScreens({pvl::Screen{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 900), "main"}});
    TriggerEnvironment e;
    // 609 is the top-left corner, 610 the top-right one, and 664 would run on leaving the top-left
    // corner.
    e.add(609);
    e.add(610);
    e.add(664);
    auto h = makeHandler(e);
    h->monitorCornerMouseMoves(true);
    h->disable(true);
    // While off, the pointer enters one corner, leaves it for the middle of the screen and ends in
    // another, so a corner trigger, a leave trigger and a remembered corner each get their chance.
    desktop.setPointerLocation({0, 0});
    advance(0.2);
    desktop.setPointerLocation({700, 400});
    advance(0.2);
    desktop.setPointerLocation({1440, 0});
    advance(0.2);
    EXPECT_TRUE(e.log.isEmpty()) << e.log.join(',').toStdString();

    h->disable(false);
    desktop.setPointerLocation({0, 0});
    advance(0.2);
    // Only the corner reached after switching on fires. Neither 610, where the pointer was
    // waiting, nor 664 for the earlier visit may be made up for.
    EXPECT_EQ(e.log, QStringList{"609"});
}

TEST_F(MouseTriggersTest, aCornerWithADwellFiresOnlyAfterThePointerStayed)
{
    desktop.setScreens({pvl::Screen{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 900), "main"}});
    TriggerEnvironment e;
    e.add(612, 0, 0, 0, 1.0); // bottom-right, 1 s dwell
    auto h = makeHandler(e);
    h->monitorCornerMouseMoves(true);
    desktop.setPointerLocation({1440, 900});
    // The checks lie on both sides of the one-second dwell: about 0.8 s after the move nothing has
    // run, and after another 0.6 s, at about 1.4 s, the corner has fired.
    advance(0.2);
    advance(0.6);
    EXPECT_TRUE(e.log.isEmpty());
    advance(0.6);
    EXPECT_EQ(e.log, QStringList{"612"});

    // Leaving the neighbourhood of the dwell's start cancels it.
    TriggerEnvironment e2;
    e2.add(611, 0, 0, 0, 1.0);
    h = makeHandler(e2);
    h->monitorCornerMouseMoves(true);
    desktop.setPointerLocation({0, 900});
    advance(0.2);
    // The pointer is taken away after 0.2 s. The 1.2 s that follow would be enough for the dwell
    // to end, so an empty log shows that it was cancelled and not merely still pending.
    desktop.setPointerLocation({300, 500});
    advance(1.2);
    EXPECT_TRUE(e2.log.isEmpty());
}

TEST_F(MouseTriggersTest, theTouchBarBandInsetFollowsTheDisplay)
{
    TriggerEnvironment e;
    auto h = makeHandler(e);
    const auto screen = [](double dpi, bool builtIn, QSizeF mm) {
        pvl::Screen s;
        s.resolution = dpi;
        s.builtIn = builtIn;
        s.physicalSize = mm;
        return s;
    };
    // The diagonal of the physical size tells the built-in displays apart: 331 by 207 mm is about
    // 390 mm, 286 by 179 mm about 337 mm, and 500 by 300 mm matches neither and gets 0. The inset
    // is not one fixed share of the width: 180 and 160 are an eighth of 1440 and 1280, but 1680
    // gives 215 and not 210. An external display at 96 dpi gives -1.
    const struct
    {
        pvl::Screen screen;
        double width, x, inset;
    } cases[] = {
        {screen(144, true, {331, 207}), 1440, 0, 180}, // 15-inch built-in (39 cm)
        {screen(144, true, {331, 207}), 1280, 0, 160},
        {screen(144, true, {331, 207}), 1680, 0, 215},
        {screen(144, true, {286, 179}), 1440, 0, 90}, // 13-inch: "PVL13InchInset"
        {screen(144, true, {500, 300}), 1440, 0, 0},
        {screen(96, false, {600, 340}), 1440, 0, -1}, // external, not 144 dpi
        {screen(144, false, {600, 340}), 1000, 500, 14},
        {screen(144, false, {600, 340}), 2000, 0, 80},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(h->insetForScreen(c.screen, c.width, c.x), c.inset) << c.width;
}

TEST_F(MouseTriggersTest, aRightClickOnAMinimiseButtonRunsItsTriggerAndIsSwallowed)
{
    desktop.launchApplication(pvl::RunningApplication{"org.example.editor", "Editor", 4242, {}});
    // The window belongs to process 4242, and the button below is attached to window 7. The button
    // covers x 120 to 134 and y 105 to 119, so the click at (126, 111) lands on it.
    desktop.addWindow(pvl::WindowInfo{7, 4242, "Doc", QRectF(100, 100, 600, 400)});
    desktop.addAXChild(7, "AXButton", QRectF(120, 105, 14, 14), "AXMinimizeButton");
    TriggerEnvironment e;
    e.add(602);
    e.families << PVLFamilyFlag::rightOrangeButtonUsed;
    auto h = makeHandler(e);
    TapEvent press(T::RightMouseDown);
    press.setLocation({126, 111});
    // Press and release share number 9, as a real click would, so the release can be matched to
    // the swallowed press.
    press.setIntegerValueField(F::MouseEventNumber, 9);
    press.setIntegerValueField(F::MouseEventButtonNumber, 1);
    EXPECT_FALSE(source.inject(press));
    TapEvent release(T::RightMouseUp);
    release.setLocation({126, 111});
    release.setIntegerValueField(F::MouseEventNumber, 9);
    // The release has to be swallowed along with its press, or the application would receive a
    // release without a press.
    EXPECT_FALSE(source.inject(release));
    EXPECT_EQ(e.log, QStringList{"602"});
    // Elsewhere the right click goes through.
    press.setLocation({400, 300});
    // A new number keeps this press apart from the swallowed click. The point lies inside the same
    // window but off the button.
    press.setIntegerValueField(F::MouseEventNumber, 10);
    EXPECT_TRUE(source.inject(press));
}

TEST_F(MouseTriggersTest, theSlowMouseRestoresTheAccelerationsItSaved)
{
    using D = pvl::PointerSystem::AccelerationDevice;
    pvl::SimPointerSystem pointer(&desktop);
    pvl::setPointerSystem(&pointer);
    // Mouse and trackpad start with different values, so restoring one from the other's saved
    // value would be noticed. All the values used here are exact in binary, which allows plain
    // equality.
    pointer.setPointerAcceleration(D::Mouse, 2.0);
    pointer.setPointerAcceleration(D::Trackpad, 1.5);
    defaults->setDouble("slowSpeed", 0.25);
    TriggerEnvironment e;
    auto h = makeHandler(e);
    h->toggleSlowMouse();
    EXPECT_EQ(pointer.pointerAcceleration(D::Mouse), 0.25);
    EXPECT_EQ(pointer.pointerAcceleration(D::Trackpad), 0.25);
    h->toggleSlowMouse();
    EXPECT_EQ(pointer.pointerAcceleration(D::Mouse), 2.0);
    EXPECT_EQ(pointer.pointerAcceleration(D::Trackpad), 1.5);

    // Held by its modifier combination: on while held, off at the release.
    defaults->setBool("cmdSlow", true);
    // Made anew after `cmdSlow` was set. The slow mouse is off at this point, so the normal
    // accelerations are in force when the key goes down.
    h = makeHandler(e);
    TapEvent flags(T::FlagsChanged);
    flags.setFlags(kCmd);
    source.inject(flags);
    EXPECT_EQ(pointer.pointerAcceleration(D::Mouse), 0.25);
    // Empty flags stand for letting go of command, which must end the slow mouse without a toggle.
    flags.setFlags(0);
    source.inject(flags);
    EXPECT_EQ(pointer.pointerAcceleration(D::Mouse), 2.0);

    // On at quit: the quit gives the values back; a crash leaves them for the next start.
    h->toggleSlowMouse();
    // Ends the handler while the slow mouse is on; its destructor has to put the saved
    // accelerations back.
    h.reset();
    EXPECT_EQ(pointer.pointerAcceleration(D::Mouse), 2.0);
    h = makeHandler(e);
    h->toggleSlowMouse();
    defaults->synchronize();
    pointer.setPointerAcceleration(D::Mouse, 0.25); // as the crash left it
    // Read while the slow mouse is still on, to show that the original value is kept in the
    // defaults, where the next start can find it.
    auto saved = defaults->objectForKey("PVLSlowMouseSavedMouseAcceleration");
    // `release` gives up ownership without running the destructor, so the restore that `reset`
    // caused above does not happen and the saved values stay in the defaults.
    h.release(); // the process ended without its handler's end
    EXPECT_TRUE(saved.isValid());
    // Construction alone has to find the saved values, apply them and delete them. If they stayed,
    // a later start would apply them again over whatever the user had set since.
    auto next = makeHandler(e);
    EXPECT_EQ(pointer.pointerAcceleration(D::Mouse), 2.0);
    EXPECT_EQ(pointer.pointerAcceleration(D::Trackpad), 1.5);
    EXPECT_FALSE(defaults->objectForKey("PVLSlowMouseSavedMouseAcceleration").isValid());
    // The handler ends while the simulated pointer system is still installed, since its end may
    // write accelerations. The global pointer is cleared next, before the local object goes out of
    // scope.
    next.reset();
    pvl::setPointerSystem(nullptr);
}

} // namespace
