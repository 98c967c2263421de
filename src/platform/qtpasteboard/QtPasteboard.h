#pragma once

#include "platform/pasteboard/Pasteboard.h"

#include <QClipboard>
#include <QMetaObject>
#include <QMimeData>

#include <atomic>

namespace pvl {

// A selection of the desktop (CLIPBOARD for the general pasteboard, PRIMARY by name)
// through QClipboard. An X selection holds one item: writing several offers the first
// item's types and the file URLs of all items in one URI list, and reading a URI list
// of several files gives one item per file. Types become targets through the table of
// PasteboardTypes. Reading another client's data and noticing its changes needs the
// event loop: waitForChange turns it. Main thread only.
class QtPasteboard : public Pasteboard
{
public:
    explicit QtPasteboard(const QString& name = QString::fromLatin1(kGeneralName));
    ~QtPasteboard() override;
    QtPasteboard(const QtPasteboard&) = delete;
    QtPasteboard& operator=(const QtPasteboard&) = delete;

    QString name() const override { return m_name; }
    PasteboardItems pasteboardItems() const override;
    qint64 changeCount() const override { return m_changes.load(); }
    bool writeObjects(const PasteboardItems& items) override;
    bool waitForChange(qint64 since, double seconds) override;

    // The data the desktop gets for the items (a selection or a drag): the first item's
    // types under their targets, the file URLs of all items as one URI list.
    static QMimeData* mimeDataForItems(const PasteboardItems& items);

private:
    const QString m_name;
    QClipboard::Mode m_mode;
    std::atomic<qint64> m_changes{0};
    QMetaObject::Connection m_connection;
};

} // namespace pvl
