/*
 * Turns trigger rows into clipboard and drag data and reads such data back. On the way out, write
 * exports the rows once and makes both the archive and the text from those records; itemForRows
 * and mimeDataForRows only wrap the two. On the way in, recordsFromText and archivedRecords check
 * the whole input and give nothing at all if one record does not fit. dragSource and the two
 * dialogs help a list decide how to treat what arrives.
 */
#include "preferences/PVLTriggerPasteboard.h"

#include "model/Gesture.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/archive/Archive.h"
#include "platform/desktop/Desktop.h"
#include "platform/pasteboard/Pasteboard.h"
#include "presets/PVLJSONExporter.h"
#include "presets/PVLOrderedJson.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QWidget>

#include <vector>

namespace PVLTriggerPasteboard {

namespace {

const QLatin1String kUUIDKey("PVLUUID");

bool isTriggerRecord(const QJsonValue& value)
{
    // toObject gives an empty object for other kinds of value, so this line is harmless before
    // isObject is asked. Only the presence of a key counts, not its value.
    const QJsonObject record = value.toObject();
    return value.isObject() &&
        (record.contains(QLatin1String("PVLTriggerType")) || record.contains(QLatin1String("PVLTriggerClass")));
}

std::vector<PVLOrderedJsonObject> orderedRecords(const QList<Gesture*>& rows)
{
    std::vector<PVLOrderedJsonObject> out;
    const PVLJSONExporter exporter;
    // Null rows and rows without a record are left out, so a record's index need not be its row's
    // index.
    for (const Gesture* row : rows)
        if (row)
            if (std::optional<PVLOrderedJsonObject> record = exporter.convertGestureToJSON(row))
                out.push_back(std::move(*record));
    return out;
}

struct Written
{
    QByteArray archive; // empty when the records could not be archived
    QByteArray text;
};

Written write(const QList<Gesture*>& rows)
{
    const std::vector<PVLOrderedJsonObject> records = orderedRecords(rows);
    QVariantList list;
    // QJsonObject and QVariantMap sort their keys, so the archive does not keep the exporter's key
    // order. The text is made from the ordered records directly.
    for (const PVLOrderedJsonObject& record : records)
        list << record.toJsonObject().toVariantMap();
    return {pvl::Archive::archivedDataWithRootObject(list), toJson(records)};
}

} // namespace

QJsonArray recordsForRows(const QList<Gesture*>& rows)
{
    QJsonArray out;
    for (const PVLOrderedJsonObject& record : orderedRecords(rows))
        out.append(record.toJsonObject());
    return out;
}

pvl::PasteboardItem itemForRows(const QList<Gesture*>& rows)
{
    const Written w = write(rows);
    pvl::PasteboardItem item;
    // A form that came out empty is not offered as a type; writeRows relies on this to see that
    // there is nothing to write.
    if (!w.archive.isEmpty())
        item.setDataForType(w.archive, QLatin1String(kDragType));
    if (!w.text.isEmpty())
        item.setDataForType(w.text, QLatin1String(pvl::Pasteboard::kPlainText));
    return item;
}

bool writeRows(pvl::Pasteboard& pasteboard, const QList<Gesture*>& rows)
{
    const pvl::PasteboardItem item = itemForRows(rows);
    // Returning here leaves the pasteboard's present contents alone.
    if (item.types().isEmpty())
        return false;
    return pasteboard.writeObjects({item});
}

QMimeData* mimeDataForRows(const QList<Gesture*>& rows)
{
    const Written w = write(rows);
    // The object is returned even when it holds no format, so the caller gets no null.
    auto* mime = new QMimeData;
    if (!w.archive.isEmpty())
        mime->setData(QLatin1String(kDragMimeType), w.archive);
    if (!w.text.isEmpty())
        mime->setData(QLatin1String(kTextMimeType), w.text);
    return mime;
}

std::optional<QJsonArray> recordsFromText(const QByteArray& text)
{
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(text, &error);
    // Empty text is a parse error too, so an empty clipboard ends here.
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    if (json.isObject()) {
        if (!isTriggerRecord(json.object()))
            return std::nullopt;
        // A single record is wrapped, so callers handle one shape only.
        return QJsonArray{json.object()};
    }
    if (!json.isArray())
        return std::nullopt;
    const QJsonArray records = json.array();
    // One wrong item refuses the whole array. An empty array passes and gives a result with no
    // records, which differs from no result.
    for (const QJsonValue& record : records)
        if (!isTriggerRecord(record))
            return std::nullopt;
    return records;
}

QList<QVariantMap> archivedRecords(const QByteArray& archive)
{
    bool ok = false;
    const QVariant root = pvl::Archive::unarchiveObjectWithData(archive, &ok);
    if (!ok || root.typeId() != QMetaType::QVariantList)
        return {};
    QList<QVariantMap> out;
    for (const QVariant& record : root.toList()) {
        // A bad record drops those already read as well, so callers get the full list or none. An
        // empty result does not tell a refused archive from an empty one.
        if (record.typeId() != QMetaType::QVariantMap)
            return {};
        const QVariant uuid = record.toMap().value(kUUIDKey);
        // Moves look rows up by this identifier, as moveInList does, so a record without one is of
        // no use.
        if (uuid.typeId() != QMetaType::QString || uuid.toString().isEmpty())
            return {};
        out << record.toMap();
    }
    return out;
}

QStringList identifiersFromArchive(const QByteArray& archive)
{
    QStringList out;
    for (const QVariantMap& record : archivedRecords(archive))
        out << record.value(kUUIDKey).toString();
    return out;
}

QByteArray textOf(const pvl::Pasteboard& pasteboard)
{
    return pasteboard.dataForType(QLatin1String(pvl::Pasteboard::kPlainText));
}

QByteArray textOf(const QMimeData* data)
{
    if (!data || !data->hasText())
        return {};
    return data->text().toUtf8();
}

QByteArray archiveOf(const QMimeData* data)
{
    return data ? data->data(QLatin1String(kDragMimeType)) : QByteArray();
}

DragSource dragSource(const QObject* source, const QWidget* list)
{
    // The null test has to come first: with a null list, a null source would otherwise equal it
    // and count as ThisList.
    if (!source)
        return DragSource::OtherProgram;
    // This tests identity. A drag whose source is a child widget of the list counts as
    // OtherListOfWindow, since both share a window.
    if (source == list)
        return DragSource::ThisList;
    // A source that is no widget has no window to compare and falls through to OtherWindow.
    const auto* widget = qobject_cast<const QWidget*>(source);
    if (widget && list && widget->window() == list->window())
        return DragSource::OtherListOfWindow;
    return DragSource::OtherWindow;
}

std::optional<QByteArray> triggerTextToPaste()
{
    const QByteArray text = textOf(pvl::generalPasteboard());
    // The parse is only a test; the caller gets the original bytes and not the parsed records.
    if (recordsFromText(text))
        return text;
    pvl::AlertRequest message;
    message.messageText = pvl::localizedString("Nothing to Paste");
    message.informativeText =
        pvl::localizedString("The clipboard holds no trigger. Copy triggers in a list of this window, or copy the "
                             "JSON text of a trigger (an object with \"PVLTriggerType\" or \"PVLTriggerClass\", "
                             "or an array of such objects).");
    message.buttons = {pvl::localizedString("OK")};
    message.style = pvl::AlertStyle::Informational;
    pvl::desktop().runModalAlert(message);
    return std::nullopt;
}

bool userAgreesToImport()
{
    pvl::AlertRequest question;
    question.messageText = QStringLiteral("Import Preset?");
    question.informativeText =
        QStringLiteral("Do you really want to import this preset? Be sure to only import presets from "
                       "trusted sources as they could contain malicious scripts or unwanted functionality.");
    question.buttons = {QStringLiteral("Yes"), QStringLiteral("Cancel")};
    // The index refers to the order of the buttons above, so "Yes" must stay first.
    return pvl::desktop().runModalAlert(question).buttonIndex == 0;
}

} // namespace PVLTriggerPasteboard
