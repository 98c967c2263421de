// Key sequences as data: sequences recorded as the recorder stores them, key events
// replayed on the virtual clock, and what ran after each event.

#include "KeyboardFixture.h"

#include "model/Key.h"
#include "model/KeySequence.h"

namespace {

// A test chooses these codes freely, since the recogniser compares codes and not characters. kK,
// kJ, kL and kZ come from the fixture header.
constexpr int kA = 0;
constexpr int kB = 11;
constexpr int kX = 7;
constexpr int kLeftShiftKey = 56;
// The first bit equals kShiftFlag of the fixture; the second marks the left key. The sum, 0x20002,
// is what both the event and the simulated key state carry while Shift is down.
constexpr quint64 kLeftShiftHeld = 0x20000 | 0x2;

// One recorded or typed event: a key press or release, or a modifier key going down or
// up (with the flags it leaves), or a pause.
struct Ev
{
    enum Kind
    {
        Down,
        Up,
        ModDown,
        ModUp,
        Repeat,
        Wait
    } kind;
    int code = 0;
    double seconds = 0;
    // The desktop's stamp of the key in milliseconds (0: none), as the X server gives it.
    quint64 stampMs = 0;
};
// Works on its own copy, so at(d(kA), 5000) leaves other uses of the event unstamped. event()
// later turns the milliseconds into nanoseconds.
Ev at(Ev e, quint64 stampMs)
{
    e.stampMs = stampMs;
    return e;
}
Ev d(int code)
{
    return {Ev::Down, code};
}
Ev u(int code)
{
    return {Ev::Up, code};
}
Ev md(int code)
{
    return {Ev::ModDown, code};
}
Ev mu(int code)
{
    return {Ev::ModUp, code};
}
Ev rep(int code)
{
    return {Ev::Repeat, code};
}
Ev pause(double s)
{
    return {Ev::Wait, 0, s};
}

struct SequenceSpec
{
    QString desc;
    QList<Ev> recorded;
    double before = 0;
    double between = 0.5;
    bool retrigger = false;
    qint64 deleteAfterwards = 0;
    bool undo = false;
    QString app = QStringLiteral("PV.G");
    bool activePreset = true;
    qint64 keyboardScope = 0;
    qint64 keyboardType = 0;
    bool enabled = true;
    qint64 action = 1;
};

class KeySequenceTest : public KeyboardFixture
{
protected:
    // Builds one trigger row with its KeySequence. The recorded list must hold presses and
    // releases only: whatever is not Down or ModDown is stored as a release, so a Repeat or Wait
    // would become a false key. Call it before startSequences(), which loads the rows.
    Gesture* addSequence(const SequenceSpec& spec)
    {
        Preset* preset = spec.activePreset ? active : inactive;
        Gesture* g = PvlRows::addTrigger(*store, app(spec.app, preset), preset, 624, 9, spec.action);
        g->setDesc(spec.desc);
        // The trigger has no single key of its own; -1 keeps it from looking like a hot key on a
        // real code.
        g->setKeycode(-1);
        g->setIsEnabled(spec.enabled);
        auto* ks = store->insert<KeySequence>();
        ks->setKeyCount(spec.recorded.size());
        ks->setBeforeTime(spec.before);
        ks->setBetweenTime(spec.between);
        ks->setAllowRetrigger(spec.retrigger);
        ks->setDeleteAfterwards(spec.deleteAfterwards);
        ks->setUndoAfterwards(spec.undo);
        ks->setKeyboardScope(spec.keyboardScope);
        ks->setKeyboardType(spec.keyboardType);
        // As the recorder stores them: presses required and ordered, releases required.
        for (const Ev& e : spec.recorded) {
            // Each event becomes two separate rows: this one in the mixed list, which keeps the
            // recorded order, and a second one in the list of presses or of releases.
            auto* key = store->insert<Key>();
            const bool press = e.kind == Ev::Down || e.kind == Ev::ModDown;
            key->setCode(e.code);
            key->setDown(press);
            key->setRequired(true);
            // True for presses only, so the order of the releases is left free.
            key->setOrderRelevant(press);
            ks->addMixedKeysObject(key);
            auto* listed = store->insert<Key>();
            listed->setCode(e.code);
            listed->setDown(press);
            listed->setRequired(true);
            listed->setOrderRelevant(press);
            if (press)
                ks->addDownKeysObject(listed);
            else
                ks->addUpKeysObject(listed);
        }
        g->setKeySequence(ks);
        return g;
    }

    // A new store and input for the next case.
    void freshCase()
    {
        // The input goes first, while the store it reads through env still exists. The app cache
        // holds plain pointers to rows of the old store, so it must be emptied before new rows are
        // added, and env must then be pointed at the new store.
        input.reset();
        apps.clear();
        env.log.clear();
        store = std::make_unique<pvl::ObjectContext>(PivolanDataModel::model(), nullptr);
        env.storePtr = store.get();
        active = PvlRows::addPreset(*store, "Active", 1);
        inactive = PvlRows::addPreset(*store, "Off", 0);
        keys.setModifierFlags(0);
    }

    void startSequences()
    {
        // start() makes the input, so the recogniser exists only after it. updateAll() then reads
        // the sequence rows, which must already be in the store.
        start();
        input->recognizer.updateAll();
    }

    static pvl::TapEvent event(const Ev& e, quint64 heldFlags)
    {
        using T = pvl::TapEventType;
        // Modifier keys come as FlagsChanged whether they go down or up; only the flags tell the
        // two apart. A Wait must not get here, as it would also turn into FlagsChanged.
        pvl::TapEvent t(e.kind == Ev::Down || e.kind == Ev::Repeat ? T::KeyDown
                            : e.kind == Ev::Up                     ? T::KeyUp
                                                                   : T::FlagsChanged);
        t.setIntegerValueField(pvl::TapEventField::KeyboardEventKeycode, e.code);
        t.setFlags(heldFlags);
        if (e.kind == Ev::Repeat)
            t.setIntegerValueField(pvl::TapEventField::KeyboardEventAutorepeat, 1);
        // Milliseconds to nanoseconds: 5030 becomes 5030000000. An unstamped event keeps 0, and
        // then its time of arrival on the virtual clock decides.
        t.setTimestamp(e.stampMs * 1000000);
        return t;
    }

    // Types the events 0.1 s apart (unless paused otherwise); the answer holds, for
    // every event, what ran ("-" for nothing), separated by blanks.
    QString type(const QList<Ev>& events)
    {
        QStringList steps;
        quint64 held = 0;
        for (const Ev& e : events) {
            if (e.kind == Ev::Wait) {
                // A pause adds no step to the answer, and its time comes on top of the 0.1 s that
                // follows every key: pause(0.5) makes a gap of 0.6 s.
                advance(e.seconds);
                continue;
            }
            // The flags change before the event is sent, so the event carries the state it leaves
            // behind. Whatever its code, a modifier going down counts as left Shift here.
            if (e.kind == Ev::ModDown)
                held = kLeftShiftHeld;
            if (e.kind == Ev::ModUp)
                held = 0;
            keys.setModifierFlags(held);
            // Clearing before each event ties the log to that event. What is logged during the
            // advance below belongs to no step and is dropped by the next clear.
            env.log.clear();
            input->recognizer.addKey(event(e, held));
            QStringList ran;
            for (const QString& line : env.log)
                ran << (line.startsWith("run:") ? line.mid(4) : line);
            steps << (ran.isEmpty() ? QStringLiteral("-") : ran.join('+'));
            advance(0.1);
        }
        return steps.join(' ');
    }
};

// One row of the table test: the sequences in the store, the keys typed, and the answer type()
// must give, with one entry for each event that is not a pause.
struct SequenceCase
{
    const char* name;
    QList<SequenceSpec> sequences;
    QList<Ev> typed;
    QString expected;
};

TEST_F(KeySequenceTest, SequencesFireAsTheTypedKeysAndTheirTimesSay)
{
    const SequenceSpec ab{.desc = "AB", .recorded = {d(kA), u(kA), d(kB), u(kB)}};
    SequenceSpec abBefore = ab;
    abBefore.before = 0.5;
    SequenceSpec abQuick = ab;
    abQuick.between = 0.3;
    SequenceSpec appAb = ab;
    appAb.desc = "AppAB";
    // A sequence of the frontmost app, while the others stay in "PV.G", the default, which counts
    // for every app.
    appAb.app = env.front;
    const SequenceSpec appB{.desc = "AppB", .recorded = {d(kB), u(kB)}, .app = env.front};
    SequenceSpec deleting = ab;
    deleting.deleteAfterwards = 3;
    SequenceSpec undoing = ab;
    undoing.undo = true;
    // Recorded without releases, so it fires on the press of K. With Shift still held, the second
    // press of K fires again; once Shift is up, K alone does nothing.
    const SequenceSpec shiftK{.desc = "ShiftK", .recorded = {md(kLeftShiftKey), d(kK)}, .retrigger = true};
    SequenceSpec otherKeyboard = ab;
    // Limits the sequence to keyboard type 43, while event() sets no keyboard type on the keys it
    // makes.
    otherKeyboard.keyboardScope = 1;
    otherKeyboard.keyboardType = 43;
    const SequenceSpec globalB{.desc = "B", .recorded = {d(kB), u(kB)}};

    // The gaps decide most of these cases. With between = 0.3, pause(0.5) puts 0.6 s between A's
    // release and B's press, so nothing fires; stamps of 5030 and 5060 make the same gap 30 ms and
    // AB fires, while 5030 and 5600 make it 570 ms and it does not. With before = 0.5, an X
    // released 0.1 s earlier blocks AB, but one released 3.1 s earlier does not.
    const QList<SequenceCase> cases = {
        {"two keys fire on the last release", {ab}, {d(kA), u(kA), d(kB), u(kB)}, "- - - AB"},
        {"another key in between prevents", {ab}, {d(kA), u(kA), d(kX), u(kX), d(kB), u(kB)}, "- - - - - -"},
        {"a modifier in between prevents",
         {ab},
         {d(kA), u(kA), md(kLeftShiftKey), mu(kLeftShiftKey), d(kB), u(kB)},
         "- - - - - -"},
        {"auto-repeats count once", {ab}, {d(kA), rep(kA), rep(kA), u(kA), d(kB), u(kB)}, "- - - - - AB"},
        {"before-time does not apply at the start of the buffer", {abBefore}, {d(kA), u(kA), d(kB), u(kB)}, "- - - AB"},
        {"a key just before the sequence prevents",
         {abBefore},
         {d(kX), u(kX), d(kA), u(kA), d(kB), u(kB)},
         "- - - - - -"},
        {"a key long before is forgotten",
         {abBefore},
         {d(kX), u(kX), pause(3), d(kA), u(kA), d(kB), u(kB)},
         "- - - - - AB"},
        {"one long gap prevents", {abQuick}, {d(kA), u(kA), pause(0.5), d(kB), u(kB)}, "- - - -"},
        // A busy machine hands over keys typed in a burst late: their stamps count.
        {"keys stamped in a burst fire though they come late",
         {abQuick},
         {at(d(kA), 5000), at(u(kA), 5030), pause(0.5), at(d(kB), 5060), at(u(kB), 5090)},
         "- - - AB"},
        {"keys stamped far apart do not fire though they come together",
         {abQuick},
         {at(d(kA), 5000), at(u(kA), 5030), at(d(kB), 5600), at(u(kB), 5630)},
         "- - - -"},
        {"the app's sequence wins, the longest first", {ab, appB, appAb}, {d(kA), u(kA), d(kB), u(kB)}, "- - - AppAB"},
        {"three deletes go before the actions",
         {deleting},
         {d(kA), u(kA), d(kB), u(kB)},
         "- - - post:51+post:51+post:51+AB"},
        {"undo goes before the actions", {undoing}, {d(kA), u(kA), d(kB), u(kB)}, "- - - post:55,6+AB"},
        {"retrigger while the first key is held",
         {shiftK},
         {md(kLeftShiftKey), d(kK), u(kK), d(kK), u(kK), mu(kLeftShiftKey), d(kK)},
         "- ShiftK - ShiftK - - -"},
        {"a sequence for another keyboard matches, does nothing and ends the pass",
         {otherKeyboard, globalB},
         {d(kA), u(kA), d(kB), u(kB)},
         "- - - -"},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        freshCase();
        // Replaces the fixture's "Z". The reverse lookup in keyCodeForCharacter() is
        // case-sensitive, so only now does "z" give 6, the last number in the expected
        // "post:55,6".
        env.keyNames.insert(kZ, "z");
        for (const SequenceSpec& s : c.sequences)
            addSequence(s);
        startSequences();
        EXPECT_EQ(type(c.typed), c.expected);
    }
}

TEST_F(KeySequenceTest, AnImportedDeleteCountIsCapped)
{
    SequenceSpec endless{.desc = "AB", .recorded = {d(kA), u(kA), d(kB), u(kB)}};
    // Far above the cap: the row keeps the full number, and the limit must take hold when the
    // sequence fires.
    endless.deleteAfterwards = 1000000;
    addSequence(endless);
    startSequences();
    type({d(kA), u(kA), d(kB)});
    env.log.clear();
    // Sent straight to the recogniser so that the whole log of the firing event can be counted.
    // The deletes must come first and the action must still run after them.
    input->recognizer.addKey(event(u(kB), 0));
    EXPECT_EQ(env.log.count("post:51"), PVLKeySequenceRecognizer::kMaxDeleteAfterwards);
    EXPECT_EQ(env.log.last(), "run:AB");
}

class RecordingDelegate : public PVLKeySequenceRecognizerDelegate
{
public:
    // Keeps a copy of each key, so the list can be checked after the typing is over.
    void addKeyToSequence(const PVLKey& key) override { keys << key; }
    QList<PVLKey> keys;
};

TEST_F(KeySequenceTest, RecordingNeverFiresAndKeepsEveryKey)
{
    addSequence({.desc = "AB", .recorded = {d(kA), u(kA), d(kB), u(kB)}});
    startSequences();
    RecordingDelegate recorder;
    input->recognizer.setDelegate(&recorder);
    // The pause of 3 s would be long enough for older keys to be forgotten in normal use; here all
    // four must reach the delegate and stay in the buffer.
    EXPECT_EQ(type({d(kA), u(kA), pause(3), d(kB), u(kB)}), "- - - -");
    ASSERT_EQ(recorder.keys.size(), 4);
    EXPECT_TRUE(recorder.keys[0].isKeyDown());
    EXPECT_FALSE(recorder.keys[1].isKeyDown());
    // Nothing is pruned while recording.
    EXPECT_EQ(input->recognizer.currentKeySequence().size(), 4u);
    // The delegate is a local of this test, while the input lives on until TearDown(), so the
    // pointer must be taken back before the test ends.
    input->recognizer.setDelegate(nullptr);
}

TEST_F(KeySequenceTest, OnlyUsableSequencesOfActivePresetsAreLoaded)
{
    // Each row below breaks one condition for loading, except this one and the last: they have an
    // action, keys, an enabled flag and an active preset. Each uses a key of its own, so that the
    // first press tells which row was loaded.
    addSequence({.desc = "on", .recorded = {d(kA), u(kA)}});
    addSequence({.desc = "off", .recorded = {d(kB), u(kB)}, .enabled = false});
    addSequence({.desc = "no action", .recorded = {d(kX), u(kX)}, .action = 0});
    addSequence({.desc = "empty", .recorded = {}});
    addSequence({.desc = "inactive preset", .recorded = {d(kK), u(kK)}, .activePreset = false});
    // Rows matched by the process name count only in active presets too.
    addSequence({.desc = "by name, inactive", .recorded = {d(kJ), u(kJ)}, .app = "name:Editor", .activePreset = false});
    addSequence({.desc = "by name, active", .recorded = {d(kL), d(kL)}, .app = "name:Editor"});
    startSequences();
    QStringList loaded;
    for (const auto& s : input->recognizer.globalSequences())
        loaded << QString::number(s->downKeys.front().code);
    // The order matters too: the row matched by process name comes before the one for all apps,
    // although it was added later.
    EXPECT_EQ(loaded, QStringList({QString::number(kL), QString::number(kA)}));
    EXPECT_TRUE(input->handler.keySequencesUsed());

    // Without sequences the tap stops feeding keys.
    env.sequencesUsed = true;
    // Covers the rows of both presets. Changing them is not enough by itself; the updateAll()
    // below reads them again and tells the handler that no sequence is left.
    for (Gesture* g : store->fetch<Gesture>(Gesture::fetchRequest()))
        g->setIsEnabled(false);
    input->recognizer.updateAll();
    EXPECT_TRUE(input->recognizer.globalSequences().empty());
    EXPECT_FALSE(input->handler.keySequencesUsed());
}

TEST_F(KeySequenceTest, KeysFromTheTapReachTheRecogniser)
{
    addSequence({.desc = "AB", .recorded = {d(kA), u(kA), d(kB), u(kB)}});
    startSequences();
    ASSERT_TRUE(input->handler.keySequencesUsed());
    // Goes through the simulated tap instead of addKey(), so the handler's hand-over to the
    // recogniser is covered as well. play() also logs "pass" or "swallow", hence the search for
    // one entry instead of a comparison of the whole log.
    play({down(kA), up(kA), down(kB), up(kB)});
    EXPECT_TRUE(env.log.contains("run:AB")) << env.log.join(',').toStdString();
}

} // namespace
