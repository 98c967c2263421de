#pragma once

#include "preferences/PVLWindowFormService.h"
#include "preferences/forms/PVLFormDictionary.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

// What the action form takes from the forms built elsewhere: the groups of the actions
// whose rows other forms describe (by builder name; the two-way builders as
// "runAppleScriptInBackground:YES" and so on), the general action save and the file
// button values. An entry left empty gives an empty group at its place and a save that
// only logs; tests install recording stand-ins.
class PVLActionFormParts
{
public:
    using GroupBuilder = std::function<PVLFormItemPtr()>;
    using GeneralSave = std::function<void(PVLFormValues& values, pvl::ManagedObject* row)>;
    using ButtonDict = std::function<QVariantMap(const QString& path)>;
    // The descriptions of the current windows, for a layout capture (the window manager's
    // generateAllWindowLayoutDescription: with NO).
    using WindowLayout = std::function<QList<QVariantMap>()>;

    QHash<QString, GroupBuilder> groups;
    GeneralSave generalActionSave;
    ButtonDict buttonDictForAppPath;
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

    // The general save and the file button values (through PVLActionFormParts).
    static void generalActionSaveWithFormValues(PVLFormValues& values, pvl::ManagedObject* row);
    static QVariantMap buttonDictForAppPath(const QString& path);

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

    // The group item (hidden but for the actions given) of the children in order.
    static PVLFormItemPtr actionGroup(QList<qint64> actions, QList<PVLFormItemPtr> children);
};
