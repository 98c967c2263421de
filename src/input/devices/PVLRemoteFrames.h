#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// The phone remote's wire format. A TCP frame is a gzip stream (level 5) followed by
// CR LF; what the phone sends carries two further bytes before the CR LF, which the
// reader drops. Text frames hold "::" command "::" string; archive frames hold a binary
// property list whose root dictionary keeps [command] or [command, dictionary] under
// "b": the program writes it with its archive codec (the dictionary sits under "$root"
// of the codec's envelope), and reads that as well as a plain dictionary. Datagrams are
// the plain text form without compression.
namespace PVLRemoteFrames {

// Caps on one frame (the bytes buffered up to its CR LF and what it inflates to): small
// while a connection is not paired yet, larger afterwards.
inline constexpr qint64 kUnpairedFrameBytes = 64 * 1024;
inline constexpr qint64 kPairedFrameBytes = 16 * 1024 * 1024;

// The frames the Mac sends (CR LF included).
QByteArray textFrame(const QString& command, const QString& string);
// The dictionary is left out when it is invalid (nil). Values are turned into the plain
// property-list kinds (64-bit integers, doubles, strings, data, UTC dates, arrays,
// dictionaries) so that any property-list reader on the phone reads them.
QByteArray archiveFrame(const QString& command, const QVariant& dictionary);
QByteArray textDatagram(const QString& command, const QString& string);

// A value tree with every number, list and date in the plain property-list kinds.
QVariant plainValue(const QVariant& value);

// One decoded command.
struct Command
{
    bool isText = false;
    QString command;
    QString string; // text commands
    QVariantMap dictionary; // archive commands (empty when the frame had none)
};

// The command of an inflated frame; nothing for a text of fewer than three "::" parts,
// for text that is no UTF-8 and for anything that is no archive with an array under "b".
std::optional<Command> decodePayload(const QByteArray& inflated);
// The command of a datagram: plain text with at least three "::" parts.
std::optional<Command> decodeDatagram(const QByteArray& datagram);

// Cuts the received byte stream into frames. A frame ends at a CR LF; when the gzip
// stream before it has not ended yet (it holds the bytes CR LF itself), reading goes on
// to the next CR LF.
class Reader
{
public:
    enum class Status
    {
        NeedMore, // no complete frame yet
        Frame, // *payload holds the inflated frame
        Invalid, // a frame that does not inflate was dropped
        Overflow, // more than the cap without a frame: the stream is no good
    };
    void append(const QByteArray& bytes) { m_buffer.append(bytes); }
    Status next(QByteArray* payload, qint64 cap);
    qsizetype buffered() const { return m_buffer.size(); }

private:
    QByteArray m_buffer;
    qsizetype m_scanFrom = 0;
};

} // namespace PVLRemoteFrames
