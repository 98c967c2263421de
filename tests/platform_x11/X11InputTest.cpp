// The X11 input back end against a real X server (Xvfb) and window manager (openbox):
// events posted through XTest as xev receives them, and the raw input stream (XInput 2)
// as it observes the user's input (xdotool) and the program's own posts.

#include "PvlTest.h"
#include "PvlXDisplaySuite.h"

#include "platform/events/EventFlags.h"
#include "platform/events/EventMarkers.h"
#include "platform/events/KeyState.h"
#include "platform/x11/X11Input.h"

#include <QRegularExpression>
#include <QScopeGuard>

#include <gmock/gmock.h>

namespace {

using pvl::RawInputEvent;
using pvl::SyntheticEvent;
using Type = SyntheticEvent::Type;
namespace Flags = pvl::EventFlags;

SyntheticEvent keyEvent(Type type, int keyCode, quint64 flags = 0, qint64 marker = pvl::EventMarkers::kKeyboard)
{
    SyntheticEvent e;
    e.type = type;
    e.keyCode = keyCode;
    e.flags = flags;
    e.marker = marker;
    return e;
}

SyntheticEvent scroll(int lines, int columns = 0)
{
    SyntheticEvent e;
    e.type = Type::ScrollWheel;
    e.scrollY = lines;
    e.scrollX = columns;
    e.marker = pvl::EventMarkers::kPointer;
    return e;
}

SyntheticEvent mouse(Type type, QPointF at, int button = SyntheticEvent::kLeftButton)
{
    SyntheticEvent e;
    e.type = type;
    e.location = at;
    e.button = button;
    e.marker = pvl::EventMarkers::kPointer;
    return e;
}

class X11InputTest : public PvlXDisplaySuite<PvlTest>
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_NO_FATAL_FAILURE(startDisplay());
        xev = display->startClient("xev", {"-event", "keyboard", "-event", "button"});
        ASSERT_NE(xev, nullptr);
        const auto found = display->run("xdotool", {"search", "--sync", "--name", "^Event Tester$"});
        ASSERT_TRUE(found);
        xevWindow = found->section('\n', 0, 0);
    }

    void SetUp() override
    {
        PvlTest::SetUp();
        x = std::make_unique<pvl::X11Connection>(display->name());
        ASSERT_TRUE(x->isConnected());
        input = std::make_unique<pvl::X11Input>(*x, stream);
        ASSERT_TRUE(input->poster().isAvailable());
        ASSERT_TRUE(input->rawInput().isListening());
        stream.subscribe([this](const RawInputEvent& e) { observed.append(e); });
        // The keyboard goes to xev: focused, with the pointer inside it.
        ASSERT_TRUE(display->focusWindow(xevWindow));
        // (No --sync: it waits for a move that never comes when the pointer is there.)
        ASSERT_TRUE(tool("xdotool", {"mousemove", "--window", xevWindow, "40", "40"}));
        const auto at = tool("xdotool", {"getmouselocation", "--shell"});
        ASSERT_TRUE(at);
        inside =
            QPointF(at->section("X=", 1).section('\n', 0, 0).toInt(), at->section("Y=", 1).section('\n', 0, 0).toInt());
        xev->readAllStandardOutput();
    }
    void TearDown() override
    {
        input.reset();
        x.reset();
        PvlTest::TearDown();
    }

    static std::optional<QString> tool(const QString& program, const QStringList& arguments)
    {
        return display->run(program, arguments);
    }

    // What xev printed so far, one line per event: "KeyPress c 0x4", "ButtonPress 4 0x0".
    QStringList xevEvents()
    {
        xevText += QString::fromUtf8(xev->readAllStandardOutput());
        static const QRegularExpression event(QStringLiteral(
            R"((KeyPress|KeyRelease|ButtonPress|ButtonRelease) event,[^\n]*\n[^\n]*\n\s*state (0x[0-9a-f]+), (?:keycode \d+ \(keysym 0x[0-9a-f]+, (\w+)\)|button (\d+)))"));
        QStringList out;
        for (auto it = event.globalMatch(xevText); it.hasNext();) {
            const auto m = it.next();
            out << QStringLiteral("%1 %2 %3").arg(m.captured(1), m.captured(3) + m.captured(4), m.captured(2));
        }
        return out;
    }
    bool xevShows(const QStringList& expected)
    {
        return pvlWaitUntil([&] { return xevEvents().size() >= expected.size(); }) && xevEvents() == expected;
    }

    // The observed events that pass the check, once the last one expected came.
    QList<RawInputEvent> observedUntil(const std::function<bool(const RawInputEvent&)>& last)
    {
        pvlWaitUntil([&] { return std::any_of(observed.cbegin(), observed.cend(), last); });
        return observed;
    }

    static inline QProcess* xev = nullptr;
    static inline QString xevWindow;

    pvl::RawInputEventStream stream;
    std::unique_ptr<pvl::X11Connection> x;
    std::unique_ptr<pvl::X11Input> input;
    QList<RawInputEvent> observed;
    QString xevText;
    // A point inside xev's window, where the pointer is at the start.
    QPointF inside;
};

TEST_F(X11InputTest, PostedEventsReachAnotherClient)
{
    const QPointF near = inside + QPointF(10, 10);
    struct Case
    {
        const char* name;
        QList<SyntheticEvent> posted;
        QStringList received;
    };
    const Case cases[] = {
        // cmd+c: Control is pressed around the key the way a user would.
        {"cmd+c",
         {keyEvent(Type::KeyDown, 8, Flags::kCommand), keyEvent(Type::KeyUp, 8)},
         {"KeyPress Control_L 0x0", "KeyPress c 0x4", "KeyRelease Control_L 0x4", "KeyRelease c 0x0"}},
        {"opt+shift+a by role",
         {keyEvent(Type::KeyDown, 0, Flags::kOption | Flags::kShift), keyEvent(Type::KeyUp, 0)},
         {"KeyPress Alt_L 0x0", "KeyPress Shift_L 0x8", "KeyPress A 0x9", "KeyRelease Shift_L 0x9",
          "KeyRelease Alt_L 0x8", "KeyRelease a 0x0"}},
        {"fn has no key and is dropped",
         {keyEvent(Type::KeyDown, 63), keyEvent(Type::KeyDown, 122, Flags::kFn), keyEvent(Type::KeyUp, 122)},
         {"KeyPress F1 0x0", "KeyRelease F1 0x0"}},
        {"modifier keys pressed and released as keys and as flag changes",
         {keyEvent(Type::KeyDown, 59), keyEvent(Type::KeyUp, 59), keyEvent(Type::FlagsChanged, 55, Flags::kCommand),
          keyEvent(Type::FlagsChanged, 55, 0)},
         {"KeyPress Super_L 0x0", "KeyRelease Super_L 0x40", "KeyPress Control_L 0x0", "KeyRelease Control_L 0x4"}},
        {"scroll lines as wheel buttons 4 and 5, columns as 6 and 7",
         {scroll(1), scroll(-2), scroll(0, 1), scroll(0, -1)},
         {"ButtonPress 4 0x0", "ButtonRelease 4 0x800", "ButtonPress 5 0x0", "ButtonRelease 5 0x1000",
          "ButtonPress 5 0x0", "ButtonRelease 5 0x1000", "ButtonPress 6 0x0", "ButtonRelease 6 0x0",
          "ButtonPress 7 0x0", "ButtonRelease 7 0x0"}},
        {"clicks with their buttons",
         {mouse(Type::RightMouseDown, inside), mouse(Type::RightMouseUp, inside),
          mouse(Type::OtherMouseDown, near, SyntheticEvent::kCenterButton),
          mouse(Type::OtherMouseUp, near, SyntheticEvent::kCenterButton)},
         {"ButtonPress 3 0x0", "ButtonRelease 3 0x400", "ButtonPress 2 0x0", "ButtonRelease 2 0x200"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        xevText.clear();
        for (const SyntheticEvent& e : c.posted)
            input->poster().post(e);
        EXPECT_TRUE(xevShows(c.received)) << xevEvents().join(" | ").toStdString();
        EXPECT_EQ(input->poster().heldModifierFlags(), 0u);
    }
}

TEST_F(X11InputTest, EventsWithoutAnXFormAreOnlyRecorded)
{
    SyntheticEvent system;
    system.type = Type::SystemDefined;
    system.subtype = 8;
    SyntheticEvent gesture;
    gesture.type = Type::Gesture;
    gesture.gestureTemplate = "swipe";
    input->poster().post(system);
    input->poster().post(gesture);
    input->poster().post(keyEvent(Type::KeyDown, 0));
    input->poster().post(keyEvent(Type::KeyUp, 0));
    ASSERT_TRUE(xevShows({"KeyPress a 0x0", "KeyRelease a 0x0"}));
    EXPECT_EQ(input->poster().recordedEvents(), (QList<SyntheticEvent>{system, gesture}));
}

TEST_F(X11InputTest, HeldModifiersComeFromTheServersKeyboardState)
{
    const struct
    {
        const char* keys;
        quint64 flags;
    } cases[] = {
        {"Control_L", Flags::kCommand},
        {"Alt_L", Flags::kOption},
        {"Super_R", Flags::kControl},
        {"Shift_R", Flags::kShift},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        ASSERT_TRUE(tool("xdotool", {"keydown", c.keys}));
        ASSERT_TRUE(pvlWaitUntil([&] { return input->rawInput().currentFlags() == c.flags; }));
        EXPECT_EQ(input->poster().heldModifierFlags(), c.flags);
        ASSERT_TRUE(tool("xdotool", {"keyup", c.keys}));
        ASSERT_TRUE(pvlWaitUntil([&] { return input->rawInput().currentFlags() == 0; }));
        EXPECT_EQ(input->poster().heldModifierFlags(), 0u);
    }
}

// The hand holds Control while the program sends Control+Y with its own modifier events
// (Control down, the key, Control up, and Control down again for the hand), before the
// raw stream has told the poster of the hand's press: a poster that the stream does not
// feed stands for that moment. The window sees the hand's Control go down and up once;
// the y comes with the program's own right Control as well (see the test below).
TEST_F(X11InputTest, AModifierTheHandHoldsStaysAsTheHandHasItBeforeItsPressIsObserved)
{
    pvl::X11EventPoster unobserved(*x, input->ownEvents());
    ASSERT_TRUE(tool("xdotool", {"keydown", "Control_L"}));
    ASSERT_TRUE(pvlWaitUntil([&] { return unobserved.heldModifierFlags() == Flags::kCommand; }));
    for (const SyntheticEvent& e :
         {keyEvent(Type::FlagsChanged, 55, Flags::kCommand), keyEvent(Type::KeyDown, 16, Flags::kCommand),
          keyEvent(Type::KeyUp, 16), keyEvent(Type::FlagsChanged, 55, 0),
          keyEvent(Type::FlagsChanged, 55, Flags::kCommand)})
        unobserved.post(e);
    ASSERT_TRUE(tool("xdotool", {"keyup", "Control_L"}));
    // A plain a afterwards marks the end.
    unobserved.post(keyEvent(Type::KeyDown, 0));
    unobserved.post(keyEvent(Type::KeyUp, 0));
    EXPECT_TRUE(
        xevShows({"KeyPress Control_L 0x0", "KeyPress Control_R 0x4", "KeyPress y 0x4", "KeyRelease Control_R 0x4",
                  "KeyRelease y 0x4", "KeyRelease Control_L 0x4", "KeyPress a 0x0", "KeyRelease a 0x0"}))
        << xevEvents().join(" | ").toStdString();
    EXPECT_EQ(unobserved.heldModifierFlags(), 0u);
}

// A key posted with a modifier that only the hand holds: the hand (or a tool sending
// keys in a burst) can let go of it between the poster's look at the keyboard and the
// key, so the program holds the modifier too, with the other key of the pair, as long as
// that key gives the same modifier in the keymap. The hand's key stays down throughout.
TEST_F(X11InputTest, AModifierOnlyTheHandHoldsIsHeldByTheProgramTooForItsKey)
{
    const struct
    {
        const char* name;
        const char* handKey;
        quint64 flag;
        int virtualKey;
        const char* keymapChange; // xmodmap expression before, and its undoing after
        const char* keymapUndo;
        QStringList received; // the last `handsRelease` of them when the hand lets go
        int handsRelease = 1;
    } cases[] = {
        {"left Control held: right Control added",
         "Control_L",
         Flags::kCommand,
         8,
         nullptr,
         nullptr,
         {"KeyPress Control_L 0x0", "KeyPress Control_R 0x4", "KeyPress c 0x4", "KeyRelease Control_R 0x4",
          "KeyRelease c 0x4", "KeyRelease Control_L 0x4"}},
        {"left Shift held: right Shift added",
         "Shift_L",
         Flags::kShift,
         7,
         nullptr,
         nullptr,
         {"KeyPress Shift_L 0x0", "KeyPress Shift_R 0x1", "KeyPress X 0x1", "KeyRelease Shift_R 0x1",
          "KeyRelease X 0x1", "KeyRelease Shift_L 0x1"}},
        // (xdotool presses both Control keys for Control_R.)
        {"both Control keys held: none added",
         "Control_R",
         Flags::kCommand,
         8,
         nullptr,
         nullptr,
         {"KeyPress Control_L 0x0", "KeyPress Control_R 0x4", "KeyPress c 0x4", "KeyRelease c 0x4",
          "KeyRelease Control_L 0x4", "KeyRelease Control_R 0x4"},
         2},
        {"the right Alt gives no Alt in this keymap: the hand's Alt alone",
         "Alt_L",
         Flags::kOption,
         7,
         "remove mod1 = Alt_R",
         "add mod1 = Alt_R",
         {"KeyPress Alt_L 0x0", "KeyPress x 0x8", "KeyRelease x 0x8", "KeyRelease Alt_L 0x8"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The keymap and the hand's key are left as they were whatever fails.
        if (c.keymapChange) {
            ASSERT_TRUE(tool("xmodmap", {"-e", c.keymapChange}));
        }
        const auto undoKeymap = qScopeGuard([&] {
            if (c.keymapUndo)
                tool("xmodmap", {"-e", c.keymapUndo});
        });
        xevText.clear();
        ASSERT_TRUE(tool("xdotool", {"keydown", c.handKey}));
        auto handUp = qScopeGuard([&] { tool("xdotool", {"keyup", c.handKey}); });
        ASSERT_TRUE(pvlWaitUntil([&] { return input->poster().heldModifierFlags() == c.flag; }));
        input->poster().post(keyEvent(Type::KeyDown, c.virtualKey, c.flag));
        input->poster().post(keyEvent(Type::KeyUp, c.virtualKey));
        EXPECT_TRUE(pvlWaitUntil([&] { return xevEvents().size() + c.handsRelease >= c.received.size(); }))
            << xevEvents().join(" | ").toStdString();
        EXPECT_EQ(input->poster().heldModifierFlags(), c.flag);
        handUp.dismiss();
        ASSERT_TRUE(tool("xdotool", {"keyup", c.handKey}));
        EXPECT_TRUE(xevShows(c.received)) << xevEvents().join(" | ").toStdString();
        EXPECT_TRUE(pvlWaitUntil([&] { return input->poster().heldModifierFlags() == 0; }));
    }
}

TEST_F(X11InputTest, TheUsersInputIsObservedAndNotMarkedAsOwn)
{
    ASSERT_TRUE(tool("xdotool", {"key", "ctrl+c"}));
    const auto events =
        observedUntil([](const RawInputEvent& e) { return e.type == RawInputEvent::Type::KeyUp && e.keyCode == 8; });
    const auto cDown = std::find_if(events.cbegin(), events.cend(), [](const RawInputEvent& e) {
        return e.type == RawInputEvent::Type::KeyDown && e.keyCode == 8;
    });
    ASSERT_NE(cDown, events.cend());
    // The left command key's side bit comes with its flag.
    EXPECT_EQ(cDown->flags, Flags::kCommand | pvl::KeyState::kLeftCommandBit);
    EXPECT_EQ(cDown->nativeCode, 54);
    EXPECT_GT(cDown->time, 0u);
    EXPECT_FALSE(cDown->own);
    const auto firstKey = std::find_if(events.cbegin(), events.cend(),
                                       [](const RawInputEvent& e) { return e.type == RawInputEvent::Type::KeyDown; });
    ASSERT_NE(firstKey, events.cend());
    EXPECT_EQ(firstKey->keyCode, 55); // Control_L is the command key
    EXPECT_EQ(firstKey->flags, Flags::kCommand | pvl::KeyState::kLeftCommandBit);
    for (const RawInputEvent& e : events)
        EXPECT_FALSE(e.own);

    observed.clear();
    // (A move to a window's point is a warp, which no device makes: a relative move is.)
    ASSERT_TRUE(tool("xdotool", {"mousemove_relative", "--sync", "7", "5"}));
    ASSERT_TRUE(tool("xdotool", {"click", "3"}));
    ASSERT_TRUE(tool("xdotool", {"click", "5"}));
    const auto pointer = observedUntil([](const RawInputEvent& e) { return e.type == RawInputEvent::Type::Scroll; });
    const auto press = std::find_if(pointer.cbegin(), pointer.cend(),
                                    [](const RawInputEvent& e) { return e.type == RawInputEvent::Type::ButtonDown; });
    ASSERT_NE(press, pointer.cend());
    EXPECT_EQ(press->button, SyntheticEvent::kRightButton);
    const auto geometry = tool("xdotool", {"getmouselocation", "--shell"});
    ASSERT_TRUE(geometry);
    EXPECT_TRUE(geometry->contains(QStringLiteral("X=%1\n").arg(int(press->location.x()))));
    EXPECT_TRUE(geometry->contains(QStringLiteral("Y=%1\n").arg(int(press->location.y()))));
    const auto wheel = std::find_if(pointer.cbegin(), pointer.cend(),
                                    [](const RawInputEvent& e) { return e.type == RawInputEvent::Type::Scroll; });
    EXPECT_EQ(wheel->deltaY, -1);
    EXPECT_EQ(wheel->nativeCode, 5);
    const auto motion = std::find_if(pointer.cbegin(), pointer.cend(),
                                     [](const RawInputEvent& e) { return e.type == RawInputEvent::Type::Motion; });
    ASSERT_NE(motion, pointer.cend());
    EXPECT_EQ(motion->location, inside + QPointF(7, 5));
    for (const RawInputEvent& e : pointer)
        EXPECT_FALSE(e.own);
}

// Absolute XTest motion (xdotool's mousemove) brings no raw motion: while the program
// wants pointer moves, the position is polled and comes as motion all the same; while
// it does not, nothing is asked.
TEST_F(X11InputTest, AbsoluteMotionIsObservedWhileMovesAreWanted)
{
    bool wanted = true;
    input->rawInput().setMotionWanted([&] { return wanted; });
    const QPoint targets[] = {{300, 200}, {420, 260}};
    for (const QPoint& target : targets) {
        observed.clear();
        ASSERT_TRUE(tool("xdotool", {"mousemove", QString::number(target.x()), QString::number(target.y())}));
        const auto events = observedUntil([&](const RawInputEvent& e) {
            return e.type == RawInputEvent::Type::Motion && e.location == QPointF(target);
        });
        EXPECT_TRUE(std::any_of(events.cbegin(), events.cend(),
                                [&](const RawInputEvent& e) {
                                    return e.type == RawInputEvent::Type::Motion && e.location == QPointF(target) &&
                                        !e.own;
                                }))
            << target.x() << "," << target.y();
    }
    // A relative move still comes, as raw motion.
    observed.clear();
    ASSERT_TRUE(tool("xdotool", {"mousemove_relative", "--sync", "7", "5"}));
    const auto atTarget = [&] {
        return std::count_if(observed.cbegin(), observed.cend(), [&](const RawInputEvent& e) {
            return e.type == RawInputEvent::Type::Motion && e.location == QPointF(427, 265);
        });
    };
    // (A poll may see the new place before the raw motion is read; later polls find
    // nothing new.)
    ASSERT_TRUE(pvlWaitUntil([&] { return atTarget() >= 1; }));
    EXPECT_FALSE(pvlWaitUntil([&] { return atTarget() > 2; }, 5 * pvl::X11RawInput::kMotionPollMs));

    wanted = false;
    observed.clear();
    ASSERT_TRUE(tool("xdotool", {"mousemove", "500", "300"}));
    EXPECT_FALSE(pvlWaitUntil([&] { return !observed.isEmpty(); }, 3 * pvl::X11RawInput::kIdlePollMs));
}

TEST_F(X11InputTest, TheProgramsPostsAreObservedAsItsOwn)
{
    const QPointF somewhere = inside + QPointF(20, 20);
    input->poster().post(keyEvent(Type::KeyDown, 8, Flags::kCommand));
    input->poster().post(keyEvent(Type::KeyUp, 8));
    input->poster().post(mouse(Type::MouseMoved, somewhere));
    input->poster().post(mouse(Type::LeftMouseDown, somewhere));
    input->poster().post(mouse(Type::LeftMouseUp, somewhere));
    input->poster().post(scroll(1));
    // The user's key after the posts is not taken for one of them.
    ASSERT_TRUE(tool("xdotool", {"key", "c"}));
    const auto events = observedUntil(
        [](const RawInputEvent& e) { return e.type == RawInputEvent::Type::KeyUp && e.keyCode == 8 && !e.own; });
    using T = RawInputEvent::Type;
    const QList<QPair<T, qint64>> expectedOwn = {
        {T::KeyDown, pvl::EventMarkers::kKeyboard}, {T::KeyDown, pvl::EventMarkers::kKeyboard},
        {T::KeyUp, pvl::EventMarkers::kKeyboard},   {T::KeyUp, pvl::EventMarkers::kKeyboard},
        {T::Motion, pvl::EventMarkers::kPointer},   {T::ButtonDown, pvl::EventMarkers::kPointer},
        {T::ButtonUp, pvl::EventMarkers::kPointer}, {T::Scroll, pvl::EventMarkers::kPointer},
    };
    QList<QPair<T, qint64>> own;
    QList<T> users;
    for (const RawInputEvent& e : events) {
        if (e.own)
            own.append({e.type, e.marker});
        else if (e.type == T::KeyDown || e.type == T::KeyUp)
            users.append(e.type);
    }
    EXPECT_EQ(own, expectedOwn);
    EXPECT_EQ(users, (QList<T>{T::KeyDown, T::KeyUp}));
    const auto click =
        std::find_if(events.cbegin(), events.cend(), [](const RawInputEvent& e) { return e.type == T::ButtonDown; });
    ASSERT_NE(click, events.cend());
    EXPECT_EQ(click->location, somewhere);
    EXPECT_EQ(input->ownEvents().size(), 0u);
}

} // namespace
