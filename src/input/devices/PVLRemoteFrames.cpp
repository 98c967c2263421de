/*
 * Builds and parses the frames exchanged with the phone. Outgoing commands become text or an
 * archived property list and are then compressed and closed with CR LF. Incoming bytes go into
 * Reader, whose next() yields one inflated payload at a time, and decodePayload() turns that into
 * a Command. Datagrams skip the reader and go straight to decodeDatagram().
 */
#include "input/devices/PVLRemoteFrames.h"

#include "platform/archive/Archive.h"
#include "platform/plist/PropertyList.h"
#include "presets/PVLPresetGzip.h"

#include <QDateTime>
#include <QStringDecoder>
#include <QTimeZone>

namespace PVLRemoteFrames {

namespace {

const QByteArray kFrameEnd("\r\n", 2);
// The phone's two bytes between its compressed stream and the CR LF.
constexpr qsizetype kPeerPadding = 2;

QByteArray compressed(const QByteArray& bytes)
{
    return PVLPresetGzip::compress(bytes).value_or(QByteArray()) + kFrameEnd;
}

QString commandText(const QString& command, const QString& string)
{
    return QStringLiteral("::%1::%2").arg(command, string);
}

std::optional<Command> decodeText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoder does its work only when the result is turned into a QString, so hasError() must
    // be asked after this line.
    const QString text = utf8.decode(bytes);
    if (utf8.hasError() || !text.startsWith(QLatin1String("::")))
        return std::nullopt;
    // "::14::abc" splits into an empty part, "14" and "abc", so the command is part 1. "::14"
    // gives two parts and is refused; "::14::" passes with an empty string.
    const QStringList parts = text.split(QStringLiteral("::"));
    if (parts.size() < 3)
        return std::nullopt;
    Command c;
    c.isText = true;
    c.command = parts.at(1);
    c.string = parts.at(2);
    return c;
}

} // namespace

QVariant plainValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return QVariant(value.toLongLong());
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return QVariant(qint64(value.toULongLong()));
    case QMetaType::Float:
        return QVariant(value.toDouble());
    case QMetaType::QDateTime:
        return QVariant(value.toDateTime().toUTC());
    case QMetaType::QUrl:
        return QVariant(value.toUrl().toString());
    case QMetaType::QStringList:
    // Containers are rebuilt recursively, so a number deep inside is converted too, and a string
    // list comes out as an ordinary list.
    case QMetaType::QVariantList: {
        QVariantList out;
        for (const QVariant& v : value.toList())
            out.append(plainValue(v));
        return out;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QVariantMap out;
        const QVariantMap in = value.toMap();
        for (auto it = in.cbegin(); it != in.cend(); ++it)
            out.insert(it.key(), plainValue(it.value()));
        return out;
    }
    default:
        return value;
    }
}

QByteArray textFrame(const QString& command, const QString& string)
{
    return compressed(commandText(command, string).toUtf8());
}

QByteArray archiveFrame(const QString& command, const QVariant& dictionary)
{
    QVariantList root{command};
    if (dictionary.isValid())
        root.append(plainValue(dictionary));
    return compressed(pvl::Archive::archivedDataWithRootObject(QVariantMap{{QStringLiteral("b"), root}}));
}

QByteArray textDatagram(const QString& command, const QString& string)
{
    return commandText(command, string).toUtf8();
}

std::optional<Command> decodePayload(const QByteArray& inflated)
{
    if (inflated.startsWith("::"))
        return decodeText(inflated);
    bool ok = false;
    QVariant root = pvl::Archive::unarchiveObjectWithData(inflated, &ok);
    // The phone may write its frame with any property-list writer: a plain dictionary.
    if (!ok)
        root = pvl::PropertyList::parse(inflated, &ok);
    if (!ok || root.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariant b = root.toMap().value(QStringLiteral("b"));
    if (b.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList list = b.toList();
    if (list.isEmpty() || list.first().typeId() != QMetaType::QString)
        return std::nullopt;
    Command c;
    c.command = list.first().toString();
    // A second element that is no dictionary turns into an empty one instead of failing the frame.
    if (list.size() >= 2)
        c.dictionary = list.at(1).toMap();
    return c;
}

std::optional<Command> decodeDatagram(const QByteArray& datagram)
{
    return decodeText(datagram);
}

Reader::Status Reader::next(QByteArray* payload, qint64 cap)
{
    for (;;) {
        // The search starts at m_scanFrom so that a CR LF already found to lie inside the gzip
        // stream is not tried again.
        const qsizetype end = m_buffer.indexOf(kFrameEnd, m_scanFrom);
        if (end < 0)
            return m_buffer.size() > cap ? Status::Overflow : Status::NeedMore;
        // With the CR LF at 100 the stream is bytes 0 to 97. With it at 0, 1 or 2 nothing is left,
        // and the frame is dropped as Invalid.
        const QByteArray stream = m_buffer.left(std::max<qsizetype>(0, end - kPeerPadding));
        bool truncated = false;
        std::optional<QByteArray> inflated;
        if (!stream.isEmpty())
            inflated = PVLPresetGzip::inflate(stream, nullptr, cap, &truncated);
        // Only a stream that ran out early and is still below the cap waits for more bytes; one
        // that fails otherwise, or has reached the cap, is dropped below.
        if (!inflated && truncated && stream.size() < cap) {
            // The stream goes on past this CR LF: look for the next one.
            m_scanFrom = end + kFrameEnd.size();
            continue;
        }
        // The frame is removed before the result is judged, so a bad frame cannot block those
        // behind it, and scanning restarts at the new front.
        m_buffer.remove(0, end + kFrameEnd.size());
        m_scanFrom = 0;
        if (!inflated)
            return Status::Invalid;
        *payload = std::move(*inflated);
        return Status::Frame;
    }
}

} // namespace PVLRemoteFrames
