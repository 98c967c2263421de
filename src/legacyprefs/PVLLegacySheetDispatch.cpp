/*
 * Opens the configuration sheets of the legacy window and writes their results into the selected
 * row. Each opener name leads through open() to one of two tables, one for sheets with a single
 * text field and one for sheets with a class of their own, or to a few special cases. The row is
 * taken when the sheet opens and checked again when it ends, as it may have been deleted
 * meanwhile. Unless a sheet keeps the undo gate, the window's undo manager is off while it is
 * open, and the end handlers switch it on again.
 */
#include "legacyprefs/PVLLegacySheetDispatch.h"

#include "actions/PVLPredefinedAction.h"
#include "app/PVLActionTarget.h"
#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "app/startup/PVLTouchBarEngine.h"
#include "app/ui/PVLActionSettingsCodecs.h"
#include "app/ui/PVLModalWithOneTextfieldWC.h"
#include "app/ui/PVLValueStrings.h"
#include "dispatch/conditions/PVLVariableConditionBuilder.h"
#include "legacyprefs/PVLAppleScriptEditorWC.h"
#include "legacyprefs/PVLCustomClickWindowController.h"
#include "legacyprefs/PVLCustomFourFingerGestureWC.h"
#include "legacyprefs/PVLDelayWC.h"
#include "legacyprefs/PVLDisableGestureRecognitionConfiguratorWC.h"
#include "legacyprefs/PVLLegacyChoosers.h"
#include "legacyprefs/PVLLegacyTriggerTables.h"
#include "legacyprefs/PVLPreferencesAppsController.h"
#include "legacyprefs/PVLPreferencesWindow.h"
#include "legacyprefs/PVLSheet.h"
#include "legacyprefs/PVLSmallConfigurationSheets.h"
#include "legacyprefs/PVLTouchBarTraitsController.h"
#include "legacyprefs/ShortcutForSpecificAppWC.h"
#include "legacyprefs/WindowController.h"
#include "model/Gesture.h"
#include "model/lifecycle/PVLStoreEngines.h"
#include "model/vocabulary/PVLLocalization.h"
#include "preferences/forms/PVLFormSheets.h"

#include <QAbstractButton>
#include <QHash>
#include <QLineEdit>
#include <QPointer>

#include <functional>

namespace PVLLegacySheetDispatch {

namespace {

// These numbers are written into rows or compared with what rows hold, so changing one breaks the
// match with rows already stored.
constexpr qint64 kKeySequenceType = 624;
constexpr qint64 kSheetTouchBarClass = 12;
constexpr qint64 kUnlockScreenAction = 159;
constexpr qint64 kDelayAction = 129;
constexpr qint64 kDisableRecognitionAction = 144;
constexpr qint64 kCustomClickAction = 119;
constexpr double kDefaultDisableTime = 0.5;
// Rows of these types have no trait sheet: open() sends them to the swipe sheet instead.
const QList<qint64> kTouchBarSwipeTypes{644, 645, 646, 647, 648, 649};
const QList<qint64> kBluetoothTypes{616, 617, 618, 619};
const QList<qint64> kScreenCornerTypes{609, 610, 611, 612};
// One constant for the table row, the test in open() and the lookup in createActivationGroup,
// which dereferences its result without a test and so needs the strings to be equal.
constexpr const char* kCreateActivationGroup = "createActivationGroup:";

const QString kContextMenuHelp = QStringLiteral(
    "Using this you can trigger context-menu items or sub-items for the current mouse-cursor position in any "
    "application. To do this just enter the path to the item separated by ;\n\n"
    "An item is named by its title, for example \"Open Link in New Tab\" in a browser's link menu; a sub-item by its "
    "path, for example \"Share;Mail;\".\n\n"
    "An item can also be addressed by its position in parentheses: \"Share;(2)\" is the second item of the Share "
    "menu, \"(1);(2)\" the second item of the first item's sub-menu.\n\n"
    "Names that change with the state or between applications are joined with ||, for example "
    "\"Reload||Reload Page;\".\n\n"
    "* is a wildcard for variable parts of a name.");

QString menubarHelp(bool runningOnMojave)
{
    // The result is itself the key for the localisation lookup in labelFor, with the example
    // already filled in. The two variants, "(2);(2)" and "(1);(2)", are therefore two separate
    // keys, and a change of wording here changes both.
    return QStringLiteral(
               "Enter the path to the menubar item you want to click, separated by semicolons.\n\n"
               "Example: File;New;Window\n\n"
               "An item can be addressed by its position in parentheses: \"File;(2)\" or \"%1\" is the second item "
               "in the File menu.\n\n"
               "The Apple menu is addressed as apple, for example \"apple;Dock;Turn Hiding On\".\n\n"
               "Two names of one item are joined with ||, for example \"Edit;Start Dictation||Cancel Dictation\".\n\n"
               "* is a wildcard.")
        .arg(runningOnMojave ? QStringLiteral("(2);(2)") : QStringLiteral("(1);(2)"));
}

PivolanAppDelegate* delegate()
{
    return PivolanAppDelegate::shared();
}

void saveStore()
{
    if (PivolanAppDelegate* d = delegate())
        d->saveAction();
}

// The end shared by every row-writing handler after its fields: reload and save.
// Shows the written row and saves; a Touch Bar row the sheet wrote shows on the bar at
// once.
void reloadAndSave(WindowController& wc, const Gesture* written = nullptr)
{
    // The view is reloaded and the store saved even without a written row. Only a row passed in
    // can lead to the Touch Bar refresh below.
    wc.triggerTables().reloadVisibleView();
    saveStore();
    // isTouchpad() is compared with a class number here, not used as a yes or no.
    if (written && written->isTouchpad() == kSheetTouchBarClass)
        if (PivolanAppDelegate* d = delegate())
            if (PVLTouchBarEngine* touchBar = d->touchBarCenter()) {
                // The item is updated by its identifier first, then the bar is reset and shown
                // again. The forced update asks for a redraw although the current application has
                // not changed.
                touchBar->updateTouchBarItemWithUUID(written->uniqueIdentifier());
                touchBar->resetTouchBar();
                touchBar->showTouchbarForCurrentAppForceUpdate(true);
            }
}

// ---- what the window loads into a model before the sheet opens, and what a row-writing
// handler writes; keyed by opener.
using Prepare = std::function<void(WindowController&, PVLSheetModel&, Gesture*)>;
using Write = std::function<void(const PVLSheetModel&, Gesture*)>;

const QHash<QString, Prepare>& preparers()
{
    // Runs after the model has loaded the row, so what is set here overrides the loaded values.
    // The pointer casts give null for a model of another class, and the preparer then does
    // nothing.
    static const QHash<QString, Prepare> table{
        {QStringLiteral("showAppleScriptSheet:"),
         [](WindowController&, PVLSheetModel& m, Gesture*) {
             // Two openers share the script editor's class and differ only in this flag, so each
             // sets it explicitly, whatever the row had loaded.
             if (auto* s = dynamic_cast<PVLAppleScriptEditorWC*>(&m))
                 s->runInBackground = false;
         }},
        {QStringLiteral("showAppleScriptSheetBackground:"),
         [](WindowController&, PVLSheetModel& m, Gesture*) {
             if (auto* s = dynamic_cast<PVLAppleScriptEditorWC*>(&m))
                 s->runInBackground = true;
         }},
        {QStringLiteral("showConditionalActivationGroupActivatedSheet:"),
         [](WindowController&, PVLSheetModel& m, Gesture*) {
             // Three openers share the named-trigger class. This flag and the one in the next
             // entry tell the model which of the two group events it configures; the plain
             // named-trigger opener has no preparer.
             if (auto* s = dynamic_cast<PVLNamedTriggerConfigurator*>(&m))
                 s->configureConditionalActivationGroupActivated = true;
         }},
        {QStringLiteral("showConditionalActivationGroupDeactivatedSheet:"),
         [](WindowController&, PVLSheetModel& m, Gesture*) {
             if (auto* s = dynamic_cast<PVLNamedTriggerConfigurator*>(&m))
                 s->configureConditionalActivationGroupDeactivated = true;
         }},
        {QStringLiteral("showDisableGestureRecognitionSheet:"),
         [](WindowController&, PVLSheetModel& m, Gesture* row) {
             auto* s = dynamic_cast<PVLSecondsSheet*>(&m);
             // Seconds loaded from a row with another action do not belong to this sheet and give
             // way to 0.5. A row that already has action 144 keeps its own time, and without a row
             // the default applies.
             if (s && (!row || row->action() != kDisableRecognitionAction))
                 s->seconds = kDefaultDisableTime;
         }},
        {QStringLiteral("showTapSequenceSelector"),
         [](WindowController&, PVLSheetModel& m, Gesture* row) {
             auto* s = dynamic_cast<PVLCustomFourFingerGestureWC*>(&m);
             // The row's gesture config is handed to the sheet as the sequence to start from; an
             // empty one leaves the sheet as it was loaded.
             if (s && row && !row->gestureConfig().isEmpty())
                 s->showWithCustomTapSequence(row->gestureConfig());
         }},
    };
    return table;
}

const QHash<QString, Write>& writers()
{
    // Consulted only for class sheets that do not end as Generic, and only with a row present, so
    // the row is used without a test. The casts are to references and throw when the model has
    // another class: an opener listed here must keep the class it has in classSheets().
    static const QHash<QString, Write> table{
        {QStringLiteral("showDelaySheet:"),
         [](const PVLSheetModel& m, Gesture* row) {
             const auto& s = dynamic_cast<const PVLSecondsSheet&>(m);
             // The time is stored as text with six decimals: 1.5 becomes "1.500000". The shortcut
             // is cleared below so that none from an earlier action stays in the row.
             row->setLaunchPath(QString::asprintf("%f", s.seconds));
             row->setAction(kDelayAction);
             row->setShortcut(QString());
         }},
        {QStringLiteral("showDisableGestureRecognitionSheet:"),
         [](const PVLSheetModel& m, Gesture* row) {
             const auto& s = dynamic_cast<const PVLSecondsSheet&>(m);
             row->setAction(kDisableRecognitionAction);
             // Two decimals here, unlike the delay: the default 0.5 is stored as "0.50".
             row->setLaunchPath(QString::asprintf("%.2f", s.seconds));
         }},
        {QStringLiteral("showCustomClickSheet:"),
         [](const PVLSheetModel& m, Gesture* row) {
             const auto& s = dynamic_cast<const PVLCustomClickWindowController&>(m);
             row->setAction(kCustomClickAction);
             row->setShortcut(QString());
             // The click is spread over two fields: button index and modifiers are packed into the
             // launch path, and the up/down mode goes as a number into the additional action
             // string. Both must be written together to describe one click.
             row->setLaunchPath(PVLCustomClick::toString(int(s.selectedMouseClickIndex),
                                                         PVLValueStrings::integerValue(s.modifierBitmask)));
             row->setAdditionalActionString(QString::number(s.customClickUpDownMode));
         }},
        {QStringLiteral("showKeySequenceConfigurator:"),
         [](const PVLSheetModel& m, Gesture* row) {
             m.saveIntoRow(row);
             // Set after the model has saved, so this type stands whatever saveIntoRow put into
             // the row.
             row->setGestureType(kKeySequenceType);
         }},
    };
    return table;
}

// Where a handler's return-code test lets it write.
bool writes(DidEnd kind, int code)
{
    // Decides by the return code alone. Always answers true even for a cancelled sheet, and
    // classSheetDidEnd handles that case itself. AboveZero refuses 0 and negative codes, while
    // NotCancelled refuses just the one cancel code.
    switch (kind) {
    case DidEnd::AboveZero:
        return code > 0;
    case DidEnd::NotCancelled:
        return code != PVLSheetModel::kCancelled;
    case DidEnd::Always:
    case DidEnd::Generic:
        return true;
    }
    return false;
}

QWidget* windowOf(WindowController& wc)
{
    // Null while the window is not loaded. Callers pass that on as "no parent", and
    // openDialogSheet then blocks the whole application instead of one window.
    return wc.isWindowLoaded() ? wc.window() : nullptr;
}

// The end of a sheet with a class of its own.
void classSheetDidEnd(WindowController& wc, const ClassSheet& sheet, PVLSheetModel& model, Gesture* row, int code)
{
    // Done before any of the returns below, so the gate opens again whether the sheet was saved,
    // cancelled or lost its row.
    wc.setEnableWCUndoManager(true);
    const QString opener = QLatin1String(sheet.opener);
    // Undoes what openClassSheet set for this opener, on cancel as well as on save.
    if (opener == QLatin1String("showSendShortcutToAppSheet:"))
        wc.setModalWindowController(nullptr);
    // The recording flag must fall however the sheet ended, or the program would go on treating
    // key presses as being recorded.
    if (opener == QLatin1String("showKeySequenceConfigurator:"))
        if (PivolanAppDelegate* d = delegate())
            d->setCurrentlyRecordingShortcut(false);
    if (sheet.didEnd == DidEnd::Generic) {
        // The sheet writes its row itself and saves what must be stored at once.
        if (code == PVLSheetModel::kSaved && row) {
            // Generic sheets write through their own model and skip the writers table, so an entry
            // there for such an opener would have no effect. Saving happens here because
            // genericDidEnd only refreshes.
            model.saveIntoRow(row);
            saveStore();
        }
        genericDidEnd(wc);
        return;
    }
    if (sheet.logTag && opener == QLatin1String("showCustomClickSheet:"))
        PVLLog(QLatin1String(sheet.logTag), "SAVE");
    // Cancelling the custom-click or paste-text sheet leaves the row as it was.
    const bool cancelled = sheet.didEnd == DidEnd::Always && code == PVLSheetModel::kCancelled;
    // Three cases leave the row alone: the code does not allow writing, there is no row (none was
    // selected, or it was deleted while the sheet was open), or an Always sheet was cancelled. An
    // Always sheet still reloads and saves, without naming a written row, so the Touch Bar is not
    // refreshed.
    if (!writes(sheet.didEnd, code) || !row || cancelled) {
        if (sheet.didEnd == DidEnd::Always)
            reloadAndSave(wc);
        return;
    }
    // value() answers an empty function for an opener without a writer, and the model's own
    // saveIntoRow is used then. The delay sheet, for example, has a writer, while the preset sheet
    // does not.
    const Write write = writers().value(opener);
    if (write)
        write(model, row);
    else
        model.saveIntoRow(row);
    // Reached only after a write, so the button's text changes once a sequence exists and not on
    // cancel. It is found by its object name and skipped when the window is not loaded.
    if (opener == QLatin1String("showKeySequenceConfigurator:"))
        if (auto* button = windowOf(wc)
                ? windowOf(wc)->findChild<QAbstractButton*>(QStringLiteral("recordKeySequenceButton"))
                : nullptr)
            button->setText(pvl::localizedString("Change Key Sequence"));
    reloadAndSave(wc, row);
}

// A sheet that writes what it edits itself: it ends with genericDidEnd, whatever its code.
void openDialogSheet(WindowController& wc, const ClassSheet& sheet, QDialog* dialog)
{
    QWidget* window = windowOf(wc);
    // setParent with flags replaces the window flags, so the dialog's own are passed along with
    // the sheet flag added. It also hides the dialog, which openOnScreen shows later.
    if (window)
        dialog->setParent(window, dialog->windowFlags() | Qt::Sheet);
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    if (!sheet.keepsGate)
        wc.setEnableWCUndoManager(false);
    // The controller may be destroyed before the dialog finishes. The guarded pointer then skips
    // the refresh, and the dialog is still disposed of.
    QPointer<WindowController> target(&wc);
    QObject::connect(
        dialog, &QDialog::finished, dialog,
        [target, dialog] {
            if (target)
                genericDidEnd(*target);
            // Deleted later and not at once, since this runs inside the dialog's own finished
            // signal.
            dialog->deleteLater();
        },
        Qt::SingleShotConnection);
    PVLFormSheets::openOnScreen(dialog, window);
}

void openClassSheet(WindowController& wc, const ClassSheet& sheet, Gesture* row)
{
    const QString opener = QLatin1String(sheet.opener);
    const QString className = QLatin1String(sheet.className);
    if (sheet.logTag)
        PVLLog(QLatin1String(sheet.logTag), "SHOW");
    QWidget* window = windowOf(wc);
    // No model means the class belongs to the form sheets' factory, and the dialog path takes
    // over. Its sheets write the row themselves, so neither preparers nor writers apply to them.
    std::unique_ptr<PVLSheetModel> model = PVLSheets::makeModel(className);
    if (!model) {
        // A sheet of another subsystem, made for the row by its own factory.
        QDialog* dialog = PVLFormSheets::shared().makeSheet(className, row);
        if (!dialog) {
            // Leaving here is harmless to the window's state, because the undo gate has not been
            // closed yet.
            PVLLog("LEGACYSHEET", "no sheet %1 for %2: nothing opened", className, opener);
            return;
        }
        openDialogSheet(wc, sheet, dialog);
        return;
    }
    // The order matters: the model first takes over the row, then the preparer adjusts it for this
    // opener, and only then is the window built around it. The row may be null when nothing is
    // selected.
    model->loadFromRow(row);
    if (const Prepare prepare = preparers().value(opener))
        prepare(wc, *model, row);
    // Ownership of the model moves into the sheet window, so from here on it is reached through
    // sheetWindow->model() and the local pointer is empty.
    auto* sheetWindow = new PVLSheetWindow(std::move(model));
    // A sheet of one number: Return in its field saves it, as the field is all it has.
    if (dynamic_cast<PVLSecondsSheet*>(&sheetWindow->model()))
        if (auto* edit = qobject_cast<QLineEdit*>(sheetWindow->fieldWidget(PVLSecondsSheet::kField)))
            QObject::connect(edit, &QLineEdit::returnPressed, sheetWindow,
                             [sheetWindow] { sheetWindow->model().confirm(); });
    if (!sheet.keepsGate)
        wc.setEnableWCUndoManager(false);
    // Registers the sheet with the controller for as long as it is open; classSheetDidEnd clears
    // it again.
    if (opener == QLatin1String("showSendShortcutToAppSheet:"))
        wc.setModalWindowController(sheetWindow);
    QPointer<WindowController> target(&wc);
    Gesture* edited = row;
    // The table row is copied into the callback and the controller is guarded. A row marked as
    // deleted in the meantime is handed on as null, so the end handler still restores the window
    // but writes nothing.
    sheetWindow->beginSheet(window, [target, sheet, edited](PVLSheetModel& m, int code) {
        if (target)
            classSheetDidEnd(*target, sheet, m, edited && !edited->isDeleted() ? edited : nullptr, code);
    });
}

void openOneFieldSheet(WindowController& wc, const OneFieldSheet& sheet, Gesture* row)
{
    if (sheet.logTag)
        PVLLog(QLatin1String(sheet.logTag), "SHOW");
    auto* dialog = new PVLModalWithOneTextfieldWC(windowOf(wc));
    dialog->setLabelString(labelFor(sheet));
    dialog->setTextFieldString(initialFieldText(sheet, row));
    // This kind of sheet has no exception for the gate: it closes here and opens again in the
    // callback, before the code is looked at.
    wc.setEnableWCUndoManager(false);
    QPointer<WindowController> target(&wc);
    Gesture* edited = row;
    // The pointer outlives this call because the entries live in the static table of
    // oneFieldSheets(). An entry built on the stack would not do.
    const OneFieldSheet* entry = &sheet;
    dialog->beginSheet([target, edited, entry, dialog](int code, const QString& text) {
        dialog->deleteLater();
        if (!target)
            return;
        target->setEnableWCUndoManager(true);
        Gesture* r = edited;
        // Only a code above 0 saves. On cancel, or when the row is missing or deleted, the view is
        // not reloaded and the store not saved.
        if (code <= 0 || !r || r->isDeleted())
            return;
        // Two writes make the row complete: the text goes under the value key and a fixed number
        // under the written key. For "showURLSheet:" that is launchPath = text and action = 59.
        // The text is written as entered, even when it is empty.
        r->setValueForKey(QLatin1String(entry->valueKey), text);
        r->setValueForKey(QLatin1String(entry->writtenKey), entry->written);
        reloadAndSave(*target, r);
    });
}

} // namespace

QString openerForAction(qint64 action)
{
    // The action selector's configuring operations, and the numbers the selector offers
    // under another number (193, 252, 253) or configures in a way of its own (168, the
    // snap-area chooser).
    static const QHash<qint64, QString> own{
        {168, QString()},
        {193, QStringLiteral("showPasteCustomTextSheet:")},
        {252, QStringLiteral("showAppleScriptSheetBackground:")},
        {253, QStringLiteral("showAppleScriptSheet:")},
    };
    // A found but empty entry differs from a missing one: 168 answers an empty opener, which
    // configureCurrentAction takes as nothing to open, while a number not listed goes on to the
    // predefined actions.
    const auto it = own.constFind(action);
    return it != own.constEnd() ? *it : PVLPredefinedAction::selectorForAction(action);
}

const QList<OneFieldSheet>& oneFieldSheets()
{
    // Entries are found by opener, and the first match wins. The matching numbers may be more than
    // the one written: both terminal sheets accept rows with action 137 or 246 and so show each
    // other's command, but one writes 137 and the other 246, which switches the row between the
    // two.
    static const QList<OneFieldSheet> table{
        {"showContextMenuClickSheet:",
         "saveContextMenuClick:returnCode:contextInfo:",
         "action",
         {162},
         "launchPath",
         true,
         nullptr,
         "Enter path to contextmenu item separated by ;",
         nullptr,
         true,
         "action",
         162,
         nullptr},
        {"showMenubarClickSheet:",
         "saveMenubarClick:returnCode:contextInfo:",
         "action",
         {124},
         "launchPath",
         true,
         nullptr,
         "Enter path to menubar item separated by ;",
         nullptr,
         true,
         "action",
         124,
         nullptr},
        {"showOpenTouchBarGroupSheet:",
         "saveOpenTouchBarGroupName:returnCode:contextInfo:",
         "action",
         {205},
         "launchPath",
         true,
         nullptr,
         "Enter the Touch Bar Group name.",
         "Enter the Touch Bar Group name. If there are multiple with the same name, one will be chosen at random "
         "(application specific will be preferred).",
         true,
         "action",
         205,
         nullptr},
        {"showURLSheet:",
         "saveURL:returnCode:contextInfo:",
         "action",
         {59},
         "launchPath",
         true,
         nullptr,
         "Enter the URL you want to open, e.g. https://example.org/search?q=%@ (hit enter to save)",
         "Enter the URL to open. %@ will be replaced with the currently selected text or the content of your "
         "clipboard",
         true,
         "action",
         59,
         nullptr},
        {"selectNamedTriggerSheet:",
         "saveNamedTriggerAction:returnCode:contextInfo:",
         "action",
         {248},
         "launchPath",
         false,
         nullptr,
         "",
         "Enter the name of the Named Trigger you want to trigger:",
         false,
         "action",
         248,
         "SELECTNAME"},
        {"showTerminalCommandSheet:",
         "saveTerminalCommand:returnCode:contextInfo:",
         "action",
         {137, 246},
         "launchPath",
         false,
         nullptr,
         "",
         "Enter the terminal command you want to execute:",
         false,
         "action",
         137,
         "SHTOTerminal"},
        {"showTerminalCommandSheetBlocking:",
         "saveTerminalCommandBlocking:returnCode:contextInfo:",
         "action",
         {137, 246},
         "launchPath",
         false,
         nullptr,
         "",
         "Enter the terminal command you want to execute:",
         false,
         "action",
         246,
         "SHTOTerminal"},
        {"showDistributedNotificationSheet:",
         "saveDistributedNotification:returnCode:contextInfo:",
         "action",
         {136},
         "launchPath",
         false,
         nullptr,
         "",
         "Enter the name which will be used for the distributed notification (this functionality is probably only "
         "useful for developers or very advanced users):",
         false,
         "action",
         136,
         "SHTOTerminal"},
        {"showReceiveNotificationSheet:",
         "saveReceiveNotification:returnCode:contextInfo:",
         "gestureType",
         {607},
         "gestureConfig",
         false,
         "launchPath",
         "",
         "Enter the name of the distributed notification PVL should look for:",
         false,
         "gestureType",
         607,
         "SHTONOTI"},
        {"showSerialNumberSheet:",
         "saveMacSerialNumberSheet:returnCode:contextInfo:",
         "gestureType",
         {641},
         "gestureConfig",
         true,
         nullptr,
         "",
         "Enter the Serial Number of the Mac on which this action should be executed after launching PVL.",
         false,
         "gestureType",
         641,
         "SHTONOTI"},
    };
    return table;
}

const OneFieldSheet* oneFieldSheet(const QString& opener)
{
    // Answers the address of an entry in the static table, which stays valid for the rest of the
    // run.
    for (const OneFieldSheet& row : oneFieldSheets())
        if (opener == QLatin1String(row.opener))
            return &row;
    return nullptr;
}

QString initialFieldText(const OneFieldSheet& sheet, const Gesture* row)
{
    const QString initial =
        sheet.localized ? pvl::localizedString(sheet.initialText) : QString::fromUtf8(sheet.initialText);
    // A row of another kind does not lend its text to the field: the terminal sheet on a row with
    // action 59 starts with its own initial text, but on a row with action 246 and launch path
    // "ls" it starts with "ls".
    if (!row || !sheet.matches.contains(row->valueForKey(QLatin1String(sheet.matchKey)).toLongLong()))
        return initial;
    QString value = row->valueForKey(QLatin1String(sheet.valueKey)).toString();
    // Used by the receive-notification sheet: an empty gestureConfig lets the name come from
    // launchPath.
    if (value.isEmpty() && sheet.fallbackKey)
        value = row->valueForKey(QLatin1String(sheet.fallbackKey)).toString();
    // Some sheets show their hint instead of an empty field. The others show the empty value as it
    // is.
    if (sheet.needsValue && value.isEmpty())
        return initial;
    return value;
}

QString labelFor(const OneFieldSheet& sheet)
{
    // Two sheets in the table have no label, the context-menu and the menu-bar one, and get the
    // long help texts below instead. A new entry without a label would get the context-menu help.
    if (sheet.label)
        return sheet.localized ? pvl::localizedString(sheet.label) : QString::fromUtf8(sheet.label);
    if (QLatin1String(sheet.opener) == QLatin1String("showMenubarClickSheet:")) {
        const PivolanAppDelegate* d = delegate();
        // Without an application delegate the Mojave variant of the example is chosen.
        return pvl::localizedString(menubarHelp(!d || d->runningOnMojave()));
    }
    return pvl::localizedString(kContextMenuHelp);
}

const QList<ClassSheet>& classSheets()
{
    using enum DidEnd;
    // The class name is tried as a model first and then with the form sheets' factory. The third
    // column sets when the end may write the row. A true in the fourth leaves the undo gate as it
    // is on opening, which applies to the mouse-to-corner and the Touch Bar swipe sheet. Openers
    // that share a class, such as the two script sheets, are told apart by their preparers.
    static const QList<ClassSheet> table{
        {"showSaveWindowLayoutSheet:", "PVLWindowLayoutSaver", Generic, false, nullptr},
        {"showMouseClickHelp:", "PVLMouseClickHelpController", Generic, false, nullptr},
        {"configureDrawingGesture:", "PVLMouseGestureRecorder", Generic, false, nullptr},
        {kCreateActivationGroup, "PVLVariableConditionBuilder", Generic, false, nullptr},
        {"showPasteCustomTextSheet:", "PVLPasteCustomTextWC", Always, false, nullptr},
        {"showShellTaskConfigurator:", "PVLShellTaskWC", Generic, false, nullptr},
        {"showCustomMoveResizeConfigurator:", "PVLCustomResizeConfigurator", Generic, false, nullptr},
        {"showCustomPasteConfigurator:", "PVLCustomPasteConfigurator", Generic, false, nullptr},
        {"showFloatingHTMLConfigurator:", "PVLFloatingHTML", Generic, false, nullptr},
        {"showScreenshotConfigurator:", "PVLScreencaptureConfig", Generic, false, nullptr},
        {"showDisableGestureRecognitionSheet:", "PVLDisableGestureRecognitionConfiguratorWC", NotCancelled, false,
         "DisableGestureRec"},
        {"showTouchBarSettings:", "PVLTouchBarSettingsWC", Generic, false, nullptr},
        {"showCustomClickSheet:", "PVLCustomClickWindowController", Always, false, "CUSTOMCLICK"},
        {"showMoveMouseToCornerSheet:", "PVLMoveMouseToCornerWC", Generic, true, "MOTOCO"},
        {"showNamedTriggerSheet:", "PVLNamedTriggerConfigurator", Generic, false, "SELECTNAME"},
        {"showConditionalActivationGroupActivatedSheet:", "PVLNamedTriggerConfigurator", Generic, false, "SELECTNAME"},
        {"showConditionalActivationGroupDeactivatedSheet:", "PVLNamedTriggerConfigurator", Generic, false,
         "SELECTNAME"},
        {"showAppleScriptSheet:", "PVLAppleScriptEditorWC", AboveZero, false, nullptr},
        {"showAppleScriptSheetBackground:", "PVLAppleScriptEditorWC", AboveZero, false, nullptr},
        {"configureHUDAction:", "PVLHUDActionConfigurator", Generic, false, nullptr},
        {"configureHapticFeedbackAction:", "PVLHapticFeedbackActionConfigurator", Generic, false, nullptr},
        {"showPresetSheet:", "PVLPresetSelectorWindowController", AboveZero, false, "SHTOAPPPreset"},
        {"showTogglePresetSheet:", "PVLTogglePresetWC", AboveZero, false, "SHTOAPPPreset"},
        {"showSendShortcutToAppSheet:", "ShortcutForSpecificAppWC", AboveZero, false, "SHTOAPP"},
        {"showKeySequenceConfigurator:", "PVLKeySequenceConfigurator", AboveZero, false, nullptr},
        {"showMousePositionSheet:", "MoveMouseToPositionWindowController", Generic, false, "SHDelay"},
        {"showDelaySheet:", "PVLDelayWC", AboveZero, false, "SHDelay"},
        {"showTapSequenceSelector", "PVLCustomFourFingerGestureWC", Generic, false, nullptr},
        {"chooseUnlockScreenPassword:", "PVLUnlockScreenConfigurator", Generic, false, nullptr},
        {"showBluetoothLESheet", "PVLBluetoothLEConfigurator", Generic, false, nullptr},
        {"showTouchBarSwipeSheet", "PVLTouchBarGestureConfigurator", Generic, true, nullptr},
    };
    return table;
}

const ClassSheet* classSheet(const QString& opener)
{
    for (const ClassSheet& row : classSheets())
        if (opener == QLatin1String(row.opener))
            return &row;
    return nullptr;
}

void genericDidEnd(WindowController& wc)
{
    // Brings the window up to date after a sheet that writes its own data: the gate opens, the
    // application list is fetched again before the visible table reloads, and the activation
    // groups are evaluated anew. The store is not saved here.
    wc.setEnableWCUndoManager(true);
    if (PVLPreferencesAppsController* apps = wc.pvlAppController())
        apps->fetchAppsAndRemoveDuplicates();
    wc.triggerTables().reloadVisibleView();
    if (PivolanAppDelegate* d = delegate(); d && d->storeEngines().contextTracker)
        d->storeEngines().contextTracker->updateActivationGroups();
}

void showAppropriateSheetForSelectedGesture(WindowController& wc, std::optional<qint64> menuTag)
{
    Gesture* row = wc.currentlySelectedObject();
    if (!row)
        return;
    // A menu choice changes the row's type first, and the sheet is then picked by the new type.
    // Without a tag the row keeps its type and its sheet simply opens again.
    if (menuTag)
        row->setGestureType(*menuTag);
    const qint64 type = row->gestureType();
    if (type == 607)
        open(wc, QStringLiteral("showReceiveNotificationSheet:"));
    else if (type == 643)
        open(wc, QStringLiteral("showNamedTriggerSheet:"));
    else if (kScreenCornerTypes.contains(type))
        open(wc, QStringLiteral("showMoveMouseToCornerSheet:"));
    else if (type == 641)
        open(wc, QStringLiteral("showSerialNumberSheet:"));
    // Rows with one of the sheets above stop here. The reload and save at the end therefore run
    // only for the Bluetooth types, whose sheet opens first, and for types without a sheet, where
    // the changed type is all there is to store.
    if (type == 607 || type == 643 || type == 641 || kScreenCornerTypes.contains(type))
        return;
    if (kBluetoothTypes.contains(type))
        open(wc, QStringLiteral("showBluetoothLESheet"));
    reloadAndSave(wc);
}

bool hasSheetForTrigger(qint64 type)
{
    // Must list the same types as the branches of showAppropriateSheetForSelectedGesture: 607,
    // 641, 643, 609 to 612 and 616 to 619. A type added in one place only would give a wrong
    // answer here.
    return type == 607 || type == 643 || type == 641 || kScreenCornerTypes.contains(type) ||
        kBluetoothTypes.contains(type);
}

void configureCurrentAction(WindowController& wc)
{
    const Gesture* row = wc.currentlySelectedObject();
    if (!row)
        return;
    const QString opener = openerForAction(row->action());
    // Goes through the window's operations and not straight to open(), so openers registered
    // elsewhere are reached too. Action 253, for example, performs "showAppleScriptSheet:", while
    // 168 has an empty opener and does nothing.
    if (!opener.isEmpty())
        wc.operations().performAction(opener);
}

// False means only that no table or special case knows the opener. True does not promise a visible
// sheet: the trait sheet without a row, or a class that no factory makes, also ends in true.
bool open(WindowController& wc, const QString& opener)
{
    Gesture* row = wc.currentlySelectedObject();
    // A missing row does not stop a one-field sheet: it opens with its initial text, and its end
    // then writes nothing.
    if (const OneFieldSheet* sheet = oneFieldSheet(opener)) {
        openOneFieldSheet(wc, *sheet, row);
        return true;
    }
    // Swipe rows are passed on to the swipe sheet by a second call of open(), which finds it in
    // the class table. For other rows the undo gate closes only after the row test, so a call
    // without a row leaves it untouched.
    if (opener == QLatin1String("showTouchBarTraitSheet:")) {
        if (row && kTouchBarSwipeTypes.contains(row->gestureType()))
            return open(wc, QStringLiteral("showTouchBarSwipeSheet"));
        if (!row)
            return true;
        wc.setEnableWCUndoManager(false);
        QPointer<WindowController> target(&wc);
        PVLTouchBarTraitsController::beginSheet(
            row, wc.pvlAppController() ? wc.pvlAppController()->selectedApp() : nullptr, windowOf(wc), [target](int) {
                if (target)
                    genericDidEnd(*target);
            });
        return true;
    }
    // Tested before the class table, which also lists this opener, because the editor is built
    // directly with its group, here null for a new one.
    if (opener == QLatin1String(kCreateActivationGroup)) {
        createActivationGroup(wc, nullptr);
        return true;
    }
    const ClassSheet* sheet = classSheet(opener);
    if (!sheet)
        return false;
    // Openers that change the row before their sheet opens; the change stays on cancel.
    if (row && opener == QLatin1String("showTapSequenceSelector"))
        row->setGestureType(PVLCustomFourFingerGestureWC::kTapSequenceType);
    // Set before the sheet is made, so the form is built for a row that already has the action.
    if (row && opener == QLatin1String("chooseUnlockScreenPassword:"))
        row->setAction(kUnlockScreenAction);
    openClassSheet(wc, *sheet, row);
    // The action was changed before opening, and the reload makes the table show it without
    // waiting for the sheet to end.
    if (opener == QLatin1String("chooseUnlockScreenPassword:"))
        wc.triggerTables().reloadVisibleView();
    return true;
}

// The table entry supplies only the gate setting here. The lookup is dereferenced at once and
// relies on classSheets() keeping its activation group row.
void createActivationGroup(WindowController& wc, APP* group)
{
    // The editor of the group, or of a new group; it stores the group itself.
    openDialogSheet(wc, *classSheet(QLatin1String(kCreateActivationGroup)), new PVLVariableConditionBuilder(group));
}

void registerOperations(WindowController& wc, PVLActionTable& table)
{
    // The actions keep this plain pointer, so the controller has to live as long as the table can
    // run them. The selected row is not captured: open() asks for it at each call, so an action
    // works on the row selected at that moment.
    WindowController* w = &wc;
    for (const OneFieldSheet& sheet : oneFieldSheets()) {
        const QString opener = QLatin1String(sheet.opener);
        table.setAction(opener, [w, opener] { open(*w, opener); });
    }
    // Openers are copied into the actions as strings. Both loops read the same tables that open()
    // searches, so a new table entry becomes an operation without further work here.
    for (const ClassSheet& sheet : classSheets()) {
        const QString opener = QLatin1String(sheet.opener);
        table.setAction(opener, [w, opener] { open(*w, opener); });
    }
    table.setAction(QStringLiteral("showTouchBarTraitSheet:"),
                    [w] { open(*w, QStringLiteral("showTouchBarTraitSheet:")); });
    table.setAction(QStringLiteral("configureCurrentAction:"), [w] { configureCurrentAction(*w); });
    table.setAction(QStringLiteral("showAppropriateSheetForSelectedGesture:"),
                    [w] { showAppropriateSheetForSelectedGesture(*w); });
    // The other-triggers tab's button opens the selected row's trigger sheet again.
    table.setAction(QStringLiteral("configureOtherTrigger:"), [w] { showAppropriateSheetForSelectedGesture(*w); });
    // Makes the common ending callable by name, with the same refresh as after a sheet.
    table.setAction(QStringLiteral("genericDidEnd"), [w] { genericDidEnd(*w); });
    // The vocabulary menus name some openers without the colon.
    for (const char* name : {"showReceiveNotificationSheet", "showNamedTriggerSheet", "showSerialNumberSheet"})
        table.setAction(QLatin1String(name),
                        [w, opener = QString(QLatin1String(name)).append(QLatin1Char(':'))] { open(*w, opener); });
    // No menu tag is passed, so the row keeps its type and only its sheet opens.
    table.setAction(QStringLiteral("showAppropriateSheetForSelectedGesture"),
                    [w] { showAppropriateSheetForSelectedGesture(*w); });
    // The choosers add their own operations to the same table; they are not entries of the two
    // sheet tables.
    PVLLegacyChoosers::registerOperations(wc, table);
}

} // namespace PVLLegacySheetDispatch
