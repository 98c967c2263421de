// The action form's groups whose parameters are texts: the one-field text groups, the
// custom text to paste or type, the clipboard-manager paste and the unlock password.

#include "preferences/ConfigDicts/PVLFormDefaultAction.h"

#include "actions/PVLActionSecrets.h"
#include "app/PVLLog.h"
#include "app/ui/PVLAttributedString.h"
#include "model/PVLData.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/Clock.h"
#include "platform/store/ManagedObject.h"
#include "preferences/ConfigDicts/PVLFormItemMaking.h"
#include "preferences/forms/PVLFormService.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

namespace {

using pvl::localizedString;
using namespace PVLFormItemMaking;

// Builds the form groups whose parameters are texts. Simple groups bind one field to launchPath
// and need no blocks. Custom text uses group-wide blocks instead, because its text, rich-text
// flag, cursor offset and insertion mode spread over several row fields, the action number among
// them. The unlock password bypasses the row: it is read from and written to the keychain by
// callbacks, and a failed write is reported back to the form.
const QString kLaunchPath = QStringLiteral("launchPath");
const QString kTextToPaste = QStringLiteral("textToPaste");
const QString kPasteRichText = QStringLiteral("pasteRichText");
const QString kMoveCursorLeft = QStringLiteral("moveCursorLeft");
const QString kTypeOrPaste = QStringLiteral("typeOrPaste");
const QString kCustomTextInsert = QStringLiteral("customTextInsert");
const QString kTextKey = QStringLiteral("PVLActionTextToPaste");
const QString kRichKey = QStringLiteral("PVLActionPasteRichText");
const QString kPassword = QStringLiteral("password");
const QString kUnlockStatus = QStringLiteral("unlockStatus");

constexpr qint64 kPasteText = 118;
constexpr qint64 kTypeText = 193;
constexpr int kTyping = 2;

PVLFormItemPtr infoRow(const QString& text)
{
    return titleRow(text, true);
}

// Title, one field on launchPath, info: the groups without closures of their own.
PVLFormItemPtr textParameterGroup(QList<qint64> actions, const char* title, const char* id, const QString& type,
                                  const QString& info)
{
    // The field is the second child, after the title. connectBluetoothMIDI reaches it by that
    // position, so adding a row before it would break that method.
    PVLFormItemPtr field = item(type, QLatin1String(id), kLaunchPath);
    return PVLFormDefaultAction::actionGroup(std::move(actions),
                                             {titleRow(localizedString(title)), field, infoRow(info)});
}

// PVLAttributedString is a custom type without a fixed QMetaType constant, so its id is asked for
// at run time.
bool isAttributed(const QVariant& v)
{
    return v.typeId() == qMetaTypeId<PVLAttributedString>();
}

// ---- custom text -------------------------------------------------------------------------

void saveCustomText(PVLFormValues& values, pvl::ManagedObject* row)
{
    // Plain and attributed text take different routes: plain text goes to launchPath, attributed
    // text to actionData as a JSON object. A value of neither type, such as a cleared one, writes
    // neither field.
    if (!row)
        return;
    const QVariant text = values.value(kTextToPaste);
    if (text.typeId() == QMetaType::QString) {
        row->setValueForKey(kLaunchPath, text.toString());
    } else if (isAttributed(text)) {
        QJsonObject stored;
        // The archive is binary, so it is stored as Base64 text, which a JSON string can hold.
        const QByteArray archive =
            AttributedStringCoderHelper::encodeAttributedString(text.value<PVLAttributedString>());
        // An empty archive leaves the text key out. storedRichText then finds no text, and the
        // text area stays empty at the next loading.
        if (!archive.isEmpty())
            stored.insert(kTextKey, QString::fromLatin1(archive.toBase64()));
        // The flag is stored only beside attributed text, and only when it has a real value. A
        // missing key lets loadCustomText leave the checkbox without one.
        if (values.contains(kPasteRichText) && !PVLFormIsNullObject(values.value(kPasteRichText)))
            stored.insert(kRichKey, QJsonValue::fromVariant(values.value(kPasteRichText)));
        row->setValueForKey(QStringLiteral("actionData"), QJsonDocument(stored).toJson(QJsonDocument::Indented));
    }
    const QVariant offset = values.value(kMoveCursorLeft);
    bool isNumber = false;
    const qint64 characters = offset.toLongLong(&isNumber);
    // The offset is stored as text, and whatever is not a number counts as zero: 3 gives "3",
    // while a cleared field or a word gives "0".
    row->setValueForKey(QStringLiteral("additionalInteger"),
                        QString::number(isNumber && !PVLFormIsNullObject(offset) ? characters : 0));
    // The popup may change the action number only while one of these two actions is selected.
    // Without the test, choosing another action in the selector would be turned back into pasting
    // or typing.
    const qint64 selected =
        PVLFormDefaultAction::actionNumberOfSelection(values.value(PVLFormDefaultAction::kSelectedAction));
    // Mode 2 stores 193; mode 1 or no mode stores 118. The general save writes the selector's
    // number to the same field, so the popup's choice stands only if this runs afterwards.
    if (selected == kPasteText || selected == kTypeText)
        row->setValueForKey(QStringLiteral("action"),
                            values.value(kTypeOrPaste).toInt() == kTyping ? kTypeText : kPasteText);
}

// The stored rich text; nothing when the data is no such object or its text does not
// decode.
std::optional<PVLAttributedString> storedRichText(const QJsonObject& stored)
{
    // Decoding stops at the first bad character. By default Qt skips such characters, which would
    // hand a damaged archive to the decoder.
    const auto decoded = QByteArray::fromBase64Encoding(stored.value(kTextKey).toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // A missing key reads as an empty string, which decodes without error to no bytes, so the
    // empty result needs its own test.
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    return AttributedStringCoderHelper::decodeAttributedStringFromData(decoded.decoded);
}

void loadCustomText(PVLFormValues& values, pvl::ManagedObject* row)
{
    if (!row)
        return;
    // The type of the stored data decides the route back: actionData if it has content, otherwise
    // the plain text in launchPath. Both apply only while the form has no text yet, so an unsaved
    // edit stays.
    const QByteArray data = row->valueForKey(QStringLiteral("actionData")).toByteArray();
    if (!data.isEmpty() && !values.contains(kTextToPaste)) {
        // Stored data wins over launchPath even when it cannot be read: the text area
        // stays empty rather than showing an older plain text.
        const QJsonObject stored = QJsonDocument::fromJson(data).object();
        // Data that is not a JSON object gives an empty object here, so neither the text nor the
        // flag is inserted.
        if (const auto text = storedRichText(stored))
            values.insert(kTextToPaste, QVariant::fromValue(*text));
        if (stored.contains(kRichKey))
            values.insert(kPasteRichText, stored.value(kRichKey).toVariant());
    } else if (data.isEmpty() && !values.contains(kTextToPaste)) {
        // Null means that nothing is stored, and the form then gets no text value. A stored empty
        // text is inserted as it is.
        const QString plain = row->valueForKey(kLaunchPath).toString();
        if (!plain.isNull())
            values.insert(kTextToPaste, plain);
    }
    bool isNumber = false;
    const qint64 offset =
        row->valueForKey(QStringLiteral("additionalInteger")).toString().trimmed().toLongLong(&isNumber);
    // The stored text is trimmed before it is read, so " 3 " becomes the number 3. If it is unset
    // or not a number, the form's value is left alone.
    if (isNumber)
        values.insert(kMoveCursorLeft, offset);
    if (!values.contains(kTypeOrPaste)) {
        const qint64 action = row->valueForKey(QStringLiteral("action")).toLongLong();
        // The mode is derived from the action number, the reverse of what saveCustomText does: 193
        // selects typing (2) and 118 pasting (1). For another action the popup gets no value from
        // here.
        if (action == kPasteText || action == kTypeText)
            values.insert(kTypeOrPaste, action == kTypeText ? kTyping : 1);
    }
}

// Runs after a choice in the insert dropdown and adds the chosen text at the end of the text
// area's content, keeping that content's type. "Hello " with an insert of "%x" becomes "Hello %x".
void appendInsert(PVLFormValues& current, pvl::ManagedObject*, PVLFormService* service)
{
    const QString insert = current.value(kCustomTextInsert).toString();
    const QVariant text = current.value(kTextToPaste);
    QVariant result;
    if (isAttributed(text)) {
        // The value is copied out of the QVariant, extended and wrapped again, since changing the
        // copy alone would not reach the form.
        PVLAttributedString copy = text.value<PVLAttributedString>();
        copy.text += insert; // outside every run: unattributed
        result = QVariant::fromValue(copy);
    } else if (text.typeId() == QMetaType::QString) {
        result = text.toString() + insert;
    } else {
        // With no text yet, or a cleared one, the insert becomes the whole text, as a plain
        // string.
        result = insert;
    }
    current.insert(kTextToPaste, result);
    // The user changed the dropdown and not the text area, so the new text is also entered among
    // the changed values by hand.
    if (service)
        service->changedFormValues().insert(kTextToPaste, result);
}

// ---- unlock password -----------------------------------------------------------------------

void loadPassword(PVLFormValues& values, pvl::ManagedObject* row)
{
    // The password comes from the keychain and not from the row. The reader is handed over as a
    // callback, so loadKeychainValue decides when to ask and what to do with the answer.
    PVLFormDefaultAction::loadKeychainValue(values, row, {kPassword},
                                            [](const auto& answer) { PVLUnlockPassword::read(answer); });
}

void savePassword(PVLFormValues& values, pvl::ManagedObject* row)
{
    // A missing value is not the same as a cleared one: the form has nothing to say about the
    // password, so the stored one must not be touched.
    if (!values.contains(kPassword))
        return;
    // A cleared field removes the password.
    const QVariant value = values.value(kPassword);
    // The null object of a cleared field is mapped to an empty string explicitly, so that it is
    // not left to a conversion of the null object.
    const QString password = PVLFormIsNullObject(value) ? QString() : value.toString();
    // The result arrives in a callback, possibly after this save has returned, so the row and the
    // password are captured for the report. Success needs no further step.
    PVLUnlockPassword::store(password, [row, password](bool ok) {
        if (ok)
            return;
        // After the save that wrote it has reloaded the form.
        pvl::clock().callAfter(0, [row, password] {
            // Names the field and the status line of unlockScreen, and passes on the refused
            // password together with the message.
            PVLFormDefaultAction::showFailedKeychainWrite(
                row, {kPassword}, password, kUnlockStatus,
                localizedString("The password could not be saved in the keychain."));
        });
    });
}

} // namespace

PVLFormItemPtr PVLFormDefaultAction::connectBluetoothMIDI()
{
    // An empty name is a valid entry here: as the info text says, the action then only lists the
    // available devices.
    PVLFormItemPtr g = textParameterGroup(
        {271}, "Enter the device name:", "devicName", PVLFormTypeTextField,
        localizedString("Enter the MIDI device name you want to connect to (the name can include wildcards *).") +
            QStringLiteral("\n\n") +
            localizedString("If you leave the name empty, this action will just show the list of available Bluetooth "
                            "MIDI devices. If you enter * it will connect every available MIDI device."));
    // Replaces the options that the field got when it was made with an empty set. Position 1 is
    // the field, after the title at 0 and before the info row at 2.
    g->childItems().at(1)->formOption = QVariantMap();
    return g;
}

PVLFormItemPtr PVLFormDefaultAction::openURLInBrowser()
{
    return textParameterGroup(
        {59}, "Enter URL here eg. https://www.example.org/search?q=%@ (hit enter to save)", "urlToOpen",
        PVLFormTypeTextArea,
        localizedString("Enter the URL to open. %@ will be replaced with the currently selected text or the content of "
                        "your clipboard."));
}

PVLFormItemPtr PVLFormDefaultAction::postDistributedNotificationWithName()
{
    return textParameterGroup(
        {136}, "Enter the Distributed Notification name:", "dibuName", PVLFormTypeTextField,
        localizedString("For more information about distributed notifications, please see the documentation from "
                        "Apple.") +
            QStringLiteral("\n\n") + localizedString("This is a advanced feature and not useful for most users."));
}

// The field has the same id, menubarCommand, as the one in the group for action 124, and both
// store into launchPath. The path therefore stays in the same field when the row's action changes
// between the two.
PVLFormItemPtr PVLFormDefaultAction::triggerContextMenuItemAction()
{
    return textParameterGroup(
        {162}, "Enter command path to context menu item, separated by ;", "menubarCommand", PVLFormTypeTextArea,
        localizedString(
            "Using this you can trigger context-menu items or sub-items for the current mouse-cursor position in any "
            "application. Separate items and their sub-items with ;, e.g. Services;Make New Sticky Note. Choose an "
            "item by its position with a number in parentheses, e.g. (2) for the second item. Join alternative names "
            "with ||, e.g. Copy||Kopieren, and use * as a wildcard for variable parts, e.g. Open With;*Editor*."));
}

// On newer systems the example reads (2);(2), on older ones (1);(2), for the same second item of
// the File menu. The rest of the two texts is meant to be equal, so a change of wording has to be
// made in both.
PVLFormItemPtr PVLFormDefaultAction::triggerMenubarMenuItemAction()
{
    // Two texts of the string table, identical but for the position example: newer
    // systems count the application menu's items from the first real item.
    const char* help = pvl::PVLData::services().runningOnMojave()
        ? "Enter the menu items as a path, separated by semicolons. E.g. File;New;Window (without quotes) "
          "triggers the menu item named Window in the New submenu of the File menu.\n\nYou can also give an "
          "item by its position in parentheses: File;(2) triggers the second item of the File menu, and "
          "(2);(2) reaches the same item by two positions. Just always put the position in parentheses.\n\n"
          "If the name of an item changes with its state, give the alternatives joined by ||, e.g. "
          "Edit;Start Dictation||Cancel Dictation.\n\nAdditionally you can also use a wildcard * if a "
          "menu-item has variable parts."
        : "Enter the menu items as a path, separated by semicolons. E.g. File;New;Window (without quotes) "
          "triggers the menu item named Window in the New submenu of the File menu.\n\nYou can also give an "
          "item by its position in parentheses: File;(2) triggers the second item of the File menu, and "
          "(1);(2) reaches the same item by two positions. Just always put the position in parentheses.\n\n"
          "If the name of an item changes with its state, give the alternatives joined by ||, e.g. "
          "Edit;Start Dictation||Cancel Dictation.\n\nAdditionally you can also use a wildcard * if a "
          "menu-item has variable parts.";
    return textParameterGroup({124}, "Enter command path to trigger menubar menu item, separated by ;",
                              "menubarCommand", PVLFormTypeTextArea, localizedString(help));
}

// One form serves both ways of running a command: true gives the group for action 137, false the
// one for 246. The texts, the field id and the stored field are the same.
PVLFormItemPtr PVLFormDefaultAction::runTerminalCommandInBackground(bool background)
{
    return textParameterGroup(
        {background ? 137 : 246}, "Enter Terminal Command:", "terminalCommand", PVLFormTypeTextArea,
        localizedString("Enter the terminal command you want to execute. Be sure to use absolute paths to any "
                        "executable, as PVL doesn't source your PATH or other settings."));
}

PVLFormItemPtr PVLFormDefaultAction::pasteCustomText()
{
    // The dropdown is only a tool for editing the text: its choice is not written to the row, but
    // goes through appendInsert into the text area.
    PVLFormItemPtr insert = item(PVLFormTypeCustomTextInsertDropDown, kCustomTextInsert);
    insert->canSaveWithoutKeyPath = true;
    // The reload lets the text area show the text that appendInsert has just extended.
    insert->shouldTriggerReload = true;
    insert->afterChangeBlock = appendInsert;

    // Neither the text nor the three controls after it has a key path or blocks of its own. The
    // group's blocks handle them together, because the type of the text decides which row field is
    // written.
    PVLFormItemPtr text = item(PVLFormTypeTextArea, kTextToPaste);
    text->formOption = QVariantMap{{QStringLiteral("AllowRichText"), true}};
    text->canSaveWithoutKeyPath = true;

    PVLFormItemPtr rich = item(PVLFormTypeCheckbox, kPasteRichText, {}, localizedString("Paste as Rich Text"));
    rich->canSaveWithoutKeyPath = true;
    rich->autoSave = true;

    PVLFormItemPtr offset = item(PVLFormTypeTextField, kMoveCursorLeft);
    offset->formLabel2 = localizedString("characters");
    offset->formOption = QVariantMap{{QStringLiteral("showStepper"), true}, {QStringLiteral("step"), 1}};
    offset->dataType = 2;
    offset->defaultValue = 0;
    // The limits span the whole range of the type that saveCustomText reads, so the field itself
    // refuses no offset, negative ones included.
    offset->minValue = std::numeric_limits<qint64>::min();
    offset->maxValue = std::numeric_limits<qint64>::max();
    offset->canSaveWithoutKeyPath = true;

    PVLFormItemPtr mode = item(PVLFormTypePopupButton, kTypeOrPaste);
    // These numbers are form values and are not stored. saveCustomText and loadCustomText
    // translate them to and from the action numbers, so a new mode needs a case in both.
    setChoices(mode,
               {{1, localizedString("Insert Text by Pasting")}, {kTyping, localizedString("Insert Text by Typing")}});
    mode->canSaveWithoutKeyPath = true;
    // Rich text takes the choice of mode away. The null object is tested first, so a cleared
    // checkbox counts as off.
    mode->isDisabledBlock = [](const PVLFormValues& values, pvl::ManagedObject*) {
        const QVariant rich = values.value(kPasteRichText);
        return !PVLFormIsNullObject(rich) && rich.toBool();
    };

    // Pasting and typing share one group, so switching the mode changes the row's action number
    // but not the form the user sees.
    PVLFormItemPtr g = actionGroup(
        {kPasteText, kTypeText},
        {insert, text, PVLFormItem::separatorItem(), rich,
         titleRow(localizedString("Move Text Cursor Left after pasting:")), offset, mode,
         infoRow(localizedString("Depending on the use case one might be faster than the other. Also typing works in "
                                 "apps that do not support pasting correctly."))});
    // The blocks sit on the group and not on one item, so the whole set of values is saved in one
    // pass and loaded in one pass.
    g->saveBlock = saveCustomText;
    g->loadingBlock = loadCustomText;
    return g;
}

PVLFormItemPtr PVLFormDefaultAction::customPaste()
{
    // The positions are kept in launchPath as typed, for example "2,3,4"; this form does not check
    // or split them.
    PVLFormItemPtr positions = item(PVLFormTypeTextField, QStringLiteral("itemPositions"), kLaunchPath);
    positions->formOption = QVariantMap{
        {QStringLiteral("placeholder"), localizedString("e.g. 2,3,4 would paste the second, third and fourth item")}};
    PVLFormItemPtr option =
        item(PVLFormTypePopupButton, QStringLiteral("pasteOption"), QStringLiteral("additionalActionString"));
    // The numbers are the values of an item bound to additionalActionString, so they end up in
    // saved rows. New options need new numbers, since renumbering would change what existing rows
    // do.
    setChoices(option,
               {{1, localizedString("Paste with Format")},
                {2, localizedString("Paste as Plain Text")},
                {3, localizedString("Type contents (works in secure textfields)")},
                {4, localizedString("Paste as one line plain text")},
                {5, localizedString("Paste as file")},
                {6, localizedString("Just copy to clipboard")}});
    return actionGroup({250},
                       {infoRow(localizedString("This action lets you create customizable paste commands. This "
                                                "only works if you use the Pivolan Clipboard Manager")),
                        titleRow(localizedString("Paste items at positions:")), positions, option});
}

PVLFormItemPtr PVLFormDefaultAction::unlockScreen()
{
    // The field has no key path on purpose: the password is left out of the row and travels only
    // through the load and save blocks.
    PVLFormItemPtr password = item(PVLFormTypeTextField, kPassword);
    password->formOption = QVariantMap{{QStringLiteral("secureInput"), true}};
    password->canSaveWithoutKeyPath = true;
    password->loadingBlock = loadPassword;
    password->saveBlock = savePassword;

    // Shown only after the keychain refused the password.
    PVLFormItemPtr status = item(PVLFormTypeTitleField, kUnlockStatus);
    // A missing status reads as an empty string, so the line takes no room until a message is set.
    status->isHiddenBlock = [](const PVLFormValues& values, pvl::ManagedObject*) {
        return values.value(kUnlockStatus).toString().isEmpty();
    };

    return actionGroup(
        {159},
        {titleRow(localizedString("Pivolan needs your login password (the password of your login keyring) if you want it to unlock your screen:")), password,
         status,
         infoRow(localizedString("Please be careful with the unlock-screen action.  It is not safe to use any of "
                                 "PVL's gestures or proximity based unlocking methods. Please only use this at "
                                 "home or in other safe environments."))});
}
