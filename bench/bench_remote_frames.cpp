#include "PvlBenchMain.h"

#include "input/devices/PVLRemoteFrames.h"
#include "presets/PVLPresetGzip.h"

#include <benchmark/benchmark.h>

// The phone remote's per-frame work: a phone sends pointer moves at its screen's frame
// rate (60 to 120 a second), each one a small gzip frame that the transport cuts from
// the stream, inflates and decodes; and the archive answers the Mac writes. Budget:
// well under 100 us per received move, so the main thread keeps up with any phone.

namespace {

QByteArray phoneMove()
{
    return PVLPresetGzip::compress(QByteArrayLiteral("::1::{12.5, -3.25}")).value() + QByteArray("xx\r\n");
}

void BM_ReceiveMoveFrame(benchmark::State& state)
{
    const QByteArray frame = phoneMove();
    PVLRemoteFrames::Reader reader;
    QByteArray payload;
    for (auto _ : state) {
        reader.append(frame);
        if (reader.next(&payload, PVLRemoteFrames::kPairedFrameBytes) != PVLRemoteFrames::Reader::Status::Frame)
            state.SkipWithError("no frame");
        benchmark::DoNotOptimize(PVLRemoteFrames::decodePayload(payload));
    }
}
BENCHMARK(BM_ReceiveMoveFrame);

void BM_WriteArchiveAnswer(benchmark::State& state)
{
    QVariantMap app{{"name", "Files"},
                    {"pid", 4242},
                    {"path", "/usr/bin/files"},
                    {"bundleIdentifier", "org.files"},
                    {"icon", QByteArray(4000, 'x')}};
    for (auto _ : state)
        benchmark::DoNotOptimize(PVLRemoteFrames::archiveFrame(QStringLiteral("26"), app));
}
BENCHMARK(BM_WriteArchiveAnswer);

} // namespace

PVL_QT_BENCHMARK_MAIN()
