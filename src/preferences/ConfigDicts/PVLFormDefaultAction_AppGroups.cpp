// The action form's groups that name an application, a file or a script: the file
// choosers (launch or open, open the file manager's selection with an app, start a
// workflow, show or hide an app), the AppleScript and JavaScript editors and the shell
// task editor.

#include "preferences/ConfigDicts/PVLFormDefaultAction.h"

#include "app/ui/PVLImageHelpers.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/store/ManagedObject.h"
#include "preferences/ConfigDicts/PVLFormItemMaking.h"
#include "preferences/forms/PVLFileDialogRunner.h"
#include "preferences/forms/PVLFormButton.h"
#include "preferences/forms/PVLFormScriptCells.h"
#include "preferences/forms/PVLFormService.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

using pvl::localizedString;
using namespace PVLFormItemMaking;

// The groups here keep what they store in two text attributes of the action row, launchPath and
// additionalActionString, and each kind of group gives those two its own meaning. Loading blocks
// turn the stored texts into form values, and save blocks turn the form values back into texts. In
// a chooser the first text is the chosen item, while in a script editor it is the source. The
// inline script save also writes the row's action number. The remaining names here are keys of
// form values, not attributes of the row.
const QString kLaunchPath = QStringLiteral("launchPath");
const QString kActionString = QStringLiteral("additionalActionString");
const QString kAppPath = QStringLiteral("appPath");
const QString kDisplay = QStringLiteral("selectedAppPathDisplay");
const QString kScriptSettings = QStringLiteral("scriptSettings");
const QString kShellScriptSettings = QStringLiteral("shellScriptSettings");

PVLFormItemPtr infoRow(const QString& text)
{
    return titleRow(text, true);
}

// A null result means that there is no row or that the attribute holds no text. Callers use isNull
// to tell this from a text that is stored but empty.
QString storedText(pvl::ManagedObject* row, const QString& key)
{
    const QVariant v = row ? row->valueForKey(key) : QVariant();
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

// ---- file choosers ---------------------------------------------------------------------------

// The chosen item as a file URL text; a folder's ends with "/".
QString fileURLText(const QString& path)
{
    QString text = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    // isDir asks the disk, so a path that does not exist gets no slash. The second test keeps a
    // path that already ends with "/" from getting two.
    if (QFileInfo(path).isDir() && !text.endsWith(QLatin1Char('/')))
        text += QLatin1Char('/');
    return text;
}

// A value that is not a dictionary converts to an empty map here, so the result is a null text
// rather than an error.
QString chooserResult(const QVariant& appPath)
{
    return appPath.toMap().value(PVLFormButton::kResult).toString();
}

// The parts in which the chooser groups differ. Callers fill it by position, and four of the
// fields are plain C strings, so swapping or reordering them would still compile and put texts in
// the wrong rows.
struct ChooserShape
{
    const char* title;
    const char* info;
    const char* button;
    PVLFileDialogRequest panel;
    // Passed on to the chooser button; the launch group and the show/hide group switch it on, the
    // other two leave it off.
    bool autoSave;
    const char* prefix;
};

// Title, info, the chooser button "appPath" and the row showing the saved choice.
QList<PVLFormItemPtr> chooserRows(const ChooserShape& shape, PVLFormItemPtr& chooser)
{
    // The button is handed out through the reference as well as in the returned list, so that a
    // caller can replace its blocks afterwards, as showHideSpecificApplication does.
    chooser = item(PVLFormTypeButton, kAppPath, {}, localizedString(shape.button));
    chooser->formOption = QVariantMap{{QStringLiteral("SaveAsDict"), true}};
    chooser->canSaveWithoutKeyPath = true;
    chooser->autoSave = shape.autoSave;
    // The action block runs long after this call, when the shape, a temporary in the callers, is
    // gone. It therefore captures its own copy of the request.
    const PVLFileDialogRequest panel = shape.panel;
    chooser->actionBlock = [panel](PVLFormService*, pvl::ManagedObject*) -> QVariant {
        if (const std::optional<QString> path = PVLFileDialogRunner::run(panel))
            return PVLFormDefaultAction::buttonDictForAppPath(fileURLText(*path));
        // Cancelling empties the chooser, and the next save clears the stored app: the
        // form has no other way to remove it.
        return {};
    };
    // A form without the key leaves the stored choice alone, and a null value clears it. A
    // dictionary without a result writes a null text here.
    chooser->saveBlock = [](PVLFormValues& values, pvl::ManagedObject* row) {
        if (!row || !values.contains(kAppPath))
            return;
        const QVariant appPath = values.value(kAppPath);
        row->setValueForKey(kLaunchPath, PVLFormIsNullObject(appPath) ? QVariant() : QVariant(chooserResult(appPath)));
    };
    // Fills the button only while the form has no value for it, so a choice made but not yet saved
    // survives another load.
    chooser->loadingBlock = [](PVLFormValues& values, pvl::ManagedObject* row) {
        const QString stored = storedText(row, kLaunchPath);
        if (!values.contains(kAppPath) && !stored.isNull())
            values.insert(kAppPath, PVLFormDefaultAction::buttonDictForAppPath(stored));
    };

    PVLFormItemPtr display = item(PVLFormTypeTitleField, kDisplay, {}, localizedString("Selected App:"));
    display->formOption = QVariantMap{{QStringLiteral("lightInfoText"), true}};
    const QString prefix = localizedString(shape.prefix);
    // Reads the form value and not the row, so it needs the chooser's loading block to have filled
    // appPath first; the chooser stands before this row in the returned list. With no dictionary
    // there, the row gets no text.
    display->loadingBlock = [prefix](PVLFormValues& values, pvl::ManagedObject*) {
        const QVariant appPath = values.value(kAppPath);
        // One arg call puts in both texts in a single pass, so percent signs in an encoded path,
        // such as "%20", are not taken for place markers.
        if (appPath.typeId() == QMetaType::QVariantMap)
            values.insert(kDisplay, QStringLiteral("%1 %2").arg(prefix, chooserResult(appPath)));
    };
    return {titleRow(localizedString(shape.title)), infoRow(localizedString(shape.info)), chooser, display};
}

// Takes files and folders alike and sets no type filter, whereas the workflow group builds its own
// request that takes files only.
PVLFileDialogRequest appPanel()
{
    PVLFileDialogRequest panel;
    panel.directory = PVLFileDialogRunner::applicationsFolder();
    panel.chooseFiles = true;
    panel.chooseDirectories = true;
    return panel;
}

// The launch group and the workflow group share these three texts. They are turned into the user's
// language in chooserRows, not here.
const char* const kOpenAnythingTitle = "Select App / File / Folder / Script:";
const char* const kOpenAnythingInfo =
    "You can select apps, but also files, folders or scripts. Pivolan will open the selected file or folder as if "
    "you'd double-click it in the file manager.";
const char* const kOpenAnythingButton = "Select App / File / ...";

// ---- show or hide a specific app -----------------------------------------------------------

struct ShowHideOption
{
    // Id of the checkbox, and so the key of its form value.
    const char* field;
    // Name of the option in the stored JSON. If it is renamed, options that were stored under the
    // old name read as off.
    const char* key;
    const char* title;
};
// The checkboxes, the save and the load all loop over this table, so a new entry needs no other
// code. Rows stored before the entry existed load it as off.
const ShowHideOption kShowHideOptions[] = {
    {"showHideOnlyHide", "PVLShowHideSpecificAppOnlyHide", "Only Hide"},
    {"showHideOnlyShow", "PVLShowHideSpecificAppOnlyShow", "Only Show"},
    {"showHideDoNotLaunchIfNotRunningAlready", "PVLShowHideSpecificAppOnlyIfRunning",
     "Only Perform If App Is Already Running"},
    {"showHideSendCMDN", "PVLShowHideSpecificAppCMDN", "Send Ctrl+N, If No Open Windows"},
};

// The app a stored 177 text names: an installed app's identifier gives its desktop
// entry, a text with "/" is a path; anything else names nothing.
QString resolvedApp(const QString& stored)
{
    const QString entry = PVLImageHelpers::desktopEntryPath(stored);
    if (!entry.isEmpty())
        return entry;
    return stored.contains(QLatin1Char('/')) ? stored : QString();
}

// Rewrites the whole text from the form, so other keys that were in the stored JSON are dropped. A
// checkbox with no form value is written as false. With just "Only Hide" ticked,
// PVLShowHideSpecificAppOnlyHide is true and the other three are false.
void saveShowHideOptions(PVLFormValues& values, pvl::ManagedObject* row)
{
    if (!row)
        return;
    QJsonObject options;
    for (const ShowHideOption& o : kShowHideOptions)
        options.insert(QLatin1String(o.key), values.value(QLatin1String(o.field)).toBool());
    row->setValueForKey(kActionString, QString::fromUtf8(QJsonDocument(options).toJson(QJsonDocument::Compact)));
}

// Unlike the chooser's loading block, this one does not check for existing values: the stored
// options replace what the form holds.
void loadShowHideOptions(PVLFormValues& values, pvl::ManagedObject* row)
{
    const QString stored = storedText(row, kActionString);
    if (stored.isNull())
        return;
    // A text that is not a JSON object parses to an empty object, so all four boxes are then set
    // to off. With no stored text the form is left untouched.
    const QJsonObject options = QJsonDocument::fromJson(stored.toUtf8()).object();
    for (const ShowHideOption& o : kShowHideOptions)
        values.insert(QLatin1String(o.field), options.value(QLatin1String(o.key)).toBool());
}

// ---- scripts ---------------------------------------------------------------------------------

constexpr qint64 kAppleScriptBlocking = 172;
// The four numbers encode two choices, the language and whether the script runs in the background.
// The background number is the higher one for AppleScript (195 against 172) but the lower one for
// JavaScript (252 against 253), so the order of the numbers says nothing.
constexpr qint64 kAppleScriptBackground = 195;
constexpr qint64 kJavaScriptBackground = 252;
constexpr qint64 kJavaScriptBlocking = 253;

bool isScriptAction(qint64 action)
{
    return action == kAppleScriptBlocking || action == kAppleScriptBackground || action == kJavaScriptBackground ||
        action == kJavaScriptBlocking;
}

void loadScriptSettings(PVLFormValues& values, pvl::ManagedObject* row)
{
    // A dictionary already in the form may hold unsaved edits, so it is not rebuilt from the row.
    if (values.contains(kScriptSettings) || !row)
        return;
    const qint64 action = row->valueForKey(QStringLiteral("action")).toLongLong();
    QVariantMap s;
    // The language is not stored as text; it follows from the action number. Action 253 gives type
    // 1 with the background switch off, and action 195 gives type 0 with it on.
    s.insert(PVLFormAppleScriptCell::kScriptType,
             action == kJavaScriptBackground || action == kJavaScriptBlocking ? 1 : 0);
    const QString source = storedText(row, kLaunchPath);
    if (!source.isNull())
        s.insert(PVLFormAppleScriptCell::kSource, source);
    const QString path = storedText(row, kActionString);
    // A stored path is what marks the script as a file. The source is loaded in either case, so
    // the editor has it even while a file is in use.
    s.insert(PVLFormAppleScriptCell::kUsePath, !path.isEmpty());
    if (!path.isEmpty())
        s.insert(PVLFormAppleScriptCell::kPath, path);
    s.insert(PVLFormAppleScriptCell::kRunInBackground,
             action == kAppleScriptBackground || action == kJavaScriptBackground);
    values.insert(kScriptSettings, s);
}

// The reverse of loadScriptSettings. If the form holds no script dictionary, the row stays as it
// is.
void saveScriptSettings(PVLFormValues& values, pvl::ManagedObject* row)
{
    if (!row || values.value(kScriptSettings).typeId() != QMetaType::QVariantMap)
        return;
    // The form can hold script settings while another action is selected. Without this test the
    // source would overwrite that action's launchPath, and the last step could set the row back to
    // a script action.
    if (!isScriptAction(
            PVLFormDefaultAction::actionNumberOfSelection(values.value(PVLFormDefaultAction::kSelectedAction))))
        return;
    const QVariantMap s = values.value(kScriptSettings).toMap();
    const QVariant source = s.value(PVLFormAppleScriptCell::kSource);
    // A source that is missing or not a text keeps the stored one. This comes before the path
    // test, so the inline source is stored even when the script is a file.
    if (source.typeId() == QMetaType::QString)
        row->setValueForKey(kLaunchPath, source);
    // For a file, a path that is not a text keeps the stored path, and the early return leaves the
    // action number unchanged.
    if (s.value(PVLFormAppleScriptCell::kUsePath).toBool()) {
        const QVariant path = s.value(PVLFormAppleScriptCell::kPath);
        if (path.typeId() == QMetaType::QString)
            row->setValueForKey(kActionString, path);
        return;
    }
    // Inline source: no file path, and the action follows the language and the switch.
    row->setValueForKey(kActionString, QVariant());
    // Without the type the language is unknown. Reading the missing key as false would turn a
    // JavaScript action into an AppleScript one, so the action number is kept.
    if (!s.contains(PVLFormAppleScriptCell::kScriptType))
        return;
    const bool javaScript = s.value(PVLFormAppleScriptCell::kScriptType).toBool();
    const bool background = s.value(PVLFormAppleScriptCell::kRunInBackground).toBool();
    // JavaScript with the switch off gives 253; AppleScript with it on gives 195. Changing the
    // switch therefore moves the row to the number of the other script group.
    const qint64 action = javaScript ? (background ? kJavaScriptBackground : kJavaScriptBlocking)
                                     : (background ? kAppleScriptBackground : kAppleScriptBlocking);
    row->setValueForKey(QStringLiteral("action"), action);
}

void loadShellScriptSettings(PVLFormValues& values, pvl::ManagedObject* row)
{
    if (values.contains(kShellScriptSettings) || !row)
        return;
    QVariantMap s;
    const QString script = storedText(row, kLaunchPath);
    if (!script.isEmpty())
        s.insert(PVLFormShellScriptCell::kScript, script);
    const QString configuration = storedText(row, kActionString);
    // The second text counts as a configuration only if it contains the cell's separator; any
    // other text is not passed to the editor.
    if (configuration.contains(PVLFormShellScriptCell::kSeparator))
        s.insert(PVLFormShellScriptCell::kConfig, configuration);
    // The dictionary is put in even when it is empty, which also lets a later save pass its type
    // check.
    values.insert(kShellScriptSettings, s);
}

// Both attributes are written on each save that finds a dictionary. A part that is missing or not
// a text clears its attribute, whereas saveScriptSettings keeps the stored source in that case.
void saveShellScriptSettings(PVLFormValues& values, pvl::ManagedObject* row)
{
    if (!row || values.value(kShellScriptSettings).typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap s = values.value(kShellScriptSettings).toMap();
    const auto text = [&s](const QString& key) {
        const QVariant v = s.value(key);
        return v.typeId() == QMetaType::QString ? v : QVariant();
    };
    row->setValueForKey(kLaunchPath, text(PVLFormShellScriptCell::kScript));
    row->setValueForKey(kActionString, text(PVLFormShellScriptCell::kConfig));
}

} // namespace

PVLFormItemPtr PVLFormDefaultAction::launchApplicationFileOrWhateverAction()
{
    PVLFormItemPtr chooser;
    const QList<PVLFormItemPtr> rows = chooserRows(
        {kOpenAnythingTitle, kOpenAnythingInfo, kOpenAnythingButton, appPanel(), true, "Saved Path:"}, chooser);
    return actionGroup({49}, rows);
}

PVLFormItemPtr PVLFormDefaultAction::openFinderSelectionWithApp()
{
    PVLFormItemPtr chooser;
    const QList<PVLFormItemPtr> rows =
        chooserRows({"Select App :", "The currently selected file in Finder will be opened using the selected app.",
                     "Select App", appPanel(), false, "Saved Path:"},
                    chooser);
    return actionGroup({157, 176}, rows);
}

PVLFormItemPtr PVLFormDefaultAction::startAutomatorWorkflow()
{
    // Differs from appPanel in its start folder, in refusing folders and in accepting only the
    // "workflow" type.
    PVLFileDialogRequest panel;
    panel.directory = QDir::homePath();
    panel.chooseFiles = true;
    panel.chooseDirectories = false;
    panel.allowedFileTypes = {QStringLiteral("workflow")};
    PVLFormItemPtr chooser;
    const QList<PVLFormItemPtr> rows =
        chooserRows({kOpenAnythingTitle, kOpenAnythingInfo, kOpenAnythingButton, panel, false, "Saved Path:"}, chooser);
    return actionGroup({138}, rows);
}

PVLFormItemPtr PVLFormDefaultAction::showHideSpecificApplication()
{
    // chooserRows fills this with the same button that is in the list, so the blocks set below
    // replace the standard ones of that row. The display row keeps its own block and shows
    // whatever the button holds.
    PVLFormItemPtr chooser;
    QList<PVLFormItemPtr> rows =
        chooserRows({"Select App to Show/Hide:",
                     "Select the application that you want to show and hide when triggering this action.", "Select App",
                     appPanel(), true, "Saved App:"},
                    chooser);
    // A cleared choice clears the stored app; a dictionary without a result keeps it.
    chooser->saveBlock = [](PVLFormValues& values, pvl::ManagedObject* row) {
        if (!row || !values.contains(kAppPath))
            return;
        const QVariant appPath = values.value(kAppPath);
        if (PVLFormIsNullObject(appPath))
            row->setValueForKey(kLaunchPath, QVariant());
        else if (appPath.toMap().contains(PVLFormButton::kResult))
            row->setValueForKey(kLaunchPath, chooserResult(appPath));
    };
    // The stored text may be an app's identifier instead of a path, so it is resolved before it
    // goes into the button. Like the standard block, it leaves an existing form value alone.
    chooser->loadingBlock = [](PVLFormValues& values, pvl::ManagedObject* row) {
        const QString stored = storedText(row, kLaunchPath);
        if (values.contains(kAppPath) || stored.isNull())
            return;
        const QString app = resolvedApp(stored);
        values.insert(kAppPath, PVLFormDefaultAction::buttonDictForAppPath(app.isEmpty() ? QString() : app));
    };
    rows << PVLFormItem::separatorItem();
    for (const ShowHideOption& o : kShowHideOptions) {
        PVLFormItemPtr box = item(PVLFormTypeCheckbox, QLatin1String(o.field), {}, localizedString(o.title));
        // The boxes have no key path and no blocks of their own, because all four end up in one
        // JSON text. The group's two blocks below read and write them together.
        box->canSaveWithoutKeyPath = true;
        rows << box;
    }
    PVLFormItemPtr group = actionGroup({177}, rows);
    group->saveBlock = saveShowHideOptions;
    group->loadingBlock = loadShowHideOptions;
    return group;
}

// Each of the two groups covers both languages, so a change of language stays within the group,
// while a change of the background switch leads to the other one.
PVLFormItemPtr PVLFormDefaultAction::runAppleScriptInBackground(bool background)
{
    PVLFormItemPtr script = item(PVLFormTypeAppleScript, kScriptSettings);
    script->canSaveWithoutKeyPath = true;
    script->loadingBlock = loadScriptSettings;
    script->saveBlock = saveScriptSettings;
    return actionGroup(background ? QList<qint64>{kAppleScriptBackground, kJavaScriptBackground}
                                  : QList<qint64>{kAppleScriptBlocking, kJavaScriptBlocking},
                       {script});
}

// One form item holds both the script and its configuration. The action number is fixed, so unlike
// the script editors its save block does not touch the row's action.
PVLFormItemPtr PVLFormDefaultAction::runShellTaskScript()
{
    PVLFormItemPtr shell = item(PVLFormTypeShellScript, kShellScriptSettings);
    shell->canSaveWithoutKeyPath = true;
    shell->loadingBlock = loadShellScriptSettings;
    shell->saveBlock = saveShellScriptSettings;
    return actionGroup({206}, {shell});
}
