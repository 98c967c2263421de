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
// elsewhere (key sequences and the legacy system hot keys). The permission call defaults
// to the program's platform layer and the key names to its key translator; every other
// call has a neutral default, so a test overrides only what it watches. All calls come
// on the main thread.
class PVLKeyboardEnvironment
{
public:
    virtual ~PVLKeyboardEnvironment() = default;

    // ---- store and context tracker
    virtual pvl::ObjectContext* store() const { return nullptr; }
    virtual QString frontmostApp() const { return {}; }
    virtual QString frontmostAppName() const { return {}; }
    virtual QStringList trueActivationGroups() const { return {}; }
    // The app that was frontmost before the current one; empty when none is known.
    virtual QString previousFrontmostApp() const { return {}; }
    virtual QString previousFrontmostAppName() const { return {}; }
    virtual QStringList previousTrueActivationGroups() const { return {}; }
    // The program is disabled for the frontmost app.
    virtual bool pvlDisabled() const { return false; }
    // YES while system hot keys of the legacy path are still registered.
    virtual bool needsToUnregisterOldShortcuts() const { return false; }
    virtual void setNeedsToUnregisterOldShortcuts(bool) { }

    // ---- application delegate
    // Keyboard shortcuts go through the legacy system hot-key path.
    virtual bool oldKeyboardShortcuts() const { return false; }
    virtual bool currentlyRecordingShortcut() const { return false; }
    virtual bool currentlyRecordingKeySequence() const { return false; }
    virtual void setKeyboardEventTapCreated(bool) { }
    virtual bool processTrusted() const;
    virtual bool accessibilityWarningVisible() const { return false; }
    virtual bool preferencesVisible() const { return false; }
    virtual bool isUserLoggedIn() const { return true; }
    virtual bool sessionDidEnd() const { return false; }
    // Brings the program to the front.
    virtual void activateApplication() { }
    virtual void restartApp() { }

    // ---- dispatcher and action engine
    virtual bool performActionForGesture(Gesture*) { return false; }
    virtual void showMenuForMultipleGestures(const QList<Gesture*>&) { }
    // The key's display name ("RETURN", or the character the layout gives the key).
    virtual QString characterForKey(int keyCode) const;
    // The key that types the character or key name in the current layout; 0xFFFF when
    // none does.
    virtual quint16 keyCodeForCharacter(const QString& character) const;
    // Releases the action engine's synthetic state of one modifier (EventFlags bit).
    virtual void releaseSyntheticModifier(quint64) { }

    // ---- trackpad input
    virtual void disableBecauseOfKeyboardAction() { }
    virtual void enableAfterKeyboardInputDelay() { }

    // ---- key sequences
    // Key-sequence triggers are in use (the context tracker's flag).
    virtual bool keySequencesUsed() const { return false; }
    // Posts the shortcut of a binding string ("55,6") as the program's own keys; with
    // upThemNot the held modifiers stay released, with noDelay no pause follows.
    virtual void performShortcutForBinding(const QString&, bool /*upThemNot*/, bool /*noDelay*/) { }
    // Where key events go when no recogniser is attached to the tap.
    virtual void addKeyToKeySequences(const pvl::TapEvent&) { }
    virtual void updateAllKeySequences() { }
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
