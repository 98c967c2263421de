// The trigger lookup: the compound predicate of one pass, the four passes, and the
// queries that answer without running anything.

#include "dispatch/PVLShortcutter.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "dispatch/PVLDispatchContext.h"
#include "dispatch/PVLEventSource.h"
#include "dispatch/PVLLookupClauses.h"
#include "dispatch/PVLTrackpadInput.h"
#include "model/APP.h"
#include "model/Gesture.h"
#include "model/Preset.h"
#include "platform/core/MainThread.h"
#include "platform/desktop/Desktop.h"
#include "platform/store/ObjectContext.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace {

const QString kGlobalApp = APP::globalBundleIdentifier();
// Lookups kept with their compiled clauses and rows; the set starts afresh when it is
// full.
constexpr qsizetype kMaxKeptLookups = 1024;
// A lookup key's class for the default class clause: this plus the trackpad used last
// (explicit classes are far below).
constexpr qint64 kByLastTrackpad = qint64(1) << 40;

// The clauses every pass shares; each is compiled once.
const char* const kPresetClause = "belongsToPreset.activated > 0";
const char* const kNotPluginClause = "ANY gestures.customValue != 'Plugin'";
const char* const kParentClause = "(parent == nil OR parent.gestureType == 630 AND isTouchpad != 12)";
const char* const kDrawingClassClause = "isTouchpad == 1000";
// (An equality test: the identifier has no wildcard, so it is the same as a LIKE and
// far cheaper.)
const char* const kGlobalClause = "ANY gestures.bundleIdentifier == 'PV.G'";
const char* const kNoModifiersClause =
    "((modifierKeys <= 0 OR modifierKeys == nil or modifierMode == 3) OR isTouchpad == 12 AND "
    "(gestureType < 644 OR gestureType > 649))";
// Rows whose own modifiers are exactly the held ones, rows that accept any modifiers, and
// Touch Bar rows other than the swipes on the Touch Bar itself.
const char* const kModifierClause = "((modifierKeys == %@ OR modifierMode == 3) OR isTouchpad == 12 AND "
                                    "(gestureType < 644 OR gestureType > 649))";
const char* const kActivationGroupClause =
    "(ANY gestures.processMatchMode == 3 AND (ANY gestures.bundleIdentifier IN %@))";
const char* const kExplicitClassClause =
    "(isTouchpad == %d) AND (enabledNew == nil OR enabledNew == 1 OR isTouchpad == 12)";
const char* const kDefaultClassClause =
    "((isTouchpad > -10 AND isTouchpad < 4) OR isTouchpad == %d OR isTouchpad >= 7) AND "
    "(enabledNew == nil OR enabledNew == 1 OR isTouchpad == 12)";
const char* const kKeyDownClause = "(%d == -1 || triggerOnDown == %d || (triggerOnDown == nil && %d == 0))";

pvl::Predicate compile(const QString& format, const QVariantList& args = {})
{
    QString error;
    pvl::Predicate p = pvl::Predicate::fromFormat(format, args, &error);
    if (p.isNull())
        throw std::runtime_error(("predicate: " + error + " in " + format).toStdString());
    return p;
}

QVariantList numberList(const QList<qint64>& values)
{
    QVariantList list;
    list.reserve(values.size());
    for (qint64 v : values)
        list.append(QVariant::fromValue<qlonglong>(v));
    return list;
}

// The clauses that never change, compiled once for the process.
struct FixedClauses
{
    pvl::Predicate presetNameIn = compile(kPresetClause);
    pvl::Predicate notPlugin = compile(kNotPluginClause);
    pvl::Predicate parentIsNilPredicate = compile(kParentClause);
    pvl::Predicate isTouchpad1000 = compile(kDrawingClassClause);
    pvl::Predicate anyGlobal = compile(kGlobalClause);
    pvl::Predicate noModifiers = compile(kNoModifiersClause);
};

const FixedClauses& fixedClauses()
{
    static const FixedClauses clauses;
    return clauses;
}

// `ANY gestures.<key> <op> value`, built directly.
pvl::Predicate anyGestures(const QString& key, pvl::Predicate::Operator op, const QVariant& value)
{
    return pvl::Predicate::comparison(pvl::PredicateExpression::forKeyPath(QStringLiteral("gestures.") + key), op,
                                      pvl::PredicateExpression::forConstant(value), pvl::Predicate::Modifier::Any);
}

// The parts of the app clauses that hold no value of the app.
struct AppClauseParts
{
    pvl::Predicate notByName = compile(QStringLiteral("ANY gestures.processMatchMode != 2"));
    pvl::Predicate byName = compile(QStringLiteral("ANY gestures.processMatchMode == 2"));
    pvl::Predicate emptyIdentifier = compile(QStringLiteral("ANY gestures.bundleIdentifier == ''"));
    pvl::Predicate nilIdentifier = compile(QStringLiteral("ANY gestures.bundleIdentifier == nil"));
    pvl::Predicate groupOrByName = compile(QStringLiteral("ANY gestures.processMatchMode IN {2, 3}"));
};

const AppClauseParts& appClauseParts()
{
    static const AppClauseParts parts;
    return parts;
}

} // namespace

namespace PVLLookupClauses {

const char* const kAppClause = "((ANY gestures.bundleIdentifier = %@ AND ANY gestures.processMatchMode != 2) OR "
                               "(ANY gestures.processMatchMode == 2 AND ANY gestures.processName = %@ AND "
                               "(ANY gestures.bundleIdentifier = %@ OR ANY gestures.bundleIdentifier == '' OR "
                               "ANY gestures.bundleIdentifier == nil)))";
const char* const kOwnersClause =
    "(ANY gestures.bundleIdentifier IN %@ OR ANY gestures.processMatchMode IN {2, 3})";

pvl::Predicate appClause(const QString& bundleIdentifier, const QString& name)
{
    using P = pvl::Predicate;
    const AppClauseParts& parts = appClauseParts();
    const P identifier = anyGestures(QStringLiteral("bundleIdentifier"), P::Operator::EqualTo, bundleIdentifier);
    return P::orPredicate(
        {P::andPredicate({identifier, parts.notByName}),
         P::andPredicate({parts.byName, anyGestures(QStringLiteral("processName"), P::Operator::EqualTo, name),
                          P::orPredicate({identifier, parts.emptyIdentifier, parts.nilIdentifier})})});
}

pvl::Predicate ownersClause(const QString& globalBundleIdentifier, const QString& bundleIdentifier)
{
    using P = pvl::Predicate;
    return P::orPredicate({anyGestures(QStringLiteral("bundleIdentifier"), P::Operator::In,
                                       QVariant(QStringList{globalBundleIdentifier, bundleIdentifier})),
                           appClauseParts().groupOrByName});
}

} // namespace PVLLookupClauses

// ---- context -------------------------------------------------------------------------

PVLShortcutter::AppKey PVLShortcutter::currentAppKey() const
{
    AppKey key;
    if (PVLDispatchContext* c = m_context.load(std::memory_order_acquire)) {
        key.bundleIdentifier = c->frontmostApp();
        key.name = c->frontmostAppName();
    }
    if (key.bundleIdentifier.isEmpty() || key.name.isEmpty()) {
        if (const auto front = pvl::desktop().frontmostApplication()) {
            if (key.bundleIdentifier.isEmpty())
                key.bundleIdentifier = front->bundleIdentifier;
            if (key.name.isEmpty())
                key.name = front->name;
        }
    }
    if (key.bundleIdentifier.isEmpty()) {
        PVLLog(QStringLiteral("EX"), "no app bundle identifier available");
        key.bundleIdentifier = kGlobalApp;
    }
    if (key.name.isEmpty()) {
        PVLLog(QStringLiteral("EX"), "no app name available");
        key.name = QString("");
    }
    return key;
}

QString PVLShortcutter::frontmostBundleIdentifier() const
{
    QString bundle;
    if (PVLDispatchContext* c = m_context.load(std::memory_order_acquire))
        bundle = c->frontmostApp();
    if (bundle.isEmpty())
        if (const auto front = pvl::desktop().frontmostApplication())
            bundle = front->bundleIdentifier;
    return bundle;
}

pvl::ObjectContext* PVLShortcutter::context() const
{
    if (m_store)
        return m_store;
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    return delegate ? delegate->managedObjectContext() : nullptr;
}

QList<Gesture*> PVLShortcutter::fetch(const pvl::Predicate& predicate, bool sortByOrder) const
{
    pvl::ObjectContext* store = context();
    if (!store)
        return {};
    pvl::FetchRequest request(Gesture::entityName(), predicate);
    if (sortByOrder)
        request.sortDescriptors = {{QStringLiteral("order"), true}};
    QString error;
    // A failed fetch counts as no rows.
    return store->fetch<Gesture>(request, &error);
}

void PVLShortcutter::logException(const std::exception& e)
{
    PVLLog(QStringLiteral("xw"), "exception %1", QString::fromUtf8(e.what()));
}

QList<Gesture*> PVLShortcutter::firstMatch(const QList<pvl::Predicate>& passes) const
{
    QList<Gesture*> rows;
    for (const pvl::Predicate& p : passes)
        if (!(rows = fetch(p, false)).isEmpty())
            break;
    return rows;
}

// ---- predicate caches ------------------------------------------------------------------

pvl::Predicate PVLShortcutter::modifierPredicate(qint64 mask)
{
    auto it = m_modifierKeys.constFind(mask);
    if (it == m_modifierKeys.constEnd())
        it = m_modifierKeys.insert(mask, compile(kModifierClause, {QVariant::fromValue<qlonglong>(mask)}));
    return it.value();
}

pvl::Predicate PVLShortcutter::appPredicate(const AppKey& app)
{
    const QString key = app.bundleIdentifier + QLatin1Char('-') + app.name;
    auto it = m_anyBundleIdentifierPart1s.constFind(key);
    if (it == m_anyBundleIdentifierPart1s.constEnd())
        it = m_anyBundleIdentifierPart1s.insert(
            key, PVLLookupClauses::appClause(app.bundleIdentifier, app.name));
    return it.value();
}

pvl::Predicate PVLShortcutter::classPredicate(int isTouchpad)
{
    if (isTouchpad != -1) {
        auto it = m_touchpadTypePredWithIsTouchpad.constFind(isTouchpad);
        if (it == m_touchpadTypePredWithIsTouchpad.constEnd())
            it = m_touchpadTypePredWithIsTouchpad.insert(isTouchpad, compile(kExplicitClassClause, {isTouchpad}));
        return it.value();
    }
    // Trackpad-specific rows match only the trackpad used last.
    const int last = m_touch->getLastUsedTrackpadType();
    auto it = m_touchpadTypePredWithLastUsedTrackpadType.constFind(last);
    if (it == m_touchpadTypePredWithLastUsedTrackpadType.constEnd())
        it = m_touchpadTypePredWithLastUsedTrackpadType.insert(last, compile(kDefaultClassClause, {last}));
    return it.value();
}

pvl::Predicate PVLShortcutter::typePredicate(const QList<qint64>& gestureIds)
{
    auto it = m_typePredicates.constFind(gestureIds);
    if (it == m_typePredicates.constEnd())
        it = m_typePredicates.insert(gestureIds,
                                     compile(QStringLiteral("gestureType IN %@"), {QVariant(numberList(gestureIds))}));
    return it.value();
}

pvl::Predicate PVLShortcutter::activationGroupPredicate(const QStringList& groups)
{
    auto it = m_activationGroupPredicates.constFind(groups);
    if (it == m_activationGroupPredicates.constEnd())
        it = m_activationGroupPredicates.insert(groups, compile(kActivationGroupClause, {QVariant(groups)}));
    return it.value();
}

pvl::Predicate PVLShortcutter::ownersPredicate(const QString& bundleIdentifier)
{
    auto it = m_ownersPredicates.constFind(bundleIdentifier);
    if (it == m_ownersPredicates.constEnd())
        it = m_ownersPredicates.insert(bundleIdentifier,
                                       PVLLookupClauses::ownersClause(kGlobalApp, bundleIdentifier));
    return it.value();
}

pvl::Predicate PVLShortcutter::keyDownPredicate(int triggerOnDown)
{
    // Callers pass -1 (either), 0 (on key up) or 1 (on key down).
    const int value = qBound(-1, triggerOnDown, 1);
    pvl::Predicate& p = m_triggerOnDown[value + 1];
    if (p.isNull())
        p = compile(kKeyDownClause, {value, value, value});
    return p;
}

// ---- the compound predicate ----------------------------------------------------------------

size_t qHash(const PVLShortcutter::LookupKey& k, size_t seed)
{
    return qHashMulti(seed, k.gestureIds, k.classKey, k.triggerOnDown, k.includeChildren, k.ignoreModifiers,
                      k.modifiers, k.appContext, k.globalPasses, k.bundleIdentifier, k.name, k.groups, k.unnamedApp);
}

PVLShortcutter::LookupKey PVLShortcutter::lookupKey(const QList<qint64>& gestureIds, int triggerOnDown,
                                                    bool ignoreModifiers, bool includeChildren, int isTouchpad,
                                                    bool appContext, bool globalPasses)
{
    // Besides the arguments: the context, the held modifiers and, for the default class
    // clause, the trackpad used last.
    LookupKey key;
    key.gestureIds = gestureIds;
    key.classKey = isTouchpad != -1 ? qint64(isTouchpad) : kByLastTrackpad + m_touch->getLastUsedTrackpadType();
    key.triggerOnDown = triggerOnDown;
    key.includeChildren = includeChildren;
    key.ignoreModifiers = ignoreModifiers;
    key.modifiers = ignoreModifiers ? 0 : currentEventModifiers();
    key.appContext = appContext;
    key.globalPasses = globalPasses;
    if (appContext) {
        const AppKey app = currentAppKey();
        key.bundleIdentifier = app.bundleIdentifier;
        key.name = app.name;
        if (PVLDispatchContext* ctx = m_context.load(std::memory_order_acquire))
            key.groups = ctx->trueActivationGroups();
    }
    return key;
}

PVLShortcutter::LookupClauses PVLShortcutter::compileClauses(const LookupKey& key, const QString& additionalString,
                                                             const QString& bezierPathName)
{
    const FixedClauses& fixed = fixedClauses();
    LookupClauses c;
    // Cheap and selective clauses first: AND stops at the first clause a row fails.
    QList<pvl::Predicate> rest;
    rest.append(typePredicate(key.gestureIds));
    if (!bezierPathName.isNull()) {
        // A drawing row matches by its name, without the enabled test of the class clause.
        rest.append(fixed.isTouchpad1000);
        rest.append(compile(QStringLiteral("trait.bezierName == %@"), {bezierPathName}));
    } else {
        rest.append(classPredicate(key.classKey >= kByLastTrackpad ? -1 : int(key.classKey)));
        if (!additionalString.isNull())
            rest.append(compile(QStringLiteral("gestureConfig = %@"), {additionalString}));
    }
    // Child rows (the actions of a sequence) only when asked for and without extras.
    if (!key.includeChildren || !bezierPathName.isNull() || !additionalString.isNull())
        rest.append(fixed.parentIsNilPredicate);
    rest.append(keyDownPredicate(key.triggerOnDown));
    rest.append(fixed.presetNameIn);
    rest.append(fixed.notPlugin);
    c.rest = pvl::Predicate::andPredicate(rest);

    c.globalContext = fixed.anyGlobal;
    if (key.appContext) {
        // No row names an unnamed app: only its activation groups can take rows.
        const pvl::Predicate app = key.unnamedApp ? pvl::Predicate::falsePredicate()
                                                  : appPredicate(AppKey{key.bundleIdentifier, key.name});
        c.appContext =
            key.groups.isEmpty() ? app : pvl::Predicate::orPredicate({app, activationGroupPredicate(key.groups)});
    }
    c.heldModifiers = key.ignoreModifiers ? fixed.noModifiers : modifierPredicate(key.modifiers);
    c.noModifiers = fixed.noModifiers;
    // The one fetch of the passes: the owners clause first, as it turns away most rows.
    QList<pvl::Predicate> superset{
        ownersPredicate(key.appContext && !key.unnamedApp ? key.bundleIdentifier : kGlobalApp)};
    superset.append(rest);
    superset.append(pvl::Predicate::orPredicate({c.heldModifiers, c.noModifiers}));
    c.superset = pvl::Predicate::andPredicate(superset);
    return c;
}

PVLShortcutter::KeptLookup& PVLShortcutter::keptLookup(const LookupKey& key)
{
    auto it = m_lookups.find(key);
    if (it != m_lookups.end())
        return it.value();
    KeptLookup kept;
    kept.clauses = compileClauses(key, QString(), QString());
    if (m_lookups.size() >= kMaxKeptLookups)
        m_lookups.clear();
    return m_lookups.insert(key, std::move(kept)).value();
}

bool PVLShortcutter::appNamedInStore(const pvl::ObjectContext& store, quint64 stamp, const QString& bundleIdentifier,
                                     const QString& name)
{
    if (m_appNamesStore != &store || m_appNamesStamp != stamp) {
        m_appNames.clear();
        QString error;
        for (const APP* app : store.fetch<APP>(pvl::FetchRequest(APP::entityName()), &error)) {
            m_appNames.insert(app->bundleIdentifier());
            m_appNames.insert(app->processName());
        }
        m_appNamesStore = &store;
        m_appNamesStamp = stamp;
    }
    // (Identifiers and names share the set: a name that is some app's identifier only
    // sends the lookup the longer way.)
    return m_appNames.contains(bundleIdentifier) || m_appNames.contains(name);
}

quint64 PVLShortcutter::lookupStamp(const pvl::ObjectContext& store)
{
    if (m_stampModel != &store.model()) {
        m_stampModel = &store.model();
        m_stampEntities.clear();
        for (const QString& name : {Gesture::entityName(), APP::entityName(), Preset::entityName()})
            if (const pvl::EntityDescription* entity = m_stampModel->entity(name))
                m_stampEntities.push_back(entity);
    }
    // Stamps are never given twice and each change gives a higher one, so the highest
    // of the three changes with any of them.
    quint64 stamp = 0;
    for (const pvl::EntityDescription* entity : m_stampEntities)
        stamp = std::max(stamp, store.changeStamp(*entity));
    return stamp;
}

pvl::Predicate PVLShortcutter::predicateForType(int type, const QList<qint64>& gestureIds,
                                                const QString& additionalString, const QVariant& /*additionalNumber*/,
                                                const QString& bezierPathName, int triggerOnDown, qint64 /*onlyGlobal*/,
                                                bool ignoreModifiers, bool includeChildren, int isTouchpad)
{
    const LookupKey key =
        lookupKey(gestureIds, triggerOnDown, ignoreModifiers, includeChildren, isTouchpad, type != 2, true);
    const LookupClauses c = additionalString.isNull() && bezierPathName.isNull()
        ? keptLookup(key).clauses
        : compileClauses(key, additionalString, bezierPathName);
    return pvl::Predicate::andPredicate({c.rest, c.heldModifiers, type == 2 ? c.globalContext : c.appContext});
}

// ---- the passes --------------------------------------------------------------------------

QList<Gesture*> PVLShortcutter::mainFindGesturesWith(const QList<qint64>& gestureIds, const QString& additionalString,
                                                     const QVariant& /*additionalNumber*/,
                                                     const QString& bezierPathName, int triggerOnDown,
                                                     qint64 onlyGlobal, bool includeChildren, bool ignoreModifiers,
                                                     int isTouchpad)
{
    // Pass A: the frontmost app and the true activation groups; B: global rows; C and D:
    // the same two accepting rows without modifiers. Fetch type 1 asks for global rows
    // only (B, D), fetch type 2 for app rows only (A, C). The first pass with rows wins.
    const bool appPasses = onlyGlobal != 1;
    const bool globalPasses = onlyGlobal == 0 || onlyGlobal == 1;
    const pvl::ObjectContext* store = context();
    if (!store)
        return {};
    LookupKey key =
        lookupKey(gestureIds, triggerOnDown, ignoreModifiers, includeChildren, isTouchpad, appPasses, globalPasses);
    // A lookup without extra string or drawing name is kept with the rows it found:
    // while nothing it reads in the store changed, the same key finds the same rows, so
    // a repeated lookup costs the same however many rows the store and the context hold.
    // The extra string and the drawing name come from outside and are not kept.
    KeptLookup* kept = nullptr;
    quint64 stamp = 0;
    LookupClauses unkept;
    if (additionalString.isNull() && bezierPathName.isNull()) {
        stamp = lookupStamp(*store);
        // The first lookup in an app no row names takes the lookup all such apps share
        // instead of compiling clauses of its own.
        if (key.appContext && !m_lookups.contains(key) &&
            !appNamedInStore(*store, stamp, key.bundleIdentifier, key.name)) {
            key.unnamedApp = true;
            key.bundleIdentifier = QString();
            key.name = QString();
        }
        kept = &keptLookup(key);
        if (kept->stamp == stamp)
            return kept->rows;
    } else {
        unkept = compileClauses(key, additionalString, bezierPathName);
    }
    const LookupClauses& c = kept ? kept->clauses : unkept;

    struct Pass
    {
        bool app; // app and activation-group rows, or global rows
        bool held; // the held-modifier clause, or the no-modifiers clause
    };
    QList<Pass> passes;
    if (appPasses)
        passes.append(Pass{true, true});
    if (globalPasses)
        passes.append(Pass{false, true});
    if (appPasses)
        passes.append(Pass{true, false});
    if (globalPasses)
        passes.append(Pass{false, false});

    // One fetch of every row any pass could take, in order; each pass then keeps the rows
    // of that list that its context and modifier clauses take. The owners clause holds for
    // every row of either context, so a pass's rows are exactly those its compound
    // predicate (predicateForType) fetches.
    const QList<Gesture*> candidates = fetch(c.superset, true);
    // What each candidate is, worked out once and only when a pass asks.
    struct Facts
    {
        signed char app = -1, global = -1, held = -1, none = -1;
    };
    std::vector<Facts> facts(size_t(candidates.size()));
    auto test = [](signed char& known, const pvl::Predicate& p, const Gesture* g) {
        if (known < 0)
            known = p.evaluate(*g) ? 1 : 0;
        return known == 1;
    };
    QList<Gesture*> rows;
    for (const Pass& pass : passes) {
        for (qsizetype i = 0; i < candidates.size(); ++i) {
            Facts& f = facts[size_t(i)];
            const Gesture* g = candidates[i];
            // The modifier tests are cheap number comparisons: they go first.
            const bool modifiers = pass.held ? test(f.held, c.heldModifiers, g) : test(f.none, c.noModifiers, g);
            if (modifiers && (pass.app ? test(f.app, c.appContext, g) : test(f.global, c.globalContext, g)))
                rows.append(candidates[i]);
        }
        if (!rows.isEmpty())
            break;
    }
    if (kept) {
        kept->rows = rows;
        kept->stamp = stamp;
    }
    return rows;
}

QList<Gesture*> PVLShortcutter::findGesturesWithID(qint64 gestureId, const QString& additionalString,
                                                   const QVariant& additionalNumber, const QString& bezierPathName,
                                                   int triggerOnDown, qint64 onlyGlobal, bool includeChildren)
{
    return findGesturesWithIDs({gestureId}, additionalString, additionalNumber, bezierPathName, triggerOnDown,
                               onlyGlobal, includeChildren);
}

QList<Gesture*> PVLShortcutter::findGesturesWithIDs(const QList<qint64>& gestureIds, const QString& additionalString,
                                                    const QVariant& additionalNumber, const QString& bezierPathName,
                                                    int triggerOnDown, qint64 onlyGlobal, bool includeChildren,
                                                    int isTouchpad)
{
    QList<Gesture*> rows;
    PivolanAppDelegate::runOnMainQueueWithoutDeadlocking([&] {
        rows = mainFindGesturesWith(gestureIds, additionalString, additionalNumber, bezierPathName, triggerOnDown,
                                    onlyGlobal, includeChildren, false, isTouchpad);
    });
    return rows;
}

Gesture* PVLShortcutter::findGestureWithUUID(const QString& uuid)
{
    if (uuid.isNull())
        return nullptr;
    const QList<Gesture*> rows = fetch(compile(QStringLiteral("uniqueIdentifier == %@"), {uuid}), true);
    return rows.isEmpty() ? nullptr : rows.first();
}

// ---- modifier mask ---------------------------------------------------------------------------

qint64 PVLShortcutter::currentEventModifiers() const
{
    const quint64 flags = m_eventSource->currentEventFlags();
    qint64 mask = qint64(
        flags &
        (PVLEventSource::kShift | PVLEventSource::kControl | PVLEventSource::kOption | PVLEventSource::kCommand));
    // The arrow and other navigation keys report fn together with the numeric-pad flag;
    // that is not a held fn key.
    if ((flags & PVLEventSource::kFn) && !(flags & PVLEventSource::kNumericPad))
        mask |= qint64(PVLEventSource::kFn);
    return mask == 0 ? -1 : mask;
}

// ---- action number and configured test -------------------------------------------------------

qint64 PVLShortcutter::getActionForGestureID(qint64 gestureId)
{
    qint64 action = -1;
    PivolanAppDelegate::runOnMainQueueWithoutDeadlocking([&] { action = getActionForGestureIDMT(gestureId); });
    return action;
}

qint64 PVLShortcutter::getActionForGestureIDMT(qint64 gestureId)
{
    if (!pvl::MainThread::isMainThread())
        return -1;
    try {
        PVLDispatchContext* c = m_context.load(std::memory_order_acquire);
        const QString front = c ? c->frontmostApp() : QString();
        const QStringList groups = c ? c->trueActivationGroups() : QStringList();
        if (front.isEmpty() && groups.isEmpty())
            return -1;
        const FixedClauses& fixed = fixedClauses();
        QList<pvl::Predicate> owners;
        if (!front.isEmpty()) {
            owners.append(compile(
                QStringLiteral("ANY gestures.bundleIdentifier = %@ AND ANY gestures.processMatchMode != 2"), {front}));
            owners.append(
                compile(QStringLiteral("ANY gestures.processMatchMode == 2 AND ANY gestures.processName = %@ AND "
                                       "(ANY gestures.bundleIdentifier = %@ OR ANY gestures.bundleIdentifier == '' OR "
                                       "ANY gestures.bundleIdentifier == nil)"),
                        {c->frontmostAppName(), front}));
        }
        if (!groups.isEmpty())
            owners.append(
                compile(QStringLiteral("ANY gestures.processMatchMode == 3 AND ANY gestures.bundleIdentifier IN %@"),
                        {QVariant(groups)}));
        const pvl::Predicate base = pvl::Predicate::andPredicate(
            {fixed.presetNameIn, fixed.notPlugin,
             compile(QStringLiteral("gestureType == %d"), {QVariant::fromValue<qlonglong>(gestureId)})});
        const pvl::Predicate app = pvl::Predicate::orPredicate(owners);
        const pvl::Predicate global = fixed.anyGlobal;
        const pvl::Predicate exact = modifierPredicate(currentEventModifiers());
        // Rows for exactly the held modifiers first, then the app's rows without
        // modifiers (the lookup finds those too, so they must answer here as well).
        QList<Gesture*> rows = firstMatch({pvl::Predicate::andPredicate({base, app, exact}),
                                           pvl::Predicate::andPredicate({base, global, exact}),
                                           pvl::Predicate::andPredicate({base, app, fixed.noModifiers})});
        if (rows.isEmpty()) {
            if (front.isEmpty())
                return -1;
            rows = fetch(pvl::Predicate::andPredicate({base, global}), false);
        }
        if (rows.isEmpty())
            return -1;
        const Gesture* row = rows.first();
        if (row->action() == -1)
            return row->shortcut().size() >= 2 ? 0 : -1;
        return row->action();
    } catch (const std::exception& e) {
        logException(e);
        return -1;
    }
}

bool PVLShortcutter::checkShortcutOrActionForGestureID(qint64 gestureId)
{
    bool configured = false;
    PivolanAppDelegate::runOnMainQueueWithoutDeadlocking(
        [&] { configured = checkShortcutOrActionForGestureIDMT(gestureId); });
    return configured;
}

bool PVLShortcutter::checkShortcutOrActionForGestureIDMT(qint64 gestureId)
{
    if (!pvl::MainThread::isMainThread())
        return false;
    try {
        const FixedClauses& fixed = fixedClauses();
        // Rows of switched-off presets are inert: the dispatch would not find them, so
        // they must not count as configured either (a recogniser that swallowed the input
        // on that answer would lose it).
        const pvl::Predicate base = pvl::Predicate::andPredicate(
            {fixed.presetNameIn, fixed.notPlugin,
             compile(QStringLiteral("gestureType == %d"), {QVariant::fromValue<qlonglong>(gestureId)}),
             compile(QStringLiteral("((isTouchpad > -10 AND isTouchpad < 4) OR isTouchpad == %d)"),
                     {m_touch->getLastUsedTrackpadType()})});
        const pvl::Predicate app =
            compile(QStringLiteral("ANY gestures.bundleIdentifier = %@"), {frontmostBundleIdentifier()});
        const pvl::Predicate global = fixed.anyGlobal;
        const pvl::Predicate exact = modifierPredicate(currentEventModifiers());
        const pvl::Predicate none = fixed.noModifiers;
        // The same precedence as the dispatch: held modifiers exactly, then none.
        const QList<Gesture*> rows = firstMatch(
            {pvl::Predicate::andPredicate({base, app, exact}), pvl::Predicate::andPredicate({base, global, exact}),
             pvl::Predicate::andPredicate({base, app, none}), pvl::Predicate::andPredicate({base, global, none})});
        if (rows.isEmpty())
            return false;
        const Gesture* row = rows.first();
        return row->action() == -1 ? true : row->action() != 0;
    } catch (const std::exception& e) {
        logException(e);
        return false;
    }
}
