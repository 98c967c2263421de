#include "input/keyboard/PVLKeyboardPredicates.h"

#include "app/PVLLog.h"
#include "model/Gesture.h"
#include "platform/store/ObjectContext.h"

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

pvl::Predicate appRowsForKey(const KeyArguments& key, const QString& bundleIdentifier, const QString& appName,
                             const QStringList& trueActivationGroups)
{
    return all({keyPredicate(key), frontmostOwners(bundleIdentifier, appName, trueActivationGroups)});
}

pvl::Predicate legacyAppRowsForKey(const KeyArguments& key, const QString& bundleIdentifier, const QString& appName,
                                   const QStringList& trueActivationGroups)
{
    return all({legacyKeyPredicate(key), frontmostOwners(bundleIdentifier, appName, trueActivationGroups)});
}

pvl::Predicate legacyGlobalRowsForKey(const KeyArguments& key)
{
    static const pvl::Predicate owner = compile(kGlobalOwner);
    return all({owner, legacyKeyPredicate(key)});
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

pvl::Predicate globalRowsForKey(const KeyArguments& key)
{
    static const pvl::Predicate owner = all({compile(kActivePreset), compile(kGlobalOwner)});
    return all({owner, keyPredicate(key)});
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

} // namespace PVLKeyboardPredicates
