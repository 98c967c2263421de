/*
 * Builds the fixed content of a help sheet from two localized paragraphs; both fields are titles
 * with empty ids, so the sheet has no value to read from or write to a row.
 */
#include "legacyprefs/PVLMouseClickHelpController.h"

#include "model/vocabulary/PVLLocalization.h"

PVLSheetDescription PVLMouseClickHelpController::description() const
{
    PVLSheetDescription d;
    d.title = pvl::localizedString("Mouse Clicks");
    d.fields = {
        {PVLSheetField::Kind::Title,
         {},
         pvl::localizedString(
             "Mouse click actions click at the current position of the mouse cursor. To click somewhere else, first "
             "add a \"Move Mouse To Position\" action, then the click action, and if you like a further move back to "
             "where the cursor was (\"Restore Mouse Position\")."),
         {}},
        {PVLSheetField::Kind::Title,
         {},
         pvl::localizedString(
             "A custom click can be a single, double or triple left click, a middle or a right click, sent as mouse "
             "down and up or only one of them, with modifier keys held."),
         {}},
    };
    d.saveTitle = pvl::localizedString("Close");
    // With the cancel title emptied, Close is the one titled button left. confirm() runs through
    // close() to cancel(), so pressing it ends the sheet as a cancel and not as a save.
    d.cancelTitle.clear();
    return d;
}
