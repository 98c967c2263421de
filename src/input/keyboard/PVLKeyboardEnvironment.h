#pragma once

#include "platform/events/TapEvent.h"

#include <QList>
#include <QString>
#include <QStringList>

class Gesture;
namespace pvl {
class ObjectContext;
}

// What the keyboard input (the shortcut tap, the hot-key table and the registration)
// asks of the subsystems around it: the application delegate, the context tracker, the
// dispatcher and action engine, the trackpad input, and the two keyboard paths built
// elsewhere (key sequences and the legacy system hot keys). Every operation is the
// implementer's to answer; the key names can come from the key translator through the
// keymap helpers. All calls come on the main thread.
class PVLKeyboardEnvironment
{
public:
    virtual ~PVLKeyboardEnvironment() = default;

    // ---- store and context tracker
    virtual pvl::ObjectContext* store() const = 0;
    virtual QString frontmostApp() const = 0;
    virtual QString frontmostAppName() const = 0;
    virtual QStringList trueActivationGroups() const = 0;
    // The app that was frontmost before the current one; empty when none is known.
    virtual QString previousFrontmostApp() const = 0;
    virtual QString previousFrontmostAppName() const = 0;
    virtual QStringList previousTrueActivationGroups() const = 0;
    // The program is disabled for the frontmost app.
    virtual bool pvlDisabled() const = 0;
    // YES while system hot keys of the legacy path are still registered.
    virtual bool needsToUnregisterOldShortcuts() const = 0;
    virtual void setNeedsToUnregisterOldShortcuts(bool) = 0;

    // ---- application delegate
    // Keyboard shortcuts go through the legacy system hot-key path.
    virtual bool oldKeyboardShortcuts() const = 0;
    virtual bool currentlyRecordingShortcut() const = 0;
    virtual bool currentlyRecordingKeySequence() const = 0;
    virtual void setKeyboardEventTapCreated(bool) = 0;
    virtual bool processTrusted() const = 0;
    virtual bool accessibilityWarningVisible() const = 0;
    virtual bool preferencesVisible() const = 0;
    virtual bool isUserLoggedIn() const = 0;
    virtual bool sessionDidEnd() const = 0;
    // Brings the program to the front.
    virtual void activateApplication() = 0;
    virtual void restartApp() = 0;

    // ---- dispatcher and action engine
    virtual bool performActionForGesture(Gesture*) = 0;
    virtual void showMenuForMultipleGestures(const QList<Gesture*>&) = 0;
    // The key's display name ("RETURN", or the character the layout gives the key).
    virtual QString characterForKey(int keyCode) const = 0;
    // The key that types the character or key name in the current layout; 0xFFFF when
    // none does.
    virtual quint16 keyCodeForCharacter(const QString& character) const = 0;
    // The two above as the program's key translator answers them.
    static QString keymapCharacterForKey(int keyCode);
    static quint16 keymapKeyCodeForCharacter(const QString& character);
    // Releases the action engine's synthetic state of one modifier (EventFlags bit).
    virtual void releaseSyntheticModifier(quint64) = 0;

    // ---- trackpad input
    virtual void disableBecauseOfKeyboardAction() = 0;
    virtual void enableAfterKeyboardInputDelay() = 0;

    // ---- key sequences
    // Key-sequence triggers are in use (the context tracker's flag).
    virtual bool keySequencesUsed() const = 0;
    // Posts the shortcut of a binding string ("55,6") as the program's own keys; with
    // upThemNot the held modifiers stay released, with noDelay no pause follows.
    virtual void performShortcutForBinding(const QString&, bool /*upThemNot*/, bool /*noDelay*/) = 0;
    // Where key events go when no recogniser is attached to the tap.
    virtual void addKeyToKeySequences(const pvl::TapEvent&) = 0;
    virtual void updateAllKeySequences() = 0;
};

// The legacy system hot-key path, which the registration forwards every operation to
// while the delegate's oldKeyboardShortcuts is YES. Built elsewhere; none means the
// forwarded operations do nothing.
class PVLOldHotKeyRegistration
{
public:
    virtual ~PVLOldHotKeyRegistration() = default;
    virtual void addHotKey(int keyCode, quint64 modifiers, bool triggerOnDown, double repeatRate, double repeatDelay,
                           bool preventRecursiveTriggers) = 0;
    virtual void unregisterHotKey(int keyCode, quint64 modifiers) = 0;
    virtual void deleteHotKey(Gesture* row) = 0;
    virtual void registerAllHotKeys() = 0;
    virtual void registerAllHotkeysForCurrentApp() = 0;
    virtual void unregisterAll() = 0;
    virtual void unregisterAllNotNeeded() = 0;
};
