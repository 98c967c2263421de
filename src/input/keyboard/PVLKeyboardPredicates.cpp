#include "input/keyboard/PVLKeyboardPredicates.h"

#include "app/PVLLog.h"
#include "model/Gesture.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/ObjectContext.h"

#include <algorithm>

namespace PVLKeyboardPredicates {

namespace {

// The key: the row's left/right mask when it tells left and right apart, else its
// plain mask; its key code or, for a row recorded as a character, that character; and
// key press rows for a press, the other rows (also those without the setting) for a
// release.
// (A trait without the left/right setting counts as one with it off.)
const char* const kKeyClause = "(gestureConfig == %@ AND trait.number1 > 0 OR modifierKeys == %@ AND "
                               "(trait == nil OR trait.number1 == nil OR trait.number1 <= 0)) "
                               "AND (keycode == %@ OR (notes != nil AND notes == %@)) AND isTouchpad == 9 "
                               "AND (triggerOnDown == %@ || triggerOnDown == nil AND %@ == NO)";
const char* const kActivePreset = "belongsToPreset.activated > 0";
// (Identifiers and names are compared with == rather than LIKE: they are literal
// values, and a name holding * or ? must not select other apps' rows.)
const char* const kGlobalOwner = "ANY gestures.bundleIdentifier == 'PV.G'";
const char* const kAppOwner = "ANY gestures.bundleIdentifier = %@ AND ANY gestures.processMatchMode != 2";
// Rows matched by the process name count, like every other lookup, only in active
// presets.
const char* const kProcessOwner =
    "belongsToPreset.activated > 0 AND ANY gestures.processMatchMode == 2 AND ANY gestures.processName = %@ AND "
    "(ANY gestures.bundleIdentifier = %@ OR ANY gestures.bundleIdentifier == '' OR "
    "ANY gestures.bundleIdentifier == nil)";
const char* const kGroupOwner =
    "belongsToPreset.activated > 0 AND ANY gestures.processMatchMode == 3 AND ANY gestures.bundleIdentifier IN %@";
// Key sequences share the keyboard class (type 624): they are recognised from the typed
// keys, never registered as a hot key.
const char* const kShortcutClass = "isTouchpad == 9 AND NOT (gestureType == 624)";
const char* const kTopOrGroupChild = "(parent == nil OR parent.gestureType == 630 AND isTouchpad != 12)";
const char* const kOnOffAction = "action == 101";
const char* const kKeySequenceType = "gestureType == 624";
const char* const kKeySequenceClasses = "(isTouchpad == 9 AND gestureType == 624 OR isTouchpad == 13)";
// The legacy path's key: the plain mask alone.
const char* const kLegacyKeyClause =
    "belongsToPreset.activated > 0 AND modifierKeys == %@ AND (keycode == %@ OR (notes != nil AND notes == %@)) "
    "AND isTouchpad == 9 AND (triggerOnDown == %@ || triggerOnDown == nil AND %@ == NO)";

pvl::Predicate all(const QList<pvl::Predicate>& parts)
{
    return pvl::Predicate::andPredicate(parts);
}
pvl::Predicate any(const QList<pvl::Predicate>& parts)
{
    return pvl::Predicate::orPredicate(parts);
}

// A key without a name matches no row by name (an empty name would match rows with
// empty notes).
QVariant nameArgument(const KeyArguments& key)
{
    return key.characterName.isEmpty() ? QVariant() : QVariant(key.characterName);
}

pvl::Predicate keyPredicate(const KeyArguments& key)
{
    return compile(kKeyClause,
                   {QString::number(key.modifiers),
                    QVariant::fromValue<qlonglong>(qint64(key.modifiers & ~kLeftRightBits)),
                    QVariant::fromValue<qlonglong>(key.keyCode), nameArgument(key), key.down, key.down});
}

pvl::Predicate legacyKeyPredicate(const KeyArguments& key)
{
    return compile(kLegacyKeyClause,
                   {QVariant::fromValue<qlonglong>(qint64(key.modifiers & ~kLeftRightBits)),
                    QVariant::fromValue<qlonglong>(key.keyCode), nameArgument(key), key.down, key.down});
}

pvl::Predicate appOwners(const QString& bundleIdentifier, const QString& appName)
{
    return any({all({compile(kActivePreset), compile(kAppOwner, {bundleIdentifier})}),
                compile(kProcessOwner, {appName, bundleIdentifier})});
}

} // namespace

pvl::Predicate compile(const QString& format, const QVariantList& args)
{
    QString error;
    pvl::Predicate p = pvl::Predicate::fromFormat(format, args, &error);
    if (p.isNull()) {
        PVLLog(QStringLiteral("short"), "a shortcut query does not parse: %1", error);
        return pvl::Predicate::falsePredicate();
    }
    return p;
}

QList<Gesture*> fetch(pvl::ObjectContext* store, const pvl::Predicate& predicate)
{
    if (!store)
        return {};
    pvl::FetchRequest request(Gesture::entityName(), predicate, {{QStringLiteral("order"), true}});
    QString error;
    return store->fetch<Gesture>(request, &error);
}

namespace {

pvl::Predicate frontmostOwners(const QString& bundleIdentifier, const QString& appName,
                               const QStringList& trueActivationGroups)
{
    pvl::Predicate owners = appOwners(bundleIdentifier, appName);
    if (!trueActivationGroups.isEmpty())
        owners = any({owners, compile(kGroupOwner, {QVariant(trueActivationGroups)})});
    return owners;
}

// The global pseudo-app's rows in active presets; the legacy path's, in any preset (its
// key clause asks for an active one).
const pvl::Predicate& globalOwner()
{
    static const pvl::Predicate p = all({compile(kActivePreset), compile(kGlobalOwner)});
    return p;
}
const pvl::Predicate& legacyGlobalOwner()
{
    static const pvl::Predicate p = compile(kGlobalOwner);
    return p;
}

} // namespace

QList<Gesture*> enabledRows(const QList<Gesture*>& rows)
{
    QList<Gesture*> kept;
    for (Gesture* row : rows)
        if (row->isEnabled())
            kept.append(row);
    return kept;
}

QList<Gesture*> enabledTopOrGroupRows(const QList<Gesture*>& rows)
{
    QList<Gesture*> kept;
    for (Gesture* row : rows) {
        const Gesture* parent = row->parent();
        if (row->isEnabled() && (!parent || parent->gestureType() == 630))
            kept.append(row);
    }
    return kept;
}

const pvl::Predicate& allShortcutRows()
{
    return appRegistrationRowsBase();
}

const pvl::Predicate& appKeySequenceRowsBase()
{
    static const pvl::Predicate p = compile(kKeySequenceType);
    return p;
}

const pvl::Predicate& globalKeySequenceRows()
{
    static const pvl::Predicate p =
        all({compile(kKeySequenceClasses), compile(kTopOrGroupChild), compile(kActivePreset), compile(kGlobalOwner)});
    return p;
}

const pvl::Predicate& globalRegistrationRows()
{
    static const pvl::Predicate p =
        all({compile(kShortcutClass), compile(kTopOrGroupChild), compile(kActivePreset), compile(kGlobalOwner)});
    return p;
}

const pvl::Predicate& appRegistrationRowsBase()
{
    static const pvl::Predicate p = all({compile(kShortcutClass), compile(kTopOrGroupChild)});
    return p;
}

pvl::Predicate appRegistrationOwners(const QString& bundleIdentifier, const QString& appName)
{
    return appOwners(bundleIdentifier, appName);
}

pvl::Predicate activationGroupRegistrationOwners(const QStringList& trueActivationGroups)
{
    return compile(kGroupOwner, {QVariant(trueActivationGroups)});
}

const pvl::Predicate& globalOnOffRows()
{
    static const pvl::Predicate p = all({compile(kOnOffAction), globalRegistrationRows()});
    return p;
}

pvl::Predicate appOnOffRows(const QString& bundleIdentifier, const QString& appName)
{
    return all({compile(kOnOffAction), appRegistrationRowsBase(), appOwners(bundleIdentifier, appName)});
}

// ---- the rows kept between presses ----------------------------------------------------

namespace {

// Kept entries beyond this many are dropped all at once (a bound, not a working size:
// one entry per hot key and frontmost app).
constexpr qsizetype kMostKept = 1024;

template <class T> void makeRoom(QHash<QString, T>& kept)
{
    if (kept.size() >= kMostKept)
        kept.clear();
}

QString keyText(const KeyArguments& key)
{
    // (A null name and an empty one select the same rows.)
    return QString::number(key.keyCode) + u'|' + QString::number(key.modifiers) + u'|' + QChar(key.down ? u'1' : u'0') +
        u'|' + key.characterName;
}

QString ownersText(const QString& bundleIdentifier, const QString& appName, const QStringList& trueActivationGroups)
{
    // Unit and record separators cannot stand in identifiers, names or group names that
    // the lookup could tell apart.
    return bundleIdentifier + QChar(0x1f) + appName + QChar(0x1f) + trueActivationGroups.join(QChar(0x1e));
}

} // namespace

QList<Gesture*> RowCache::appRows(pvl::ObjectContext* store, const KeyArguments& key, const QString& bundleIdentifier,
                                  const QString& appName, const QStringList& trueActivationGroups)
{
    return rows(store, Query::App, key, bundleIdentifier, appName, trueActivationGroups);
}

QList<Gesture*> RowCache::globalRows(pvl::ObjectContext* store, const KeyArguments& key)
{
    return rows(store, Query::Global, key);
}

QList<Gesture*> RowCache::legacyAppRows(pvl::ObjectContext* store, const KeyArguments& key,
                                        const QString& bundleIdentifier, const QString& appName,
                                        const QStringList& trueActivationGroups)
{
    return rows(store, Query::LegacyApp, key, bundleIdentifier, appName, trueActivationGroups);
}

QList<Gesture*> RowCache::legacyGlobalRows(pvl::ObjectContext* store, const KeyArguments& key)
{
    return rows(store, Query::LegacyGlobal, key);
}

quint64 RowCache::storeStamp(pvl::ObjectContext* store)
{
    if (store != m_store) {
        m_store = store;
        m_entities.clear();
        for (const auto& entity : store->model().entities())
            m_entities.push_back(entity.get());
        m_rows.clear();
    }
    quint64 stamp = 0;
    for (const pvl::EntityDescription* entity : m_entities)
        stamp = std::max(stamp, store->changeStamp(*entity));
    return stamp;
}

const pvl::Predicate& RowCache::keptKeyPredicate(const KeyArguments& key, bool legacy)
{
    const QString text = (legacy ? u'L' : u'K') + keyText(key);
    auto it = m_keyPredicates.constFind(text);
    if (it == m_keyPredicates.constEnd()) {
        makeRoom(m_keyPredicates);
        it = m_keyPredicates.insert(text, legacy ? legacyKeyPredicate(key) : keyPredicate(key));
    }
    return *it;
}

const pvl::Predicate& RowCache::keptOwners(const QString& bundleIdentifier, const QString& appName,
                                           const QStringList& trueActivationGroups)
{
    const QString text = ownersText(bundleIdentifier, appName, trueActivationGroups);
    auto it = m_ownerPredicates.constFind(text);
    if (it == m_ownerPredicates.constEnd()) {
        makeRoom(m_ownerPredicates);
        it = m_ownerPredicates.insert(text, frontmostOwners(bundleIdentifier, appName, trueActivationGroups));
    }
    return *it;
}

QList<Gesture*> RowCache::rows(pvl::ObjectContext* store, Query query, const KeyArguments& key,
                               const QString& bundleIdentifier, const QString& appName,
                               const QStringList& trueActivationGroups)
{
    if (!store)
        return {};
    const quint64 stamp = storeStamp(store);
    if (stamp != m_stamp) {
        m_stamp = stamp;
        m_rows.clear();
    }
    const bool app = query == Query::App || query == Query::LegacyApp;
    const bool legacy = query == Query::LegacyApp || query == Query::LegacyGlobal;
    QString text = QChar(u'0' + int(query)) + keyText(key);
    if (app)
        text += QChar(0x1d) + ownersText(bundleIdentifier, appName, trueActivationGroups);
    auto it = m_rows.constFind(text);
    if (it != m_rows.constEnd())
        return *it;

    const pvl::Predicate& owners = !app ? (legacy ? legacyGlobalOwner() : globalOwner())
                                        : keptOwners(bundleIdentifier, appName, trueActivationGroups);
    // (The same conjunct order as the uncached queries, so the fetch picks the same index.)
    const pvl::Predicate predicate =
        app ? all({keptKeyPredicate(key, legacy), owners}) : all({owners, keptKeyPredicate(key, legacy)});
    QList<Gesture*> found = fetch(store, predicate);
    makeRoom(m_rows);
    m_rows.insert(text, found);
    return found;
}

} // namespace PVLKeyboardPredicates
