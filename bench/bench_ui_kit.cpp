/*
 * Times archive round trips of a drawing, a condition tree and rich text, and two image helpers.
 * Helper functions build the sample values before the timed loops, so only encoding with decoding,
 * or the image call, is measured. Results go to DoNotOptimize so that the compiler cannot drop the
 * work.
 */
#include "app/ui/PVLAttributedString.h"
#include "app/ui/PVLImageHelpers.h"
#include "platform/archive/Archive.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTextCursor>
#include <QTextDocument>

#include "PvlBenchMain.h"

#include <benchmark/benchmark.h>

// The keyed-archive codec on what the configuration stores through it (a recorded
// drawing, a condition tree, rich text), and the image work of the trigger lists.

namespace {

// One move and points - 1 lines make a saw-tooth: x grows by 1.5 a step while y climbs from 0 to
// 52 and drops back every 17 points. Point 17 lies at (25.5, 0).
QPainterPath drawing(int points)
{
    QPainterPath path;
    path.moveTo(0, 0);
    for (int i = 1; i < points; ++i)
        path.lineTo(i * 1.5, (i % 17) * 3.25);
    return path;
}

// Fourteen parts, each a small map of two strings and a 64-bit integer, nested in a list within
// the outer map. The operator cycles through 0 to 5, so part 7 has operator 1.
QVariantMap conditions()
{
    QVariantMap tree;
    QVariantList parts;
    for (int i = 0; i < 14; ++i)
        parts.append(QVariantMap{{QStringLiteral("variable"), QStringLiteral("var%1").arg(i)},
                                 {QStringLiteral("operator"), qint64(i % 6)},
                                 {QStringLiteral("value"), QStringLiteral("value %1").arg(i)}});
    tree.insert(QStringLiteral("parts"), parts);
    tree.insert(QStringLiteral("kind"), QStringLiteral("AND"));
    return tree;
}

PVLAttributedString richText()
{
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setForeground(QColor(200, 10, 20));
    for (int i = 0; i < 10; ++i) {
        c.insertText(QStringLiteral("Paragraph %1 with some text ").arg(i));
        c.insertText(QStringLiteral("and bold words"), bold);
        c.insertBlock();
    }
    return PVLAttributedString::fromDocument(doc);
}

// The figure covers both directions together: each iteration decodes the bytes it has just
// encoded.
void archiveRoundTrip(benchmark::State& state, const QVariant& value)
{
    for (auto _ : state) {
        const QByteArray data = pvl::Archive::archivedDataWithRootObject(value);
        benchmark::DoNotOptimize(pvl::Archive::unarchiveObjectWithData(data));
    }
}

} // namespace

static void BM_ArchiveDrawing200Points(benchmark::State& state)
{
    archiveRoundTrip(state, QVariant::fromValue(drawing(200)));
}
BENCHMARK(BM_ArchiveDrawing200Points);

static void BM_ArchiveConditionTree(benchmark::State& state)
{
    archiveRoundTrip(state, conditions());
}
BENCHMARK(BM_ArchiveConditionTree);

static void BM_AttributedStringRoundTrip(benchmark::State& state)
{
    const PVLAttributedString text = richText();
    for (auto _ : state) {
        const QByteArray data = AttributedStringCoderHelper::encodeAttributedString(text);
        benchmark::DoNotOptimize(AttributedStringCoderHelper::decodeAttributedStringFromData(data));
    }
}
BENCHMARK(BM_AttributedStringRoundTrip);

static void BM_IsGrayScale70(benchmark::State& state)
{
    QImage icon(70, 70, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    // The temporary painter is destroyed at the end of this statement, so painting has finished
    // before the icon is copied. The square leaves a transparent margin of 10 pixels and has equal
    // red, green and blue, so no coloured pixel can end the check early.
    QPainter(&icon).fillRect(10, 10, 50, 50, QColor(80, 80, 80));
    for (auto _ : state) {
        QImage copy = icon.copy(); // uncached each time
        benchmark::DoNotOptimize(PVLImageHelpers::isGrayScale(copy));
    }
}
BENCHMARK(BM_IsGrayScale70);

static void BM_ThumbnailOf512(benchmark::State& state)
{
    // One opaque colour over all 262,144 pixels, so the figure stands for uniform content and not
    // for detailed pictures.
    QImage image(512, 512, QImage::Format_ARGB32);
    image.fill(QColor(30, 120, 200));
    for (auto _ : state)
        benchmark::DoNotOptimize(PVLImageHelpers::thumbnailImageData(image));
}
BENCHMARK(BM_ThumbnailOf512);

int main(int argc, char** argv)
{
    // Set whatever display there is, and before the application object, which reads it on
    // construction. The text document's fonts need a QGuiApplication.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return pvlRunBenchmarks(argc, argv);
}
