/*
 * Carries out the edit, file and row commands of the legacy window after checking that the window
 * may take them. perform() maps a selector to a method, whose result tells the caller whether the
 * command was taken or should go elsewhere. The methods share the gate, the focus tests and the
 * pause after a shortcut recording, then act on the selected row, the trigger tables or the
 * store's undo manager. Paste checks the clipboard text and asks for consent where needed before
 * it imports. An application-wide event filter adds copying by key press.
 */
#include "legacyprefs/PVLLegacyCommands.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "legacyprefs/PVLLegacyTabs.h"
#include "legacyprefs/PVLLegacyTriggerTables.h"
#include "legacyprefs/PVLOldOutlineView.h"
#include "legacyprefs/PVLPreferencesAppsController.h"
#include "legacyprefs/PVLPreferencesWindow.h"
#include "legacyprefs/WindowController.h"
#include "model/Gesture.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/Clock.h"
#include "platform/desktop/Desktop.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/UndoManager.h"
#include "preferences/PVLPopover.h"
#include "preferences/PVLPreferencesEnvironment.h"
#include "preferences/PVLPresetConfigViewController.h"
#include "preferences/PVLTriggerPasteboard.h"
#include "presets/PVLJSONExporter.h"
#include "presets/PVLOrderedJson.h"
#include "presets/PVLPresetGzip.h"
#include "presets/PVLTriggerRecordVocabulary.h"
#include "presets/entry/PVLPresetEntryPoints.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTreeView>

namespace {

const QLatin1String kClassKey("PVLTriggerClass");
const QLatin1String kTypeKey("PVLTriggerType");
const QLatin1String kActionKey("PVLPredefinedActionType");
const QLatin1String kAttachedKey("PVLAdditionalActions");
const QSize kPresetPopoverSize(411, 295);

// Actions that run code of the record: opening a path (which may be a script), scripts,
// shell tasks and terminal commands.
constexpr qint64 kCodeActions[] = {49, 137, 172, 195, 206, 246, 252, 253};
// Touch Bar widgets that run their script: the script slider, the script widget and the
// shell-script widget.
constexpr qint64 kScriptWidgets[] = {638, 639, 642};

// Searches a record and, recursively, its attached actions. The depth starts at 0 and the limit
// bounds the recursion on deeply nested input.
bool recordRunsCode(const QJsonObject& record, int depth)
{
    if (depth > PVLTriggerRecord::kMaxNesting)
        return false;
    const auto in = [](const QJsonValue& v, const auto& list) {
        // A missing key or a text value is no number and so matches no list.
        if (!v.isDouble())
            return false;
        const qint64 n = qint64(v.toDouble());
        return std::find(std::begin(list), std::end(list), n) != std::end(list);
    };
    if (in(record.value(kActionKey), kCodeActions) || in(record.value(kTypeKey), kScriptWidgets))
        return true;
    // A parent whose own action is not listed still counts when an attached record has, say,
    // action 172. A missing key gives an empty array and ends the search here.
    for (const QJsonValue& attached : record.value(kAttachedKey).toArray())
        if (recordRunsCode(attached.toObject(), depth + 1))
            return true;
    return false;
}

} // namespace

PVLLegacyCommands::PVLLegacyCommands(WindowController& window) : m_window(window) { }

PVLLegacyCommands::~PVLLegacyCommands()
{
    removeKeyMonitor();
    // The popover deletes itself when closed, which empties this pointer; only one that still
    // exists is deleted here.
    if (m_presetPopover)
        m_presetPopover->deleteLater();
}

// Nothing means the selector is unknown here, while false means a known command was declined;
// callers must keep the two apart. Names are compared exactly, colon included.
std::optional<bool> PVLLegacyCommands::perform(const QString& selector)
{
    using Command = bool (PVLLegacyCommands::*)();
    static const std::pair<const char*, Command> commands[] = {
        {"undo:", &PVLLegacyCommands::undo},
        {"redo:", &PVLLegacyCommands::redo},
        {"closeWindow:", &PVLLegacyCommands::closeWindow},
        {"quitApplication:", &PVLLegacyCommands::quitApplication},
        {"cutGesture:", &PVLLegacyCommands::cutGesture},
        {"copyGesture:", &PVLLegacyCommands::copyGesture},
        {"selectAllGestures:", &PVLLegacyCommands::selectAllGestures},
        {"pasteGesture:", &PVLLegacyCommands::pasteGesture},
        {"deleteGesture:", &PVLLegacyCommands::deleteGesture},
        {"addNewGesture:", &PVLLegacyCommands::addNewGesture},
    };
    for (const auto& [name, command] : commands)
        if (selector == QLatin1String(name))
            return (this->*command)();
    return std::nullopt;
}

// ---- conditions

bool PVLLegacyCommands::gate() const
{
    if (!m_window.enableWCUndoManager() || !m_window.isWindowVisible())
        return false;
    return m_window.window()->isActiveWindow();
}

bool PVLLegacyCommands::withinRecordingGrace() const
{
    PivolanAppDelegate* d = PivolanAppDelegate::shared();
    if (!d)
        return false;
    const double since = pvl::clock().absoluteTime() - d->lastShortcutRecordingTime();
    return since >= 0 && since < kRecordingGraceSeconds;
}

QWidget* PVLLegacyCommands::focusWidget() const
{
    if (!m_window.isWindowLoaded())
        return nullptr;
    QWidget* w = m_window.window();
    // The application's focus counts only if it lies in this window; otherwise the window's own
    // remembered focus widget is used.
    if (QWidget* focus = QApplication::focusWidget(); focus && focus->window() == w)
        return focus;
    return w->focusWidget();
}

// Undo and redo are declined for these widgets, so that a text being edited keeps its own undo.
bool PVLLegacyCommands::focusIsTextField() const
{
    QWidget* focus = focusWidget();
    return qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus);
}

// Accepts any tree view; paste is stricter and asks for PVLOldOutlineView.
bool PVLLegacyCommands::focusIsOutline() const
{
    return qobject_cast<QTreeView*>(focusWidget());
}

bool PVLLegacyCommands::focusIsAppTable() const
{
    QWidget* focus = focusWidget();
    // Without the null test, a missing focus would equal a missing table and pass as a match.
    return focus && focus == m_window.appsTableView();
}

// ---- undo and redo on the store's undo manager

bool PVLLegacyCommands::undoOrRedo(bool redo)
{
    PivolanAppDelegate* d = PivolanAppDelegate::shared();
    // Undo is taken during a recording, redo is not.
    if (withinRecordingGrace() || !gate() || focusIsTextField() || (redo && d && d->currentlyRecordingShortcut()))
        return false;
    pvl::ObjectContext* context = d ? d->managedObjectContext() : nullptr;
    if (pvl::UndoManager* undo = context ? context->undoManager() : nullptr) {
        // With nothing to undo or redo the command still counts as taken, so it is not passed on
        // to the focused control.
        if (redo && undo->canRedo())
            undo->redo();
        else if (!redo && undo->canUndo())
            undo->undo();
    }
    // The bindings again, and every tab refetched: rows the undo brought back or took
    // away show at once.
    m_window.triggerTables().fakeChangeValue(QString());
    m_window.appSelectionChanged();
    return true;
}

bool PVLLegacyCommands::undo()
{
    return undoOrRedo(false);
}

bool PVLLegacyCommands::redo()
{
    return undoOrRedo(true);
}

// ---- the window and the program

bool PVLLegacyCommands::closeWindow()
{
    PivolanAppDelegate* d = PivolanAppDelegate::shared();
    // While a shortcut is being recorded, its keys must not close the window.
    if ((d && d->currentlyRecordingShortcut()) || !gate())
        return false;
    m_window.window()->close();
    return true;
}

bool PVLLegacyCommands::quitApplication()
{
    if (!gate())
        return false;
    if (PivolanAppDelegate* d = PivolanAppDelegate::shared())
        d->terminate(nullptr);
    return true;
}

// ---- rows

bool PVLLegacyCommands::cutGesture()
{
    // The copy comes first and its failure stops the cut, so a row that could not be put on the
    // clipboard is not deleted.
    return copyGesture() && deleteGesture();
}

bool PVLLegacyCommands::copyGesture()
{
    if (!gate())
        return false;
    if (focusIsAppTable()) {
        // Shift is asked from the keyboard's present state because the command arrives without a
        // key event.
        m_window.triggerTables().copyAppGestures(QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
        return true;
    }
    if (!focusIsOutline())
        return false;
    // Without a selected row there is nothing to copy: the clipboard keeps what it has.
    Gesture* row = m_window.currentlySelectedObject();
    // The exporter can also give nothing for an existing row, which is treated like no selection.
    const std::optional<PVLOrderedJsonObject> json = row ? PVLJSONExporter().convertGestureToJSON(row) : std::nullopt;
    if (!json) {
        PVLLog("PREFS", "copy: no trigger row selected");
        return false;
    }
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(QString::fromUtf8(json->toJson()));
    }
    return true;
}

bool PVLLegacyCommands::selectAllGestures()
{
    if (!gate() || !focusIsOutline())
        return false;
    // Clicks the button found by its object name, so the button's own click handling does the
    // work. The command counts as taken even if no such button exists.
    if (auto* button = m_window.window()->findChild<QAbstractButton*>(QStringLiteral("appSpecificButton")))
        button->click();
    return true;
}

std::optional<QJsonArray> PVLLegacyCommands::triggerExport(const QByteArray& text)
{
    // The size is tested before parsing, so an oversized text costs no parsing.
    if (text.isEmpty() || text.size() > PVLPresetGzip::kMaxPresetBytes)
        return std::nullopt;
    std::optional<QJsonArray> records = PVLTriggerPasteboard::recordsFromText(text);
    if (!records || records->isEmpty())
        return std::nullopt;
    // One bad entry rejects the whole export: [{"PVLTriggerClass":"X"},{}] gives nothing. An entry
    // that is no object reads as an empty one and fails the same way.
    for (const QJsonValue& record : std::as_const(*records))
        if (!record.toObject().value(kClassKey).isString())
            return std::nullopt;
    return records;
}

bool PVLLegacyCommands::runsCode(const QJsonArray& records)
{
    for (const QJsonValue& record : records)
        if (recordRunsCode(record.toObject(), 0))
            return true;
    return false;
}

// The reason goes to the log only; the user sees the same alert text for each cause.
void PVLLegacyCommands::refuseClipboard(const QString& why)
{
    PVLLog("PREFS", "paste refused: %1", why);
    pvl::AlertRequest alert;
    alert.style = pvl::AlertStyle::Warning;
    alert.messageText = pvl::localizedString("Nothing to paste");
    alert.informativeText =
        pvl::localizedString("The clipboard holds no Pivolan triggers. Copy a trigger in the trigger list first.");
    alert.buttons = {pvl::localizedString("OK")};
    pvl::desktop().runModalAlert(alert);
}

bool PVLLegacyCommands::pasteGesture()
{
    if (!gate() || !(qobject_cast<PVLOldOutlineView*>(focusWidget()) || focusIsAppTable()))
        return false;
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QByteArray text = clipboard ? clipboard->text().toUtf8() : QByteArray();
    const std::optional<QJsonArray> records = triggerExport(text);
    if (!records) {
        refuseClipboard(text.isEmpty() ? QStringLiteral("the clipboard holds no text")
                                       : QStringLiteral("the clipboard text is no trigger export"));
        // Taken although nothing was pasted: the user has been told, and a declined command would
        // go on to the focused control.
        return true;
    }
    // The order matters: the user is asked only when a record runs code.
    if (runsCode(*records) && !PVLTriggerPasteboard::userAgreesToImport()) {
        PVLLog("PREFS", "paste declined: the triggers run scripts or commands");
        return true;
    }
    // The importer gets the original text, not the records parsed above, which served the checks
    // only. The triggers go to the application selected at this moment.
    PVLPresetEntryPoints::importJSONData(text, m_window.pvlAppController()->selectedApp());
    m_window.pvlAppController()->fetchAppsAndRemoveDuplicates();
    return true;
}

bool PVLLegacyCommands::deleteGesture()
{
    if (!gate() || !focusIsOutline())
        return false;
    m_window.triggerTables().deleteSelectedAndItsChildren();
    return true;
}

bool PVLLegacyCommands::addNewGesture()
{
    // The tab is looked up by the selected index below, so the index has to be current first.
    m_window.updateSelectedIndex();
    if (gate()) {
        const PVLLegacyTab* tab = PVLLegacyTabs::at(m_window.selectedIndex());
        // A tab can lack an add command, or the operations may not answer it; then nothing is
        // added.
        if (tab && tab->addCommand && m_window.operations().answersAction(QLatin1String(tab->addCommand)))
            m_window.operations().performAction(QLatin1String(tab->addCommand));
    }
    if (QTreeView* table = m_window.currentlyVisibleTableView())
        table->viewport()->update();
    // Reports the command as taken even when the gate was closed or the tab adds nothing.
    return true;
}

// ---- small commands

void PVLLegacyCommands::setRemoteSpecial()
{
    if (Gesture* row = m_window.currentlySelectedObject())
        row->setDesc(QString());
    if (QTreeView* table = m_window.currentlyVisibleTableView())
        table->viewport()->update();
    // The sender is an optional hook and is called only when set. It runs even without a selected
    // row.
    if (const auto& send = PVLPreferencesEnvironment::shared().sendAppsAndActionsDictionary)
        send();
}

void PVLLegacyCommands::showPresetPopover(QWidget* sender)
{
    if (!sender || !m_window.isWindowLoaded())
        return;
    // An earlier popover is closed first, so at most one is tracked at a time.
    if (m_presetPopover)
        m_presetPopover->close();
    auto* popover = new PVLPopover(m_window.window());
    popover->setAttribute(Qt::WA_DeleteOnClose);
    auto* controller = new PVLPresetConfigViewController(popover);
    // The block holds a guarded pointer, so a preset change reported after the window controller
    // is gone does nothing.
    controller->setPresetsChangedBlock([window = QPointer<WindowController>(&m_window)] {
        if (!window)
            return;
        window->presetChanged();
        window->pvlAppController()->fetchAppsAndRemoveDuplicates();
    });
    popover->setContentViewController(controller, kPresetPopoverSize);
    popover->setBehavior(PVLPopover::Behavior::Transient);
    popover->showRelativeToWidget(sender);
    m_presetPopover = popover;
}

// ---- the key monitor

void PVLLegacyCommands::installKeyMonitor()
{
    // The flag keeps install and remove paired; repeated calls have no effect.
    if (m_monitoring || !qApp)
        return;
    qApp->installEventFilter(this);
    m_monitoring = true;
}

void PVLLegacyCommands::removeKeyMonitor()
{
    if (!m_monitoring)
        return;
    // The destructor also comes here, possibly when the application object no longer exists.
    if (qApp)
        qApp->removeEventFilter(this);
    m_monitoring = false;
}

bool PVLLegacyCommands::eventFilter(QObject* watched, QEvent* event)
{
    // A key press reaches the program's window first, then its focused widget: the
    // window's delivery is taken, so each press counts once.
    if (event->type() == QEvent::KeyPress && watched->isWindowType()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::ShiftModifier;
        // Only Control and Shift are compared, so further modifiers do not prevent the copy.
        // Holding the keys down copies once, and copyGesture applies the gate itself.
        if (key->key() == Qt::Key_C && (key->modifiers() & both) == both && !key->isAutoRepeat() &&
            !withinRecordingGrace())
            copyGesture();
    }
    // The event is not consumed, so the key press continues to its normal receiver.
    return false;
}
