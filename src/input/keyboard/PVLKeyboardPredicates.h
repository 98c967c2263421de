#pragma once

#include "platform/predicate/Predicate.h"

#include <QList>
#include <QString>
#include <QStringList>

class Gesture;
namespace pvl {
class ObjectContext;
}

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

// The rows of the frontmost app, of its true activation groups and those matched by
// the app's process name, for the key.
pvl::Predicate appRowsForKey(const KeyArguments& key, const QString& bundleIdentifier, const QString& appName,
                             const QStringList& trueActivationGroups);
// The global pseudo-app's rows for the key.
pvl::Predicate globalRowsForKey(const KeyArguments& key);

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

// Legacy system hot keys: the rows a hot key runs, by the plain mask only (no left and
// right modifiers, no keyboard types), of the frontmost app and of the global pseudo-app.
pvl::Predicate legacyAppRowsForKey(const KeyArguments& key, const QString& bundleIdentifier, const QString& appName,
                                   const QStringList& trueActivationGroups);
pvl::Predicate legacyGlobalRowsForKey(const KeyArguments& key);
// Every keyboard-shortcut row at the top or in a trigger group, of every preset and app.
const pvl::Predicate& allShortcutRows();

} // namespace PVLKeyboardPredicates
