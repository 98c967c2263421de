#pragma once

#include <QList>
#include <QString>

#include <optional>

class APP;
class Gesture;
class PVLActionTable;
class WindowController;

// The legacy window's configuration sheets: which sheet each action number or trigger
// type gets, what the window loads into it from the selected row and what it writes back
// when the sheet ends. Every table below is data; the window registers one operation per
// opener (by its selector name) and the trigger tables' double-click runs
// "configureCurrentAction:".
//
// While a sheet is open the window's edit commands are off (enableWCUndoManager NO);
// every end turns them on again, whatever the return code.
namespace PVLLegacySheetDispatch {

// ---- configureCurrentAction:
// The opener of the action number; empty for an action without a sheet.
QString openerForAction(qint64 action);

// ---- the one-field sheets (PVLModalWithOneTextfieldWC)
struct OneFieldSheet
{
    const char* opener;
    const char* handler;
    // The field starts with the row's valueKey when the row's matchKey is one of
    // matches (and, with needsValue, the value is not empty); else with initialText.
    const char* matchKey; // "action" or "gestureType"
    QList<qint64> matches;
    const char* valueKey; // "launchPath" or "gestureConfig"
    bool needsValue;
    const char* fallbackKey; // read when valueKey is empty (null: none)
    const char* initialText;
    const char* label; // null: the help text of the opener (helpTextFor)
    bool localized; // label and initial text looked up in the localization
    // On OK: valueKey = the text, writtenKey = written.
    const char* writtenKey;
    qint64 written;
    const char* logTag; // null: no log line
};
const QList<OneFieldSheet>& oneFieldSheets();
const OneFieldSheet* oneFieldSheet(const QString& opener);
// The text the field starts with for the row.
QString initialFieldText(const OneFieldSheet& sheet, const Gesture* row);
// The label of the sheet (the long help texts of the context-menu and menu-bar sheets).
QString labelFor(const OneFieldSheet& sheet);

// ---- the sheets with a class of their own
enum class DidEnd
{
    Generic, // genericDidEnd: the sheet wrote its row itself
    AboveZero, // a row-writing handler that writes on a code above 0
    NotCancelled, // ... on any code but -1
    Always, // ... whatever the code
};
struct ClassSheet
{
    const char* opener;
    const char* className;
    DidEnd didEnd;
    bool keepsGate; // the window's commands stay on while it is open
    const char* logTag; // null: no log line
};
const QList<ClassSheet>& classSheets();
const ClassSheet* classSheet(const QString& opener);

// ---- the window's side
// Registers every opener, handler and chooser as an operation of the window.
void registerOperations(WindowController& wc, PVLActionTable& table);
// Opens the sheet of the selected row's action (the tables' double-click).
void configureCurrentAction(WindowController& wc);
// Opens the sheet of the selected row's trigger type; a menu item's tag sets the type
// first.
void showAppropriateSheetForSelectedGesture(WindowController& wc, std::optional<qint64> menuTag = std::nullopt);
// Whether showAppropriateSheetForSelectedGesture opens a sheet for the trigger type.
bool hasSheetForTrigger(qint64 type);
// Opens the condition editor of an activation group; a new group without one.
void createActivationGroup(WindowController& wc, APP* group);
// The end of a sheet that wrote its row itself.
void genericDidEnd(WindowController& wc);
// Opens a sheet by its opener's selector name; false when the name is none of them.
bool open(WindowController& wc, const QString& opener);

} // namespace PVLLegacySheetDispatch
