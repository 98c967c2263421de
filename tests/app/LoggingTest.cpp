/*
 * Checks the log from the PVLLog call down to the bytes in the file: how a line is formatted, when
 * a new file is started and which old ones go, and when Qt's own messages are taken in. A writer
 * thread puts the lines into the files, so most checks read back through files() or newestFile(),
 * which flush first. Line times, file names and file ages follow the test clock. The logger a test
 * ends with stays registered in the fixture's field, and TearDown() removes it.
 */
#include "PvlTest.h"
#include "PvlWaitUntil.h"
#include "QtPrinters.h"

#include "app/PVLApplication.h"
#include "app/PVLLog.h"
#include "app/PVLLogfileFormatter.h"
#include "app/PVLLogger.h"
#include "app/PivolanAppDelegate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstring>
#include <thread>

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(LogfileFormatter, WritesTimeTagAndMessageBetweenBars)
{
    // The time keeps six decimals and is not padded in front. At 1798761600 neighbouring doubles
    // lie about 0.24 microseconds apart, so .123456 still comes out exact to the sixth digit.
    struct Case
    {
        double time;
        QString tag, message, expected;
    };
    const Case cases[] = {
        // Half a second after a whole second: six digits, 500000.
        {1798761600.5, "WAKE", "DIDWAKE", "1798761600.500000|WAKE|DIDWAKE|"},
        {1798761600.0, "", "", "1798761600.000000|||"},
        {1798761600.25, "xw", "", "1798761600.250000|xw||"},
        // Bars and line feeds inside are written as they are.
        {12.000001, "ERR", "a|b\nc", "12.000001|ERR|a|b\nc|"},
        {1798761600.123456, QString::fromUtf8("M"), QString::fromUtf8("Grüße ✓"),
         QString::fromUtf8("1798761600.123456|M|Grüße ✓|")},
    };
    PVLLogfileFormatter formatter;
    for (const Case& c : cases) {
        PVLLogMessage m;
        m.timestamp = c.time;
        m.tag = c.tag;
        m.message = c.message;
        // The text ends with a bar and no line feed; the "\n" seen in the files below is added
        // after formatting.
        EXPECT_EQ(formatter.formatLogMessage(m), c.expected);
    }
}

class LoggingTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        logsDir = homePath() + "/data/Logs";
        logger = std::make_shared<PVLLogger>(logsDir);
        PVLLogAddLogger(logger);
    }
    void TearDown() override
    {
        // Routing is global and one test turns it on. TearDown() runs even when an ASSERT leaves
        // that test early, so turning it off here keeps it from reaching the next test.
        PVLLogRoutePlatformLog(false);
        PVLLogRemoveLogger(logger);
        PvlTest::TearDown();
    }

    // The log files, newest first, after everything logged so far is written.
    QStringList files()
    {
        PVLLogFlush();
        return logger->sortedLogFilePaths();
    }
    QByteArray newestFile()
    {
        const QStringList f = files();
        return f.isEmpty() ? QByteArray() : readFile(f.first());
    }

    QString logsDir;
    std::shared_ptr<PVLLogger> logger;
};

TEST_F(LoggingTest, WritesLinesToANamedFileInTheLogsFolder)
{
    EXPECT_TRUE(QFileInfo(logsDir).isDir()); // made when the logger is made
    // The logger was made while the clock stood at 1798761600.0, yet the file name ends in 500:
    // the file is made with the first line, not with the logger.
    clock.setNow(1798761600.5);
    PVLLog("WAKE", "DIDWAKE");
    PVLLog("xw", "count %1 of %2, 100%", 3, QString("four"));
    PVLLog("xw", "literal %1 stays without arguments");
    const QString viewed = QStringLiteral("a view");
    PVLLog("xw", "%1, %2, %3, %4", QLatin1String("latin"), QStringView(viewed), QChar(u'c'), QByteArray("bytes"));

    const QStringList f = files();
    ASSERT_EQ(f.size(), 1);
    EXPECT_EQ(QFileInfo(f.first()).fileName(), "com.diduzuro.Pivolan 2027-01-01--00-00-00-500.log");
    EXPECT_EQ(readFile(f.first()),
              "1798761600.500000|WAKE|DIDWAKE|\n"
              "1798761600.500000|xw|count 3 of four, 100%|\n"
              "1798761600.500000|xw|literal %1 stays without arguments|\n"
              "1798761600.500000|xw|latin, a view, c, bytes|\n");
}

TEST_F(LoggingTest, KeepsCallOrderAcrossThreads)
{
    // Lines of one thread must appear in the order it logged them; how the threads mix is left
    // open. The 2,001 lines take about 54 kB, so they stay in one file.
    constexpr int kThreads = 4;
    constexpr int kPerThread = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kPerThread; ++i)
                PVLLog("T", "%1 %2", t, i);
        });
    for (auto& th : threads)
        th.join();
    PVLLog("T", "last");

    const QList<QByteArray> lines = newestFile().split('\n');
    ASSERT_EQ(lines.size(), kThreads * kPerThread + 2); // plus "last" and the final empty piece
    // next[t] is the number expected next from thread t. After the lines "0 0", "2 0", "0 1" it
    // holds {2, 0, 1, 0}.
    int next[kThreads] = {};
    for (int i = 0; i < kThreads * kPerThread; ++i) {
        const QList<QByteArray> fields = lines[i].split('|');
        ASSERT_EQ(fields.size(), 4) << lines[i].constData();
        const QList<QByteArray> ids = fields[2].split(' ');
        const int t = ids[0].toInt();
        EXPECT_EQ(ids[1].toInt(), next[t]++) << "thread " << t;
    }
    EXPECT_TRUE(lines[kThreads * kPerThread].endsWith("|T|last|"));
}

TEST_F(LoggingTest, StartsANewFileWhenTheFileIsFullAndKeepsTheTwoNewest)
{
    const QString big(300000, QChar('x'));
    for (int i = 0; i < 4; ++i) // 4 x 300 kB: the fourth line passes 1 MiB
        PVLLog("BIG", big);
    QStringList f = files();
    ASSERT_EQ(f.size(), 1);
    const QString first = f.first();
    // The line that passes the limit stays whole in the first file; the next line is the one that
    // opens a new file.
    EXPECT_GE(QFileInfo(first).size(), PVLLogger::kMaximumFileSize);

    PVLLog("xw", "second file");
    f = files();
    // The clock has not moved, so both files were made at the same clock time. They still need
    // different names and a newest-first order.
    ASSERT_EQ(f.size(), 2);
    EXPECT_EQ(f.last(), first);
    EXPECT_TRUE(readFile(f.first()).endsWith("|xw|second file|\n"));

    // Fill the second file and start a third: the first one goes.
    for (int i = 0; i < 4; ++i)
        PVLLog("BIG", big);
    PVLLog("xw", "third file");
    f = files();
    ASSERT_EQ(f.size(), 2);
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_TRUE(readFile(f.first()).endsWith("|xw|third file|\n"));
    EXPECT_TRUE(readFile(f.last()).startsWith(QByteArray::number(clock.now(), 'f', 6) + "|xw|second file|"));
    EXPECT_EQ(QDir(logsDir).entryList(QDir::Files).size(), 2);
}

TEST_F(LoggingTest, StartsANewFileEveryFortyEightHours)
{
    const double start = clock.now();
    PVLLog("xw", "a");
    advance(172799.999);
    PVLLog("xw", "b");
    ASSERT_EQ(files().size(), 1);

    advance(0.001); // the file is now 172,800 seconds old
    PVLLog("xw", "c");
    const QStringList f = files();
    // The limit includes its own end: at exactly 172,800 seconds a new file starts.
    ASSERT_EQ(f.size(), 2);
    EXPECT_EQ(QFileInfo(f.first()).fileName(),
              PVLLogger::logFileNameForCreationTime("com.diduzuro.Pivolan", start + 172800));
    EXPECT_EQ(QFileInfo(f.first()).fileName(), "com.diduzuro.Pivolan 2027-01-03--00-00-00-000.log");
    EXPECT_TRUE(readFile(f.first()).endsWith("|xw|c|\n"));
    EXPECT_TRUE(readFile(f.last()).endsWith("|xw|b|\n"));

    advance(172800);
    PVLLog("xw", "d");
    EXPECT_EQ(files().size(), 2);
}

TEST_F(LoggingTest, ANewLoggerGoesOnWithTheNewestFileWhileItIsWithinBothLimits)
{
    PVLLog("xw", "first run");
    PVLLogRemoveLogger(logger);
    const QString firstFile = files().first();

    struct Case
    {
        const char* name;
        double advanceBy;
        bool sameFile;
    };
    const Case cases[] = {{"a day later", 86400, true}, {"two days later", 172800, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The steps add up: the first file is 86,400 seconds old in the first case and 259,200 in
        // the second, past the limit of 172,800.
        advance(c.advanceBy);
        auto next = std::make_shared<PVLLogger>(logsDir);
        PVLLogAddLogger(next);
        PVLLog("xw", QString::fromUtf8(c.name));
        // Nothing flushes between this and the reading below, so the removal has to return with
        // the line already in the file.
        PVLLogRemoveLogger(next);
        const QStringList f = next->sortedLogFilePaths();
        EXPECT_EQ(f.first() == firstFile, c.sameFile);
        EXPECT_TRUE(readFile(f.first()).endsWith(QByteArray("|xw|") + c.name + "|\n"));
    }
    PVLLogAddLogger(logger);
}

TEST_F(LoggingTest, MakesTheFolderAgainWhenItWasRemoved)
{
    PVLLog("xw", "one");
    ASSERT_EQ(files().size(), 1);
    PVLLogRemoveLogger(logger);
    ASSERT_TRUE(QDir(logsDir).removeRecursively());

    logger = std::make_shared<PVLLogger>(logsDir + "/deeper");
    PVLLogAddLogger(logger);
    PVLLog("xw", "two");
    EXPECT_TRUE(newestFile().endsWith("|xw|two|\n"));
}

TEST_F(LoggingTest, RoutesQtMessagesUnderASLExceptOnDevelopmentMachinesAndInAdminMode)
{
    PVLLogRemoveLogger(logger);
    struct Case
    {
        const char* name;
        QString machine;
        bool admin;
        bool routed;
    };
    const Case cases[] = {
        {"ordinary machine", "11111111-2222-3333-4444-555555555555", false, true},
        {"no machine id", "", false, true},
        {"development machine", PVLApplication::developmentMachineUUIDs().at(1), false, false},
        {"admin mode", "11111111-2222-3333-4444-555555555555", true, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, Logs0 to Logs3, so the lines of an earlier case cannot
        // satisfy the checks.
        logger = std::make_shared<PVLLogger>(logsDir + QString::number(n++));
        // installLogging() also registers the logger: no PVLLogAddLogger() is called in the loop,
        // yet "own line" below must reach its file.
        EXPECT_EQ(PVLApplication::installLogging(logger, c.machine, c.admin), c.routed);
        EXPECT_EQ(PVLLogIsRoutingPlatformLog(), c.routed);
        if (!c.routed)
            testing::internal::CaptureStderr(); // keep the console quiet
        qWarning("hello");
        if (!c.routed)
            testing::internal::GetCapturedStderr();
        PVLLog("xw", "own line");
        const QByteArray text = newestFile();
        EXPECT_EQ(text.contains("|ASL|hello|\n"), c.routed) << text.constData();
        EXPECT_TRUE(text.endsWith("|xw|own line|\n"));
        PVLLogRoutePlatformLog(false);
        PVLLogRemoveLogger(logger);
    }
    PVLLogAddLogger(logger);
}

TEST_F(LoggingTest, PlatformLogBytesAreDecodedAsUtf8)
{
    const QByteArray good = QString::fromUtf8("Grüße").toUtf8();
    MyNSLogCStringFunction(good.constData(), unsigned(good.size()), true);
    // The byte 0xFF occurs nowhere in UTF-8, and the whole message becomes "(null)", not just the
    // bad bytes. The length passed leaves out the closing zero.
    const char bad[] = "\xff\xfe broken";
    MyNSLogCStringFunction(bad, sizeof(bad) - 1, false);
    const QList<QByteArray> lines = newestFile().split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QByteArray("|ASL|") + good + "|"));
    EXPECT_TRUE(lines[1].endsWith("|ASL|(null)|"));
}

// The caller keeps numbers and strings; the logging thread writes them out and puts
// them into the format. The lines read as the caller's own QString::arg would have made
// them, and what the caller changes after the call does not reach the line.
TEST_F(LoggingTest, ArgumentsAreWrittenOutAsTheCallerWouldHaveFormattedThem)
{
    enum class Mode
    {
        Off = 7
    };
    const char bytes[] = "from a buffer";
    PVLLog("A", "%1 %2 %3 %4", qint64(-9223372036854775807LL - 1), quint64(18446744073709551615ULL),
           static_cast<unsigned char>(200), short(-3));
    // Plain character types print their codes, 65 and 66, unlike the QChar in the earlier test; an
    // enum prints its value.
    PVLLog("A", "%1 %2 %3", 'A', char16_t(u'B'), Mode::Off);
    // Doubles print with up to six significant digits: 0.1 + 0.2, in fact 0.30000000000000004,
    // reads 0.3, and minus zero loses its sign.
    PVLLog("A", "%1 %2 %3 %4", 0.1 + 0.2, 1e21, 0.1f, -0.0);
    PVLLog("A", "%1 %2", true, false);
    PVLLog("A", "%1 %2 %3", QVariant(5), QStringList{"x"}.join(QString()), QLatin1String("latin"));
    // Placeholders with gaps and out of order, and more arguments than are kept.
    PVLLog("A", "%3 before %1", 10, 20);
    // The lowest number left is filled first, so above 10 goes to %1 and 20 to %3. Here 1, 2, 3.5,
    // 4 and NO run together as 123.54NO.
    PVLLog("A", "%1%2%3%4%5", 1, "2", 3.5, QString("4"), false);
    // A format passed as a string is formatted as well; without arguments it stays as is.
    PVLLog("A", QString("%1 of %2"), 1, 2);
    PVLLog("A", QString("%1 stays"));
    char buffer[sizeof(bytes)];
    std::memcpy(buffer, bytes, sizeof(bytes));
    QString text = QStringLiteral("as called");
    PVLLog(QString("T"), "%1, %2", static_cast<const char*>(buffer), text);
    // Overwrites the buffer but for its closing zero. If the log had kept the pointer instead of
    // the characters, the line could show a row of x.
    std::memset(buffer, 'x', sizeof(buffer) - 1);
    text[0] = QChar('X');

    const QList<QByteArray> lines = newestFile().split('\n');
    const QByteArrayList expected = {
        "-9223372036854775808 18446744073709551615 200 -3",
        "65 66 7",
        "0.3 1e+21 0.1 0",
        "YES NO",
        "5 x latin",
        "20 before 10",
        "123.54NO",
        "1 of 2",
        "%1 stays",
        "from a buffer, as called",
    };
    ASSERT_EQ(lines.size(), expected.size() + 1);
    // Cuts off time and tag. In "1798761600.000000|A|YES NO|" the bars are at 17 and 19, so
    // mid(20) leaves "YES NO|".
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[i].mid(lines[i].indexOf('|', lines[i].indexOf('|') + 1) + 1), expected[i] + "|") << i;
    EXPECT_TRUE(lines[expected.size() - 1].contains("|T|"));
}

// Nobody wakes the writer for a line; it still reaches the file on the writer's own
// round, in order, and a burst longer than the writer lets wait is written whole.
TEST_F(LoggingTest, LinesReachTheFileWithoutAFlush)
{
    clock.setNow(1798761600.25);
    PVLLog("SLEEP", "first");
    PVLLog("SLEEP", "second");
    const QByteArray expected = "1798761600.250000|SLEEP|first|\n1798761600.250000|SLEEP|second|\n";
    auto written = [&] {
        // Reads the list directly, since files() would flush and hide a writer that does not wake
        // by itself.
        const QStringList f = logger->sortedLogFilePaths();
        return !f.isEmpty() && readFile(f.first()) == expected;
    };
    EXPECT_TRUE(pvlWaitUntil(written, 10000));

    for (int i = 0; i < 10000; ++i)
        PVLLog("B", "%1", i);
    const QList<QByteArray> lines = newestFile().split('\n');
    // Two SLEEP lines, 10,000 B lines and the empty piece after the last line feed; B line i is at
    // lines[i + 2].
    ASSERT_EQ(lines.size(), 2 + 10000 + 1);
    EXPECT_TRUE(lines[2].endsWith("|B|0|"));
    EXPECT_TRUE(lines[10001].endsWith("|B|9999|"));
}

TEST_F(LoggingTest, WithoutALoggerNothingIsWrittenAndFlushReturns)
{
    PVLLogRemoveLogger(logger);
    PVLLog("xw", "lost");
    PVLLogFlush();
    EXPECT_TRUE(logger->sortedLogFilePaths().isEmpty());
    PVLLogAddLogger(logger);
}

TEST(MachineUUID, IsEmptyOrInTheUpperCaseHyphenatedForm)
{
    const QString uuid = PivolanAppDelegate::getMachineUUID();
    // A machine without an id is accepted; otherwise 8+4+4+4+12 digits and four hyphens make the
    // 36 characters also expected of the list below.
    if (!uuid.isEmpty()) {
        EXPECT_TRUE(
            QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(uuid).hasMatch())
            << qPrintable(uuid);
    }
    for (const QString& dev : PVLApplication::developmentMachineUUIDs())
        EXPECT_EQ(dev.size(), 36);
}
