/*
 * Checks the exact events that shortcuts, clicks and modifier keys send, in order, and how long
 * sending them holds up the caller. The main test walks a table: for each binding it sets the held
 * modifiers and the sending switches, calls one of two entry points, and compares the log and the
 * fake clock with the row. A binding is a comma-separated list of key codes, where 55, 56, 58, 59
 * and 63 stand for command, shift, option, control and fn when another code follows. The remaining
 * tests cover the recorded last shortcut, the older sending path, the click routines and the event
 * markers.
 */
#include "ActionsTestSupport.h"

using namespace actionstest;

namespace {

// In the expected log lines these flags appear as plain numbers: 131072 for shift and 1048576 for
// command.
constexpr quint64 kShift = PVLEventSource::kShift;
constexpr quint64 kCmd = PVLEventSource::kCommand;

// The way a row is sent. The test loop turns each value into switches on the context or the
// defaults, an argument, or the choice of entry point.
enum class Sender
{
    Normal,
    NoDelay,
    // Leaves held modifiers alone: with shift held, no setShiftState lines appear around the key.
    UpThemNot,
    // Modifiers are sent as real key presses and let go in reverse order: 63,59,56,9 goes down in
    // that order and comes up as 9,56,59,63.
    Parallels,
    // Modifiers the user holds are sent down and up as keys before the shortcut and pressed again
    // after it, and the caller does not wait.
    NewStyle,
    // Uses the new entry point with upping switched off on the context. The result is the older
    // sequence, with its setShiftState lines, its tail and its 0.06 second pause.
    NewStyleNoUpping
};

struct BindingCase
{
    const char* binding;
    Sender sender;
    // The modifier flags the poster reports as held when the shortcut is sent.
    quint64 held;
    // The expected log in order. One entry may hold several lines joined by " | ", which the test
    // splits before comparing.
    QStringList posted;
    double paused; // seconds the calling thread waited
};

// The ending shared by the rows that use withTail(). It must stay defined above kCases: that table
// calls withTail() while it is being initialised, and objects at this level are set up in the
// order they are written.
const QString kTail = "system:moveMouseALittle() | taps on | post:appDefined | system:moveMouseALittle()";

QStringList withTail(QStringList lines)
{
    lines << kTail;
    return lines;
}

// Flags add up as each modifier is pressed, always in the same order however the binding is
// written: 58,55 gives 524288 for option, then 524288 + 1048576 = 1572864 with command, and the
// last line clears that sum. Key 123 brings its own flags, fn and num, hence 8388608 + 2097152 =
// 10485760 at the end. A held shift is not part of the sum; it is restored by a line of its own.
const BindingCase kCases[] = {
    {"55,8", Sender::Normal, 0,
     withTail({"taps off", "pointer:setCmdState:withFlags:(YES,1048576)", "post:keyDown 8 cmd kbd session",
               "post:keyUp 8 kbd session", "pointer:disableFlags:(1048576)"}),
     0.06},
    {"55,8", Sender::NoDelay, 0,
     withTail({"taps off", "pointer:setCmdState:withFlags:(YES,1048576)", "post:keyDown 8 cmd kbd session",
               "post:keyUp 8 kbd session", "pointer:disableFlags:(1048576)"}),
     0},
    {"58,55,8", Sender::NoDelay, 0,
     withTail({"taps off", "pointer:setOptState:withFlags:(YES,524288)", "pointer:setCmdState:withFlags:(YES,1572864)",
               "post:keyDown 8 opt+cmd kbd session", "post:keyUp 8 kbd session", "pointer:disableFlags:(1572864)"}),
     0},
    // Prefixes out of order still name their modifiers: the whole shortcut is sent.
    {"55,58,14", Sender::NoDelay, 0,
     withTail({"taps off", "pointer:setOptState:withFlags:(YES,524288)", "pointer:setCmdState:withFlags:(YES,1572864)",
               "post:keyDown 14 opt+cmd kbd session", "post:keyUp 14 kbd session", "pointer:disableFlags:(1572864)"}),
     0},
    // A modifier's code with nothing after it is the key.
    {"55,58", Sender::NoDelay, 0,
     withTail({"taps off", "pointer:setCmdState:withFlags:(YES,1048576)", "post:keyDown 58 cmd kbd session",
               "post:keyUp 58 kbd session", "pointer:disableFlags:(1048576)"}),
     0},
    {"123", Sender::NoDelay, 0,
     withTail({"taps off", "pointer:setFunctionState:withFlags:(YES,8388608)", "post:keyDown 123 fn+num kbd session",
               "post:keyUp 123 kbd session", "pointer:disableFlags:(10485760)"}),
     0},
    {"58,55,53", Sender::NoDelay, 0,
     withTail({"taps off", "pointer:setOptState:withFlags:(YES,524288)", "pointer:setCmdState:withFlags:(YES,1572864)",
               "system:postNormalKeyCode:down:(53,YES)", "system:postNormalKeyCode:down:(53,NO)",
               "pointer:disableFlags:(1572864)"}),
     0},
    {"63,55,4", Sender::NoDelay, 0,
     withTail({"taps off", "pointer:setFunctionState:withFlags:(YES,8388608)",
               "pointer:setCmdState:withFlags:(YES,9437184)", "post:keyDown 4 fn+cmd kbd session",
               "post:keyUp 4 kbd session", "pointer:disableFlags:(9437184)"}),
     0},
    {"", Sender::Normal, 0, {}, 0},
    {"", Sender::NewStyle, kShift, {}, 0},
    // Held shift is let go before the key and pressed again after it, unless asked not to.
    {"55,8", Sender::NoDelay, kShift,
     withTail({"taps off", "pointer:setShiftState:(NO)", "pointer:setCmdState:withFlags:(YES,1048576)",
               "post:keyDown 8 cmd kbd session", "post:keyUp 8 kbd session", "pointer:disableFlags:(1048576)",
               "pointer:setShiftState:withFlags:(YES,131072)"}),
     0},
    {"55,8", Sender::UpThemNot, kShift,
     withTail({"taps off", "pointer:setCmdState:withFlags:(YES,1048576)", "post:keyDown 8 cmd kbd session",
               "post:keyUp 8 kbd session", "pointer:disableFlags:(1048576)"}),
     0.06},
    // Malformed key codes: leading digits, or 0; never more than a key code can be.
    {"abc", Sender::NoDelay, 0,
     withTail({"taps off", "post:keyDown 0 kbd session", "post:keyUp 0 kbd session", "pointer:disableFlags:(0)"}), 0},
    {"55,", Sender::NoDelay, 0,
     withTail({"taps off", "pointer:setCmdState:withFlags:(YES,1048576)", "post:keyDown 0 cmd kbd session",
               "post:keyUp 0 kbd session", "pointer:disableFlags:(1048576)"}),
     0},
    {"8abc", Sender::NoDelay, 0,
     withTail({"taps off", "post:keyDown 8 kbd session", "post:keyUp 8 kbd session", "pointer:disableFlags:(0)"}), 0},
    {"99999999999999999999", Sender::NoDelay, 0,
     withTail(
         {"taps off", "post:keyDown 65535 kbd session", "post:keyUp 65535 kbd session", "pointer:disableFlags:(0)"}),
     0},
    {"55,8",
     Sender::Parallels,
     0,
     {"taps off", "post:keyDown 55 kbd nosource hid", "post:keyDown 8 kbd hid", "post:keyUp 8 kbd hid",
      "post:keyUp 55 kbd hid", "taps on"},
     0.1},
    {"63,59,56,9",
     Sender::Parallels,
     0,
     {"taps off", "post:keyDown 63 kbd nosource hid", "post:keyDown 59 kbd nosource hid",
      "post:keyDown 56 kbd nosource hid", "post:keyDown 9 kbd hid", "post:keyUp 9 kbd hid", "post:keyUp 56 kbd hid",
      "post:keyUp 59 kbd hid", "post:keyUp 63 kbd hid", "taps on"},
     0.1},
    // Held modifiers go up as keys around the shortcut; the shortcut carries the keyboard
    // marker so the keyboard tap lets it pass.
    {"55,8",
     Sender::NewStyle,
     kCmd | kShift,
     {"taps off", "post:keyDown 55 ptr session", "post:keyUp 55 ptr session", "post:keyDown 56 ptr session",
      "post:keyUp 56 ptr session", "post:keyDown 8 cmd kbd session", "post:keyUp 8 kbd session",
      "post:keyDown 55 ptr session", "post:keyDown 56 ptr session", "taps on"},
     0},
    {"63,55,4",
     Sender::NewStyle,
     0,
     {"taps off", "post:keyDown 63 kbd session", "post:keyUp 63 kbd session", "taps on"},
     0},
    {"55,8", Sender::NewStyleNoUpping, kShift,
     withTail({"taps off", "pointer:setShiftState:(NO)", "pointer:setCmdState:withFlags:(YES,1048576)",
               "post:keyDown 8 cmd kbd session", "post:keyUp 8 kbd session", "pointer:disableFlags:(1048576)",
               "pointer:setShiftState:withFlags:(YES,131072)"}),
     0.06},
};

class ShortcutPostingTest : public ActionsTest
{ };

TEST_F(ShortcutPostingTest, BindingsPostTheirEvents)
{
    make();
    for (const BindingCase& c : kCases) {
        // One object serves the whole table, so every switch is written in every round, off as
        // well as on. Setting one only when needed would carry it over into the following rows.
        poster.setHeldModifierFlags(c.held);
        context.parallels = c.sender == Sender::Parallels;
        context.noUpping = c.sender == Sender::NewStyleNoUpping;
        defaults->setBool("PVLNoShortcutDelay", c.sender == Sender::NoDelay);
        // Drops whatever was logged before the call under test.
        take();
        // The fake clock moves by just the time the code waits, so the pause can be checked
        // closely; the small tolerance is for floating-point rounding.
        const double start = clock.now();
        switch (c.sender) {
        case Sender::NewStyle:
        case Sender::NewStyleNoUpping:
            actions->performNewStyleShortcutForBinding(c.binding);
            break;
        // The other four senders share the older entry point. Its second argument is true only for
        // UpThemNot.
        default:
            actions->performShortcutForBinding(c.binding, c.sender == Sender::UpThemNot);
        }
        QStringList expected;
        // The tail alone turns into four log lines here. A row with an empty list expects nothing
        // to be logged at all, not even the taps going off.
        for (const QString& line : c.posted)
            expected += line.split(" | ");
        EXPECT_EQ(take(), expected) << c.binding;
        EXPECT_NEAR(clock.now() - start, c.paused, 1e-6) << c.binding;
    }
}

TEST_F(ShortcutPostingTest, TheLastShortcutIsRecordedAndTheOldPathTakesTheCombination)
{
    make();
    actions->performShortcutForBinding("58,55,8", true, true);
    // The modifiers are recorded as combined flags and the key by itself: 58,55,8 gives option and
    // command with key 8.
    EXPECT_EQ(context.lastModifiers, PVLEventSource::kOption | kCmd);
    EXPECT_EQ(context.lastKeyCode, 8);

    // With this switch the whole combination goes out in a single call and no separate key events
    // are logged. Shift and command make 131072 + 1048576 = 1179648, followed by key 4.
    context.oldSending = true;
    take();
    actions->performShortcutForBinding("56,55,4", false, true);
    EXPECT_EQ(take(), QStringList{"pointer:sendIOHIDShortcutComplete:keyCode:(1179648,4)"});
    // All five modifier prefixes at once: each adds its flag, and the last code, 12, is the key.
    const PVLKeyCombo combo = PVLActions::hotkeyForBinding("63,59,58,56,55,12");
    EXPECT_EQ(combo.keyCode, 12);
    EXPECT_EQ(combo.modifiers,
              PVLEventSource::kFn | PVLEventSource::kControl | PVLEventSource::kOption | kShift | kCmd);
}

TEST_F(ShortcutPostingTest, ClicksAndModifierKeys)
{
    make();
    desktop.setPointerLocation({100, 200});
    // The held command key shows up as "cmd" in the click events, except in the one for the space
    // switch, which is posted without modifiers.
    poster.setHeldModifierFlags(kCmd);
    const std::pair<void (PVLActions::*)(), const char*> clicks[] = {
        {&PVLActions::middleMouseDown, "post:otherDown b2 c1 @100,200 cmd ptr hid"},
        {&PVLActions::middleMouseUp, "post:otherUp b2 c0 @100,200 cmd ptr hid"},
        {&PVLActions::leftMouseDown, "post:leftDown b0 c1 @100,200 cmd ptr session"},
        {&PVLActions::leftMouseUp, "post:leftUp b0 c1 @100,200 cmd ptr session"},
        {&PVLActions::leftMouseDownForSpaceSwitch, "post:leftDown b0 c1 @100,200 ptr session"},
    };
    for (const auto& [routine, posted] : clicks) {
        (actions.get()->*routine)();
        // Each routine turns the taps off before its event and on again after it.
        EXPECT_EQ(take(), (QStringList{"taps off", posted, "taps on"})) << posted;
    }

    // With no flags there is nothing to let go: the result is false and nothing is posted.
    EXPECT_FALSE(actions->upThemAll(0));
    EXPECT_EQ(take(), QStringList{});
    // Works from the flags passed in, not from those held: command is still held, yet only fn and
    // control are sent. Each gets a down followed by an up.
    EXPECT_TRUE(actions->upThemAll(PVLEventSource::kFn | PVLEventSource::kControl));
    EXPECT_EQ(take(),
              (QStringList{"post:keyDown 63 ptr session", "post:keyUp 63 ptr session", "post:keyDown 59 ptr session",
                           "post:keyUp 59 ptr session"}));
    // The counterpart sends downs only and leaves fn out: of the three flags given, option and
    // control are pressed again.
    actions->downThemAgain(PVLEventSource::kFn | PVLEventSource::kControl | PVLEventSource::kOption);
    EXPECT_EQ(take(), (QStringList{"post:keyDown 58 ptr session", "post:keyDown 59 ptr session"}));
}

TEST_F(ShortcutPostingTest, MarkersAreDistinctAndNonZero)
{
    const qint64 markers[] = {PVLEventSource::kPointerMarker, PVLEventSource::kKeyboardMarker,
                              PVLEventSource::kRestoreReleaseMarker, PVLEventSource::kRestoreDragMarker};
    // Each marker is compared with the ones after it, so the four markers make six pairs, each
    // tested once.
    for (size_t i = 0; i < std::size(markers); ++i) {
        EXPECT_NE(markers[i], 0);
        for (size_t j = i + 1; j < std::size(markers); ++j)
            EXPECT_NE(markers[i], markers[j]);
    }
    // A source made without arguments carries the pointer marker, so keyboard events need theirs
    // to be chosen explicitly.
    EXPECT_EQ(PVLEventSource().userData(), PVLEventSource::kPointerMarker);
    poster.setHeldModifierFlags(kShift);
    // This source is created after the held flags were changed, and it reports the poster's
    // current state.
    EXPECT_EQ(PVLEventSource().currentEventFlags(), kShift);
}

} // namespace
