#include "platform/qtpasteboard/QtPasteboard.h"

#include "platform/pasteboard/PasteboardServed.h"
#include "platform/pasteboard/PasteboardTypes.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QScopeGuard>
#include <QSet>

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

namespace {

// The items of a selection built from its targets' data, in the owner's order: the first
// item takes each type once; the files of a URI list after the first are items of their
// own.
class SelectionItems
{
public:
    // Whether a target's data adds to the items: none of the protocol's, a type not yet
    // read.
    bool wants(const QString& target) const
    {
        return !PasteboardTypes::isProtocolTarget(target) && !m_first.hasType(PasteboardTypes::typeForTarget(target));
    }
    void add(const QString& target, const QByteArray& bytes)
    {
        if (bytes.isNull() || !wants(target))
            return;
        const QString type = PasteboardTypes::typeForTarget(target);
        if (type == QLatin1String(Pasteboard::kFileURL)) {
            QByteArrayList uris = urisOfList(bytes);
            if (uris.isEmpty())
                return;
            m_first.setDataForType(uris.takeFirst(), type);
            m_moreFiles = uris;
            return;
        }
        m_first.setDataForType(bytes, type);
    }
    PasteboardItems items() const
    {
        if (m_first.types().isEmpty())
            return {};
        PasteboardItems items{m_first};
        for (const QByteArray& uri : m_moreFiles)
            items.append(PasteboardItem{{QString::fromLatin1(Pasteboard::kFileURL), uri}});
        return items;
    }

private:
    PasteboardItem m_first;
    QByteArrayList m_moreFiles;
};

// Set while the program reads its own clipboard: the reads of the data it offers that
// come without it are other applications' requests, served by the toolkit.
thread_local bool t_ownRead = false;

// The data the program offers, counting the requests of other applications.
class ServedMimeData : public QMimeData
{
protected:
    QVariant retrieveData(const QString& format, QMetaType type) const override
    {
        if (!t_ownRead)
            notePasteboardServed();
        return QMimeData::retrieveData(format, type);
    }
};

QtPasteboard::SelectionReader& selectionReader()
{
    static QtPasteboard::SelectionReader reader;
    return reader;
}

} // namespace

PasteboardItems QtPasteboard::pasteboardItems() const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData(m_mode) : nullptr;
    if (!data)
        return {};
    const bool outerRead = t_ownRead;
    t_ownRead = true;
    const auto endOwnRead = qScopeGuard([outerRead] { t_ownRead = outerRead; });
    SelectionItems items;
    for (const QString& format : data->formats())
        if (const QString target = targetForFormat(format); items.wants(target))
            items.add(target, data->data(format));
    return items.items();
}

void QtPasteboard::setSelectionReader(SelectionReader reader)
{
    selectionReader() = std::move(reader);
}

QStringList QtPasteboard::targetsToRead(const QStringList& offered)
{
    QStringList out;
    QSet<QString> types;
    for (const QString& target : offered)
        if (!PasteboardTypes::isProtocolTarget(target) && !types.contains(PasteboardTypes::typeForTarget(target))) {
            out << target;
            // A URI list without a file leaves its type to a later target.
            if (PasteboardTypes::typeForTarget(target) != QLatin1String(kFileURL))
                types.insert(PasteboardTypes::typeForTarget(target));
        }
    return out;
}

PasteboardItems QtPasteboard::itemsOfTargets(const TargetData& data)
{
    SelectionItems items;
    for (const auto& [target, bytes] : data)
        items.add(target, bytes);
    return items.items();
}

void QtPasteboard::readPasteboardItems(std::function<void(PasteboardItems)> done) const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    const bool ours =
        clipboard && (m_mode == QClipboard::Selection ? clipboard->ownsSelection() : clipboard->ownsClipboard());
    if (!selectionReader() || !clipboard || ours) {
        done(pasteboardItems());
        return;
    }
    selectionReader()(m_mode == QClipboard::Selection ? QStringLiteral("PRIMARY") : QStringLiteral("CLIPBOARD"),
                      &QtPasteboard::targetsToRead, [done = std::move(done)](std::optional<TargetData> data) {
                          done(data ? itemsOfTargets(*data) : PasteboardItems{});
                      });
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
    // On X the toolkit serves other applications' requests from the data: they are
    // counted there (the program's own reads are not).
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        startCountingPasteboardRequests();
    clipboard->setMimeData(fillMimeData(new ServedMimeData, items), m_mode);
    return true;
}

QMimeData* QtPasteboard::mimeDataForItems(const PasteboardItems& items)
{
    return fillMimeData(new QMimeData, items);
}

QMimeData* QtPasteboard::fillMimeData(QMimeData* mime, const PasteboardItems& items)
{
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
