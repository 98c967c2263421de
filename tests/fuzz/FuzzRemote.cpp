// The phone remote's frames: the byte stream of a connection cut into frames (gzip up to
// CR LF), each frame's text or archive command, and the same bytes as a datagram. The
// first byte chooses whether the connection counts as paired (the larger cap).

#include "FuzzSupport.h"

#include "input/devices/PVLRemoteFrames.h"

PVL_FUZZ_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pvlFuzzApplication();
    const QByteArray bytes = pvlFuzzBytes(data, size);
    PVLRemoteFrames::decodeDatagram(bytes);
    PVLRemoteFrames::decodePayload(bytes);
    if (bytes.isEmpty())
        return 0;
    const qint64 cap = (bytes.at(0) & 1) ? PVLRemoteFrames::kPairedFrameBytes : PVLRemoteFrames::kUnpairedFrameBytes;
    // The stream arrives in pieces whose sizes the second byte sets.
    const qsizetype piece = 1 + (bytes.size() > 1 ? quint8(bytes.at(1)) : 0);
    PVLRemoteFrames::Reader reader;
    for (qsizetype at = 2; at < bytes.size(); at += piece) {
        reader.append(bytes.mid(at, piece));
        for (;;) {
            QByteArray payload;
            const PVLRemoteFrames::Reader::Status status = reader.next(&payload, cap);
            if (status == PVLRemoteFrames::Reader::Status::NeedMore)
                break;
            if (status == PVLRemoteFrames::Reader::Status::Overflow)
                return 0; // the connection is closed
            if (status == PVLRemoteFrames::Reader::Status::Frame) {
                if (payload.size() > cap)
                    pvlFuzzFinding(QStringLiteral("a frame inflated to %1 bytes over the cap").arg(payload.size()));
                PVLRemoteFrames::decodePayload(payload);
            }
        }
        if (reader.buffered() > cap + piece)
            pvlFuzzFinding(QStringLiteral("%1 bytes buffered over the cap").arg(reader.buffered()));
    }
    return 0;
}
