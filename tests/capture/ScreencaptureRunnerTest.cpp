// The screen-capture runner with a recording capture tool: the tool arguments an option
// list becomes (templates on the virtual clock, per-display files, the runner's own
// words taken out), the one-capture-at-a-time rule, refused paths, and the follow-ups
// after the tool has ended (copy first, one follow-up by priority, the clipboard image
// only for clipboard captures).

#include "CaptureTest.h"
#include "actions/PVLTextPlaceholders.h"
#include "capture/PVLCaptureTool.h"
#include "capture/PVLImageEditor.h"
#include "capture/PVLScreencaptureInstall.h"
#include "capture/PVLScreencaptureProxy.h"

#include <QApplication>
#include <QImage>
#include <QRegularExpression>
#include <QWindow>

namespace {

class RecordingTool : public PVLCaptureTool
{
public:
    bool launch(const QStringList& arguments, Ended ended) override
    {
        launches << arguments;
        if (failStart)
            return false;
        pending = std::move(ended);
        return true;
    }
    // Ends the running capture, optionally after writing an image at its last argument.
    void end(bool writeFile = true)
    {
        if (writeFile) {
            QImage image(8, 6, QImage::Format_RGB32);
            image.fill(Qt::red);
            image.save(launches.last().last(), "PNG");
        }
        Ended ended = std::move(pending);
        pending = nullptr;
        ended(writeFile ? 0 : 1);
    }
    QList<QStringList> launches;
    Ended pending;
    bool failStart = false;
};

class ScreencaptureRunnerTest : public CaptureTest
{
protected:
    void SetUp() override
    {
        CaptureTest::SetUp();
        clock.setNow(1798761600.0 + 12 * 3600); // noon, 1 January 2027 (UTC)
        PVLSetCaptureTool(&tool);
    }
    void TearDown() override
    {
        if (tool.pending)
            tool.end(false);
        processEvents();
        PVLSetCaptureTool(nullptr);
        CaptureTest::TearDown();
    }
    // Starts a capture; its results are appended to `results` ("none" for no argument).
    std::shared_ptr<PVLScreencaptureProxy> start(const QStringList& list, const QString& format = "yyyy-MM-dd")
    {
        auto proxy = PVLScreencaptureProxy::create();
        EXPECT_EQ(proxy->startScreencaptureWithCommand(
                      list, format, [this](const QVariant& r) { results << (r.isValid() ? r : QVariant("none")); }),
                  "");
        return proxy;
    }
    QString home() const { return homePath(); }
    // The tool's end reaches the runner on the main queue; the editor loads on the
    // clock's next turn.
    void settle()
    {
        processEvents();
        advance(0);
    }
    // The pattern of expected arguments: <home>, <date> and <random> (six letters or
    // digits) stand for what they say.
    QString pattern(const QStringList& expected) const
    {
        const QString date = PVLTextPlaceholders::formatDate(clock.currentDateTime(), "yyyy-MM-dd", QString());
        QString p = QRegularExpression::escape(expected.join('|'));
        p.replace(QRegularExpression::escape("<home>"), QRegularExpression::escape(QDir::homePath()));
        p.replace(QRegularExpression::escape("<date>"), QRegularExpression::escape(date));
        p.replace(QRegularExpression::escape("<random>"), "[a-zA-Z0-9]{6}");
        return QRegularExpression::anchoredPattern(p);
    }

    RecordingTool tool;
    QVariantList results;
};

TEST_F(ScreencaptureRunnerTest, OptionListsBecomeToolArguments)
{
    struct Case
    {
        const char* name;
        QStringList list;
        QStringList arguments;
    };
    const Case cases[] = {
        {"the edit action's list",
         {"-i", "-t", "png", "PVLEditInPVL", "~/Pictures/Screenshot_{datetime}_{random}.png", ""},
         {"-i", "-t", "png", "<home>/Pictures/Screenshot_<date>_<random>.png"}},
        {"the final empty string goes", {"-x", "/tmp/pvl-a.png", ""}, {"-x", "/tmp/pvl-a.png"}},
        {"a list without it keeps all", {"-x", "-t", "png", "/tmp/pvl-a.png"}, {"-x", "-t", "png", "/tmp/pvl-a.png"}},
        {"two display files in order",
         {"-t", "png", "~/0_{datetime}.png", "~/1_{datetime}.png", ""},
         {"-t", "png", "<home>/0_<date>.png", "<home>/1_<date>.png"}},
        {"five display files: the first stays as it is",
         {"~/0_{datetime}.png", "~/1_{datetime}.png", "~/2_{datetime}.png", "~/3_{datetime}.png", "~/4_{datetime}.png",
          ""},
         {"~/0_{datetime}.png", "<home>/1_<date>.png", "<home>/2_<date>.png", "<home>/3_<date>.png",
          "<home>/4_<date>.png"}},
        {"words anywhere and doubled",
         {"PVLEditInPVL", "-x", "PVLUploadToImgur", "PVLRunTerminalCommand", "PVLEditInPVL",
          "PVLAdditionallyCopyToClipboard", "-c", "/tmp/pvl-a.png", ""},
         {"-x", "-c", "/tmp/pvl-a.png"}},
        {"an untemplated file before the capture path stays",
         {"-t", "png", "/tmp/pvl-b.png", "~/c.png"},
         {"-t", "png", "/tmp/pvl-b.png", "<home>/c.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tool.launches.clear();
        auto proxy = start(c.list);
        ASSERT_EQ(tool.launches.size(), 1);
        EXPECT_TRUE(QRegularExpression(pattern(c.arguments)).match(tool.launches.first().join('|')).hasMatch())
            << tool.launches.first().join('|').toStdString();
        tool.end(false);
        processEvents();
    }
}

TEST_F(ScreencaptureRunnerTest, TemplatesFollowTheVirtualClockAndDrawFreshRandomText)
{
    EXPECT_EQ(PVLScreencaptureProxy::filenameFromUserInput("/a/{datetime}.png", "yyyy-MM-dd"), "/a/2027-01-01.png");
    advance(24 * 3600);
    EXPECT_EQ(PVLScreencaptureProxy::filenameFromUserInput("/a/{datetime}.png", "yyyy-MM-dd"), "/a/2027-01-02.png");
    EXPECT_EQ(PVLScreencaptureProxy::filenameFromUserInput("~/x", "y"), QDir::homePath() + "/x");
    // One template's places share one text; two templates draw two.
    const QString twice = PVLScreencaptureProxy::filenameFromUserInput("{random}-{random}", "y");
    const QRegularExpressionMatch m = QRegularExpression("^([a-zA-Z0-9]{6})-([a-zA-Z0-9]{6})$").match(twice);
    ASSERT_TRUE(m.hasMatch()) << twice.toStdString();
    EXPECT_EQ(m.captured(1), m.captured(2));
    QSet<QString> drawn;
    for (int i = 0; i < 20; ++i)
        drawn << PVLScreencaptureProxy::filenameFromUserInput("{random}", "y");
    EXPECT_GT(drawn.size(), 1);
    // "{datetime}" with a quoted word of the date pattern.
    EXPECT_EQ(PVLScreencaptureProxy::filenameFromUserInput("{datetime}", "'day' dd"), "day 02");
}

TEST_F(ScreencaptureRunnerTest, OneCaptureAtATime)
{
    const QString file = home() + "/a.png";
    auto first = start({"-x", file});
    EXPECT_TRUE(PVLScreencaptureProxy::alreadyScreenshotting());
    // Refused while it runs: no launch, no callback, and the running capture keeps its flag.
    auto second = start({"-x", file});
    auto noFormat = start({"-x", file}, QString());
    EXPECT_EQ(tool.launches.size(), 1);
    EXPECT_TRUE(PVLScreencaptureProxy::alreadyScreenshotting());
    EXPECT_TRUE(results.isEmpty());
    tool.end();
    processEvents();
    EXPECT_FALSE(PVLScreencaptureProxy::alreadyScreenshotting());
    EXPECT_EQ(results, QVariantList{"none"});

    // A start without a date format or with too short a list: nothing runs, no callback.
    results.clear();
    start({"-x", file}, QString());
    start({file});
    EXPECT_EQ(tool.launches.size(), 1);
    EXPECT_TRUE(results.isEmpty());
    EXPECT_FALSE(PVLScreencaptureProxy::alreadyScreenshotting());

    // A tool that cannot start: the flag is free again and the callback runs once.
    tool.failStart = true;
    start({"-x", file});
    EXPECT_EQ(tool.launches.size(), 2);
    EXPECT_FALSE(PVLScreencaptureProxy::alreadyScreenshotting());
    EXPECT_EQ(results, QVariantList{"none"});
    EXPECT_TRUE(log().contains("the capture tool could not be started"));
    tool.failStart = false;
    start({"-x", file});
    EXPECT_EQ(tool.launches.size(), 3);
    EXPECT_TRUE(PVLScreencaptureProxy::alreadyScreenshotting());
}

TEST_F(ScreencaptureRunnerTest, PathsOfAnotherKindAreRefused)
{
    QFile text(home() + "/notes.png");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("my notes, not a picture");
    text.close();
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(home() + "/old.png", "PNG"));
    QDir().mkpath(home() + "/folder.png");
    struct Case
    {
        QStringList list;
        bool runs;
    };
    const Case cases[] = {
        {{"-t", "jpg", "~/shot.png"}, false}, // the type's extension is missing
        {{"-x", "~/.bashrc"}, false}, // no extension of the type
        {{"-x", "~/notes.png"}, false}, // an existing file of another kind
        {{"-x", "~/folder.png"}, false}, // a folder
        {{"-x", "~/old.png"}, true}, // an earlier capture may be replaced
        {{"-t", "jpg", "~/new.jpeg"}, true},
        {{"-t", "tiff", "~/0.tif", "~/1.png"}, false}, // every expanded file counts
        {{"PVLEditInPVL", ""}, false}, // no file at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list.join(' ').toStdString());
        tool.launches.clear();
        results.clear();
        start(c.list);
        EXPECT_EQ(tool.launches.size(), c.runs ? 1 : 0);
        EXPECT_FALSE(c.runs ? results.size() : results.isEmpty());
        if (c.runs)
            tool.end(false);
        processEvents();
        EXPECT_FALSE(PVLScreencaptureProxy::alreadyScreenshotting());
    }
    EXPECT_TRUE(log().contains("screen capture refused: " + home() + "/notes.png is a file of another kind"));
}

TEST_F(ScreencaptureRunnerTest, FollowUpsAfterTheTool)
{
    const QString file = home() + "/shot.png";
    QImage earlier(3, 3, QImage::Format_RGB32);
    earlier.fill(Qt::green);
    PVLImageEditor::writeImageToPasteboard(earlier);

    // The copy comes first, then the command (which wins over the others).
    defaults->setString("PVLScreenshotUploadCommand", "");
    start({"PVLEditInPVL", "PVLUploadToImgur", "PVLRunTerminalCommand", "PVLAdditionallyCopyToClipboard", file, ""});
    tool.end();
    processEvents();
    EXPECT_EQ(QImage::fromData(pasteboard.dataForType(pvl::Pasteboard::kPNG)).pixelColor(0, 0), QColor(Qt::red));
    ASSERT_TRUE(pvlWaitUntil([&] {
        processEvents();
        return !results.isEmpty();
    }));
    EXPECT_EQ(results, QVariantList{"shot.png"});

    // The image host before the editor: its answer (empty here, the host is not
    // configured) comes back, and no editor opens.
    results.clear();
    auto proxy = start({"PVLEditInPVL", "PVLUploadToImgur", file, ""});
    tool.end();
    ASSERT_TRUE(pvlWaitUntil([&] {
        processEvents();
        return !results.isEmpty();
    }));
    EXPECT_EQ(results.first().typeId(), QMetaType::QVariantMap);
    EXPECT_EQ(proxy->imageEditor(), nullptr);

    // The editor: the callback runs when it closes.
    results.clear();
    proxy = start({"PVLEditInPVL", file, ""});
    tool.end();
    settle();
    ASSERT_NE(proxy->imageEditor(), nullptr);
    EXPECT_TRUE(proxy->imageEditor()->isVisible());
    EXPECT_EQ(proxy->imageEditor()->image().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_TRUE(results.isEmpty());
    proxy->imageEditor()->close();
    processEvents();
    EXPECT_EQ(results, QVariantList{"none"});
}

TEST_F(ScreencaptureRunnerTest, TheClipboardImageStandsInOnlyForClipboardCaptures)
{
    QImage earlier(3, 3, QImage::Format_RGB32);
    earlier.fill(Qt::green);
    PVLImageEditor::writeImageToPasteboard(earlier);
    const QString missing = home() + "/cancelled.png";
    // Cancelled captures (no file): what was copied before is neither edited nor uploaded.
    for (const char* word : {"PVLEditInPVL", "PVLUploadToImgur"}) {
        SCOPED_TRACE(word);
        results.clear();
        auto proxy = start({word, missing, ""});
        tool.end(false);
        settle();
        EXPECT_EQ(results, QVariantList{"none"});
        EXPECT_EQ(proxy->imageEditor(), nullptr);
        EXPECT_TRUE(alertTitles().isEmpty());
    }
    // A capture to the clipboard writes no file: its image is the clipboard's.
    results.clear();
    auto proxy = start({"-c", "PVLEditInPVL", missing, ""});
    tool.end(false);
    settle();
    ASSERT_NE(proxy->imageEditor(), nullptr);
    EXPECT_EQ(proxy->imageEditor()->image().pixelColor(0, 0), QColor(Qt::green));
    proxy->imageEditor()->close();
    processEvents();
    EXPECT_EQ(results, QVariantList{"none"});
}

TEST_F(ScreencaptureRunnerTest, TheServiceKeepsEachRunnerUntilItsEnd)
{
    PVLScreencaptureServices services;
    QList<const void*> finished;
    services.startScreencaptureWithCommand({"-x", home() + "/a.png", ""}, "yy",
                                           [&](const void* editor) { finished << editor; });
    EXPECT_EQ(services.runningCaptures(), 1u);
    // Refused while the first runs: dropped at once, never called.
    services.startScreencaptureWithCommand({"-x", home() + "/b.png", ""}, "yy",
                                           [&](const void* editor) { finished << editor; });
    EXPECT_EQ(services.runningCaptures(), 1u);
    tool.end();
    processEvents();
    EXPECT_EQ(finished, QList<const void*>{nullptr});
    EXPECT_EQ(services.runningCaptures(), 0u);
    // The editor's window is handed over, so the caller does not count it as another one.
    services.startScreencaptureWithCommand({"PVLEditInPVL", home() + "/a.png", ""}, "yy",
                                           [&](const void* editor) { finished << editor; });
    tool.end();
    settle();
    QWindow* editorWindow = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<PVLImageEditor*>(w); e && e->isVisible())
            editorWindow = e->windowHandle(), e->close();
    processEvents();
    ASSERT_NE(editorWindow, nullptr);
    EXPECT_EQ(finished.last(), editorWindow);
}

} // namespace
