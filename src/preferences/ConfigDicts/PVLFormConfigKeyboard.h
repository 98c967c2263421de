#pragma once

#include "preferences/PVLWindowFormService.h"
#include "preferences/forms/PVLFormDictionary.h"

#include <QList>

// The hot-key operations the keyboard-shortcut form's saves run, so that a recorded
// shortcut works at once: the program's keyboard input (its handler and hot-key table)
// by default; tests install their own.
class PVLKeyboardHotKeyOperations
{
public:
    virtual ~PVLKeyboardHotKeyOperations() = default;
    // No key is repeating any more.
    virtual void resetKeyboardHandler();
    // Empties the hot-key table.
    virtual void resetHotkeys();
    virtual void registerAllHotKeys();
    virtual void registerAllHotkeysForCurrentApp();
    // Empties the table but for the program's on-and-off hot keys.
    virtual void unregisterAll();

    // The operations the form uses (never null); null restores the program's own.
    static PVLKeyboardHotKeyOperations& shared();
    static void setShared(PVLKeyboardHotKeyOperations* operations);
};

// The configuration form of keyboard-shortcut triggers: the recorder row (a raw shortcut
// dictionary under "shortcutSettings"), the switch, the matching conditions, key down or
// up, and the repeat group. Its saves rebuild the hot keys twice: at once (the recorder's
// rule) and 0.1 s later (the form's rule).
class PVLFormConfigKeyboard
{
public:
    static constexpr double kRebuildDelay = 0.1;
    static inline const QString kShortcutSettings = QStringLiteral("shortcutSettings");

    // Neither argument is consulted.
    static PVLFormDescription configForTrigger(pvl::ManagedObject* row, bool isAction);
    static QList<PVLFormItemPtr> keyboardForm();
    // Writes a recorded shortcut (the recorder's raw dictionary) into the row: key code,
    // modifiers, keyboard type and the key's character; a dictionary without a key code
    // changes nothing.
    static void storeShortcut(pvl::ManagedObject* row, const QVariantMap& shortcut);
    // Builds the hot-key table again, so that a recorded shortcut works at once.
    static void rebuildHotKeysNow();
};
