/*
 * Carries pasteboard reads and writes to the Qt clipboard and counts its change signals. The count
 * moves only when Qt delivers such a signal, so waiting for a change means processing events until
 * the count differs or time runs out. Without a clipboard, reads come back empty and writes do
 * nothing.
 */
#include "platform/pasteboard/QtPasteboard.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMimeData>

namespace pvl {

QtPasteboard::QtPasteboard()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        m_connection = QObject::connect(clipboard, &QClipboard::changed, [this](QClipboard::Mode mode) {
            // Mouse selections and other modes signal here too; counting them would report changes
            // to contents that stayed the same.
            if (mode == QClipboard::Clipboard)
                ++m_changes;
        });
}

QtPasteboard::~QtPasteboard()
{
    // The lambda holds this object's address and the clipboard can outlive it, so the connection
    // must end here.
    QObject::disconnect(m_connection);
}

PasteboardContents QtPasteboard::contents() const
{
    PasteboardContents out;
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
    if (!data)
        return out;
    for (const QString& format : data->formats())
        out.append({format, data->data(format)});
    return out;
}

void QtPasteboard::setContents(const PasteboardContents& contents)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    if (contents.isEmpty()) {
        clipboard->clear(QClipboard::Clipboard);
        return;
    }
    auto* data = new QMimeData;
    for (const auto& [type, bytes] : contents)
        data->setData(type, bytes);
    // The clipboard takes ownership of the data, so it is not deleted here.
    clipboard->setMimeData(data, QClipboard::Clipboard);
}

bool QtPasteboard::waitForChange(qint64 since, double seconds)
{
    // Another client's copy arrives as an event of the display connection.
    QDeadlineTimer deadline(qint64(seconds * 1000));
    // A count that already differs returns at once, and zero seconds only compares. Other handlers
    // may run inside this call.
    while (m_changes.load() == since && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, int(std::max<qint64>(1, deadline.remainingTime())));
    return m_changes.load() != since;
}

} // namespace pvl
