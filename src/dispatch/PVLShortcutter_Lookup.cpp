// The trigger lookup: the compound predicate of one pass, the four passes, and the
// queries that answer without running anything.

#include "dispatch/PVLShortcutter.h"

#include "dispatch/PVLLogShim.h"
#include "app/PivolanAppDelegate.h"
#include "dispatch/PVLDispatchContext.h"
#include "dispatch/PVLEventSource.h"
#include "dispatch/PVLTrackpadInput.h"
#include "model/Gesture.h"
#include "platform/core/MainThread.h"
#include "platform/desktop/Desktop.h"
#include "platform/store/ObjectContext.h"

#include <exception>

namespace {

const QString kGlobalApp = QStringLiteral("PV.G");

// The clauses every pass shares; each is compiled once.
const char* const kPresetClause = "belongsToPreset.activated > 0";
const char* const kNotPluginClause = "ANY gestures.customValue != 'Plugin'";
const char* const kParentClause = "(parent == nil OR parent.gestureType == 630 AND isTouchpad != 12)";
const char* const kDrawingClassClause = "isTouchpad == 1000";
const char* const kGlobalClause = "ANY gestures.bundleIdentifier like 'PV.G'";
const char* const kNoModifiersClause =
    "((modifierKeys <= 0 OR modifierKeys == nil or modifierMode == 3) OR isTouchpad == 12 AND "
    "(gestureType < 644 OR gestureType > 649))";
// Rows whose own modifiers are exactly the held ones, rows that accept any modifiers, and
// Touch Bar rows other than the swipes on the Touch Bar itself.
const char* const kModifierClause =
    "((modifierKeys == %@ OR modifierMode == 3) OR isTouchpad == 12 AND "
    "(gestureType < 644 OR gestureType > 649))";
const char* const kAppClause =
    "((ANY gestures.bundleIdentifier = %@ AND ANY gestures.processMatchMode != 2) OR "
    "(ANY gestures.processMatchMode == 2 AND ANY gestures.processName = %@ AND "
    "(ANY gestures.bundleIdentifier = %@ OR ANY gestures.bundleIdentifier == '' OR "
    "ANY gestures.bundleIdentifier == nil)))";
const char* const kActivationGroupClause =
    "(ANY gestures.processMatchMode == 3 AND (ANY gestures.bundleIdentifier IN %@))";
const char* const kExplicitClassClause =
    "(isTouchpad == %d) AND (enabledNew == nil OR enabledNew == 1 OR isTouchpad == 12)";
const char* const kDefaultClassClause =
    "((isTouchpad > -10 AND isTouchpad < 4) OR isTouchpad == %d OR isTouchpad >= 7) AND "
    "(enabledNew == nil OR enabledNew == 1 OR isTouchpad == 12)";
const char* const kKeyDownClause =
    "(%d == -1 || triggerOnDown == %d || (triggerOnDown == nil && %d == 0))";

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

} // namespace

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
    return m_store;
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

// ---- predicate caches ------------------------------------------------------------------

pvl::Predicate PVLShortcutter::fixedPredicate(const char* format)
{
    const QString key = QString::fromLatin1(format);
    auto it = m_fixedPredicates.constFind(key);
    if (it == m_fixedPredicates.constEnd())
        it = m_fixedPredicates.insert(key, compile(key));
    return it.value();
}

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
            key, compile(kAppClause, {app.bundleIdentifier, app.name, app.bundleIdentifier}));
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

pvl::Predicate PVLShortcutter::predicateForType(int type, const QList<qint64>& gestureIds,
                                                const QString& additionalString,
                                                const QVariant& /*additionalNumber*/,
                                                const QString& bezierPathName, int triggerOnDown,
                                                qint64 /*onlyGlobal*/, bool ignoreModifiers,
                                                bool includeChildren, int isTouchpad)
{
    pvl::Predicate contextClause;
    if (type == 2) {
        contextClause = fixedPredicate(kGlobalClause);
    } else {
        const pvl::Predicate app = appPredicate(currentAppKey());
        QStringList groups;
        if (PVLDispatchContext* c = m_context.load(std::memory_order_acquire))
            groups = c->trueActivationGroups();
        contextClause = groups.isEmpty()
            ? app
            : pvl::Predicate::orPredicate({app, compile(kActivationGroupClause, {QVariant(groups)})});
    }
    const pvl::Predicate typeClause = compile(QStringLiteral("gestureType IN %@"), {QVariant(numberList(gestureIds))});
    const pvl::Predicate modifierClause =
        ignoreModifiers ? fixedPredicate(kNoModifiersClause) : modifierPredicate(currentEventModifiers());
    const pvl::Predicate keyDown = keyDownPredicate(triggerOnDown);
    const pvl::Predicate preset = fixedPredicate(kPresetClause);
    const pvl::Predicate notPlugin = fixedPredicate(kNotPluginClause);

    if (!bezierPathName.isNull()) {
        // A drawing row matches by its name, without the enabled test of the class clause.
        return pvl::Predicate::andPredicate(
            {fixedPredicate(kDrawingClassClause), typeClause, modifierClause,
             fixedPredicate(kParentClause), keyDown, preset, contextClause, notPlugin,
             compile(QStringLiteral("trait.bezierName == %@"), {bezierPathName})});
    }
    const pvl::Predicate classClause = classPredicate(isTouchpad);
    if (!additionalString.isNull()) {
        return pvl::Predicate::andPredicate(
            {classClause, typeClause, modifierClause, fixedPredicate(kParentClause), keyDown,
             preset, contextClause, notPlugin,
             compile(QStringLiteral("gestureConfig = %@"), {additionalString})});
    }
    if (includeChildren) {
        return pvl::Predicate::andPredicate(
            {classClause, typeClause, modifierClause, keyDown, preset, contextClause, notPlugin});
    }
    return pvl::Predicate::andPredicate({classClause, typeClause, modifierClause, keyDown,
                                         fixedPredicate(kParentClause), preset, contextClause,
                                         notPlugin});
}

// ---- the passes --------------------------------------------------------------------------

QList<Gesture*> PVLShortcutter::mainFindGesturesWith(const QList<qint64>& gestureIds,
                                                     const QString& additionalString,
                                                     const QVariant& additionalNumber,
                                                     const QString& bezierPathName,
                                                     int triggerOnDown, qint64 onlyGlobal,
                                                     bool includeChildren, bool ignoreModifiers,
                                                     int isTouchpad)
{
    // Pass A: the frontmost app and the true activation groups; B: global rows; C and D:
    // the same two accepting rows without modifiers. Fetch type 1 asks for global rows
    // only (B, D), fetch type 2 for app rows only (A, C).
    const bool runAppPasses = onlyGlobal != 1;
    const bool runGlobalPasses = onlyGlobal == 0 || onlyGlobal == 1;
    auto pass = [&](int type, bool noModifiers) {
        return fetch(predicateForType(type, gestureIds, additionalString, additionalNumber,
                                      bezierPathName, triggerOnDown, onlyGlobal,
                                      noModifiers, includeChildren, isTouchpad),
                     true);
    };
    QList<Gesture*> rows;
    if (runAppPasses && !(rows = pass(0, ignoreModifiers)).isEmpty())
        return rows;
    if (runGlobalPasses && !(rows = pass(2, ignoreModifiers)).isEmpty())
        return rows;
    if (runAppPasses && !(rows = pass(0, true)).isEmpty())
        return rows;
    if (runGlobalPasses)
        rows = pass(2, true);
    return rows;
}

QList<Gesture*> PVLShortcutter::findGesturesWithID(qint64 gestureId, const QString& additionalString,
                                                   const QVariant& additionalNumber,
                                                   const QString& bezierPathName, int triggerOnDown,
                                                   qint64 onlyGlobal, bool includeChildren)
{
    return findGesturesWithIDs({gestureId}, additionalString, additionalNumber, bezierPathName,
                               triggerOnDown, onlyGlobal, includeChildren);
}

QList<Gesture*> PVLShortcutter::findGesturesWithIDs(const QList<qint64>& gestureIds,
                                                    const QString& additionalString,
                                                    const QVariant& additionalNumber,
                                                    const QString& bezierPathName, int triggerOnDown,
                                                    qint64 onlyGlobal, bool includeChildren,
                                                    int isTouchpad)
{
    QList<Gesture*> rows;
    PivolanAppDelegate::runOnMainQueueWithoutDeadlocking([&] {
        rows = mainFindGesturesWith(gestureIds, additionalString, additionalNumber, bezierPathName,
                                    triggerOnDown, onlyGlobal, includeChildren, false, isTouchpad);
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
    qint64 mask = qint64(flags & (PVLEventSource::kShift | PVLEventSource::kControl |
                                  PVLEventSource::kOption | PVLEventSource::kCommand));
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
        const qint64 mask = currentEventModifiers();
        PVLDispatchContext* c = m_context.load(std::memory_order_acquire);
        const QString front = c ? c->frontmostApp() : QString();
        const QStringList groups = c ? c->trueActivationGroups() : QStringList();
        if (front.isEmpty() && groups.isEmpty())
            return -1;
        const QVariantList typeArg = {QVariant::fromValue<qlonglong>(gestureId)};
        const pvl::Predicate common = pvl::Predicate::andPredicate(
            {fixedPredicate(kNotPluginClause), compile(QStringLiteral("gestureType == %d"), typeArg),
             modifierPredicate(mask)});
        const pvl::Predicate preset = fixedPredicate(kPresetClause);

        QList<pvl::Predicate> owners;
        if (!front.isEmpty()) {
            const QString name = c->frontmostAppName();
            owners.append(compile(QStringLiteral("ANY gestures.bundleIdentifier = %@ AND ANY gestures.processMatchMode != 2"),
                                  {front}));
            owners.append(compile(QStringLiteral("ANY gestures.processMatchMode == 2 AND ANY gestures.processName = %@ AND "
                                                 "(ANY gestures.bundleIdentifier = %@ OR ANY gestures.bundleIdentifier == '' OR "
                                                 "ANY gestures.bundleIdentifier == nil)"),
                                  {name, front}));
        }
        if (!groups.isEmpty())
            owners.append(compile(QStringLiteral("ANY gestures.processMatchMode == 3 AND ANY gestures.bundleIdentifier IN %@"),
                                  {QVariant(groups)}));
        QList<Gesture*> rows =
            fetch(pvl::Predicate::andPredicate({preset, pvl::Predicate::orPredicate(owners), common}), false);
        if (rows.isEmpty())
            rows = fetch(pvl::Predicate::andPredicate({preset, fixedPredicate(kGlobalClause), common}), false);
        if (rows.isEmpty()) {
            if (front.isEmpty())
                return -1;
            rows = fetch(pvl::Predicate::andPredicate(
                             {preset, fixedPredicate(kGlobalClause), fixedPredicate(kNotPluginClause),
                              compile(QStringLiteral("gestureType == %d"), typeArg)}),
                         false);
        }
        if (rows.isEmpty())
            return -1;
        Gesture* row = rows.first();
        if (row->action() == -1)
            return row->shortcut().size() >= 2 ? 0 : -1;
        return row->action();
    } catch (const std::exception& e) {
        PVLLog(QStringLiteral("xw"), "exception %1", QString::fromUtf8(e.what()));
        return -1;
    }
}

bool PVLShortcutter::checkShortcutOrActionForGestureID(qint64 gestureId)
{
    bool configured = false;
    PivolanAppDelegate::runOnMainQueueWithoutDeadlocking([&] {
        configured = checkShortcutOrActionForGestureIDMT(gestureId);
    });
    return configured;
}

bool PVLShortcutter::checkShortcutOrActionForGestureIDMT(qint64 gestureId)
{
    if (!pvl::MainThread::isMainThread())
        return false;
    try {
        const QString bundle = frontmostBundleIdentifier();
        const pvl::Predicate common = pvl::Predicate::andPredicate(
            {fixedPredicate(kNotPluginClause),
             compile(QStringLiteral("gestureType == %d"), {QVariant::fromValue<qlonglong>(gestureId)}),
             modifierPredicate(currentEventModifiers()),
             compile(QStringLiteral("((isTouchpad > -10 AND isTouchpad < 4) OR isTouchpad == %d)"),
                     {m_touch->getLastUsedTrackpadType()})});
        QList<Gesture*> rows =
            fetch(pvl::Predicate::andPredicate(
                      {compile(QStringLiteral("ANY gestures.bundleIdentifier = %@"), {bundle}), common}),
                  false);
        if (rows.isEmpty())
            rows = fetch(pvl::Predicate::andPredicate({fixedPredicate(kGlobalClause), common}), false);
        if (rows.isEmpty())
            return false;
        const Gesture* row = rows.first();
        return row->action() == -1 ? true : row->action() != 0;
    } catch (const std::exception& e) {
        PVLLog(QStringLiteral("xw"), "exception %1", QString::fromUtf8(e.what()));
        return false;
    }
}
