#pragma once

#include "app/matchmenu/PVLMenuItem.h"
#include "dispatch/PVLReply.h"
#include "platform/core/Clock.h"
#include "platform/predicate/Predicate.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

class Gesture;
class PVLActionEngine;
class PVLDispatchContext;
class PVLEventSource;
class PVLHotKeyCenter;
class PVLTrackpadInput;
class PVLTriggerRecords;
class APP;
class Preset;
class PVLUsageLog;
class PVLWindowInspector;
class TriggerUsageCaches;
namespace pvl {
class EntityDescription;
class ObjectContext;
class ObjectModel;
} // namespace pvl

// The trigger dispatcher and action-sequence runner. Recognisers report that trigger
// type N happened (with an optional extra string, number or drawing name); the
// dispatcher hops to the main thread, looks up the trigger rows configured for the
// current context and runs their action sequences. It also answers whether a type is
// configured or used, without running anything.
//
// Store access and every decision run on the main thread. Entries without "MT" may be
// called from any thread and hop there; the usage-cache queries read an immutable
// snapshot on the calling thread.
class PVLShortcutter : public PVLMenuTarget
{
public:
    PVLShortcutter();
    ~PVLShortcutter() override;
    PVLShortcutter(const PVLShortcutter&) = delete;
    PVLShortcutter& operator=(const PVLShortcutter&) = delete;

    // The one dispatcher of the process, made on first use and kept until exit.
    static PVLShortcutter* sharedInstance();

    // ---- neighbours ------------------------------------------------------------------
    // The action primitives (`perform`), owned by the dispatcher. Installing one gives it
    // the event source. Until one is installed, actions are dropped.
    PVLActionEngine* perform() const { return m_perform.get(); }
    void setPerform(std::unique_ptr<PVLActionEngine> engine);
    // The synthetic-event source (made by the constructor; the platform's event layer
    // may install its own, which is then handed to the action engine too).
    PVLEventSource* getEventSource() const { return m_eventSource.get(); }
    void setEventSource(std::unique_ptr<PVLEventSource> source);
    // Not owned; null restores a neutral stand-in. Set on the main thread.
    void setTouchObserver(PVLTrackpadInput* input);
    PVLTrackpadInput* touchObserver() const { return m_touch; }
    void setHotKeyCenter(PVLHotKeyCenter* center);
    void setSwitchObserver(PVLDispatchContext* context);
    void setWindowInspector(PVLWindowInspector* inspector);
    void setUsageLog(PVLUsageLog* log);
    PVLUsageLog* usageLog() const { return m_usageLog; }
    // The store context lookups read; null (the default) means the application
    // delegate's main context.
    void setManagedObjectContext(pvl::ObjectContext* context);

    // ---- recording mode (the Live View of touches) -------------------------------------
    bool viewOnly() const { return m_viewOnly.load(std::memory_order_relaxed); }
    void setViewOnly(bool on) { m_viewOnly.store(on, std::memory_order_relaxed); }
    QString lastGestureDescription() const;
    QString lastActionDescription() const;

    // ---- dispatch ----------------------------------------------------------------------
    // The result is true when something was handled: a row ran, a choice of several rows
    // was offered, or, check-only, a row matched.
    bool performShortcutOrActionForGestureID(qint64 gestureId, bool checkOnly = false);
    bool performShortcutOrActionForGestureID(qint64 gestureId, bool checkOnly, const QString& additionalString,
                                             const QVariant& additionalNumber,
                                             const QString& bezierPathName = QString());
    bool performShortcutOrActionForGestureIDMT(qint64 gestureId, bool checkOnly, const QString& additionalString,
                                               const QVariant& additionalNumber, const QString& bezierPathName);
    // One dispatch with one fetch type (0 app and global rows, 1 global rows only);
    // false off the main thread.
    bool performShortcutOrActionForGestureIDReal(qint64 gestureId, bool checkOnly, const QString& additionalString,
                                                 const QVariant& additionalNumber, const QString& bezierPathName,
                                                 qint64 fetchType = 0);
    // Forward to the public entry, with its hop to the main thread.
    bool performShortcutOrActionForGestureIDReal(qint64 gestureId);
    bool performShortcutOrActionForGestureIDReal(qint64 gestureId, bool checkOnly, const QString& additionalString,
                                                 const QVariant& additionalNumber);

    // Dispatches type gestureId after `seconds` (replacing a pending delayed dispatch);
    // returns at once whether a matching row exists now.
    bool performShortcutOrActionForGestureIDDelayedBy(qint64 gestureId, double seconds);
    void createDelayTimerWithArguments(qint64 gestureId, double seconds);
    void performShortcutOrActionForGestureNumberObject(qint64 gestureId);
    // Cancels a pending delayed dispatch; any thread.
    void stopDelayTimer();

    // ---- queries -----------------------------------------------------------------------
    QList<Gesture*> findGesturesWithID(qint64 gestureId, const QString& additionalString,
                                       const QVariant& additionalNumber, const QString& bezierPathName,
                                       int triggerOnDown, qint64 onlyGlobal = 0, bool includeChildren = false);
    QList<Gesture*> findGesturesWithIDs(const QList<qint64>& gestureIds, const QString& additionalString,
                                        const QVariant& additionalNumber, const QString& bezierPathName,
                                        int triggerOnDown, qint64 onlyGlobal, bool includeChildren,
                                        int isTouchpad = -1);
    // The lookup passes (main thread): app and activation-group rows, global rows, then
    // the same two accepting rows without modifiers; the first pass with rows wins.
    QList<Gesture*> mainFindGesturesWith(const QList<qint64>& gestureIds, const QString& additionalString,
                                         const QVariant& additionalNumber, const QString& bezierPathName,
                                         int triggerOnDown, qint64 onlyGlobal, bool includeChildren,
                                         bool ignoreModifiers = false, int isTouchpad = -1);
    // The compound predicate of one pass: type 2 selects global rows, any other the
    // frontmost app's and the true activation groups' rows.
    pvl::Predicate predicateForType(int type, const QList<qint64>& gestureIds, const QString& additionalString,
                                    const QVariant& additionalNumber, const QString& bezierPathName, int triggerOnDown,
                                    qint64 onlyGlobal, bool ignoreModifiers, bool includeChildren, int isTouchpad);
    // The row with this unique identifier (first by order), or null.
    Gesture* findGestureWithUUID(const QString& uuid);
    // The action number configured for the type in the current context; -1 when none.
    qint64 getActionForGestureID(qint64 gestureId);
    qint64 getActionForGestureIDMT(qint64 gestureId);
    // Whether the type, with the held modifiers, is configured for the frontmost app or
    // globally.
    bool checkShortcutOrActionForGestureID(qint64 gestureId);
    bool checkShortcutOrActionForGestureIDMT(qint64 gestureId);
    // The held modifier keys as event-flag bits; -1 when none is held.
    qint64 currentEventModifiers() const;

    // ---- several matching rows -------------------------------------------------------
    // Offers the rows that may run here in a menu at the pointer (a standard pop-up when
    // the input was a keyboard shortcut); a single such row runs at once.
    void showMenuForMultipleGestures(const QList<Gesture*>& rows, bool triggeredByShortcut = false);
    // The menu's choice: runs the entry's row.
    void performMenuAction(const PVLMenuItem& sender) override;

    // ---- running rows ------------------------------------------------------------------
    // The longest wait of a delay action, in seconds: the wait blocks the main thread, so
    // a longer value is cut down to this.
    static constexpr double kMaximumDelay = 60.0;
    bool performActionForGesture(Gesture* row, const PVLReply& reply = {});
    // Empty: nothing; one row: as that row; several: offered as a choice.
    bool performActionForGesture(const QList<Gesture*>& rows, const PVLReply& reply = {});
    // Runs an action sequence: a single row, or the rows of `rows` from the front (the
    // list shrinks as they run).
    bool performActionForGestureChildren(Gesture* row, const PVLReply& reply = {});
    bool performActionForGestureChildren(QList<Gesture*>& rows, const PVLReply& reply = {});
    // Whether the row may run at the current pointer position.
    bool shouldGestureTrigger(Gesture* row);
    // The Touch Bar part of that test.
    bool shouldGestureTrigger2(Gesture* row);
    // Logs the use and hands one action to the action engine.
    void performAction(qint64 action, Gesture* info, const QList<Gesture*>& remainingChildren = {},
                       const PVLReply& reply = {});
    // Whether the key with this virtual key code carries the fn flag.
    static bool isAllowedFN(qint64 keyCode);
    // Runs the row with this unique identifier; the reply gets nil when there is none.
    void performActionForGestureUUID(const QString& uuid, const PVLReply& reply = {});
    // The same on the main queue, later, without reply.
    void performActionForGestureke(const QString& uuid);
    // "pvl://<type>" dispatches a trigger type, "pvl://<identifier>" runs that row.
    void performActionForURL(const QString& url);
    void moveTabletToX(double x, double y);

    // ---- named and activation-group triggers (PVLShortcutter_OtherTriggers.cpp) ------
    // Main thread. Run the first row (lowest order) of type 643, 654 or 655 whose
    // configuration is the name: the frontmost app's and the true activation groups'
    // rows first, then global rows. A named trigger without a row replies nil.
    void triggerNamedTrigger(const QString& name, const PVLReply& reply = {});
    void triggerConditionalActivationGroupEnabled(const QString& identifier);
    void triggerConditionalActivationGroupDisabled(const QString& identifier);

    // ---- plug-in applications and copies of rows (PVLShortcutter_OtherTriggers.cpp) ---
    // Starts the application of every plug-in row (APP rows whose customValue is
    // "Plugin", in any preset) without waiting for it. Any thread; runs on the main one.
    void launchStartupApps();
    // The trigger records through which rows are copied (not owned); none installed:
    // copies come out empty.
    void setTriggerRecords(PVLTriggerRecords* records) { m_triggerRecords = records; }
    // The row's trigger record; empty without trigger records.
    QVariantMap dictionaryFromGesture(Gesture* row);
    // A new row made from a trigger record, in the preset (null: the master preset) for
    // the app; null when it cannot be made.
    Gesture* gestureFromDictionary(const QVariantMap& record, Preset* preset, APP* app);
    // A copy of the row with a new unique identifier, beside it under the same parent;
    // null when it cannot be made. Nothing is saved.
    Gesture* createCopyOfGestureWithNewUUID(Gesture* row);

    // ---- trigger usage caches (any thread) -----------------------------------------
    bool checkIfGestureIsUsed(qint64 gestureId, const QStringList& appsOrActivationGroups = {},
                              bool onlyInThisApp = false) const;
    bool checkIfGestureIsUsedInFrontmostApp(qint64 gestureId) const;
    bool checkIfAnyOfTheGesturesAreUsed(const QList<qint64>& gestureIds, const QStringList& appsOrActivationGroups,
                                        bool onlyInThisApp = false) const;
    // Hops to the main thread; the MT twin reads on the calling thread.
    bool checkIfDeviceClassIsUsed(qint64 triggerClass) const;
    bool checkIfDeviceClassIsUsedMT(qint64 triggerClass) const;
    bool checkIfActionIsUsed(qint64 action) const;

private:
    struct AppKey
    {
        QString bundleIdentifier;
        QString name;
    };
    // One dispatch with one fetch type; tells whether the lookup found any rows.
    bool dispatchWithFetchType(qint64 gestureId, bool checkOnly, const QString& additionalString,
                               const QVariant& additionalNumber, const QString& bezierPathName, qint64 fetchType,
                               bool* foundRows);
    AppKey currentAppKey() const;
    QString frontmostBundleIdentifier() const;
    pvl::ObjectContext* context() const;
    QList<Gesture*> fetch(const pvl::Predicate& predicate, bool sortByOrder) const;
    // The rows of the first predicate that has any (unsorted).
    QList<Gesture*> firstMatch(const QList<pvl::Predicate>& passes) const;
    // Store and predicate failures end a dispatch or query; they are logged ("xw").
    static void logException(const std::exception& e);
    pvl::Predicate modifierPredicate(qint64 mask);
    pvl::Predicate appPredicate(const AppKey& app);
    pvl::Predicate classPredicate(int isTouchpad);
    pvl::Predicate keyDownPredicate(int triggerOnDown);
    pvl::Predicate typePredicate(const QList<qint64>& gestureIds);
    pvl::Predicate activationGroupPredicate(const QStringList& groups);
    pvl::Predicate ownersPredicate(const QString& bundleIdentifier);
    // The clauses of the lookup passes: `rest` holds everything but the context and the
    // modifiers, which differ between the passes.
    struct LookupClauses
    {
        pvl::Predicate rest;
        pvl::Predicate appContext; // frontmost app and true activation groups
        pvl::Predicate globalContext; // the global pseudo-app
        pvl::Predicate heldModifiers; // the held modifiers exactly (or none, when ignored)
        pvl::Predicate noModifiers;
        // What the one fetch of the passes asks: the owners clause (which holds for every
        // row of either context), the rest, and either modifier clause.
        pvl::Predicate superset;
    };

public:
    // What a lookup depends on besides the store (lookups without extra string or
    // drawing name).
    struct LookupKey
    {
        QList<qint64> gestureIds;
        qint64 classKey = 0;
        int triggerOnDown = -1;
        bool includeChildren = false;
        bool ignoreModifiers = false;
        qint64 modifiers = 0;
        bool appContext = false;
        bool globalPasses = true;
        QString bundleIdentifier;
        QString name;
        QStringList groups;
        // For an app no row of the store names (by identifier or process name): such apps
        // all find the same rows, so they share one kept lookup, and the identifier and
        // name are left empty.
        bool unnamedApp = false;
        bool operator==(const LookupKey&) const = default;
    };

private:
    // A lookup kept with its compiled clauses and the rows it found; the rows stand for
    // as long as the store's change stamp of the rows, apps and presets is the one they
    // were found at.
    struct KeptLookup
    {
        LookupClauses clauses;
        quint64 stamp = 0; // 0: no rows found yet
        QList<Gesture*> rows;
    };
    LookupKey lookupKey(const QList<qint64>& gestureIds, int triggerOnDown, bool ignoreModifiers, bool includeChildren,
                        int isTouchpad, bool appContext, bool globalPasses);
    LookupClauses compileClauses(const LookupKey& key, const QString& additionalString, const QString& bezierPathName);
    // The kept lookup of the key, made (with its clauses compiled) when there is none.
    KeptLookup& keptLookup(const LookupKey& key);
    // The change stamp of everything a lookup reads in the store: trigger rows, apps and
    // presets.
    quint64 lookupStamp(const pvl::ObjectContext& store);
    std::shared_ptr<const TriggerUsageCaches> usageCaches() const;
    QStringList frontmostAppsAndGroups() const;

    bool runFirstRowNamed(qint64 gestureType, const QString& name, const PVLReply& reply);
    // A named trigger's actions may run named triggers in turn, while it runs: one that
    // runs itself (or two that run each other) would nest without end until the stack
    // overflows. Runs nested deeper than this are refused.
    static constexpr int kMaxNamedTriggerDepth = 32;
    int m_namedTriggerDepth = 0;
    bool runKeyboardShortcut(Gesture* row);
    bool runSequenceStep(Gesture* current, QList<Gesture*>* remaining, const PVLReply& reply);
    void waitForDelayAction(Gesture* row);
    void describeForRecording(Gesture* row);
    void setLastActionDescription(const QString& text);
    bool isOverDock();
    bool isInMenuBarBand() const;

    std::unique_ptr<PVLEventSource> m_eventSource;
    std::unique_ptr<PVLActionEngine> m_perform;
    PVLTrackpadInput* m_touch = nullptr;
    PVLHotKeyCenter* m_hotKeys = nullptr;
    std::atomic<PVLDispatchContext*> m_context{nullptr};
    PVLWindowInspector* m_windows = nullptr;
    PVLUsageLog* m_usageLog = nullptr;
    pvl::ObjectContext* m_store = nullptr;
    PVLTriggerRecords* m_triggerRecords = nullptr;

    std::atomic<bool> m_viewOnly{false};
    mutable std::mutex m_descriptionMutex;
    QString m_lastGestureDescription;
    QString m_lastActionDescription;

    std::mutex m_delayMutex; // the dispatcher's lock around delayTimer
    pvl::Timer m_delayTimer;

    // Compiled predicates, built on first use and kept: they depend only on their key.
    // Main thread only.
    QHash<qint64, pvl::Predicate> m_modifierKeys;
    QHash<qint64, pvl::Predicate> m_touchpadTypePredWithLastUsedTrackpadType;
    QHash<qint64, pvl::Predicate> m_touchpadTypePredWithIsTouchpad;
    QHash<QString, pvl::Predicate> m_anyBundleIdentifierPart1s;
    pvl::Predicate m_triggerOnDown[3];
    QHash<QList<qint64>, pvl::Predicate> m_typePredicates;
    QHash<QStringList, pvl::Predicate> m_activationGroupPredicates;
    QHash<QString, pvl::Predicate> m_ownersPredicates;
    QHash<LookupKey, KeptLookup> m_lookups;
    // The entities whose change stamps lookupStamp reads, for the model they belong to.
    const pvl::ObjectModel* m_stampModel = nullptr;
    std::vector<const pvl::EntityDescription*> m_stampEntities;
    // Whether some app row of the store has the app's identifier or process name; the
    // names are read once per store and change stamp.
    bool appNamedInStore(const pvl::ObjectContext& store, quint64 stamp, const QString& bundleIdentifier,
                         const QString& name);
    QSet<QString> m_appNames;
    const pvl::ObjectContext* m_appNamesStore = nullptr;
    quint64 m_appNamesStamp = 0;

    // Keyboard shortcuts being run through the program's own hot keys right now (key code,
    // flags and keyboard type): a shortcut that would run one of them again is posted as
    // keys instead, so a trigger that sends its own shortcut cannot recurse without end.
    QSet<QString> m_hotKeysRunning;
};

size_t qHash(const PVLShortcutter::LookupKey& key, size_t seed = 0);
