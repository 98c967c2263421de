// The JSON of an import read within its limits before anything is parsed: trigger
// records counted wherever they stand, nesting and values bounded, a file read and
// inflated in pieces and refused at the first byte that is no JSON.

#include "GzipOf.h"
#include "PvlPrinters.h"
#include "PvlTest.h"

#include "presets/PVLPresetGzip.h"
#include "presets/PVLPresetReader.h"

#include <QFile>
#include <QJsonArray>
#include <QLocale>

namespace {

// Feeds the preset reader texts built to sit at its limits or one past them, and checks the
// document, record count, error text and overLimit flag it gives back. Text in memory goes through
// readData. Files are first written under the test's home and read by name, where the extension
// and the Inflate argument settle whether the bytes are inflated. The last test leaves the reader
// out and drives the gzip stream itself with a source and a sink of its own.
QByteArray triggers(qint64 count)
{
    QByteArray list = "[";
    // The comma goes before each record but the first, so 0 gives "[]" and 3 gives "[{},{},{}]".
    for (qint64 i = 0; i < count; ++i)
        list += i ? ",{}" : "{}";
    return list + "]";
}

class PresetReaderTest : public PvlTest
{
protected:
    // The file is closed when f goes out of scope on return, so the bytes have left Qt's buffer
    // before the caller opens the path.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = homePath() + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
};

TEST_F(PresetReaderTest, TriggerRecordsAreCountedWhereverTheyStand)
{
    struct Case
    {
        const char* name;
        QByteArray json;
        qint64 records;
    };
    const Case cases[] = {
        {"a preset with attached actions",
         R"({"PVLPresetName": "P", "PVLPresetContent": [{"PVLAppBundleIdentifier": "PV.G", "PVLTriggers": [
              {"PVLTriggerType": 1, "PVLAdditionalActions": [{"PVLOrder": 1}, {"PVLOrder": 2,
                  "PVLAdditionalActions": [{}]}]},
              {"PVLTriggerType": 2}]}]})",
         5},
        {"a list of records",
         R"([{"PVLTriggerClass": "x"}, {}, {}, {"PVLAppBundleIdentifier": "a", "PVLTriggers": [{}]}])", 5},
        {"a key written with escapes", R"({"PVLAppBundleIdentifier": "a", "PVL\u0054riggers": [{}, {}]})", 2},
        {"other keys and strings that look like them",
         R"({"PVLTriggersX": [{}], "PVLNotes": "\"PVLTriggers\": [{}, {}]", "x": {"PVLTriggers": "[{}]"}})", 0},
        {"one record", R"({"PVLTriggerClass": "PVLTriggerTypeKeyboardShortcut", "PVLTriggerType": 7})", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PVLPresetReader::Result read = PVLPresetReader::readData(c.json);
        EXPECT_EQ(read.triggerRecords, c.records);
        EXPECT_TRUE(read.document) << read.error.toStdString();
        // value_or gives an empty document when the reader refused the text, so the comparison
        // fails and the loop goes on to the next case.
        EXPECT_EQ(read.document.value_or(QJsonDocument()), QJsonDocument::fromJson(c.json));
    }
}

TEST_F(PresetReaderTest, LimitsRefuseBeforeParsing)
{
    const qint64 over = PVLPresetReader::kMaxTriggerRecords + 1;
    // One zero and then kMaxValues more make kMaxValues + 1 numbers, over the limit whether or not
    // the array around them is counted.
    QByteArray values = "[0";
    for (qint64 i = 0; i < PVLPresetReader::kMaxValues; ++i)
        values += ",0";
    values += "]";
    struct Case
    {
        const char* name;
        QByteArray json;
        QString error;
    };
    // Record and value counts appear in the messages as QLocale formats them, while the depth is a
    // plain number; the expected texts are built the same way so that they match under any locale.
    const Case cases[] = {
        {"one trigger record too many",
         "{\"PVLPresetName\": \"P\", \"PVLPresetContent\": [{\"PVLTriggers\": " + triggers(over) + "}]}",
         QStringLiteral("The preset holds %1 trigger records; Pivolan imports at most %2 at a time.")
             .arg(QLocale().toString(over), QLocale().toString(PVLPresetReader::kMaxTriggerRecords))},
        {"nested too deep",
         QByteArray(PVLPresetReader::kMaxDepth + 1, '[') + QByteArray(PVLPresetReader::kMaxDepth + 1, ']'),
         QStringLiteral("The preset cannot be imported: it nests more than %1 levels deep.")
             .arg(PVLPresetReader::kMaxDepth)},
        {"too many values", values,
         QStringLiteral("The preset cannot be imported: it holds more than %1 values.")
             .arg(QLocale().toString(PVLPresetReader::kMaxValues))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PVLPresetReader::Result read = PVLPresetReader::readData(c.json);
        EXPECT_FALSE(read.document);
        EXPECT_EQ(read.error, c.error);
        // The flag tells a text refused for its size from one that is no JSON, for which it stays
        // false.
        EXPECT_TRUE(read.overLimit);
    }
    // At the limits themselves, all is read.
    const QByteArray atLimit =
        "{\"PVLPresetContent\": [{\"PVLTriggers\": " + triggers(PVLPresetReader::kMaxTriggerRecords) + "}]}";
    // The limits are inclusive: exactly kMaxTriggerRecords records and exactly kMaxDepth open
    // brackets still give a document.
    EXPECT_TRUE(PVLPresetReader::readData(atLimit).document);
    EXPECT_TRUE(PVLPresetReader::readData(QByteArray(PVLPresetReader::kMaxDepth, '[') +
                                          QByteArray(PVLPresetReader::kMaxDepth, ']'))
                    .document);
}

// A compressed file is inflated as it is read: one with more records than an import takes
// is counted to its end without being kept; a gzip bomb of zeros stops at its first byte.
TEST_F(PresetReaderTest, CompressedFilesAreReadInPieces)
{
    const QByteArray many =
        "{\"PVLPresetName\": \"P\", \"PVLPresetContent\": [{\"PVLTriggers\": " + triggers(150000) + "}]}";
    QStringList reports;
    // Notes each progress call as "done/total", so that a test can see how far into the file the
    // reading went.
    const auto progress = [&](qint64 done, qint64 total) {
        reports << QStringLiteral("%1/%2").arg(done).arg(total);
        return true;
    };
    PVLPresetReader::Result read =
        PVLPresetReader::readFile(writeFile("many.pvlpresetcompressed", *PVLPresetGzip::compress(many)), progress);
    EXPECT_FALSE(read.document);
    // The full 150000, not the limit plus one, shows that counting went on after the limit was
    // passed.
    EXPECT_EQ(read.triggerRecords, 150000);
    EXPECT_TRUE(
        read.error.startsWith(QStringLiteral("The preset holds %1 trigger records").arg(QLocale().toString(150000))))
        << read.error.toStdString();

    // 300 MiB of zeros, more than one piece of the file compressed.
    const QByteArray zeros = gzipOf(qint64(300) << 20);
    // The file has to be larger than one piece, or the single report expected below would not show
    // that the reading stopped early.
    ASSERT_GT(zeros.size(), 256 * 1024);
    reports.clear();
    read = PVLPresetReader::readFile(writeFile("zeros.gz", zeros), progress);
    EXPECT_EQ(read.error, "no JSON: byte 0x00 at byte 0");
    EXPECT_FALSE(read.overLimit);
    // The total is the compressed size of the file, not the 314,572,800 bytes it inflates to.
    EXPECT_EQ(reports, QStringList{QStringLiteral("0/%1").arg(zeros.size())}) << "one piece read, no more";

    // The same text plain, and under a name that is not inflated.
    read = PVLPresetReader::readFile(writeFile("many.json", many));
    EXPECT_EQ(read.triggerRecords, 150000);
    read = PVLPresetReader::readFile(writeFile("small.pvlpreset", "{\"PVLPresetName\": \"S\"}"));
    ASSERT_TRUE(read.document);
    EXPECT_EQ(read.document->object().value("PVLPresetName"), "S");
    // Inflate::Never outweighs the .gz extension: the gzip header itself reaches the JSON check
    // and is refused.
    read = PVLPresetReader::readFile(writeFile("small.gz", *PVLPresetGzip::compress("[]")), {},
                                     PVLPresetReader::Inflate::Never);
    EXPECT_TRUE(read.error.startsWith("no JSON")) << read.error.toStdString();
}

// The stream inflates through pieces of any size and stops when its sink says so.
TEST(PresetGzipStream, InflatesPieceByPieceAndStopsWhenAsked)
{
    // 24 bytes repeated 50000 times make 1,200,000, enough that the sink is called more than once
    // even when the source hands over all its input in one read.
    const QByteArray text = QByteArray("{\"PVLPresetName\": \"Gz\"}\n").repeated(50000);
    const QByteArray gz = *PVLPresetGzip::compress(text);
    for (qint64 piece : {qint64(1), qint64(4096), qint64(gz.size())}) {
        SCOPED_TRACE(piece);
        qsizetype at = 0;
        // Gives the smallest of the room offered, the piece size and what is left; once at has
        // reached the end, that is 0, which ends the input.
        auto read = [&](char* buffer, qint64 size) {
            const qint64 n = std::min({size, piece, qint64(gz.size() - at)});
            memcpy(buffer, gz.constData() + at, size_t(n));
            at += qsizetype(n);
            return n;
        };
        QByteArray out;
        EXPECT_EQ(PVLPresetGzip::inflateStream(read,
                                               [&](const char* d, qsizetype n) {
                                                   out.append(d, n);
                                                   return true;
                                               }),
                  PVLPresetGzip::StreamResult::Done);
        EXPECT_EQ(out, text);
        // The source keeps its position in at, so the second run has to start it again from the
        // beginning.
        at = 0;
        int pieces = 0;
        // The sink accepts the first piece and refuses the second; a count of exactly 2 proves it
        // is not called again after saying no.
        EXPECT_EQ(PVLPresetGzip::inflateStream(read, [&](const char*, qsizetype) { return ++pieces < 2; }),
                  PVLPresetGzip::StreamResult::Stopped);
        EXPECT_EQ(pieces, 2);
    }
    QString error;
    // A negative count from the source means a failed read, unlike 0, and comes back as Failed
    // with a message.
    EXPECT_EQ(PVLPresetGzip::inflateStream([](char*, qint64) { return qint64(-1); },
                                           [](const char*, qsizetype) { return true; }, &error),
              PVLPresetGzip::StreamResult::Failed);
    EXPECT_EQ(error, "the compressed data cannot be read");
}

} // namespace
