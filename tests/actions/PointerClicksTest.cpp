// Left, right, double, modifier and custom clicks and the drags.

#include "PointerActionsTest.h"

#include "model/PVLModifierFlags.h"
#include "platform/desktop/SessionNotifications.h"

using namespace pointertest;
using pvl::SyntheticEvent;
namespace Flags = PVLModifierFlags;

namespace {

// The log without the tap switches, each posted event as "<type> [<key>] c<click
// state> <flags>" ("leftDown c1 cmd", "flagsChanged 55 cmd").
QStringList compact(const QStringList& lines, bool keepTaps = false)
{
    // Words that tell how an event was delivered. Without them "post:leftDown b0 c1 @500,400 ptr
    // hid" becomes "leftDown c1", so a test that cares about the tap, the marker or the position
    // has to compare the raw log instead.
    static const QStringList dropped = {"ptr", "hid", "session", "unmarked", "nosource", "kbd"};
    QStringList out;
    for (const QString& line : lines) {
        // The prefix matches "taps off" and "taps on" as well as "taps:-clicks", so a caller that
        // leaves keepTaps false checks nothing about the pausing and resuming of the taps.
        if (line.startsWith("taps")) {
            if (keepTaps)
                out << line;
            continue;
        }
        if (!line.startsWith("post:")) {
            out << line;
            continue;
        }
        // mid(5) cuts off "post:". Of the remaining words, one that begins with '@' is a position
        // and a 'b' with a single digit is the button; the length test keeps longer words that
        // begin with 'b'.
        QStringList parts;
        for (const QString& p : line.mid(5).split(' '))
            if (!dropped.contains(p) && !p.startsWith('@') && !(p.size() == 2 && p[0] == 'b' && p[1].isDigit()))
                parts << p;
        out << parts.join(' ');
    }
    return out;
}

} // namespace

TEST_F(PointerActionsTest, LeftClicksCountDoubleAndTripleClicksAtOnePoint)
{
    struct Click
    {
        // Seconds by which the test clock moves on before this click, so it is the gap to the
        // click before it, not a time from the start.
        double after;
        QPointF at;
    };
    struct Case
    {
        const char* name;
        double interval;
        // What lies under the pointer: a window, a dock item, or nothing.
        enum
        {
            Window,
            DockItem,
            Nothing
        } under;
        QList<Click> clicks;
        QList<int> states; // 0: that click posts nothing
    };
    const QPointF p(500, 400);
    // With 0.2 s between clicks at one point the count goes 1, 2, 3 and then 2, not 4. The third
    // click has a tighter limit than the interval: at an interval of 1.0 s a gap of 0.8 s still
    // makes a double click, but the next click after 0.8 s is back at 1. A shift in x or in y
    // alone also starts again at 1. Over a dock item the second click posts nothing.
    const Case cases[] = {
        {"1 2 3 2", 0.5, Case::Window, {{0, p}, {0.2, p}, {0.2, p}, {0.2, p}}, {1, 2, 3, 2}},
        {"third after 0.7 s", 1.0, Case::Window, {{0, p}, {0.8, p}, {0.8, p}}, {1, 2, 1}},
        {"too late", 0.5, Case::Window, {{0, p}, {0.6, p}}, {1, 1}},
        {"other x", 0.5, Case::Window, {{0, p}, {0.2, p + QPointF(1, 0)}}, {1, 1}},
        {"same x, other y", 0.5, Case::Window, {{0, p}, {0.2, p + QPointF(0, 20)}}, {1, 1}},
        {"dock item", 0.5, Case::DockItem, {{0, p}, {0.2, p}}, {1, 0}},
        {"no element", 0.5, Case::Nothing, {{0, p}, {0.2, p}}, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one desktop, so the window of the case before must go first; otherwise
        // "no element" would still find something under the pointer.
        desktop.removeWindow(1);
        if (c.under != Case::Nothing) {
            desktop.addWindow(pvl::WindowInfo{1, kAppPid, "w", QRectF(0, 0, 1920, 1080)});
            if (c.under == Case::DockItem)
                desktop.addAXChild(1, "AXDockItem", QRectF(450, 350, 100, 100));
        }
        setDoubleClickInterval(c.interval);
        makePointer();
        // Ten seconds is longer than each interval in the table, so the first click of a case
        // cannot count as the follow-up of an earlier one.
        clock.advance(10);
        QList<int> states;
        for (const Click& click : c.clicks) {
            clock.advance(click.after);
            desktop.setPointerLocation(click.at);
            pointer->leftclick();
            const QStringList posted = clicks();
            if (posted.isEmpty()) {
                states << 0;
                continue;
            }
            ASSERT_EQ(posted.size(), 2);
            EXPECT_EQ(posted[0].section(' ', 0, 0), "leftDown");
            EXPECT_EQ(posted[1].section(' ', 0, 0), "leftUp");
            // Everything behind the type has to match: the release carries the same click state as
            // its press.
            EXPECT_EQ(posted[0].section(' ', 1), posted[1].section(' ', 1));
            // Reads the number behind the last 'c': an entry that ends in "c2" gives 2. toInt()
            // returns 0 if other text follows the number, and 0 is also the mark for a click that
            // posted nothing, so the click state must stay the last word.
            states << posted[0].section('c', -1).toInt();
        }
        EXPECT_EQ(states, c.states);
    }
}

TEST_F(PointerActionsTest, LeftClickPausesTheTapsAndPostsMarkedEventsToTheHIDTap)
{
    makePointer();
    pointer->leftclick();
    // The order matters: both taps are paused before the press and resumed after the release. The
    // raw log is compared, so the tap, the marker and the position count too.
    EXPECT_EQ(takeWithoutTail(),
              (QStringList{"taps:-clicks", "taps:-gestures", "post:leftDown b0 c1 @500,400 ptr hid",
                           "post:leftUp b0 c1 @500,400 ptr hid", "taps:+clicks", "taps:+gestures"}));
    EXPECT_EQ(actions->lastPerformedAction(), -1);
}

TEST_F(PointerActionsTest, LeftClickWhileTheUserHoldsTheButtonPostsOnlyTheRelease)
{
    makePointer();
    system.setPressedMouseButtons(pvl::PointerSystem::kLeftButtonMask);
    pointer->leftclick();
    // compact() has dropped the tap switches, so this expectation leaves them open. The window
    // moving mode is ended before the release is posted.
    EXPECT_EQ(compact(take()),
              (QStringList{"wm:stopRelativeWindowMoving", "trackpad:moving 0", "handler:windowMoving 0", "leftUp c1"}));
}

TEST_F(PointerActionsTest, WindowButtonAndTitleBarTriggersRunInsteadOfTheClick)
{
    makePointer();
    fake.use.leftGreenButtonUsed = true;
    fake.windowButtonTriggerRuns = true;
    pointer->leftclick();
    // Not even the taps are paused.
    EXPECT_EQ(takeWithoutTail(), QStringList{"handler:windowButton 1"});

    // Clears the green button, so that it does not take the next clicks. windowButtonTriggerRuns
    // stays true and serves the right click at the end as well.
    fake.use = {};
    fake.use.doubleWindowTitlebarUsed = true;
    fake.titlebarTriggerRuns = true;
    desktop.addWindow(pvl::WindowInfo{1, kAppPid, "w", QRectF(0, 0, 1920, 1080)});
    // This click is needed only to make the next one, 0.1 s later at the same point, a double
    // click; its log is thrown away. The title bar trigger then replaces the second click: the
    // taps are paused and resumed, but nothing is posted in between.
    pointer->leftclick();
    take();
    clock.advance(0.1);
    pointer->leftclick();
    EXPECT_EQ(takeWithoutTail(),
              (QStringList{"taps:-clicks", "taps:-gestures", "wm:checkTitlebar", "taps:+clicks", "taps:+gestures"}));

    fake.use = {};
    fake.use.rightRedButtonUsed = true;
    pointer->rightclick();
    EXPECT_EQ(takeWithoutTail(), QStringList{"handler:windowButton 3"});
}

TEST_F(PointerActionsTest, RightClickWaitsForSlowApplications)
{
    makePointer();
    struct Case
    {
        const char* frontmost;
        double pause;
    };
    for (const Case& c : {Case{"com.jetbrains.intellij", 0.01}, Case{"com.google.android.studio", 0.01},
                          Case{"org.example.editor", 0}}) {
        SCOPED_TRACE(c.frontmost);
        context.frontmost = c.frontmost;
        std::vector<double> times;
        // Takes the place of the observer that writes the log, so the posts in this loop are just
        // timed. The clock is the test's own, so the gap between press and release is the wait the
        // code asked for: 0.01 s for the first two applications and none for the third.
        poster.setObserver([&](const SyntheticEvent&) { times.push_back(clock.now()); });
        pointer->rightclick();
        ASSERT_EQ(times.size(), 2u);
        EXPECT_NEAR(times[1] - times[0], c.pause, 1e-6);
    }
    take();
    // The timing observer refers to a vector local to the loop body, so it must be replaced before
    // the next post. The new one writes the "post:" lines that the last expectation reads.
    poster.setObserver([&](const SyntheticEvent& e) { log.add("post:" + actionstest::describe(e)); });
    context.frontmost.clear();
    pointer->rightclick();
    EXPECT_EQ(takeWithoutTail(),
              (QStringList{"taps off", "post:rightDown b1 c0 @500,400 ptr session",
                           "post:rightUp b1 c0 @500,400 ptr session", "taps:+clicks", "taps:+gestures"}));
}

TEST_F(PointerActionsTest, DoubleMiddleRemoteAndModifierClicks)
{
    struct Case
    {
        const char* name;
        std::function<void(PVLPointerActions&)> click;
        QStringList expected;
    };
    // doubleClick() posts both clicks within a single pause of the taps. The remote click puts a
    // systemDefined event between press and release and releases with click state 0. The modifier
    // clicks follow each release with a move that has no flags; with cmd and shift together,
    // key-up events for 55 and 56 come before it. The two right halves each pause and resume the
    // taps on their own.
    const Case cases[] = {
        {"double",
         [](auto& p) { p.doubleClick(); },
         {"taps:-clicks", "taps:-gestures", "leftDown c1", "leftUp c1", "leftDown c2", "leftUp c2", "taps:+clicks",
          "taps:+gestures"}},
        {"middle",
         [](auto& p) { p.middleclick(); },
         {"taps:-clicks", "taps:-gestures", "otherDown c1", "otherUp c1", "taps on"}},
        {"remote",
         [](auto& p) { p.leftclickRemote(); },
         {"taps:-clicks", "taps:-gestures", "leftDown c1", "systemDefined 0", "leftUp c0", "taps:+clicks",
          "taps:+gestures"}},
        {"cmd twice",
         [](auto& p) { p.cmdClickDouble(true); },
         {"taps off", "leftDown c1 cmd", "leftUp c1 cmd", "moved c0", "leftDown c2 cmd", "leftUp c2 cmd", "moved c0",
          "taps:+clicks", "taps:+gestures"}},
        {"opt",
         [](auto& p) { p.altClick(); },
         {"taps:-clicks", "taps:-gestures", "leftDown c1 opt", "leftUp c1 opt", "moved c0", "taps:+clicks",
          "taps:+gestures"}},
        {"cmd shift",
         [](auto& p) { p.cmdShiftClick(); },
         {"taps:-clicks", "taps:-gestures", "leftDown c1 shift+cmd", "leftUp c1 shift+cmd", "keyUp 55", "keyUp 56",
          "moved c0", "taps:+clicks", "taps:+gestures"}},
        {"right halves",
         [](auto& p) { p.rightMouseDown(), p.rightMouseUp(); },
         {"taps off", "rightDown c1", "taps on", "taps off", "rightUp c1", "taps on"}},
    };
    // One pointer serves the whole table and the test does not advance the clock between rows, so
    // a row can see the clicks before it: "cmd twice" follows left clicks at the same point and
    // still has to begin at c1.
    makePointer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.click(*pointer);
        EXPECT_EQ(compact(take(), true), c.expected);
    }
    // A command key the handler saw held is let go before the middle click.
    fake.cmdDown = true;
    pointer->middleclick();
    // The command key has to come up before otherDown, or the application would see a middle click
    // with cmd held.
    EXPECT_EQ(compact(take()), (QStringList{"keyUp 55", "otherDown c1", "otherUp c1"}));
    // The double click counts as the last left click: one more at the same point is the
    // second of a double click.
    pointer->doubleClick();
    take();
    pointer->leftclick();
    EXPECT_EQ(compact(take()), (QStringList{"leftDown c2", "leftUp c2"}));
}

TEST_F(PointerActionsTest, CustomClicksFollowTheirDigitsMaskAndPhase)
{
    struct Case
    {
        // Three digits for left, middle and right, then the modifier mask in decimal. "1001048576"
        // is a left press with the mask 1048576, which is cmd; 1179648 adds 131072, which is
        // shift. 10485760 is 8388608 (fn) plus 2097152 (numeric pad), so that row expects no fn
        // events although the fn bit is set.
        const char* launchPath;
        const char* phase;
        QStringList expected;
    };
    // For the left button the drag state is switched on after the press. The right and middle rows
    // below switch it on before theirs.
    const QStringList leftPressAndRelease = {"leftDown c0", "handler:synthDrag 6", "handler:synthDrag off", "leftUp c0",
                                             "handler:synthDrag off"};
    const QStringList threeClicks = {"leftDown c1", "leftUp c1",   "leftDown c2",
                                     "leftUp c2",   "leftDown c3", "leftUp c3"};
    // For a single press, phase "1" posts just the press and "2" just the release, so the two
    // "0010" rows belong together and must keep their order. Other phases, even "" and "x", do
    // both. A digit 2 or 3 gives that many full clicks, and with phase "2" a release comes after
    // them. A 9 falls back to one press and release.
    const Case cases[] = {
        {"1001048576",
         "0",
         {"flagsChanged 55 cmd", "leftDown c0 cmd", "handler:synthDrag 6", "handler:synthDrag off", "leftUp c0 cmd",
          "handler:synthDrag off", "flagsChanged 55"}},
        {"1001179648",
         "",
         {"flagsChanged 56 shift", "flagsChanged 55 shift+cmd", "leftDown c0 shift+cmd", "handler:synthDrag 6",
          "handler:synthDrag off", "leftUp c0 shift+cmd", "handler:synthDrag off", "flagsChanged 56 cmd",
          "flagsChanged 55"}},
        {"0010", "1", {"handler:synthDrag 7", "rightDown c0"}},
        {"0010", "2", {"rightUp c0", "handler:synthDrag off"}},
        {"0100", "0", {"handler:synthDrag 27", "otherDown c0", "otherUp c0", "handler:synthDrag off"}},
        {"3000", "0", threeClicks},
        {"3000", "1", threeClicks},
        {"3000", "2", threeClicks + QStringList{"handler:synthDrag off", "leftUp c0", "handler:synthDrag off"}},
        {"2000", "0", threeClicks.mid(0, 4)},
        // fn, unless the mask stands for a numeric-pad key.
        {"1008388608",
         "0",
         {"flagsChanged 63 fn", "leftDown c0 fn", "handler:synthDrag 6", "handler:synthDrag off", "leftUp c0 fn",
          "handler:synthDrag off", "flagsChanged 63"}},
        {"10010485760", "0", leftPressAndRelease},
        // A mask that is not a number holds no modifier.
        {"100abc", "x", leftPressAndRelease},
        {"9000", "0", leftPressAndRelease},
        {"0000", "0", {}},
    };
    makePointer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.launchPath);
        pointer->performCustomClick(c.launchPath, c.phase);
        const QStringList log = take();
        // compact() strips the tap lines, so the pause is checked on the raw log. "0000" has to
        // pass here too: it pauses the taps although it posts nothing.
        EXPECT_EQ(log.first(), "taps off");
        EXPECT_EQ(compact(log), c.expected);
        // A modifier pressed for the click must be let go before the call returns, or it would
        // stay down for whatever comes next.
        EXPECT_EQ(pointer->currFlagState(), 0u);
    }
    // Digits that are no digits: nothing at all, not even the taps.
    for (const char* bad : {"", "10", "1x0", "-10", "\u0661\u0660\u0660"}) {
        // The last text holds the Arabic-Indic digits 1, 0, 0. QChar::isDigit() accepts them, so a
        // check built on it would let them through. "-10" has the right length but a sign in the
        // first place.
        pointer->performCustomClick(QString::fromUtf8(bad), "0");
        EXPECT_EQ(takeWithoutTail(), QStringList()) << bad;
    }
}

TEST_F(PointerActionsTest, DragsPressUntilStoppedAndAreLetGoWhenTheProgramSleeps)
{
    makePointer();
    // Nothing is held yet, so no release may be posted, but the drag state is still cleared and
    // the clicks tap resumed.
    pointer->stopDrag();
    EXPECT_EQ(takeWithoutTail(), (QStringList{"handler:synthDrag off", "taps:+clicks"}));

    pointer->startDrag();
    EXPECT_EQ(takeWithoutTail(),
              (QStringList{"taps:-clicks", "handler:synthDrag 6", "post:leftDown b0 c0 @500,400 ptr nosource hid"}));
    // From here on the simulated system reports the left button as held. With the screen zoom on,
    // the release is expected at the session tap, although the press went to the HID tap.
    system.setPressedMouseButtons(pvl::PointerSystem::kLeftButtonMask);
    system.setScreenZoomOn(true);
    pointer->stopDrag();
    EXPECT_EQ(
        takeWithoutTail(),
        (QStringList{"handler:synthDrag off", "post:leftUp b0 c0 @500,400 ptr nosource session", "taps:+clicks"}));
    system.setScreenZoomOn(false);

    // Held over sleep: let go, the tap resumed, once.
    pointer->startDrag();
    // The pointer moves during the drag, so the release at 600,500 shows that it is posted where
    // the pointer is now, not where the drag began.
    desktop.setPointerLocation({600, 500});
    take();
    pvl::NotificationCenter::defaultCenter().post(QLatin1String(pvl::SessionNotifications::willSleep));
    EXPECT_EQ(takeWithoutTail(),
              (QStringList{"handler:synthDrag off", "post:leftUp b0 c0 @600,500 ptr nosource hid", "taps:+clicks"}));
    pvl::NotificationCenter::defaultCenter().post(QLatin1String(pvl::SessionNotifications::willSleep));
    EXPECT_EQ(takeWithoutTail(), QStringList());

    // A press-only custom click is let go when the primitives go (the program quits).
    pointer->performCustomClick("0010", "1");
    take();
    // Destroying the object is what releases the button. The pointer is null afterwards and must
    // not be used again in this test.
    pointer.reset();
    EXPECT_EQ(compact(take()), (QStringList{"handler:synthDrag off", "rightUp c0"}));
}
