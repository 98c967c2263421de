#pragma once

#include "platform/predicate/Predicate.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

class Gesture;
namespace pvl {
class EntityDescription;
class ObjectContext;
} // namespace pvl

// The store queries of the keyboard input: the rows a hot key runs and the rows the
// registration enters into the table. Every value from outside (app names, bundle
// identifiers, key names) is a bound argument of a compiled predicate.
namespace PVLKeyboardPredicates {

// Normalised modifier masks: the plain mask keeps shift, control, option, command and
// function (and caps lock when it must match); the left/right mask adds the
// device-dependent bits that tell the left and right modifier keys apart.
constexpr quint64 kPlainModifiers = 0x9E0000;
constexpr quint64 kCapsLock = 0x10000;
constexpr quint64 kLeftRightBits = 0x207F;
inline quint64 normalizedModifiers(quint64 flags, bool includeLeftRightInfo, bool capsLockMatters)
{
    quint64 mask = flags & (kPlainModifiers | (capsLockMatters ? kCapsLock : 0));
    if (includeLeftRightInfo)
        mask |= flags & kLeftRightBits;
    return mask;
}

// The key a hot key runs rows for.
struct KeyArguments
{
    qint64 keyCode;
    // The hot key's mask (plain or left/right).
    quint64 modifiers;
    // The key's display name; rows recorded as a character match it.
    QString characterName;
    bool down;
};

// A compiled predicate; a format that does not parse gives one that matches nothing.
pvl::Predicate compile(const QString& format, const QVariantList& args = {});
// Trigger rows matching the predicate, in their stored order; none on a failed fetch.
QList<Gesture*> fetch(pvl::ObjectContext* store, const pvl::Predicate& predicate);

// The enabled rows; the enabled rows at the top or in a trigger group (type 630).
QList<Gesture*> enabledRows(const QList<Gesture*>& rows);
QList<Gesture*> enabledTopOrGroupRows(const QList<Gesture*>& rows);

// Registration: the global keyboard-shortcut rows, the app part of the app rows (the
// class and parent clause is separate) and the on-and-off rows.
const pvl::Predicate& globalRegistrationRows();
const pvl::Predicate& appRegistrationRowsBase();
pvl::Predicate appRegistrationOwners(const QString& bundleIdentifier, const QString& appName);
pvl::Predicate activationGroupRegistrationOwners(const QStringList& trueActivationGroups);
const pvl::Predicate& globalOnOffRows();
pvl::Predicate appOnOffRows(const QString& bundleIdentifier, const QString& appName);

// Key sequences: the app part of the frontmost app's key-sequence rows (its owners are
// those of the registration) and the global pseudo-app's key-sequence rows.
const pvl::Predicate& appKeySequenceRowsBase();
const pvl::Predicate& globalKeySequenceRows();

// Every keyboard-shortcut row at the top or in a trigger group, of every preset and app.
const pvl::Predicate& allShortcutRows();

// The rows a hot key runs: the frontmost app's (its own, those of its true activation
// groups and those matched by its process name) or the global pseudo-app's, for the
// key. The legacy path (system hot keys) matches the plain mask only (no left and right
// modifiers, no keyboard types).
// They are kept between presses: the fetch of each (key, frontmost app)
// is kept until anything in the store changes (every entity's change stamp is
// compared, so an edit, an undo or a rollback anywhere shows at the next press), and
// the predicates are built once per key and per frontmost app. Main thread only, like
// the store.
class RowCache
{
public:
    QList<Gesture*> appRows(pvl::ObjectContext* store, const KeyArguments& key, const QString& bundleIdentifier,
                            const QString& appName, const QStringList& trueActivationGroups);
    QList<Gesture*> globalRows(pvl::ObjectContext* store, const KeyArguments& key);
    QList<Gesture*> legacyAppRows(pvl::ObjectContext* store, const KeyArguments& key, const QString& bundleIdentifier,
                                  const QString& appName, const QStringList& trueActivationGroups);
    QList<Gesture*> legacyGlobalRows(pvl::ObjectContext* store, const KeyArguments& key);

private:
    enum class Query
    {
        App,
        Global,
        LegacyApp,
        LegacyGlobal
    };
    QList<Gesture*> rows(pvl::ObjectContext* store, Query query, const KeyArguments& key,
                         const QString& bundleIdentifier = {}, const QString& appName = {},
                         const QStringList& trueActivationGroups = {});
    // The highest change stamp of the store's entities (stamps only grow and are never
    // given twice, so it changes with any of them).
    quint64 storeStamp(pvl::ObjectContext* store);
    const pvl::Predicate& keptKeyPredicate(const KeyArguments& key, bool legacy);
    const pvl::Predicate& keptOwners(const QString& bundleIdentifier, const QString& appName,
                                     const QStringList& trueActivationGroups);

    pvl::ObjectContext* m_store = nullptr;
    quint64 m_stamp = 0;
    std::vector<const pvl::EntityDescription*> m_entities;
    QHash<QString, QList<Gesture*>> m_rows;
    QHash<QString, pvl::Predicate> m_keyPredicates;
    QHash<QString, pvl::Predicate> m_ownerPredicates;
};

} // namespace PVLKeyboardPredicates
