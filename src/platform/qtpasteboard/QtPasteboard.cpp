#include "platform/qtpasteboard/QtPasteboard.h"

#include "platform/pasteboard/PasteboardTypes.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMimeData>

namespace pvl {

namespace {

// Qt names the X text targets (UTF8_STRING, STRING, TEXT) "text/plain" and offers all
// of them for data set under that name.
constexpr const char* kQtTextFormat = "text/plain";
constexpr const char* kUTF8Target = "UTF8_STRING";
constexpr const char* kURIListTarget = "text/uri-list";

QString formatForTarget(const QString& target)
{
    return target == QLatin1String(kUTF8Target) ? QString::fromLatin1(kQtTextFormat) : target;
}

QString targetForFormat(const QString& format)
{
    return format == QLatin1String(kQtTextFormat) ? QString::fromLatin1(kUTF8Target) : format;
}

// The URIs of a URI list: one a line, CR LF or LF ended, "#" lines are comments.
QByteArrayList urisOfList(const QByteArray& list)
{
    QByteArrayList out;
    for (const QByteArray& line : list.split('\n')) {
        const QByteArray uri = line.trimmed();
        if (!uri.isEmpty() && !uri.startsWith('#'))
            out << uri;
    }
    return out;
}

} // namespace

QtPasteboard::QtPasteboard(const QString& name)
    : m_name(name), m_mode(name == QLatin1String(kPrimaryName) ? QClipboard::Selection : QClipboard::Clipboard)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        m_connection = QObject::connect(clipboard, &QClipboard::changed, [this](QClipboard::Mode mode) {
            if (mode != m_mode)
                return;
            ++m_changes;
            changed();
        });
}

QtPasteboard::~QtPasteboard()
{
    QObject::disconnect(m_connection);
}

PasteboardItems QtPasteboard::pasteboardItems() const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData(m_mode) : nullptr;
    if (!data)
        return {};
    const QString fileURL = QString::fromLatin1(kFileURL);
    PasteboardItem first;
    QByteArrayList moreFiles;
    for (const QString& format : data->formats()) {
        const QString target = targetForFormat(format);
        if (PasteboardTypes::isProtocolTarget(target))
            continue;
        const QString type = PasteboardTypes::typeForTarget(target);
        if (first.hasType(type))
            continue;
        const QByteArray bytes = data->data(format);
        if (bytes.isNull())
            continue;
        if (type == fileURL) {
            QByteArrayList uris = urisOfList(bytes);
            if (uris.isEmpty())
                continue;
            first.setDataForType(uris.takeFirst(), type);
            moreFiles = uris;
            continue;
        }
        first.setDataForType(bytes, type);
    }
    if (first.types().isEmpty())
        return {};
    PasteboardItems items{first};
    for (const QByteArray& uri : moreFiles)
        items.append(PasteboardItem{{fileURL, uri}});
    return items;
}

bool QtPasteboard::writeObjects(const PasteboardItems& items)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    if (items.isEmpty()) {
        clipboard->clear(m_mode);
        return true;
    }
    clipboard->setMimeData(mimeDataForItems(items), m_mode);
    return true;
}

QMimeData* QtPasteboard::mimeDataForItems(const PasteboardItems& items)
{
    auto* mime = new QMimeData;
    if (items.isEmpty())
        return mime;
    const QString fileURL = QString::fromLatin1(kFileURL);
    QByteArray uriList;
    for (const PasteboardItem& item : items)
        if (const QByteArray uri = item.dataForType(fileURL).trimmed(); !uri.isEmpty())
            uriList += uri + "\r\n";
    const QString uriListFormat = QString::fromLatin1(kURIListTarget);
    for (const QString& type : items.first().types()) {
        if (type == fileURL) {
            if (!uriList.isEmpty())
                mime->setData(uriListFormat, uriList);
            continue;
        }
        const QByteArray bytes = items.first().dataForType(type);
        for (const QString& target : PasteboardTypes::targetsForType(type))
            mime->setData(formatForTarget(target), bytes);
    }
    if (!uriList.isEmpty() && !mime->hasFormat(uriListFormat))
        mime->setData(uriListFormat, uriList);
    return mime;
}

bool QtPasteboard::waitForChange(qint64 since, double seconds)
{
    // Another client's copy arrives as an event of the display connection.
    QDeadlineTimer deadline(qint64(seconds * 1000));
    while (m_changes.load() == since && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, int(std::max<qint64>(1, deadline.remainingTime())));
    return m_changes.load() != since;
}

} // namespace pvl
