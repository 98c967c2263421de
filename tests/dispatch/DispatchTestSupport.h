/*
 * Surrounds a real dispatcher with fakes so that a test can set off rows and read back what
 * followed. The action engine, trackpad and hot key center write into one shared journal, which
 * keeps the order of effects across them, while the context, window inspector and event source
 * only return values the test has set. The fixture's helpers insert presets, apps and rows into an
 * in-memory store, and freshStore starts over with a new one between cases of a single test. The
 * dispatcher takes ownership of the engine and the event source but gets only plain pointers to
 * the other fakes, so it has to be destroyed before them.
 */
#pragma once

#include "PvlQuietActionEngine.h"

// Recording stand-ins for the dispatcher's neighbours and a fixture with an in-memory
// configuration store.

#include "../common/PvlTest.h"
#include "PvlPrinters.h"

#include "app/PivolanAppDelegate.h"
#include "app/matchmenu/PVLWindowSwitcherWindow.h"
#include "app/matchmenu/PVLWorkaroundButton.h"
#include "dispatch/PVLActionEngine.h"
#include "dispatch/PVLDispatchContext.h"
#include "dispatch/PVLEventSource.h"
#include "dispatch/PVLHotKeyCenter.h"
#include "dispatch/PVLShortcutter.h"
#include "dispatch/PVLTrackpadInput.h"
#include "dispatch/PVLWindowInspector.h"
#include "model/APP.h"
#include "model/Gesture.h"
#include "model/PivolanDataModel.h"
#include "model/Preset.h"
#include "model/Trait.h"
#include "platform/store/ObjectContext.h"

#include <QApplication>
#include <QMutex>

#include <ostream>

#include <functional>
#include <optional>

// Everything the dispatcher made happen, in order, as short lines ("action 12 row",
// "post 55,0 up", "hud row", "menu a,b", "invoke 6/1048576/0 down").
struct DispatchJournal
{
    QStringList lines;
    QList<double> times; // virtual time of each line
    // Appends to both lists together, so that lines[i] and times[i] describe the same entry.
    // Adding to one list directly would break that pairing.
    void add(const QString& line)
    {
        lines.append(line);
        times.append(pvl::clock().now());
    }
};

// Accepts null, so a call that carries no row still leaves a readable journal line.
inline QString rowLabel(const Gesture* g)
{
    return g ? g->desc() : QStringLiteral("<null>");
}

// Journals what it is asked to do instead of doing it. The public fields let a test choose the
// answers and run code in the middle of an action.
class RecordingActionEngine : public PvlQuietActionEngine
{
public:
    // The journal is not owned and must outlive the engine.
    explicit RecordingActionEngine(DispatchJournal* journal) : m_journal(journal) { }

    // Stays null until setupWithSource is called, and is not owned.
    PVLEventSource* source = nullptr;
    QHash<QString, quint16> layout; // character -> key code
    // What performActionReal replies; nil when unset.
    QVariant replyValue;
    // Runs inside performActionReal, after recording (e.g. to re-enter the dispatcher).
    std::function<void(qint64 action, Gesture* row)> onAction;

    void setupWithSource(PVLEventSource* s) override { source = s; }
    void performActionReal(qint64 action, Gesture* info, const QList<Gesture*>& remaining,
                           const PVLReply& reply) override
    {
        // The number after "rest" is how many rows of the sequence are still to come: action 12 on
        // a row labelled "row" with nothing after it gives "action 12 row rest 0". The line is
        // written before the callback runs, so lines from a nested call follow that of the action
        // which caused them.
        m_journal->add(QStringLiteral("action %1 %2 rest %3").arg(action).arg(rowLabel(info)).arg(remaining.size()));
        if (onAction)
            onAction(action, info);
        // The reply is given synchronously and after onAction, so whatever the callback set off is
        // already in the journal when the caller continues. A caller that passes no reply is
        // allowed.
        if (reply)
            reply(replyValue);
    }
    void performShortcutForBinding(const QString& binding, bool upThemNot) override
    {
        // Only the release is marked: binding "55,0" gives "post 55,0" for the press and "post
        // 55,0 up" for the release.
        m_journal->add(QStringLiteral("post %1%2").arg(binding, upThemNot ? " up" : ""));
    }
    // A character that the test did not put into layout yields 0xFFFF, so a test that needs a real
    // key code must fill layout first.
    quint16 keyCodeForCharacter(const QString& character) override { return layout.value(character, 0xFFFF); }
    void tabletMoveToX(double x, double y) override { m_journal->add(QStringLiteral("tablet %1 %2").arg(x).arg(y)); }
    void showHUDForGesture(Gesture* row) override { m_journal->add("hud " + rowLabel(row)); }

private:
    DispatchJournal* m_journal;
};

// lastUsed and lastTap are answers the test sets, namedTrigger and noTouchTimeout keep the last
// value received, and repeats and haptics go to the journal because their order matters there.
class FakeTrackpad : public PVLTrackpadInput
{
public:
    explicit FakeTrackpad(DispatchJournal* journal) : m_journal(journal) { }
    int lastUsed = 4;
    qint64 lastTap = 0;
    QString namedTrigger;
    // Starts negative so that a test can tell "no timeout was set" from a timeout of 0.
    double noTouchTimeout = -1;

    int getLastUsedTrackpadType() const override { return lastUsed; }
    qint64 getLastTap() const override { return lastTap; }
    void setNamedTrigger(const QString& name) override { namedTrigger = name; }
    void setNoTouchTimeout(double seconds) override { noTouchTimeout = seconds; }
    void startRepeatTimer(Gesture* row) override { m_journal->add("repeat " + rowLabel(row)); }
    void actuatey(int pattern) override { m_journal->add(QStringLiteral("haptic %1").arg(pattern)); }

private:
    DispatchJournal* m_journal;
};

class FakeHotKey : public PVLHotKey
{
public:
    std::function<bool(bool down)> run;
    // Set while the key's own press runs the trigger (the keyboard input's part).
    bool running = false;
    // The test's function decides whether the key counts as handled. Without one the answer is
    // false, for the press and the release alike.
    bool invokePVLActionMTDown(bool down) override { return run ? run(down) : false; }
    bool isRunning() const override { return running; }
};

class FakeHotKeyCenter : public PVLHotKeyCenter
{
public:
    explicit FakeHotKeyCenter(DispatchJournal* journal) : m_journal(journal) { }
    // "keyCode/flags/keyboardType" -> hot key
    QHash<QString, std::shared_ptr<FakeHotKey>> keys;

    std::shared_ptr<PVLHotKey> hotkeyWithKeyCode(qint64 keyCode, qint64 modifiers, qint64 keyboardType) override
    {
        // The three numbers are matched as one exact text, so a key stored as "6/1048576/0" is not
        // found when the flags or the keyboard type differ in any way.
        const QString key = QStringLiteral("%1/%2/%3").arg(keyCode).arg(modifiers).arg(keyboardType);
        auto it = keys.constFind(key);
        // A miss returns null and writes nothing. Only a hit shows in the journal, for instance as
        // "hotkey 6/1048576/0".
        if (it == keys.constEnd())
            return nullptr;
        m_journal->add("hotkey " + key);
        return it.value();
    }

private:
    DispatchJournal* m_journal;
};

// Each getter copies its value while holding the mutex, so the context can be read from one thread
// while set() runs on another. Writing the public fields directly bypasses that lock.
class FakeContext : public PVLDispatchContext
{
public:
    QString front;
    QString frontName;
    QStringList groups;
    QString frontmostApp() const override
    {
        QMutexLocker lock(&m_mutex);
        return front;
    }
    QString frontmostAppName() const override
    {
        QMutexLocker lock(&m_mutex);
        return frontName;
    }
    QStringList trueActivationGroups() const override
    {
        QMutexLocker lock(&m_mutex);
        return groups;
    }
    // Replaces the three values under one lock. Leaving out trueGroups clears the groups, it does
    // not keep the earlier ones.
    void set(const QString& bundle, const QString& name, const QStringList& trueGroups = {})
    {
        QMutexLocker lock(&m_mutex);
        front = bundle;
        frontName = name;
        groups = trueGroups;
    }

private:
    // Mutable because the const getters have to lock it.
    mutable QMutex m_mutex;
};

class FakeWindowInspector : public PVLWindowInspector
{
public:
    QString role;
    QString getAttributeNameAtMousePosition() override { return role; }
};

class FakeEventSource : public PVLEventSource
{
public:
    // Keeps the address and not the value, so a later change of the test's flags is visible at the
    // next read. The variable must outlive this object.
    explicit FakeEventSource(quint64* flags) : m_flags(flags) { }
    quint64 currentEventFlags() const override { return *m_flags; }

private:
    quint64* m_flags;
};

// The frontmost app of the fixture and the other app rows the tests use.
inline const QString kFrontBundle = QStringLiteral("org.example.editor");
inline const QString kFrontName = QStringLiteral("Editor");

class DispatchTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        // Serves only until the end of SetUp, where freshStore puts a new store in its place.
        store = std::make_unique<pvl::ObjectContext>(PivolanDataModel::model(), nullptr);
        delegate = std::make_unique<PivolanAppDelegate>();
        shortcutter = std::make_unique<PVLShortcutter>();
        auto engineOwned = std::make_unique<RecordingActionEngine>(&journal);
        // Taken before the move, which leaves engineOwned empty. The pointer is valid only as long
        // as the shortcutter keeps this engine.
        engine = engineOwned.get();
        shortcutter->setPerform(std::move(engineOwned));
        shortcutter->setEventSource(std::make_unique<FakeEventSource>(&heldFlags));
        trackpad = std::make_unique<FakeTrackpad>(&journal);
        hotKeys = std::make_unique<FakeHotKeyCenter>(&journal);
        shortcutter->setTouchObserver(trackpad.get());
        shortcutter->setHotKeyCenter(hotKeys.get());
        shortcutter->setSwitchObserver(&context);
        shortcutter->setWindowInspector(&windows);
        shortcutter->setManagedObjectContext(store.get());
        // Comes last because it hands the new store to the shortcutter, which must exist by then.
        freshStore();
    }
    void TearDown() override
    {
        // Called for its side effect: it closes panels that a test left open while the objects
        // behind them still exist.
        menuShown();
        // The shortcutter holds the addresses of trackpad, hotKeys, context and windows. These are
        // declared after it and would be destroyed before it if it were left to the destructor,
        // hence the explicit reset.
        shortcutter.reset();
        delegate.reset();
        store.reset();
        PvlTest::TearDown();
    }

    Preset* preset(qint64 activated)
    {
        Preset* p = store->insert<Preset>();
        p->setActivated(activated);
        return p;
    }
    APP* app(const QString& bundle, const QString& name, std::optional<qint64> matchMode = {},
             const QString& processName = QString(), const QString& customValue = QString())
    {
        APP* a = store->insert<APP>();
        a->setBundleIdentifier(bundle);
        a->setName(name);
        // Without a matchMode an empty optional is stored, which is not the same as storing 0.
        a->setProcessMatchMode(matchMode);
        a->setProcessName(processName);
        a->setCustomValue(customValue);
        return a;
    }
    // A trigger row labelled `label` (its desc) in app `owner` of preset `in` (the master
    // preset by default).
    Gesture* row(const QString& label, APP* owner, qint64 type, qint64 action, Preset* in = nullptr)
    {
        Gesture* g = store->insert<Gesture>();
        g->setDesc(label);
        g->setGestureType(type);
        g->setAction(action);
        g->setIsTouchpad(1);
        // A null owner is allowed and leaves the row attached to no app.
        if (owner)
            g->addGesturesObject(owner);
        g->setBelongsToPreset(in ? in : master);
        return g;
    }
    // An action row of `parent`'s sequence.
    Gesture* child(Gesture* parent, const QString& label, qint64 action, qint64 order)
    {
        Gesture* g = store->insert<Gesture>();
        g->setDesc(label);
        g->setAction(action);
        g->setOrder(order);
        // Type, touchpad flag, apps and preset are copied from the parent as they are now. Finish
        // setting up the parent first, since later changes to it do not reach the child.
        g->setGestureType(parent->gestureType());
        g->setIsTouchpad(parent->isTouchpad());
        for (APP* a : parent->gestures())
            g->addGesturesObject(a);
        g->setBelongsToPreset(parent->belongsToPreset());
        g->setParent(parent);
        return g;
    }
    // A new empty store with a master preset, the default context and nothing held.
    void freshStore()
    {
        // Pointers to rows made earlier must not be used after this, because they belong to the
        // store being replaced. Settings on the trackpad, hot key and engine fakes are not reset.
        store = std::make_unique<pvl::ObjectContext>(PivolanDataModel::model(), nullptr);
        shortcutter->setManagedObjectContext(store.get());
        master = preset(2);
        // The cached app rows belong to the old store. Clearing them makes front() and global()
        // insert new ones on the next call.
        m_front = m_global = nullptr;
        // Assigned in place because the fakes hold the address of this member.
        journal = DispatchJournal();
        heldFlags = 0;
        context.set(kFrontBundle, kFrontName);
    }
    // The frontmost app's row and the global pseudo-app's row (made on first use).
    APP* front()
    {
        // Until a test calls this, the store has no row for the frontmost app, although the
        // context already reports its bundle identifier. A test can use that to cover an app
        // without a row.
        if (!m_front)
            m_front = app(kFrontBundle, kFrontName);
        return m_front;
    }
    APP* global()
    {
        if (!m_global)
            m_global = app("PV.G", "Global");
        return m_global;
    }

    // The entries of the multiple-match panels on screen ("a,b", sorted), which are then
    // closed; empty when none is open.
    QString menuShown()
    {
        QStringList titles;
        QList<PVLWindowSwitcherWindow*> panels;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* panel = qobject_cast<PVLWindowSwitcherWindow*>(w); panel && panel->isVisible())
                panels.append(panel);
        for (PVLWindowSwitcherWindow* panel : panels)
            for (PVLWorkaroundButton* button : panel->findChildren<PVLWorkaroundButton*>())
                titles.append(button->text().trimmed());
        if (!panels.isEmpty()) {
            // This moves the virtual clock, but only when a panel was open, so a test that
            // compares times has to allow for it.
            advance(1); // a panel ignores a close in its first moments
            for (PVLWindowSwitcherWindow* panel : panels)
                panel->close();
            processEvents();
        }
        // The entries of all open panels end up in one list, so they are sorted to make the result
        // independent of widget order: buttons "b" and "a" give "a,b".
        titles.sort();
        return titles.join(',');
    }
    // Creates the trait on first use, so a row that never passes through here keeps the one it
    // had, or none.
    Trait* traitOf(Gesture* g)
    {
        if (!g->trait())
            g->setTrait(store->insert<Trait>());
        return g->trait();
    }

    // Declared before the fakes that write to it, so it is destroyed after them.
    DispatchJournal journal;
    quint64 heldFlags = 0;
    std::unique_ptr<pvl::ObjectContext> store;
    std::unique_ptr<PivolanAppDelegate> delegate;
    std::unique_ptr<PVLShortcutter> shortcutter;
    RecordingActionEngine* engine = nullptr;
    std::unique_ptr<FakeTrackpad> trackpad;
    std::unique_ptr<FakeHotKeyCenter> hotKeys;
    FakeContext context;
    FakeWindowInspector windows;
    Preset* master = nullptr;
    APP* m_front = nullptr;
    APP* m_global = nullptr;
};
