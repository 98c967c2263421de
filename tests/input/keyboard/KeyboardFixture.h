/*
 * Runs a whole PVLKeyboardInput on simulated parts, so that tests can describe rows and keys and
 * compare a text log. Rows go into the store through add(), start() builds the input and fills its
 * hot-key table, and play() injects key events into the tap chain. The input asks the recording
 * environment about the app, the modes and the store, and reports back to it what it would run;
 * both this and the fate of each key end up in one log. Time moves only when a test advances it,
 * which makes delays and repeats exact. Rows added after start() get into the table only when the
 * registrator rebuilds it.
 */
#pragma once

#include "PvlTest.h"
#include "StoreRows.h"

#include "QuietKeyboardEnvironment.h"
#include "input/keyboard/PVLKeyboardInput.h"
#include "model/PivolanDataModel.h"
#include "model/Trait.h"
#include "platform/events/EventMarkers.h"
#include "platform/events/KeyState.h"
#include "platform/events/SimEventTapSource.h"
#include "platform/events/SystemHotKeys.h"
#include "platform/store/ObjectContext.h"

#include <QHash>
#include <QStringList>

#include <functional>
#include <memory>

// Flag bits combine by OR: a left Command key held down can be written kCmd | kLeftCmdBit, which
// is 0x100008. Key codes are separate small numbers and do not mix with the flags.
constexpr quint64 kCmd = 0x100000;
constexpr quint64 kShiftFlag = 0x20000;
constexpr quint64 kCaps = 0x10000;
constexpr quint64 kLeftCmdBit = 0x8;
constexpr quint64 kRightCmdBit = 0x10;
constexpr quint64 kFnFlag = 0x800000;
constexpr int kLeftArrow = 123;
constexpr int kK = 40;
constexpr int kJ = 38;
constexpr int kL = 37;
constexpr int kZ = 6;

// The keyboard input's neighbours: a store, a frontmost app, and a log of what ran.
class RecordingKeyboardEnvironment : public QuietKeyboardEnvironment
{
public:
    pvl::ObjectContext* store() const override
    {
        // Counted even though the method is const, so that a test can prove a key was handled
        // without a look at the store.
        ++storeUses;
        return storePtr;
    }
    QString frontmostApp() const override { return front; }
    QString frontmostAppName() const override { return frontName; }
    QStringList trueActivationGroups() const override { return groups; }
    QString previousFrontmostApp() const override { return previousFront; }
    QString previousFrontmostAppName() const override { return previousFrontName; }
    bool pvlDisabled() const override { return disabled; }
    bool needsToUnregisterOldShortcuts() const override { return needsUnregisterOld; }
    void setNeedsToUnregisterOldShortcuts(bool v) override { needsUnregisterOld = v; }
    bool keySequencesUsed() const override { return sequencesUsed; }
    // Nothing is posted; the binding only goes into the log, such as "post:51". The two flags are
    // ignored.
    void performShortcutForBinding(const QString& binding, bool, bool) override { note("post:" + binding); }
    bool oldKeyboardShortcuts() const override { return legacy; }
    bool currentlyRecordingShortcut() const override { return recordingShortcut; }
    bool currentlyRecordingKeySequence() const override { return recordingSequence; }
    bool processTrusted() const override { return trusted; }
    bool isUserLoggedIn() const override { return true; }
    void activateApplication() override { ++activations; }
    void restartApp() override { ++restarts; }
    bool performActionForGesture(Gesture* row) override
    {
        // Logged before onRun is called, so the entry stands ahead of anything the callback adds.
        // The callback runs while the trigger is still being performed and can look at the hot-key
        // table in that state.
        note("run:" + row->desc());
        if (onRun)
            onRun(row);
        return true;
    }
    void showMenuForMultipleGestures(const QList<Gesture*>& rows) override
    {
        QStringList names;
        for (Gesture* r : rows)
            names << r->desc();
        note("menu:" + names.join('+'));
    }
    QString characterForKey(int keyCode) const override { return keyNames.value(keyCode); }
    // Searches the table by value. An unknown character gives 0xFFFF, and the case of the letter
    // counts.
    quint16 keyCodeForCharacter(const QString& c) const override { return quint16(keyNames.key(c, 0xFFFF)); }
    // The bits add up over all calls, so a test asks whether certain bits are among them and not
    // for one call.
    void releaseSyntheticModifier(quint64 modifier) override { released |= modifier; }
    void disableBecauseOfKeyboardAction() override { note("pause"); }
    void enableAfterKeyboardInputDelay() override { note("resume"); }
    // Counts the call and drops the event.
    void addKeyToKeySequences(const pvl::TapEvent&) override { ++sequenceKeys; }

    // Stamps with the seconds since the start when stamping is on.
    void note(const QString& what) { log << (elapsed ? what + "@" + QString::number(elapsed(), 'g', 3) : what); }

    // Not owned. Whoever replaces the fixture's store must set this again, or store() hands out a
    // dead pointer.
    pvl::ObjectContext* storePtr = nullptr;
    QString front = QStringLiteral("org.example.editor");
    QString frontName = QStringLiteral("Editor");
    QStringList groups;
    QString previousFront;
    QString previousFrontName;
    bool disabled = false;
    bool needsUnregisterOld = false;
    bool sequencesUsed = true;
    bool legacy = false;
    bool recordingShortcut = false;
    bool recordingSequence = false;
    bool trusted = true;
    int activations = 0;
    int restarts = 0;
    int sequenceKeys = 0;
    mutable int storeUses = 0;
    quint64 released = 0;
    QHash<int, QString> keyNames{{kK, "K"}, {kJ, "J"}, {kL, "L"}, {kZ, "Z"}};
    QStringList log;
    std::function<double()> elapsed;
    std::function<void(Gesture*)> onRun;
};

// One keyboard-shortcut row as the tests describe it.
struct ShortcutRow
{
    // The defaults describe an enabled Command+K shortcut for all apps in the active preset, so a
    // test names only what differs.
    QString desc;
    qint64 keyCode = kK;
    quint64 modifiers = kCmd;
    int triggerOnDown = 1; // -1: unset
    double repeatRate = 0;
    double repeatDelay = 0;
    bool preventRecursiveTriggers = false;
    qint64 leftRightMask = -1; // set: the row tells left and right apart
    qint64 keyboardType = 0; // above 0: the row is limited to it
    // Stored only when keyboardType is above 0.
    qint64 keyboardTypeLimit = 1;
    QString notes;
    bool merge = false;
    bool enabled = true;
    qint64 action = 1;
    QString app = QStringLiteral("PV.G"); // "name:Editor" matches by process name
    bool activePreset = true;
    qint64 parentType = -1; // set: a child of a parent row of this type
};

// One key event of a scenario, or a pause on the virtual clock.
struct KeyStep
{
    // The helper functions below fill this struct by position, so a field added or moved in the
    // middle would silently change what they mean.
    enum Kind
    {
        Down,
        Up,
        Repeat,
        Wait
    } kind;
    int keyCode = 0;
    quint64 flags = 0;
    qint64 keyboardType = 0;
    double seconds = 0;
    // True marks the event as one the program made itself, through the marker in its user data.
    bool own = false;
};
inline KeyStep down(int key, quint64 flags = 0, qint64 type = 0)
{
    return {KeyStep::Down, key, flags, type};
}
inline KeyStep up(int key, quint64 flags = 0, qint64 type = 0)
{
    return {KeyStep::Up, key, flags, type};
}
inline KeyStep repeat(int key, quint64 flags = 0)
{
    return {KeyStep::Repeat, key, flags};
}
inline KeyStep wait(double s)
{
    // The three zeros skip key code, flags and keyboard type to reach the seconds.
    return {KeyStep::Wait, 0, 0, 0, s};
}
inline KeyStep ownDown(int key, quint64 flags = 0)
{
    return {KeyStep::Down, key, flags, 0, 0, true};
}
inline KeyStep ownUp(int key, quint64 flags = 0)
{
    return {KeyStep::Up, key, flags, 0, 0, true};
}

class KeyboardFixture : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        store = std::make_unique<pvl::ObjectContext>(PivolanDataModel::model(), nullptr);
        env.storePtr = store.get();
        active = PvlRows::addPreset(*store, "Active", 1);
        inactive = PvlRows::addPreset(*store, "Off", 0);
        // Installs a pointer to a member of this fixture for the whole program; TearDown() must
        // remove it before the fixture is gone.
        pvl::setKeyState(&keys);
    }
    void TearDown() override
    {
        // The input uses the store, the environment and the key state, so it has to go before any
        // of them is taken away.
        input.reset();
        pvl::setKeyState(nullptr);
        store.reset();
        PvlTest::TearDown();
    }

    // Gives one APP row for each pair of key and preset and returns the same row on later calls,
    // so triggers for one app share it. "PV.G" is cached as "PV.G+" for the active preset and
    // "PV.G-" for the other.
    APP* app(const QString& key, Preset* preset)
    {
        const QString id = key + (preset == active ? "+" : "-");
        if (APP* a = apps.value(id))
            return a;
        APP* a;
        if (key.startsWith("name:")) {
            // The row gets an empty identifier and is matched by its process name instead:
            // "name:Editor" without its first five characters gives "Editor".
            a = PvlRows::addApp(*store, QString(""), {preset}, key.mid(5));
            a->setProcessMatchMode(2);
            a->setProcessName(key.mid(5));
        } else {
            a = PvlRows::addApp(*store, key, {preset});
        }
        apps.insert(id, a);
        return a;
    }

    Gesture* add(const ShortcutRow& r)
    {
        Preset* preset = r.activePreset ? active : inactive;
        Gesture* g = PvlRows::addTrigger(*store, app(r.app, preset), preset, 0, 9, r.action);
        g->setDesc(r.desc);
        g->setKeycode(r.keyCode);
        g->setModifierKeys(qint64(r.modifiers));
        // With -1 the setter is not called, so the attribute stays as a new row has it.
        if (r.triggerOnDown >= 0)
            g->setTriggerOnDown(r.triggerOnDown);
        g->setRepeatRate(r.repeatRate);
        g->setRepeatDelay(r.repeatDelay);
        g->setIsEnabled(r.enabled);
        if (!r.notes.isEmpty())
            g->setNotes(r.notes);
        g->setMerge(r.merge ? 1 : 0);
        // Plain rows get no Trait at all, so the input is also tested with rows that lack one.
        if (r.preventRecursiveTriggers || r.leftRightMask >= 0 || r.keyboardType > 0) {
            Trait* t = store->insert<Trait>();
            t->setPreventRecursiveTriggers(r.preventRecursiveTriggers);
            if (r.leftRightMask >= 0) {
                // Number1 switches on the distinction of left and right; the mask itself is kept
                // as decimal text in the gesture config.
                t->setNumber1(1);
                g->setGestureConfig(QString::number(r.leftRightMask));
            }
            if (r.keyboardType > 0) {
                t->setNumber2(double(r.keyboardTypeLimit));
                // The type is kept on the trigger, while the trait's number2 says whether the
                // limit applies.
                g->setModifierKeysAlternate(r.keyboardType);
            }
            g->setTrait(t);
        }
        if (r.parentType >= 0) {
            // The parent is a trigger of its own in the same app and preset, with action 0.
            Gesture* parent = PvlRows::addTrigger(*store, app(r.app, preset), preset, r.parentType, 9, 0);
            g->setParent(parent);
        }
        return g;
    }

    // Makes the input, lets its tap come up and fills the table.
    void start()
    {
        input = std::make_unique<PVLKeyboardInput>(env, chain, hotKeys);
        // Gives the tap a reason to exist; without one the handler would make none.
        input->handler.setShortcutsUsed(true);
        // The tap is created after a delay, so the clock must move past it before keys can arrive.
        advance(PVLKeyboardShortcutHandler::kSourceDelay);
        // Fills the hot-key table from the rows now in the store.
        input->registrator.unregisterAllNotNeeded();
        // Taken last, so that a stamp of "@0" means the moment the setup was done.
        startTime = clock.now();
    }

    // The legacy path's registered combinations, as "key code/flags" (hex), sorted.
    QStringList legacyHotKeys() const
    {
        QStringList out;
        // Key code in decimal and flags in hex, so Command+K reads "40/100000".
        for (const auto& h : input->oldCenter.allHotKeys())
            out << QStringLiteral("%1/%2").arg(h->keyCombo().keyCode).arg(h->keyCombo().modifiers, 0, 16);
        out.sort();
        return out;
    }

    // Plays the steps; the log gets "swallow" or "pass" for every key besides what ran.
    void play(const QList<KeyStep>& steps)
    {
        for (const KeyStep& s : steps) {
            if (s.kind == KeyStep::Wait) {
                advance(s.seconds);
                continue;
            }
            pvl::TapEvent e(s.kind == KeyStep::Up ? pvl::TapEventType::KeyUp : pvl::TapEventType::KeyDown);
            e.setFlags(s.flags);
            e.setIntegerValueField(pvl::TapEventField::KeyboardEventKeycode, s.keyCode);
            e.setIntegerValueField(pvl::TapEventField::KeyboardEventKeyboardType, s.keyboardType);
            if (s.kind == KeyStep::Repeat)
                e.setIntegerValueField(pvl::TapEventField::KeyboardEventAutorepeat, 1);
            if (s.own)
                e.setIntegerValueField(pvl::TapEventField::EventSourceUserData, pvl::EventMarkers::kKeyboard);
            // An event that comes back from the chain passed on to the app; no value means that it
            // was swallowed.
            const bool passed = source.inject(e).has_value();
            // Written directly and not through note(), so this word has no time stamp.
            env.log << (passed ? "pass" : "swallow");
            // Runs the work that is due now without moving the clock. Actions are carried out
            // here, which is why the log reads "swallow run:G" and not the other way round.
            advance(0);
        }
    }

    std::unique_ptr<pvl::ObjectContext> store;
    Preset* active = nullptr;
    Preset* inactive = nullptr;
    // Plain pointers to rows that belong to the store; they are of no use once it is replaced.
    QHash<QString, APP*> apps;
    // Declared before the source and the hot keys, which are built on it, and before the input.
    // Members are made in this order and destroyed in reverse.
    pvl::EventTapChain chain;
    pvl::SimEventTapSource source{chain};
    pvl::TapChainHotKeys hotKeys{chain};
    RecordingKeyboardEnvironment env;
    std::unique_ptr<PVLKeyboardInput> input;
    pvl::SimKeyState keys;
    double startTime = 0;
};
