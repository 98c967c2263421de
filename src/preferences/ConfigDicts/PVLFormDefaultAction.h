#pragma once

#include "preferences/PVLWindowFormService.h"
#include "preferences/forms/PVLFormDictionary.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

struct PVLFloatingWebViewSettings;

// What the action form takes from the forms built elsewhere: the groups of the actions
// whose rows other forms describe (by builder name; the two-way builders as
// "runAppleScriptInBackground:YES" and so on) and the floating web view's step of the
// general save. An entry left empty gives an empty group at its place and a save step
// that writes the form's own web view settings; tests install recording stand-ins.
class PVLActionFormParts
{
public:
    using GroupBuilder = std::function<PVLFormItemPtr()>;
    using SaveStep = std::function<void(PVLFormValues& values, pvl::ManagedObject* row)>;
    // The descriptions of the current windows, for a layout capture (the window manager's
    // generateAllWindowLayoutDescription: with NO).
    using WindowLayout = std::function<QList<QVariantMap>()>;

    QHash<QString, GroupBuilder> groups;
    // Writes the web view's settings of an action 249 row (the last step of the general
    // save).
    SaveStep floatingWebViewSave;
    WindowLayout windowLayout;

    static PVLActionFormParts& shared();
};

// The configuration form of every action row: the selector of the action (a predefined
// action number or a keyboard-shortcut binding), then one group per configurable action,
// of which only the groups of the row's stored action show.
class PVLFormDefaultAction
{
public:
    static inline const QString kSelectedAction = QStringLiteral("SelectedAction");
    // The one keychain item of the unlock-screen action.
    static inline const QString kUnlockService = QStringLiteral("Pivolan");
    static inline const QString kUnlockAccount = QStringLiteral("Pivolan");

    // Neither argument is consulted.
    static PVLFormDescription configForTrigger(pvl::ManagedObject* row, bool isAction);

    // Every save of the form passes here first: the selection ("SelectedAction") and the
    // keyboard group's binding ("shortcutSettings") become the row's action and binding,
    // the bound key's character its additionalString, and an action 249 row gets its web
    // view settings. The groups' items write the rest afterwards.
    static void generalActionSaveWithFormValues(PVLFormValues& values, pvl::ManagedObject* row);
    // The value of a button that shows a chosen file (a path or a file URL string; may be
    // empty): "PVLFormButtonResult" the argument unchanged, "PVLFormButtonDisplay" its last
    // component without extension with "." made "_", "PVLFormButtonIcon" a 60 x 60 image
    // of the file (a picture of itself for images and videos, else its type's icon). Keys
    // without a value are left out: an empty argument gives an empty dictionary.
    static QVariantMap buttonDictForAppPath(const QString& path);
    // The character a binding's key types: the key is the binding's last code (a rest that
    // is no number is key 0); empty for no binding and "-1".
    static QString keyCharacterForBinding(const QString& binding);

    // The selector's value for a row: 128 stays its number, a recorded shortcut is its
    // binding, anything else the action number (0 for none).
    static QVariant selectedActionForRow(pvl::ManagedObject* row);
    // The action number a selector value stands for: a binding string is the keyboard
    // shortcut action -1.
    static qint64 actionNumberOfSelection(const QVariant& selection);

    // The group builders of this folder, in the order of the form's table.
    static PVLFormItemPtr connectBluetoothMIDI();
    static PVLFormItemPtr triggerContextMenuItemAction();
    static PVLFormItemPtr runTerminalCommandInBackground(bool background);
    static PVLFormItemPtr postDistributedNotificationWithName();
    static PVLFormItemPtr screenCaptureConfigurable();
    static PVLFormItemPtr customMoveResize();
    static PVLFormItemPtr openURLInBrowser();
    static PVLFormItemPtr unlockScreen();
    static PVLFormItemPtr customPaste();
    static PVLFormItemPtr pasteCustomText();
    static PVLFormItemPtr saveCurrentWindowLayout();
    // The app, file and script groups.
    static PVLFormItemPtr launchApplicationFileOrWhateverAction();
    static PVLFormItemPtr showHideSpecificApplication();
    static PVLFormItemPtr runAppleScriptInBackground(bool background);
    static PVLFormItemPtr runShellTaskScript();
    static PVLFormItemPtr startAutomatorWorkflow();
    static PVLFormItemPtr openFinderSelectionWithApp();
    // The keyboard-shortcut action -1, "Send Shortcut to Specific App" (128) and "Trigger
    // Menubar Menu-Item" (124).
    static PVLFormItemPtr keyboardShortcutGroup();
    static PVLFormItemPtr sendShortcutToSpecificApp();
    static PVLFormItemPtr triggerMenubarMenuItemAction();
    // The marker of the application under the pointer in a 128 row's launchPath and
    // additionalString.
    static inline const QString kAppUnderMouseCursor = QStringLiteral("app under mouse cursor");

    // "Show Floating WebView/HTML Menu" (249): the name, then the content, position and
    // appearance, and advanced tabs ("SelectedWebViewTab", kept in the user defaults).
    static PVLFormItemPtr floatingWebView();
    // The web view's step of the general save (when no other is installed), the settings
    // it writes, and the loading of the same field ids from the row.
    static void floatingWebViewSave(PVLFormValues& values, pvl::ManagedObject* row);
    static PVLFloatingWebViewSettings webViewSettingsFromValues(const PVLFormValues& values, pvl::ManagedObject* row);
    static void loadFloatingWebView(PVLFormValues& current, pvl::ManagedObject* row);

    // A keychain value of a field (under each of ids): the read's answer goes into values
    // when it comes at once, else into the forms still editing the row.
    using KeychainAnswer = std::function<void(const std::optional<QString>&)>;
    using KeychainRead = std::function<void(KeychainAnswer)>;
    static void loadKeychainValue(PVLFormValues& values, pvl::ManagedObject* row, const QStringList& ids,
                                  const KeychainRead& read);
    // A keychain write that did not happen: the forms of the row show message under
    // statusID and keep value under ids as an unsaved edit.
    static void showFailedKeychainWrite(pvl::ManagedObject* row, const QStringList& ids, const QString& value,
                                        const QString& statusID, const QString& message);
    // "Move Mouse To Position" (153), "Custom Click" (119) and "Send Scroll Event" (272).
    static PVLFormItemPtr moveMouseToPositionAction();
    static PVLFormItemPtr customClick();
    static PVLFormItemPtr scrollAction();
    // "Toggle Presets" (258), "Switch to Preset" (139) and "Trigger Snap Area" (168).
    static PVLFormItemPtr togglePresetAction();
    static PVLFormItemPtr switchToPresetAndEnablePresets();
    static PVLFormItemPtr triggerSnapAreaAction();
    // Haptic feedback (255), HUD (254), delay (129), recognition pause (144), Touch Bar
    // group (205) and named trigger (248).
    static PVLFormItemPtr performHapticFeedbackAction();
    static PVLFormItemPtr showHUDAction();
    static PVLFormItemPtr delayNextAction();
    static PVLFormItemPtr disableGestureRecognitionForXSeconds();
    static PVLFormItemPtr openTouchBarGroupWithName();
    static PVLFormItemPtr triggerNamedTriggerGroup();

    // A button that opens the named sheet for the edited row over the preferences window;
    // it saves the form at once (autoSave), as the sheet edits the row as stored.
    static PVLFormItemPtr sheetButton(const QString& id, const QString& label, const QString& sheetClass);

    // The group item (hidden but for the actions given) of the children in order.
    static PVLFormItemPtr actionGroup(QList<qint64> actions, QList<PVLFormItemPtr> children);
};
