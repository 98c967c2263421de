#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class Gesture;
class QMimeData;
class QObject;
class QWidget;

namespace pvl {
class Pasteboard;
class PasteboardItem;
} // namespace pvl

// Trigger rows on the pasteboard and in drags, as every list of the preferences window
// writes and reads them: the private type "PVLDragType" holds the archived array of the
// rows' trigger records (each with its "PVLUUID"), in row order, and the plain text holds
// the same array as indented UTF-8 JSON. Pastes and drops from elsewhere read the text
// and import copies; moves inside one list read the archive and find rows by identifier.
//
// The text comes from any program: it is taken only as an array of trigger records or as
// one record, each a dictionary with "PVLTriggerType" or "PVLTriggerClass"; anything else
// is refused as a whole, so a bad paste places nothing. The importer then checks every
// value of a record (kinds, ranges, nesting).
namespace PVLTriggerPasteboard {

// The pasteboard type and the MIME type it travels under on the desktop.
inline constexpr const char* kDragType = "PVLDragType";
inline constexpr const char* kDragMimeType = "application/x-pvl-dragtype";
inline constexpr const char* kTextMimeType = "text/plain";

// The trigger records of the rows, in order (rows that give no record are skipped).
QJsonArray recordsForRows(const QList<Gesture*>& rows);
// The one pasteboard item of the rows: the archive, then the text.
pvl::PasteboardItem itemForRows(const QList<Gesture*>& rows);
// Replaces the pasteboard's contents by the rows; whether it took them.
bool writeRows(pvl::Pasteboard& pasteboard, const QList<Gesture*>& rows);
// The data of a drag of the rows (the caller's QDrag owns it).
QMimeData* mimeDataForRows(const QList<Gesture*>& rows);

// The records of JSON text: an array of records or one record; nothing when the text
// is no JSON, or any item is no dictionary with "PVLTriggerType" or "PVLTriggerClass".
std::optional<QJsonArray> recordsFromText(const QByteArray& text);
// The "PVLUUID" of each archived record, in order; empty when the data is no archive of
// such an array (another program's data under the same name is not read).
QStringList identifiersFromArchive(const QByteArray& archive);
// The archived records themselves, in order; empty on the same terms.
QList<QVariantMap> archivedRecords(const QByteArray& archive);

// The plain text and the archive offered by a pasteboard or a drop (null when absent).
QByteArray textOf(const pvl::Pasteboard& pasteboard);
QByteArray textOf(const QMimeData* data);
QByteArray archiveOf(const QMimeData* data);

// Where a drag comes from, seen from the list it is dropped on. A drag of this process
// names its source widget; one of another program has none and is known by its data.
enum class DragSource
{
    ThisList,
    OtherListOfWindow,
    OtherWindow,
    OtherProgram
};
DragSource dragSource(const QObject* source, const QWidget* list);

// The plain text of the general pasteboard when it holds trigger records; otherwise the
// user is told that there is no trigger to paste, and nothing comes back.
std::optional<QByteArray> triggerTextToPaste();

// The user's yes before triggers or apps from outside the program's lists enter the
// store: they may carry shell commands and scripts.
bool userAgreesToImport();

} // namespace PVLTriggerPasteboard
