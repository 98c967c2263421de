// Writes the binary seeds of the corpora with the program's own encoders: archives of
// every value kind the codec carries, property lists, stored pasteboard items and the
// phone remote's frames. Run by hand when the formats change:
//   build/tests/fuzz/fuzz_seed_writer tests/fuzz/corpus

#include "FuzzSupport.h"

#include "../presets/PresetTestSupport.h"

#include "clipboard/PVLPasteboardItemCoding.h"
#include "input/devices/PVLRemoteFrames.h"
#include "platform/archive/Archive.h"
#include "platform/plist/PropertyList.h"
#include "presets/PVLPresetGzip.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QTimeZone>
#include <QUrl>
#include <QUuid>

namespace {

// The program builds sample values in memory, encodes them and hands the bytes to write, which
// stores them below g_root in one folder per corpus: preset, archive, clipitem and remote. g_root
// is shared by all writes, so it is set from the command line before the first one. In the archive
// folder a leading byte tells the formats apart, 0 before an archive and 1 before a property list.
QString g_root;

void write(const QString& target, const QString& name, const QByteArray& bytes)
{
    // The corpus folder is made on demand, so an empty root directory is enough to start with.
    QDir().mkpath(g_root + "/" + target);
    QFile f(g_root + "/" + target + "/" + name);
    // WriteOnly truncates, so a second run replaces a seed instead of appending to it.
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// The suite's fixture preset (a trigger of every record kind, per-app settings, snap
// areas) as the exporter writes it, with and without the general settings.
class PresetSource : public PresetTest
{
    PVL_FUZZ_FIXTURE_BODY
public:
    QByteArray text(bool settings)
    {
        buildFixture();
        return exportSource(settings);
    }
};

QByteArray archive(const QVariant& v)
{
    return pvl::Archive::archivedDataWithRootObject(v);
}

} // namespace

int main(int argc, char** argv)
{
    // Without a corpus directory nothing is created and the exit status is 2.
    if (argc < 2)
        return 2;
    // Comes before the font below, because QFont needs a GUI application object.
    pvlFuzzApplication();
    g_root = QString::fromLocal8Bit(argv[1]);

    {
        // The block limits the fixture's lifetime: it is gone before the other seeds are built.
        PresetSource source;
        source.setUp();
        const QByteArray plain = source.text(false);
        write("preset", "fixture.json", plain);
        write("preset", "fixture-settings.json", source.text(true));
        // If compression yields no value, an empty seed is written and the run goes on.
        write("preset", "fixture.pvlpresetcompressed", PVLPresetGzip::compress(plain).value_or(QByteArray()));
    }

    QImage image(3, 2, QImage::Format_ARGB32);
    // The four components differ, so mixed-up channels would show, and alpha 40 keeps the pixels
    // translucent.
    image.fill(QColor(10, 20, 30, 40));
    QPainterPath path;
    path.moveTo(1, 2);
    path.cubicTo(3, 4, 5, 6, 7, 8);
    // The curve ends at (7, 8), so closing adds a line back to (1, 2); the path thus holds a move,
    // a curve and a line.
    path.closeSubpath();
    // The two dates share a wall time but not an instant: 09:00 in Berlin on that day is 08:00
    // UTC. The data bytes need their explicit length because they begin with a zero byte. The
    // tagged entry is an ordinary map that merely has a $class key, in contrast to the real colour
    // after it.
    const QVariantMap kinds = {
        {"text", QStringLiteral("Grüße")},
        {"flag", true},
        {"count", qint64(-7)},
        {"real", 2.5},
        {"data", QVariant(QByteArray("\x00\x01\xff", 3))},
        {"date", QVariant(QDateTime(QDate(2027, 3, 1), QTime(9, 0), Qt::UTC))},
        {"zoned", QVariant(QDateTime(QDate(2027, 3, 1), QTime(9, 0), QTimeZone("Europe/Berlin")))},
        {"list", QVariant(QVariantList{1, QStringLiteral("two"), QVariantList{3.0}})},
        {"int", int(5)},
        {"float", float(1.5)},
        {"strings", QVariant(QStringList{"a", "b"})},
        {"hash", QVariant(QVariantHash{{"k", 1}})},
        {"nil", QVariant()},
        {"tagged", QVariant(QVariantMap{{"$class", QStringLiteral("QColor")}})},
        {"color", QVariant::fromValue(QColor(255, 0, 0))},
        {"font", QVariant::fromValue(QFont("DejaVu Sans", 12))},
        {"image", QVariant::fromValue(image)},
        {"path", QVariant::fromValue(path)},
        {"rect", QVariant(QRectF(1, 2, 3, 4))},
        {"url", QVariant(QUrl("https://example.org/a?b=c"))},
        {"uuid", QVariant(QUuid("{67c8770b-44f1-410a-ab9a-f9b5446f13ee}"))},
    };
    const QByteArray a = '\0' + archive(kinds);
    write("archive", "kinds.archive", a);
    // An invalid QVariant as the root itself, not as a value inside a map.
    write("archive", "nil.archive", '\0' + archive(QVariant()));
    write("archive", "list.archive",
          '\0' + archive(QVariantList{QVariant::fromValue(QColor(1, 2, 3)), QVariant::fromValue(image)}));
    // The cast comes before the shift, as an int cannot be shifted by 40; the result,
    // 1099511627776, does not fit in 32 bits.
    const QVariantMap plain = {
        {"name", "x"}, {"n", qint64(1) << 40}, {"list", QVariantList{1.5, true}}, {"data", QByteArray("abc")}};
    write("archive", "dict.bplist", '\1' + pvl::PropertyList::serialize(plain, pvl::PropertyList::Format::Binary));
    write("archive", "dict.plist", '\1' + pvl::PropertyList::serialize(plain, pvl::PropertyList::Format::Xml));

    pvl::PasteboardItem item;
    item.setStringForType(QStringLiteral("plain words"), QStringLiteral("public.utf8-plain-text"));
    item.setDataForType(QByteArray(R"({\rtf1\ansi {\b bold} text})"), QStringLiteral("public.rtf"));
    // Just the eight signature bytes of a PNG, with no image behind them.
    item.setDataForType(QByteArray("\x89PNG\r\n\x1a\n", 8), QStringLiteral("public.png"));
    // Item seeds carry no leading format byte, unlike those in the archive folder.
    write("clipitem", "item.archive", archive(PVLPasteboardItemCoding::encodeItem(item)));
    pvl::PasteboardItem files;
    files.setStringForType(QStringLiteral("file:///home/u/a.txt"), QStringLiteral("public.file-url"));
    write("clipitem", "file.archive", archive(PVLPasteboardItemCoding::encodeItem(files)));

    // Remote streams: flags byte (bit 0: paired), piece size byte, then the frames.
    const QByteArray text = PVLRemoteFrames::textFrame(QStringLiteral("PVLRemoteConnect"), QStringLiteral("device-1"));
    const QByteArray dict = PVLRemoteFrames::archiveFrame(
        QStringLiteral("PVLRemoteTriggerUpdate"),
        QVariantMap{{"uuid", "A-1"}, {"values", QVariantList{1, 2.5, QStringLiteral("x")}}});
    // The length 2 is required: read as a C string, the literal would end at its first byte. Here
    // the stream is unpaired with pieces of 64 bytes.
    write("remote", "text.stream", QByteArray("\0\x40", 2) + text);
    // Paired, with piece size 255 and three frames back to back, so the reader must find where one
    // ends and the next begins.
    write("remote", "paired.stream", QByteArray("\1\xff", 2) + text + dict + text);
    // The phone's frames carry two bytes before the CR LF.
    QByteArray phone = dict;
    // Position size - 2 is just ahead of the closing CR LF, which stays at the end. The explicit
    // length keeps the zero byte.
    phone.insert(phone.size() - 2, "\x00\x01", 2);
    // A piece size of 7 is shorter than the frame's name alone.
    write("remote", "phone.stream", QByteArray("\1\x07", 2) + phone);
    write("remote", "datagram", PVLRemoteFrames::textDatagram(QStringLiteral("PVLRemoteHello"), QStringLiteral("x")));
    return 0;
}
