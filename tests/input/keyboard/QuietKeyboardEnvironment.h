/*
 * Answers the keyboard input's questions with fixed empty, null or no values and drops its
 * requests, keeping no state between calls. A setter therefore never changes what the matching
 * getter returns, and a test that needs the two linked overrides both. The permission and the key
 * lookups are the exceptions: they forward to the platform and keymap functions, so their results
 * follow whatever those are set to.
 */
#pragma once

#include "input/keyboard/PVLKeyboardEnvironment.h"
#include "platform/permissions/Permissions.h"

// The keyboard input's neighbours answering every operation neutrally (the permission
// and the key names as the platform layer gives them), for tests that override only what
// they watch; the program's own answers all of them.
class QuietKeyboardEnvironment : public PVLKeyboardEnvironment
{
public:
    // There are no rows to find behind a null store, so a test whose code reads shortcuts has to
    // supply its own.
    pvl::ObjectContext* store() const override { return nullptr; }
    QString frontmostApp() const override { return {}; }
    QString frontmostAppName() const override { return {}; }
    QStringList trueActivationGroups() const override { return {}; }
    QString previousFrontmostApp() const override { return {}; }
    QString previousFrontmostAppName() const override { return {}; }
    QStringList previousTrueActivationGroups() const override { return {}; }
    bool pvlDisabled() const override { return false; }
    bool needsToUnregisterOldShortcuts() const override { return false; }
    // The value is dropped: needsToUnregisterOldShortcuts() stays false even after a call with
    // true.
    void setNeedsToUnregisterOldShortcuts(bool) override { }
    bool oldKeyboardShortcuts() const override { return false; }
    bool currentlyRecordingShortcut() const override { return false; }
    bool currentlyRecordingKeySequence() const override { return false; }
    void setKeyboardEventTapCreated(bool) override { }
    // Asked afresh on each call, so a change in the platform's permission object shows at once
    // without an override.
    bool processTrusted() const override { return pvl::permissions().isProcessTrusted(); }
    bool accessibilityWarningVisible() const override { return false; }
    bool preferencesVisible() const override { return false; }
    // The one fixed yes, since together with sessionDidEnd() being false it describes an ordinary
    // running session.
    bool isUserLoggedIn() const override { return true; }
    bool sessionDidEnd() const override { return false; }
    void activateApplication() override { }
    void restartApp() override { }
    // Runs nothing and reports false; a test that counts runs overrides this.
    bool performActionForGesture(Gesture*) override { return false; }
    void showMenuForMultipleGestures(const QList<Gesture*>&) override { }
    QString characterForKey(int keyCode) const override { return keymapCharacterForKey(keyCode); }
    quint16 keyCodeForCharacter(const QString& character) const override
    {
        return keymapKeyCodeForCharacter(character);
    }
    void releaseSyntheticModifier(quint64) override { }
    void disableBecauseOfKeyboardAction() override { }
    void enableAfterKeyboardInputDelay() override { }
    bool keySequencesUsed() const override { return false; }
    void performShortcutForBinding(const QString&, bool /*upThemNot*/, bool /*noDelay*/) override { }
    void addKeyToKeySequences(const pvl::TapEvent&) override { }
    void updateAllKeySequences() override { }
};
