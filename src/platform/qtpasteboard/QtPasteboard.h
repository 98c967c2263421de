#pragma once

#include "platform/pasteboard/Pasteboard.h"

#include <QClipboard>
#include <QMetaObject>
#include <QMimeData>
#include <QPair>

#include <atomic>
#include <functional>
#include <optional>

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
    // Through the selection reader when one is set and another client owns the
    // selection; else as pasteboardItems().
    void readPasteboardItems(std::function<void(PasteboardItems)> done) const override;

    // The data of a selection's targets, in the order read.
    using TargetData = QList<QPair<QString, QByteArray>>;
    // Reads a selection ("CLIPBOARD", "PRIMARY") of another client without the caller
    // waiting: the targets to read are picked from those it offers, and done gets the
    // data of the ones read (nothing when there is no owner or it did not answer) on the
    // caller's thread.
    using SelectionReader =
        std::function<void(const QString& selection, std::function<QStringList(const QStringList& offered)> pick,
                           std::function<void(std::optional<TargetData>)> done)>;
    // The program's reader (none: reads wait on the owner through Qt).
    static void setSelectionReader(SelectionReader reader);
    // The targets of those offered whose data makes the items: one for each type, in
    // the owner's order, none of the selection protocol's.
    static QStringList targetsToRead(const QStringList& offered);
    // The items the targets' data makes.
    static PasteboardItems itemsOfTargets(const TargetData& data);

    // The data the desktop gets for the items (a selection or a drag): the first item's
    // types under their targets, the file URLs of all items as one URI list.
    static QMimeData* mimeDataForItems(const PasteboardItems& items);

private:
    static QMimeData* fillMimeData(QMimeData* mime, const PasteboardItems& items);

    const QString m_name;
    QClipboard::Mode m_mode;
    std::atomic<qint64> m_changes{0};
    QMetaObject::Connection m_connection;
};

} // namespace pvl
