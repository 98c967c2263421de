// The keyboard input as data: store rows, the frontmost app and a stream of key events on
// the virtual clock, against what was swallowed or passed and which rows ran when.

#include "KeyboardFixture.h"

namespace {

// One row of the table. The cases fill it by position, so new members belong at the end with a
// default, and a case that sets the last one has to spell out the one before it.
struct ShortcutCase
{
    // Also becomes part of the test's name, with everything but letters and digits turned into
    // underscores. Two names that differ only in punctuation would therefore collide.
    const char* name;
    QList<ShortcutRow> rows;
    QList<KeyStep> steps;
    // "swallow"/"pass" per key and "run:<row>@<seconds>" per run, in order.
    const char* expected;
    // Equals kEditor, so rows bound to kEditor are in their own app unless a case names another
    // one.
    QString front = QStringLiteral("org.example.editor");
    // True makes the caps lock state count: the one case that sets it expects Cmd-K to pass while
    // caps lock is on and to run only once it is off.
    bool ignoreCapsLock = false;
};

// Builds a row from the defaults of ShortcutRow, which the cases rely on to mean Cmd-K on the
// press for every app. The description is what the log prints after "run:", so it should hold no
// space.
ShortcutRow row(const char* desc, std::function<void(ShortcutRow&)> change = {})
{
    ShortcutRow r;
    r.desc = desc;
    // Calling an empty std::function throws, and rows without changes leave it empty.
    if (change)
        change(r);
    return r;
}

const QString kEditor = QStringLiteral("org.example.editor");
constexpr quint64 kOpt = 0x80000;
// The arrow events carry this bit though neither arrow row stores it, so those cases also show
// that it plays no part in the match.
constexpr quint64 kNumPad = 0x200000;

const QList<ShortcutCase>& cases()
{
    // Built once, on the first call; later calls return the same list.
    static const QList<ShortcutCase> table = {
        {"global key down runs on the press and swallows both",
         {row("G")},
         {down(kK, kCmd), up(kK, kCmd), down(kL, kCmd), up(kL, kCmd)},
         "swallow run:G@0 swallow pass pass"},
        {"an app row wins over the global row in its app",
         {row("G"), row("A", [](ShortcutRow& r) { r.app = kEditor; })},
         {down(kK, kCmd), up(kK, kCmd)},
         "swallow run:A@0 swallow"},
        {"the global row runs in another app",
         {row("G"), row("A", [](ShortcutRow& r) { r.app = kEditor; })},
         {down(kK, kCmd)},
         "swallow run:G@0",
         QStringLiteral("org.example.other")},
        {"an action-0 app row takes the global shortcut away from its app",
         {row("G"),
          row("A",
              [](ShortcutRow& r) {
                  r.app = kEditor;
                  // The row has nothing to run but still shadows G in the editor. Falling back to
                  // the global row would give "swallow run:G@0 swallow" instead of two passes.
                  r.action = 0;
              })},
         {down(kK, kCmd), up(kK, kCmd)},
         "pass pass"},
        {"a disabled app row takes the global shortcut away too",
         {row("G"),
          row("A",
              [](ShortcutRow& r) {
                  r.app = kEditor;
                  // Being disabled does not drop the row from the lookup either: it still hides G,
                  // so the press reaches the app.
                  r.enabled = false;
              })},
         {down(kK, kCmd)},
         "pass"},
        {"a merge row registers under its character's key",
         {row("Z",
              [](ShortcutRow& r) {
                  // The stored key code loses to the character in notes: the press of 99 passes,
                  // and the key of "Z" runs the row.
                  r.keyCode = 99;
                  r.notes = "Z";
                  r.merge = true;
              })},
         {down(99, kCmd), down(kZ, kCmd), up(kZ, kCmd)},
         "pass swallow run:Z@0 swallow"},
        {"a left/right row fires only for its side",
         {row("Left", [](ShortcutRow& r) { r.leftRightMask = qint64(kCmd | kLeftCmdBit); })},
         {down(kK, kCmd | kRightCmdBit), up(kK, kCmd | kRightCmdBit), down(kK, kCmd | kLeftCmdBit),
          up(kK, kCmd | kLeftCmdBit)},
         "pass pass swallow run:Left@0 swallow"},
        {"a row limited to a keyboard type ignores other keyboards",
         {row("T58", [](ShortcutRow& r) { r.keyboardType = 58; })},
         {down(kK, kCmd, 43), up(kK, kCmd, 43), down(kK, kCmd, 58), up(kK, kCmd, 58)},
         "pass pass swallow run:T58@0 swallow"},
        {"a row with keyboard-type setting 2 never runs",
         {row("T2",
              [](ShortcutRow& r) {
                  r.keyboardType = 43;
                  // The press comes from the very type the row names and is still only swallowed.
                  // The key is taken by the registration, while the type setting is judged
                  // separately when a row is chosen to run.
                  r.keyboardTypeLimit = 2;
              })},
         {down(kK, kCmd, 43)},
         "swallow"},
        {"a hot key for every keyboard serves any keyboard type",
         {row("G")},
         {down(kK, kCmd, 58), up(kK, kCmd, 58)},
         "swallow run:G@0 swallow"},
        {"key-up rows run on the release, also without the setting",
         {row("Up", [](ShortcutRow& r) { r.triggerOnDown = -1; })},
         {down(kK, kCmd), wait(0.2), up(kK, kCmd)},
         "swallow swallow run:Up@0.2"},
        {"a repeat starts after its delay and ends at the release",
         {row("R",
              [](ShortcutRow& r) {
                  // Traced: the press runs at 0, the delay ends at 0.5, and the ticks follow one
                  // rate later at 0.6 and 0.7. The release at 0.75 comes before the tick due at
                  // 0.8, and the last wait shows that none follows. The hardware's own repeat
                  // event is swallowed and runs nothing.
                  r.repeatRate = 0.1;
                  r.repeatDelay = 0.5;
              })},
         {down(kK, kCmd), repeat(kK, kCmd), wait(0.75), up(kK, kCmd), wait(0.5)},
         "swallow run:R@0 swallow run:R@0.6 run:R@0.7 swallow"},
        {"a tiny repeat rate is raised to the minimum and a tiny delay starts at once",
         {row("Fast",
              [](ShortcutRow& r) {
                  // The rate is raised to 0.02, giving runs at 0.02 and 0.04 before the release at
                  // 0.05. Had the delay of 0.005 been kept, the first repeat would have come at
                  // 0.025.
                  r.repeatRate = 0.005;
                  r.repeatDelay = 0.005;
              })},
         {down(kK, kCmd), wait(0.05), up(kK, kCmd)},
         "swallow run:Fast@0 run:Fast@0.02 run:Fast@0.04 swallow"},
        {"a repeat rate of 0 never repeats and unmarked presses of the held key are repeats",
         {row("Once")},
         {down(kK, kCmd), down(kK, kCmd), wait(1), up(kK, kCmd)},
         "swallow run:Once@0 swallow swallow"},
        {"modifiers released first: the repeat stops, bare keys are swallowed until a release",
         {row("D", [](ShortcutRow& r) { r.repeatRate = 0.1; }),
          row("U",
              [](ShortcutRow& r) {
                  // The bare K at 0.15 ends the repeat of D before its tick at 0.2, and L is
                  // swallowed because K is still held. The release at 0.45 runs U although Cmd is
                  // long gone, and the next L passes again. U has a rate too, yet does not tick
                  // during the hold.
                  r.triggerOnDown = 0;
                  r.repeatRate = 0.1;
              })},
         {down(kK, kCmd), wait(0.15), down(kK, 0), down(kL, 0), wait(0.3), up(kK, 0), down(kL, 0)},
         "swallow run:D@0 run:D@0.1 swallow swallow swallow run:U@0.45 pass"},
        {"while a hot key is held other keys are looked up with its modifiers",
         {row("K"), row("J", [](ShortcutRow& r) { r.keyCode = kJ; })},
         {down(kK, kCmd), down(kJ, 0), up(kJ, 0), up(kK, 0)},
         "swallow run:K@0 swallow run:J@0 swallow pass"},
        {"the program's own keys match but never end a held hot key",
         {row("K"), row("KU", [](ShortcutRow& r) { r.triggerOnDown = 0; }),
          row("J", [](ShortcutRow& r) { r.keyCode = kJ; })},
         {down(kK, kCmd), ownUp(kL, kCmd), up(kK, kCmd)},
         "swallow run:K@0 pass swallow run:KU@0"},
        {"two enabled rows of the app open the menu",
         {row("A1", [](ShortcutRow& r) { r.app = kEditor; }), row("A2", [](ShortcutRow& r) { r.app = kEditor; })},
         {down(kK, kCmd)},
         "swallow menu:A1+A2@0"},
        {"process-name rows count only in active presets",
         {row("Off",
              [](ShortcutRow& r) {
                  r.app = "name:Editor";
                  // The name matches the front app just as in the next case, so the preset alone
                  // makes the difference here.
                  r.activePreset = false;
              })},
         {down(kK, kCmd)},
         "pass"},
        {"process-name rows of active presets run",
         {row("ByName", [](ShortcutRow& r) { r.app = "name:Editor"; })},
         {down(kK, kCmd)},
         "swallow run:ByName@0"},
        {"a child of a folder that is no trigger group is never registered",
         {row("Child", [](ShortcutRow& r) { r.parentType = 0; }),
          row("GroupChild",
              [](ShortcutRow& r) {
                  r.keyCode = kJ;
                  // Type 630 counts as a trigger group and 0 does not. The two children sit on
                  // different keys so that one stream shows both outcomes.
                  r.parentType = 630;
              })},
         {down(kK, kCmd), down(kJ, kCmd)},
         "pass swallow run:GroupChild@0"},
        {"caps lock does not matter by default",
         {row("G")},
         {down(kK, kCmd | kCaps), up(kK, kCmd | kCaps)},
         "swallow run:G@0 swallow"},
        {"caps lock must match its recorded state when the setting says so",
         {row("G")},
         {down(kK, kCmd | kCaps), up(kK, kCmd | kCaps), down(kK, kCmd), up(kK, kCmd)},
         "pass pass swallow run:G@0 swallow",
         kEditor,
         true},
        // The store keeps fn on the shortcuts of the keys that always carry it (the
        // arrows, the function keys; the start adds it to older rows), while the key
        // events of this desktop never carry it: the left arrow comes with the keypad bit.
        {"an arrow row stored with fn runs for the arrow pressed without fn",
         {row("Arrow",
              [](ShortcutRow& r) {
                  r.keyCode = kLeftArrow;
                  r.modifiers = kCmd | kOpt | kFnFlag;
              })},
         {down(kLeftArrow, kCmd | kOpt | kNumPad), up(kLeftArrow, kCmd | kOpt | kNumPad)},
         "swallow run:Arrow@0 swallow"},
        {"an arrow row recorded without fn runs too",
         {row("Arrow",
              [](ShortcutRow& r) {
                  r.keyCode = kLeftArrow;
                  // The same event has to find this row and the one stored with fn, so fn must be
                  // levelled out on both sides for such keys and not merely added to one.
                  r.modifiers = kCmd | kOpt;
              })},
         {down(kLeftArrow, kCmd | kOpt | kNumPad), up(kLeftArrow, kCmd | kOpt | kNumPad)},
         "swallow run:Arrow@0 swallow"},
        {"fn still counts on a key that does not carry it",
         {row("FnK", [](ShortcutRow& r) { r.modifiers = kCmd | kFnFlag; })},
         {down(kK, kCmd), up(kK, kCmd), down(kK, kCmd | kFnFlag), up(kK, kCmd | kFnFlag)},
         "pass pass swallow run:FnK@0 swallow"},
        {"rows in inactive presets are not registered",
         {row("Off", [](ShortcutRow& r) { r.activePreset = false; })},
         {down(kK, kCmd)},
         "pass"},
    };
    return table;
}

// KeyboardFixture is a plain fixture, so the parameter interface that TEST_P needs is mixed in
// here.
class KeyboardShortcutTableTest : public KeyboardFixture, public ::testing::WithParamInterface<ShortcutCase>
{ };

// Puts the rows, the front app and the caps lock setting in place before start() registers the
// shortcuts, then plays the steps and compares the whole log.
TEST_P(KeyboardShortcutTableTest, KeysAreSwallowedAndRowsRunAsConfigured)
{
    const ShortcutCase& c = GetParam();
    for (const ShortcutRow& r : c.rows)
        add(r);
    env.front = c.front;
    if (c.ignoreCapsLock)
        defaults->setBool("PVLIgnoreCapsLockForShortcuts", true);
    start();
    // With this set, the log adds "@seconds" to runs and menus, counted from startTime on the
    // virtual clock, so the expected times are exact.
    env.elapsed = [this] { return clock.now() - startTime; };
    play(c.steps);
    // One string holds both verdicts and runs, so their order is checked as well: a press is
    // logged as swallowed before the run it causes.
    EXPECT_EQ(env.log.join(' ').toStdString(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyboardShortcutTableTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<ShortcutCase>& info) {
                             std::string name;
                             // GoogleTest accepts only letters, digits and underscores here. The
                             // cast matters because std::isalnum is undefined for negative char
                             // values.
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

} // namespace
