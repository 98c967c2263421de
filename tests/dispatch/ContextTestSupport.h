#pragma once

#include "PvlQuietActionEngine.h"

#include "PvlPrinters.h"
#include "PvlTest.h"
#include "StoreRows.h"

#include "app/PivolanAppDelegate.h"
#include "dispatch/PVLActionEngine.h"
#include "dispatch/PVLEventSource.h"
#include "dispatch/PVLShortcutter.h"
#include "dispatch/PVLSwitchObserver.h"
#include "model/APP.h"
#include "model/AppSpecificSettings.h"
#include "model/Gesture.h"
#include "model/PivolanDataModel.h"
#include "model/Preset.h"
#include "platform/store/ObjectContext.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <ostream>

// Recording stand-ins for every neighbour of the context tracker: each call is appended
// to `calls` as "<what> <arguments>", and the answers are plain fields the test sets.
class RecordingContextNeighbours : public PVLTouchContextInput,
                                   public PVLEventHandlerContextInput,
                                   public PVLKeyboardContextInput,
                                   public PVLTouchBarContextControl,
                                   public PVLContextServices,
                                   public PVLAXObserving,
                                   public PVLActivationGroupEvaluator,
                                   public PVLContextHost
{
public:
    // The shared record, in the order the calls were made. The action engine keeps a pointer to
    // this very list.
    QStringList calls;
    // Compares whole entries, arguments included: "events.monitorCornerMouseMoves 1" does not
    // count a call made with 0. Use calls.filter() to match part of an entry.
    int count(const QString& call) const { return int(calls.count(call)); }
    // Empties the record only; the answer fields keep their values. Assigning a new object, as one
    // of the fixtures does, resets both.
    void clear() { calls.clear(); }

    // The same object appears once for each of its eight interfaces, converted to a different base
    // each time, so the positions must follow the order of the struct's fields.
    PVLContextNeighbours all() { return {this, this, this, this, this, this, this, this}; }

    // ---- trackpad input
    bool sysDrag = false;
    // A bool is written as 1 or 0, so the entry reads "touch.setTouchpadUsed 1" when true.
    void setTouchpadUsed(bool used) override { calls << QString("touch.setTouchpadUsed %1").arg(used); }
    void setMagicMouseUsed(bool used) override { calls << QString("touch.setMagicMouseUsed %1").arg(used); }
    void userDefaultsChanged() override { calls << "touch.userDefaultsChanged"; }
    bool sysThreeFingerDrag() const override { return sysDrag; }

    // ---- event handler
    void adjustEventTapsForProblematicApps() override { calls << "events.adjustEventTapsForProblematicApps"; }
    void enabeEventTapDragIntercept() override { calls << "events.enabeEventTapDragIntercept"; }
    void disableEventTapDragIntercept() override { calls << "events.disableEventTapDragIntercept"; }
    void enableEventTapWithGestures() override { calls << "events.enableEventTapWithGestures"; }
    void monitorCornerMouseMoves(bool on) override { calls << QString("events.monitorCornerMouseMoves %1").arg(on); }
    // Recorded under "drawings.", so a filter on "events." or "keys." leaves it out.
    void unregisterAllNotNeededForCurrentApp() override { calls << "drawings.unregisterAllNotNeededForCurrentApp"; }

    // ---- keyboard
    void unregisterAll() override { calls << "keys.unregisterAll"; }
    void registerAllHotKeys() override { calls << "keys.registerAllHotKeys"; }
    void unregisterAllNotNeeded() override { calls << "keys.unregisterAllNotNeeded"; }
    void setShortcutsUsed(bool used) override { calls << QString("keys.setShortcutsUsed %1").arg(used); }
    void updateAllKeySequences() override { calls << "keys.updateAllKeySequences"; }

    // ---- Touch Bar
    bool tbVisible = false, tbForcedHidden = false;
    void setCurrentMode(qint64 mode) override { calls << QString("tb.setCurrentMode %1").arg(mode); }
    bool currentlyVisible() const override { return tbVisible; }
    bool forcedHidden() const override { return tbForcedHidden; }
    void forceShowAfterSleep(bool show) override { calls << QString("tb.forceShowAfterSleep %1").arg(show); }
    void appChanged() override { calls << "tb.appChanged"; }
    void showTouchbarForCurrentApp(qint64 mode, bool dontCloseGroup) override
    {
        calls << QString("tb.showTouchbarForCurrentApp %1 %2").arg(mode).arg(dontCloseGroup);
    }
    void showSysTrayIcon() override { calls << "tb.showSysTrayIcon"; }
    void resetTouchBar() override { calls << "tb.resetTouchBar"; }
    // This entry is the beginning of those written by the two variants with arguments. count()
    // tells them apart, whereas a filter on this text returns all three.
    void showTouchbarForCurrentApp() override { calls << "tb.showTouchbarForCurrentApp"; }
    void showTouchbarForCurrentAppForceUpdate(bool force) override
    {
        calls << QString("tb.showTouchbarForCurrentAppForceUpdate %1").arg(force);
    }
    void forceUpdate() override { calls << "tb.forceUpdate"; }

    // ---- services
    bool pluginUsed = false;
    // Kept here rather than in the mediator, so that a test can preset it and it outlasts any
    // single mediator.
    quint64 mediatorAccess = 1;
    void remoteServerAppChanged() override { calls << "remote.appChanged"; }
    void startMidiCenter() override { calls << "midi.start"; }
    void remoteControllerStartListening() override { calls << "ir.startListening"; }
    void remoteControllerStopListening() override { calls << "ir.stopListening"; }
    bool checkIfPluginIsUsedInApp(const QString& plugin, const QString& app) override
    {
        // Both arguments are replaced in one pass, so a percent sign followed by a digit in the
        // plugin's name is not taken for a placeholder.
        calls << QString("plugins.check %1 %2").arg(plugin, app);
        return pluginUsed;
    }
    // Defined further down, because its body needs the complete mediator class, which in turn uses
    // this one.
    std::unique_ptr<PVLDeviceAccessMediator> createDeviceAccessMediator(const QString& resource) override;
    void clipboardManagerSavePid() override { calls << "clipboard.savePid"; }
    void startClipboardManager() override { calls << "clipboard.start"; }
    void floatingHTMLManagerSavePid() override { calls << "floating.savePid"; }
    void startWebServer() override { calls << "web.start"; }
    void getTrackpadSettings() override { calls << "actions.getTrackpadSettings"; }
    // All names go into one entry: the names a and b give "actions.enable a,b".
    void enableAppleGestureWithNames(const QStringList& n) override { calls << "actions.enable " + n.join(','); }
    void disableAppleGestureWithNames(const QStringList& n) override { calls << "actions.disable " + n.join(','); }

    // ---- accessibility observer
    QString title = "old title", role = "old role", subrole = "old subrole";
    // These texts are set and read without leaving an entry. The "old" starting values let a test
    // see whether the tracker replaced them.
    QString currentWindowTitle() const override { return title; }
    QString currentlyFocusedElementRole() const override { return role; }
    QString currentlyFocusedElementSubRole() const override { return subrole; }
    void setCurrentWindowTitle(const QString& t) override { title = t; }
    void setCurrentlyFocusedElementRole(const QString& r) override { role = r; }
    void setCurrentlyFocusedElementSubRole(const QString& s) override { subrole = s; }
    void applicationChanged(const pvl::RunningApplication& app) override
    {
        calls << "ax.applicationChanged " + app.bundleIdentifier;
    }

    // ---- activation groups: `nextGroups` become true at the next evaluation
    QStringList groups, nextGroups;
    // Filled by the test. A group named in nextGroups but missing here is true and yet has no row.
    QHash<QString, APP*> groupApps;
    bool titleNeeded = false, focusNeeded = false;
    void updateActivationGroups() override { calls << "groups.update"; }
    bool evaluateActivationGroups() override
    {
        calls << "groups.evaluate";
        // Compared before the assignment, which would otherwise hide the change. With nextGroups
        // set to "Meeting" the first evaluation returns true and the second false. The comparison
        // respects order, so the same names in another order count as a change.
        const bool changed = groups != nextGroups;
        groups = nextGroups;
        return changed;
    }
    QStringList trueActivationGroups() const override { return groups; }
    // Answers null for a name that was not entered.
    APP* activationGroupApp(const QString& name) const override { return groupApps.value(name); }
    bool windowTitleObservingNecessary() const override { return titleNeeded; }
    bool focusedElementObservingNecessary() const override { return focusNeeded; }

    // ---- the delegate's operations
    void disable() override { calls << "host.disable"; }
    void enableFromSwitchObserverIncludingKeyboard(bool k) override { calls << QString("host.enable %1").arg(k); }
    void changeMenuItemsToReflectDisabledStateClipboardManagerDisabled(bool clip, bool perApp, bool global) override
    {
        // Written in parameter order: "host.menu 1 1 0" means clipboard manager disabled, disabled
        // for this app, not disabled globally.
        calls << QString("host.menu %1 %2 %3").arg(clip).arg(perApp).arg(global);
    }
    // Only noted, so the test process keeps running.
    void restartApp() override { calls << "host.restartApp"; }
    void saveAction() override { calls << "host.saveAction"; }
};

// A device mediator without a device: it reports into its owner's list and keeps its access value
// there, so several mediators of one owner share that value.
class RecordingMediator : public PVLDeviceAccessMediator
{
public:
    explicit RecordingMediator(RecordingContextNeighbours* owner) : m_owner(owner) { }
    void setActive(bool a) override { m_owner->calls << QString("mediator.setActive %1").arg(a); }
    quint64 preferredAccess() const override { return m_owner->mediatorAccess; }
    // The value is stored as well as noted, so a later preferredAccess() returns what was set
    // last.
    void setPreferredAccess(quint64 a) override
    {
        m_owner->mediatorAccess = a;
        m_owner->calls << QString("mediator.setPreferredAccess %1").arg(a);
    }
    void setAccessPressure(quint64 p) override { m_owner->calls << QString("mediator.setAccessPressure %1").arg(p); }

private:
    // Not owned. The neighbours must outlive the mediator, which holds in the fixture because
    // TearDown releases the tracker while they still exist.
    RecordingContextNeighbours* m_owner;
};

// Inline, because this header can be included by several test sources that are linked together.
inline std::unique_ptr<PVLDeviceAccessMediator> RecordingContextNeighbours::createDeviceAccessMediator(
    const QString& resource)
{
    calls << "services.createMediator " + resource;
    return std::make_unique<RecordingMediator>(this);
}

// The action engine as far as the tracker uses it: posted shortcuts are recorded.
class ContextActionEngine : public PvlQuietActionEngine
{
public:
    // Keeps the pointer, so the list must outlive the engine.
    explicit ContextActionEngine(QStringList* calls) : m_calls(calls) { }
    void setupWithSource(PVLEventSource*) override { }
    // Does nothing and never uses the reply; a test that waits for one would get none from this
    // engine.
    void performActionReal(qint64, Gesture*, const QList<Gesture*>&, const PVLReply&) override { }
    // The flag is left out of the record, so tests cannot tell its two values apart.
    void performShortcutForBinding(const QString& binding, bool) override { *m_calls << "post " + binding; }
    // Only "n" has a key code here, 45; any other text gives 0xFFFF.
    quint16 keyCodeForCharacter(const QString& c) override { return c == "n" ? 45 : 0xFFFF; }
    void tabletMoveToX(double, double) override { }
    void showHUDForGesture(Gesture*) override { }

private:
    QStringList* m_calls;
};

class ContextEventSource : public PVLEventSource
{
public:
    // The modifier state the dispatcher reads; a test changes it through the fixture's eventSource
    // pointer.
    quint64 flags = 0;
    quint64 currentEventFlags() const override { return flags; }
};

// A fixture with a delegate, an in-memory configuration store, the recording
// neighbours and a few running apps on the simulated desktop.
class ContextTest : public PvlTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the tracker (its set-up runs now).
    PVLSwitchObserver& makeTracker();
    // Launches an app (pid chosen by the caller) on the simulated desktop.
    void launch(qint64 pid, const QString& bundleIdentifier, const QString& name = {}, const QString& bundlePath = {});
    // Makes the app frontmost through the workspace (posts the activation).
    void activate(qint64 pid);

    // ---- store helpers
    Preset* addPreset(const QString& name, qint64 activated);
    APP* addApp(const QString& bundleIdentifier, const QList<Preset*>& presets, const QString& name = {});
    // Links a new row to both the app and the preset and sets no switch, so the caller adds those
    // the test needs.
    AppSpecificSettings* addSettings(APP* app, Preset* preset);
    // Adds a trigger row of the type for the app (no caches rebuilt).
    Gesture* addTrigger(APP* app, Preset* preset, qint64 type, qint64 triggerClass = 1, qint64 action = 1);
    // Rebuilds the trigger usage caches from the store (as a save does).
    void rebuildCaches() { delegate->updateActivatedGestures(*store); }

    std::unique_ptr<PivolanAppDelegate> delegate;
    std::unique_ptr<pvl::ObjectContext> store;
    std::unique_ptr<PVLShortcutter> dispatcher;
    // Borrowed from the dispatcher, which owns it; not to be used once the dispatcher is released.
    ContextEventSource* eventSource = nullptr;
    // Declared after the dispatcher and so destroyed before it. The dispatcher's engine points
    // into this object, which is why TearDown releases the dispatcher explicitly.
    RecordingContextNeighbours fakes;
    // Null until makeTracker() is called.
    std::unique_ptr<PVLSwitchObserver> tracker;
    // Collects the app-changed notifications posted since SetUp; the fixture does not empty it, so
    // a test that counts them should clear it first.
    QList<pvl::Notification> appChangedPosts;

private:
    // Holds the registration that fills appChangedPosts; resetting it ends the deliveries.
    pvl::ScopedObserver m_appChangedObserver;
};
