#pragma once

// Pasteboard items on the probe's command lines: items separated by blanks, an item as
// "entry,entry,...", an entry as "<base64 type>.<base64 data>", an item without types
// as "-".

#include "platform/pasteboard/Pasteboard.h"

#include <QByteArrayList>

inline QByteArray pvlEncodeProbeItems(const pvl::PasteboardItems& items)
{
    QByteArrayList out;
    for (const pvl::PasteboardItem& item : items) {
        QByteArrayList entries;
        for (const QString& type : item.types())
            entries << type.toUtf8().toBase64() + '.' + item.dataForType(type).toBase64();
        out << (entries.isEmpty() ? QByteArray("-") : entries.join(','));
    }
    return out.join(' ');
}

inline pvl::PasteboardItems pvlDecodeProbeItems(const QList<QByteArray>& words)
{
    pvl::PasteboardItems items;
    for (const QByteArray& word : words) {
        if (word.isEmpty())
            continue;
        pvl::PasteboardItem item;
        if (word != "-")
            for (const QByteArray& entry : word.split(','))
                item.setDataForType(QByteArray::fromBase64(entry.split('.').value(1)),
                                    QString::fromUtf8(QByteArray::fromBase64(entry.split('.').value(0))));
        items << item;
    }
    return items;
}
