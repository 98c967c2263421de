// The action-sequence runner: order and delay, skipped and declined rows, the
// keyboard-shortcut path with its recursion guard, recording mode, replies and the
// where-to-trigger test.

#include "DispatchTestSupport.h"

#include "model/PVLData.h"

#include <vector>

namespace {

// Builds trigger rows, runs them through the shortcutter and compares the journal with the
// expected lines. The journal is shared by the test doubles: key posts, engine actions, hot-key
// lookups, haptics and HUDs each add a line, so one list shows both what ran and in which order.
// It also keeps a time for its lines, from which delays are measured on the test clock. Rows with
// action -1 are sent as their key binding, while other actions go to the engine. State lasts for a
// whole test, so loops reset the journal before each case.
constexpr qint64 kCmdFlag = 0x100000;

class RunnerTest : public DispatchTest
{
protected:
    // Action -1 leaves the row with no action of its own, so its binding is what gets sent. The
    // row has type 101 and belongs to the front app; tests that look rows up by type change the
    // type where two rows would clash.
    Gesture* shortcutRow(const QString& label, const QString& binding, qint64 cls = 1)
    {
        Gesture* g = row(label, front(), 101, -1);
        g->setShortcut(binding);
        g->setIsTouchpad(cls);
        return g;
    }
    // A child with action 129 is a wait. Its length is read as text from the launch path, and
    // order decides which siblings run before and after it.
    Gesture* delayChild(Gesture* parent, const QString& seconds, qint64 order)
    {
        Gesture* g = child(parent, "delay", 129, order);
        g->setLaunchPath(seconds);
        return g;
    }
    // Gives the journal times relative to start, so a test must set start just before its run.
    QList<double> offsets() const
    {
        QList<double> out;
        for (double t : journal.times)
            out.append(t - start);
        return out;
    }

    // This initial value is taken while the fixture is constructed, before SetUp; the tests that
    // measure delays set it again from the clock.
    double start = pvl::clock().now();
};

TEST_F(RunnerTest, SequenceRunsInOrderAndWaitsForTheDelay)
{
    start = clock.now();
    Gesture* trigger = shortcutRow("first", "55,0");
    Gesture* second = child(trigger, "second", 10, 1);
    second->setShortcut(QString());
    delayChild(trigger, "0.5", 2);
    Gesture* third = child(trigger, "third", -1, 3);
    third->setShortcut("55,1");
    child(trigger, "fourth", 20, 4);

    EXPECT_TRUE(shortcutter->performShortcutOrActionForGestureID(101));
    // "rest" is the number of rows still waiting in the list. After "second" these are the delay,
    // "third" and "fourth", hence 3; after "fourth" it is 0. The delay itself writes no line.
    EXPECT_EQ(journal.lines,
              QStringList({"post 55,0", "action 10 second rest 3", "post 55,1", "action 20 fourth rest 0"}));
    // The trigger and "second" run at once, while both rows behind the delay run 0.5 s later: the
    // wait holds up the whole remainder, not just the next row.
    EXPECT_EQ(offsets(), QList<double>({0.0, 0.0, 0.5, 0.5}));
}

TEST_F(RunnerTest, DelayAsTheRowsOwnActionDelaysItsChildren)
{
    start = clock.now();
    // Here the trigger itself carries action 129, so it adds no journal line and its only child
    // runs at 1.25 s.
    Gesture* trigger = row("wait", front(), 101, 129);
    trigger->setLaunchPath("1.25");
    child(trigger, "after", 10, 1);
    EXPECT_TRUE(shortcutter->performActionForGesture(trigger));
    EXPECT_EQ(journal.lines, QStringList({"action 10 after rest 0"}));
    EXPECT_EQ(offsets(), QList<double>({1.25}));
}

TEST_F(RunnerTest, DelayIsBoundedAndIgnoresValuesThatAreNoWait)
{
    // Zero, negative, empty, non-numeric and non-finite texts all give no wait. 1e39 lies beyond
    // the range of a 32-bit float (about 3.4e38) and is treated like inf, whereas 1e30 is still
    // finite and is cut to the maximum.
    const struct
    {
        const char* text;
        double waited;
    } cases[] = {
        {"0.25", 0.25},
        {"0", 0.0},
        {"-3", 0.0},
        {"", 0.0},
        {"soon", 0.0},
        {"nan", 0.0},
        {"inf", 0.0},
        {"-inf", 0.0},
        {"1e39", 0.0},
        {"1e30", PVLShortcutter::kMaximumDelay},
        {"100000", PVLShortcutter::kMaximumDelay},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        journal = DispatchJournal();
        Gesture* trigger = row("wait", front(), 101, 129);
        trigger->setLaunchPath(c.text);
        child(trigger, "after", 10, 1);
        // The clock is not reset between cases, so the wait is measured as a difference within
        // each pass.
        const double before = clock.now();
        EXPECT_TRUE(shortcutter->performActionForGesture(trigger));
        EXPECT_EQ(clock.now() - before, c.waited);
        EXPECT_EQ(journal.lines, QStringList({"action 10 after rest 0"}));
    }
}

TEST_F(RunnerTest, ActionZeroIsSkippedInsideAndFailsAtTheEnd)
{
    Gesture* a = row("a", front(), 101, 10);
    Gesture* zero = row("zero", front(), 101, 0);
    Gesture* b = row("b", front(), 101, 20);

    // The call takes the list by reference and consumes it, which is why named lists are passed
    // and why this one is empty afterwards. After "a" two rows remain; "zero" is dropped without a
    // line and "b" still runs.
    QList<Gesture*> middle = {a, zero, b};
    EXPECT_TRUE(shortcutter->performActionForGestureChildren(middle));
    EXPECT_TRUE(middle.isEmpty());
    EXPECT_EQ(journal.lines, QStringList({"action 10 a rest 2", "action 20 b rest 0"}));

    journal = DispatchJournal();
    QList<Gesture*> last = {a, zero};
    // With the zero row last the result is false, even though "a" ran before it.
    EXPECT_FALSE(shortcutter->performActionForGestureChildren(last));
    EXPECT_EQ(journal.lines, QStringList({"action 10 a rest 1"}));
}

TEST_F(RunnerTest, RowWithNothingToRunCountsAsHandledAndSkipsItsChildren)
{
    Gesture* trigger = row("empty", front(), 101, 0);
    child(trigger, "child", 10, 1);
    // A trigger with action 0 differs from a zero row within a list: the run stops at the trigger,
    // the child with action 10 is left out, and the result is still true.
    EXPECT_TRUE(shortcutter->performActionForGesture(trigger));
    EXPECT_TRUE(journal.lines.isEmpty());
}

TEST_F(RunnerTest, ScriptWidgetDoesNotRunItsOwnScriptButRunsItsChildren)
{
    Gesture* widget = row("widget", front(), 639, 172);
    widget->setIsTouchpad(12);
    child(widget, "child", 10, 1);
    // The result is false because the widget's own action 172 is not run, although its child is;
    // callers cannot read false as "nothing happened".
    EXPECT_FALSE(shortcutter->performActionForGesture(widget));
    EXPECT_EQ(journal.lines, QStringList({"action 10 child rest 0"}));
}

TEST_F(RunnerTest, ListOfRows)
{
    Gesture* a = row("a", front(), 101, 10);
    Gesture* b = row("b", front(), 101, 20);
    EXPECT_FALSE(shortcutter->performActionForGesture(QList<Gesture*>()));
    EXPECT_TRUE(shortcutter->performActionForGesture(QList<Gesture*>{a}));
    EXPECT_EQ(journal.lines, QStringList({"action 10 a rest 0"}));
    // When two rows may both run, the choice is left to a menu that lists their labels in order.
    EXPECT_TRUE(shortcutter->performActionForGesture(QList<Gesture*>{a, b}));
    EXPECT_EQ(menuShown(), "a,b");

    // Of several rows only one may run here: it runs at once, without a menu.
    journal = DispatchJournal();
    traitOf(a)->setTrait("1"); // only over the Dock
    EXPECT_TRUE(shortcutter->performActionForGesture(QList<Gesture*>{a, b}));
    EXPECT_EQ(menuShown(), "");
    EXPECT_EQ(journal.lines, QStringList({"action 20 b rest 0"}));
}

TEST_F(RunnerTest, RepliesOfARun)
{
    engine->replyValue = QStringLiteral("ok");
    Gesture* trigger = row("t", front(), 101, 10);
    child(trigger, "c", 20, 1);
    Gesture* keys = shortcutRow("keys", "55,0");
    Gesture* declined = row("declined", front(), 101, 10);
    // Trait "1" only permits the row over a Dock item, so here it is refused and the run answers
    // false with a single nil reply.
    traitOf(declined)->setTrait("1");

    struct Case
    {
        const char* name;
        std::function<bool(const PVLReply&)> run;
        bool result;
        QStringList replies; // "nil" for a nil reply
    };
    const std::vector<Case> cases = {
        {"action and child: one reply per action, then nil for the ended list",
         [&](const PVLReply& r) { return shortcutter->performActionForGesture(trigger, r); },
         true,
         {"ok", "ok", "nil"}},
        {"keyboard shortcut",
         [&](const PVLReply& r) { return shortcutter->performActionForGesture(keys, r); },
         true,
         {"nil"}},
        {"declined",
         [&](const PVLReply& r) { return shortcutter->performActionForGesture(declined, r); },
         false,
         {"nil"}},
        {"empty list",
         [&](const PVLReply& r) { return shortcutter->performActionForGesture(QList<Gesture*>(), r); },
         false,
         {"nil"}},
        {"unknown identifier",
         [&](const PVLReply& r) {
             // Only the reply is of interest in this case, so the wrapper returns a fixed true to
             // match the table.
             shortcutter->performActionForGestureUUID("00000000-0000-0000-0000-000000000000", r);
             return true;
         },
         true,
         {"nil"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList replies;
        // An invalid QVariant is written as "nil", which keeps it distinct from a valid but empty
        // string.
        const bool result = c.run([&](const QVariant& v) { replies.append(v.isValid() ? v.toString() : "nil"); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(replies, c.replies);
    }
}

TEST_F(RunnerTest, RecordingModeDescribesInsteadOfRunning)
{
    Gesture* trigger = row("t", front(), 101, 10);
    child(trigger, "c1", 20, 1);
    child(trigger, "c2", 30, 2);
    shortcutter->setViewOnly(true);

    EXPECT_TRUE(shortcutter->performShortcutOrActionForGestureID(101));
    EXPECT_TRUE(journal.lines.isEmpty());
    // The description kept is that of the first child, action 20, and not that of the trigger's
    // own action 10 or of the second child's 30.
    EXPECT_EQ(shortcutter->lastActionDescription(), pvl::PVLData::getActionNameForID(20));
    EXPECT_TRUE(shortcutter->lastGestureDescription().endsWith(" " + pvl::PVLData::getGestureNameForID(101)));
    EXPECT_TRUE(shortcutter->lastGestureDescription().contains(QRegularExpression("^\\d\\d:\\d\\d\\d ")));

    struct KeyText : pvl::PVLDataServices
    {
        QString keyCodeDisplayText(const QString& binding) const override { return "keys " + binding; }
    } keyText;
    pvl::PVLData::setServices(&keyText);
    Gesture* keys = shortcutRow("keys", "55,0");
    // A type of its own keeps this row apart from the 101 trigger when it is looked up by
    // identifier.
    keys->setGestureType(102);
    EXPECT_TRUE(shortcutter->performShortcutOrActionForGestureID(102));
    EXPECT_EQ(shortcutter->lastActionDescription(), "keys 55,0");
    // keyText is a local object, so it must be withdrawn before the test returns.
    pvl::PVLData::setServices(nullptr);

    // No row has type 103: the call reports false and the description from the previous run is
    // emptied rather than kept.
    EXPECT_FALSE(shortcutter->performShortcutOrActionForGestureID(103));
    EXPECT_EQ(shortcutter->lastActionDescription(), "");
}

// One row of the keyboard table. The defaults describe a plain shortcut row, so a case names only
// what differs; designated initializers must follow the order of the fields here.
struct KeyCase
{
    const char* name;
    // Comma-separated key codes: the last is the key and those before it are modifiers. "55,0" is
    // key 0 with flag 0x100000, which as a hot key reads "0/1048576/0".
    const char* binding;
    qint64 cls = 1;
    // Three states: unset, on and off. The class 9 cases show that off does not silence the row
    // but makes it send its own binding.
    std::optional<bool> isEnabled = {};
    qint64 action = -1;
    bool prevent = false;
    qint64 number2 = 0;
    // Stored as the row's alternate modifier keys. Together with number2 = 1 it becomes the last
    // part of the hot-key name, as in "0/1048576/40".
    qint64 keyboardType = 0;
    const char* autoAdaptCharacter = nullptr;
    qint64 pattern = 0;
    const char* hotKey = nullptr; // registered hot key "code/flags/type"
    QStringList expected;
};

TEST_F(RunnerTest, KeyboardShortcutPath)
{
    // Gives the character "x" key code 7. Auto-adaption then turns "56,6" into "56,7", replacing
    // the key and keeping the modifier; "?" has no entry, so its binding stays "56,6".
    engine->layout.insert("x", 7);
    // In the case with all prefixes, the five modifiers add up to 0x800000 + 0x100000 + 0x80000 +
    // 0x40000 + 0x20000 = 0x9E0000, which is 10354688. Key 123 has no prefix, yet is looked up
    // with 0x800000 (8388608) because the key carries that flag itself. Class 9 rows are posted
    // with "up", and one with an empty binding posts nothing but still counts as handled.
    const std::vector<KeyCase> cases = {
        {.name = "posted", .binding = "55,0", .expected = {"post 55,0"}},
        {.name = "keyboard trigger leaves held modifiers alone",
         .binding = "55,0",
         .cls = 9,
         .isEnabled = true,
         .expected = {"post 55,0 up"}},
        {.name = "switched-off keyboard trigger sends its own binding",
         .binding = "56,3",
         .cls = 9,
         .isEnabled = false,
         .action = 10,
         .expected = {"post 56,3 up"}},
        {.name = "switched-off keyboard trigger without binding sends nothing",
         .binding = "",
         .cls = 9,
         .isEnabled = false,
         .action = 10,
         .expected = {}},
        {.name = "own hot key runs instead of posting",
         .binding = "55,0",
         .hotKey = "0/1048576/0",
         .expected = {"hotkey 0/1048576/0", "ran hot key down"}},
        {.name = "recursion prevented",
         .binding = "55,0",
         .prevent = true,
         .hotKey = "0/1048576/0",
         .expected = {"post 55,0"}},
        {.name = "keyboard scope",
         .binding = "55,0",
         .number2 = 1,
         .keyboardType = 40,
         .hotKey = "0/1048576/40",
         .expected = {"hotkey 0/1048576/40", "ran hot key down"}},
        {.name = "all prefixes in order",
         .binding = "63,59,58,56,55,4",
         .hotKey = "4/10354688/0",
         .expected = {"hotkey 4/10354688/0", "ran hot key down"}},
        {.name = "key carrying fn",
         .binding = "123",
         .hotKey = "123/8388608/0",
         .expected = {"hotkey 123/8388608/0", "ran hot key down"}},
        {.name = "auto-adapted key code", .binding = "56,6", .autoAdaptCharacter = "x", .expected = {"post 56,7"}},
        {.name = "auto-adapt without a key for the character",
         .binding = "56,6",
         .autoAdaptCharacter = "?",
         .expected = {"post 56,6"}},
        {.name = "haptic pattern first", .binding = "55,0", .pattern = 3, .expected = {"haptic 3", "post 55,0"}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        journal = DispatchJournal();
        // A hot key left over from an earlier case would catch the same binding and run instead of
        // the post.
        hotKeys->keys.clear();
        if (c.hotKey) {
            auto key = std::make_shared<FakeHotKey>();
            key->run = [this](bool down) {
                journal.add(down ? "ran hot key down" : "ran hot key up");
                return true;
            };
            hotKeys->keys.insert(c.hotKey, key);
        }
        // Each pass adds one more row of type 101. The row is run directly and not looked up by
        // type, so the earlier ones do not interfere.
        Gesture* g = shortcutRow(c.name, c.binding, c.cls);
        g->setAction(c.action);
        g->setIsEnabled(c.isEnabled);
        g->setModifierKeysAlternate(c.keyboardType);
        Trait* t = traitOf(g);
        t->setPreventRecursiveTriggers(c.prevent);
        t->setNumber2(double(c.number2));
        t->setTriggerPattern(c.pattern);
        if (c.autoAdaptCharacter) {
            // The launch path marks the row for auto-adaption and the additional string holds the
            // character to find in the layout.
            g->setLaunchPath("autoAdapt");
            g->setAdditionalString(c.autoAdaptCharacter);
        }
        EXPECT_TRUE(shortcutter->performActionForGesture(g));
        EXPECT_EQ(journal.lines, c.expected);
    }
}

TEST_F(RunnerTest, HotKeyThatSendsItsOwnShortcutDoesNotRecurse)
{
    // The keyboard input runs a hot key's trigger row; this one sends its own shortcut,
    // and a second one sends the first one's.
    Gesture* self = shortcutRow("self", "55,0");
    auto selfKey = std::make_shared<FakeHotKey>();
    // The hot key runs the very row that triggered it. The inner run finds the row already under
    // way and posts the keys instead of looking the hot key up again, so there is one lookup and
    // one post.
    selfKey->run = [&](bool) { return shortcutter->performActionForGesture(self); };
    hotKeys->keys.insert("0/1048576/0", selfKey);

    EXPECT_TRUE(shortcutter->performActionForGesture(self));
    EXPECT_EQ(journal.lines, QStringList({"hotkey 0/1048576/0", "post 55,0"}));

    journal = DispatchJournal();
    Gesture* ping = shortcutRow("ping", "55,1");
    Gesture* pong = shortcutRow("pong", "55,0");
    auto pingKey = std::make_shared<FakeHotKey>();
    pingKey->run = [&](bool) { return shortcutter->performActionForGesture(ping); };
    auto pongKey = std::make_shared<FakeHotKey>();
    pongKey->run = [&](bool) { return shortcutter->performActionForGesture(pong); };
    // This takes the place of selfKey under the same name; it is put back further down for the
    // last part.
    hotKeys->keys.insert("0/1048576/0", pingKey); // pong's shortcut runs ping
    hotKeys->keys.insert("1/1048576/0", pongKey); // ping's shortcut runs pong
    EXPECT_TRUE(shortcutter->performActionForGesture(ping));
    // Ping's "55,1" finds pong's hot key, and pong's "55,0" finds ping's. Ping is then already
    // running, so the chain ends with its keys being posted. The guard therefore has to cover the
    // whole chain and not just the innermost row.
    EXPECT_EQ(journal.lines, QStringList({"hotkey 1/1048576/0", "hotkey 0/1048576/0", "post 55,1"}));

    // The key itself ran the row (the hot key is running): the shortcut is posted at
    // once, so the row runs once and the focused window gets the keys.
    journal = DispatchJournal();
    hotKeys->keys.insert("0/1048576/0", selfKey);
    selfKey->running = true;
    EXPECT_TRUE(shortcutter->performActionForGesture(self));
    // The hot key is still looked up, so the journal reads the same as in the first part.
    EXPECT_EQ(journal.lines, QStringList({"hotkey 0/1048576/0", "post 55,0"}));
}

TEST_F(RunnerTest, ActionsForMagicMouseGesturesWithARestingFinger)
{
    // For type 16 the haptic pattern plays first, and action 73 reaches the engine as 71.
    Gesture* resize = row("resize", front(), 16, 73);
    traitOf(resize)->setTriggerPattern(5);
    // Elsewhere the two actions run as they are, and without the haptic pattern.
    Gesture* move = row("move", front(), 2, 74);
    traitOf(move)->setTriggerPattern(6);
    EXPECT_TRUE(shortcutter->performActionForGesture(resize));
    EXPECT_TRUE(shortcutter->performActionForGesture(move));
    EXPECT_EQ(journal.lines, QStringList({"haptic 5", "action 71 resize rest 0", "action 74 move rest 0"}));
}

TEST_F(RunnerTest, Hud)
{
    Gesture* remote = row("remote", front(), 320, 10);
    remote->setIsTouchpad(8);
    remote->setIsEnabled(true);
    // This class 8 shortcut row belongs to the front app and shows no HUD. The global one below
    // does, and so does the class 8 row with an ordinary action.
    Gesture* remoteKeys = shortcutRow("remoteKeys", "55,0", 8);
    remoteKeys->setIsEnabled(true);
    Gesture* globalRemoteKeys = row("globalRemoteKeys", global(), 320, -1);
    globalRemoteKeys->setShortcut("55,2");
    globalRemoteKeys->setIsTouchpad(8);
    globalRemoteKeys->setIsEnabled(true);
    Gesture* withHud = row("withHud", front(), 101, 10);
    // This row gets its HUD from its own trait and not from being a class 8 row.
    traitOf(withHud)->setShowHud(true);

    for (Gesture* g : {remote, remoteKeys, globalRemoteKeys, withHud})
        shortcutter->performActionForGesture(g);
    // Each HUD line comes before the action or post it announces; "post 55,0" stands without one.
    EXPECT_EQ(journal.lines,
              QStringList({"hud remote", "action 10 remote rest 0", "post 55,0", "hud globalRemoteKeys", "post 55,2",
                           "hud withHud", "action 10 withHud rest 0"}));
}

TEST_F(RunnerTest, TouchInProgressArmsNamedTriggerAndRepeat)
{
    Gesture* g = row("touch", front(), 101, 10);
    g->setIsTouchpad(4);
    g->setRepeatRate(0.1);
    traitOf(g)->setNamed_trigger("later");
    g->trait()->setNoTouchTimeout(2.5);
    // Puts the trackpad double into the state of a touch still in progress, for which the named
    // trigger and the repeat are armed.
    trackpad->lastTap = 1;

    EXPECT_TRUE(shortcutter->performShortcutOrActionForGestureID(101));
    EXPECT_EQ(trackpad->namedTrigger, "later");
    EXPECT_EQ(trackpad->noTouchTimeout, 2.5);
    // The repeat is armed before the action runs for the first time.
    EXPECT_EQ(journal.lines, QStringList({"repeat touch", "action 10 touch rest 0"}));
}

TEST_F(RunnerTest, WhereToTrigger)
{
    // The side screen starts at x 1920 and y 200, so its top band lies at a different height from
    // that of the main screen.
    desktop.setScreens({pvl::Screen{QRectF(0, 0, 1920, 1080), QRectF(0, 25, 1920, 1055), "main"},
                        pvl::Screen{QRectF(1920, 200, 1280, 800), QRectF(1920, 200, 1280, 800), "side"}});
    struct Case
    {
        const char* where;
        const char* role;
        QPointF pointer;
        bool allowed;
    };
    // The band is measured from the top of the screen under the pointer. On the main screen y 21
    // is inside and y 22 is not; on the side screen y 210 is only 10 below its top. The point
    // (-50, -50) lies on neither screen.
    const QPointF middle(500, 500), band(500, 21), sideBand(2000, 210), belowBand(500, 22), outside(-50, -50);
    // "1" asks for a Dock item, "2" for the top band and "3" for neither of the two; a missing
    // value, "0", "9" and other text set no limit. At (1920, 210) the two screens touch: measured
    // on the main screen the point would be far below the band, so true shows that the side screen
    // was chosen.
    const std::vector<Case> cases = {
        {nullptr, "", middle, true},
        {"0", "AXDockItem", middle, true},
        {"1", "AXDockItem", middle, true},
        {"1", "AXButton", middle, false},
        {"2", "", band, true},
        {"2", "", sideBand, true},
        {"2", "", QPointF(1920, 210), true}, // the edge belongs to the side screen
        {"2", "", belowBand, false},
        {"2", "", outside, false},
        {"3", "", middle, true},
        {"3", "AXDockItem", middle, false},
        {"3", "", band, false},
        {"9", "AXDockItem", band, true},
        {"named trigger", "", middle, true},
    };
    Gesture* g = row("g", front(), 101, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("%1 %2 %3,%4").arg(c.where).arg(c.role).arg(c.pointer.x()).arg(c.pointer.y()).toStdString());
        // The same row serves all cases and its trait is never removed, so the case without a
        // trait has to come first.
        if (c.where)
            traitOf(g)->setTrait(c.where);
        windows.role = c.role;
        desktop.setPointerLocation(c.pointer);
        EXPECT_EQ(shortcutter->shouldGestureTrigger(g), c.allowed);
    }
}

TEST_F(RunnerTest, TouchBarRowsNeedSomethingToRun)
{
    struct Case
    {
        qint64 cls;
        qint64 action;
        const char* shortcut;
        bool allowed;
    };
    // For class 12, action 0 is refused, and action -1 needs a real binding: "-1", an empty text
    // and a missing one do not count. Action -2 passes without a binding. The last case shows that
    // class 1 is not held to this rule.
    const std::vector<Case> cases = {
        {12, 5, nullptr, true}, {12, 0, nullptr, false}, {12, -2, nullptr, true},  {12, -1, "55,0", true},
        {12, -1, "-1", false},  {12, -1, "", false},     {12, -1, nullptr, false}, {1, 0, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("class %1 action %2 shortcut %3").arg(c.cls).arg(c.action).arg(c.shortcut).toStdString());
        Gesture* g = row("tb", front(), 629, c.action);
        g->setIsTouchpad(c.cls);
        // A null pointer becomes a null QString, so a missing binding is tested separately from an
        // empty one.
        g->setShortcut(c.shortcut ? QString(c.shortcut) : QString());
        EXPECT_EQ(shortcutter->shouldGestureTrigger2(g), c.allowed);
    }
}

TEST_F(RunnerTest, ModifierMask)
{
    // Flags 0x20000, 0x40000, 0x80000 and 0x100000 are kept and combined, for example 0x100000 |
    // 0x20000 = 0x120000; with nothing left the result is -1, not 0. 0x800000 counts when it is
    // alone but is dropped when 0x200000 is held with it, so adding 0x100000 to that pair leaves
    // just 0x100000.
    const std::vector<std::pair<quint64, qint64>> cases = {
        {0, -1},
        {0x100000, 0x100000},
        {0x100000 | 0x20000, 0x120000},
        {0x40000 | 0x80000, 0xC0000},
        {0x800000, 0x800000},
        {0x800000 | 0x200000, -1},
        {0x800000 | 0x200000 | 0x100000, 0x100000},
        {0x10000 | 0x100, -1}, // caps lock and device bits are not modifiers here
    };
    for (const auto& [flags, mask] : cases) {
        heldFlags = flags;
        // The flags are printed in hex on failure, to match the way the table is written.
        EXPECT_EQ(shortcutter->currentEventModifiers(), mask) << std::hex << flags;
    }
}

TEST_F(RunnerTest, EngineGetsTheEventSourceWithThePointerMarker)
{
    // Stops the test on a mismatch, since the lines below read through this source.
    ASSERT_EQ(engine->source, shortcutter->getEventSource());
    EXPECT_EQ(engine->source->userData(), PVLEventSource::kPointerMarker);
    EXPECT_TRUE(engine->source->permitsLocalEventsDuringSuppression());
    EXPECT_EQ(engine->source->localEventsSuppressionInterval(), 0.0);
    // The coordinates arrive at the journal unchanged, as fractions and not as pixels.
    shortcutter->moveTabletToX(0.25, 0.5);
    EXPECT_EQ(journal.lines, QStringList({"tablet 0.25 0.5"}));
}

} // namespace
