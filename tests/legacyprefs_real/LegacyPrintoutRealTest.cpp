// The legacy window's printout and attached panel against real peers: the printed PDF
// read back with pdftotext, a page that `python3 -m http.server` serves on 127.0.0.1 as
// the information service shown in the attached panel, and a chosen icon read by Pillow.

#include "../legacyprefs/LegacyPrefsTestSupport.h"
#include "PvlLocalHttpServer.h"
#include "PvlWaitUntil.h"

#include "app/PVLLinkAddresses.h"
#include "legacyprefs/PVLAttachedWindow.h"
#include "legacyprefs/PVLLegacyPrintout.h"
#include "legacyprefs/PVLLegacyTriggerInformation.h"
#include "legacyprefs/PVLPreferencesWindow.h"
#include "legacyprefs/web/PVLLegacyPrintJob.h"
#include "legacyprefs/web/PVLLegacyWebEngineView.h"
#include "model/Gesture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QTreeView>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

// Each test puts rows or a page in place, drives the legacy window, then lets an outside program
// or the drawn pixels judge the result. The external programs go through run(), while the print
// and web tests also set process-wide hooks that they clear at their end. Qt takes the
// context-sharing attribute only before the application object exists, so it is set here during
// static initialisation, ahead of any test.
const bool kSharedContexts = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

struct Result
{
    // Stays -1 when the program never starts, so a missing tool fails a check for 0.
    int exitCode = -1;
    QString out;
};
Result run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    Result r;
    if (!p.waitForStarted(10000))
        return r;
    pvlWaitUntil([&] { return p.state() == QProcess::NotRunning; });
    r.exitCode = p.exitCode();
    // Only standard output is kept; a program's error text does not reach out.
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    return r;
}

// Prints to a PDF file instead of asking the print dialog.
class PdfOutput : public PVLPrintOutput
{
public:
    explicit PdfOutput(QString path) : m_path(std::move(path)) { }
    // Printing is asynchronous: printToPdf returns at once and done runs on the finished signal,
    // whether or not the PDF was written. The connection is made first so the signal cannot be
    // missed, and is single-shot so a later print from the same view does not call an old done.
    void print(QWebEngineView& view, const QPageLayout& layout, std::function<void()> done) override
    {
        QObject::connect(
            &view, &QWebEngineView::pdfPrintingFinished, &view, [done](const QString&, bool) { done(); },
            Qt::SingleShotConnection);
        view.printToPdf(m_path, layout);
    }

private:
    QString m_path;
};

using LegacyPrintoutRealTest = LegacyPrefsTest;

TEST_F(LegacyPrintoutRealTest, ThePrintedPdfShowsTheHeadingsAndNotesAsLiteralText)
{
    const QString pdf = homePath() + "/printout.pdf";
    PVLLegacyPrintJob::install([pdf] { return std::make_unique<PdfOutput>(pdf); });
    Gesture* g = PvlRows::addTrigger(*context, global, master, 1, 1);
    // Text taken as markup would print as a bare x; the tags reach the PDF only if the description
    // is escaped.
    g->setDesc("<b>x</b>");
    Gesture* key = PvlRows::addTrigger(*context, global, master, 1, 9);
    key->setKeycode(12);
    key->setDesc("<script>document.title='ran'</script>menu");
    ASSERT_TRUE(context->save());
    open();
    wc->operations().performAction("printGestures:");
    // The file appears some time after the action returns. A missing file also has size 0, and a
    // new QFileInfo on each pass avoids a cached size.
    ASSERT_TRUE(pvlWaitUntil([&] { return QFileInfo(pdf).size() > 0; }, 60000));
    const Result text = run("pdftotext", {"-layout", pdf, "-"});
    ASSERT_EQ(text.exitCode, 0);
    EXPECT_TRUE(text.out.contains("Pivolan Gestures:")) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains("Internal Trackpad:"));
    EXPECT_TRUE(text.out.contains("Keyboard Shortcuts:"));
    EXPECT_TRUE(text.out.contains("<b>x</b>"));
    EXPECT_TRUE(text.out.contains("<script>document.title='ran'</script>menu"));
    PVLLegacyPrintout::printer() = {};
}

TEST_F(LegacyPrintoutRealTest, ALocalInformationServicePageOpensInTheAttachedPanel)
{
    PVLLegacyWebEngineView::install();
    // http.server would hand a ".php" file out as a download: the address is a folder
    // whose index page it serves (after a redirect to the folder's address).
    QDir().mkpath(homePath() + "/site/gestures/gestureinfo.php");
    QFile html(homePath() + "/site/gestures/gestureinfo.php/index.html");
    ASSERT_TRUE(html.open(QIODevice::WriteOnly));
    html.write("<html><head><title>info page</title></head><body style='background:#fff'>"
               "<h1 style='color:#c00'>Trigger description</h1><p>served locally</p></body></html>");
    html.close();
    PvlLocalHttpServer server;
    const QString service = server.start(homePath() + "/site");
    ASSERT_FALSE(service.isEmpty());
    // With -f curl fails on statuses from 400 up, so the redirect, which is not followed, already
    // counts as the server answering.
    ASSERT_EQ(run("curl", {"-sf", "-o", "/dev/null", service + "/gestures/gestureinfo.php"}).exitCode, 0);
    PVLLinkAddresses::setAddress("triggerInformationService", QUrl(service));

    open();
    wc->window()->resize(1000, 700);
    WindowController::clearTouchBarCheckFlag();
    auto* button = new QPushButton("?", wc->window());
    button->setProperty("tag", 1);
    button->setGeometry(700, 300, 24, 24);
    button->show();
    PVLLegacyTriggerInformation* info = wc->triggerInformation();
    info->showInformationForGestureWithButton(button);
    ASSERT_TRUE(info->attachedWindow());
    // The cast holds only because install() ran before the panel made its view.
    auto* view = static_cast<PVLLegacyWebEngineView*>(info->webInfoView());
    QWebEnginePage* page = view->webView()->page();
    EXPECT_TRUE(pvlWaitUntil([&] { return page->title() == "info page"; }, 30000))
        << page->title().toStdString() << " " << page->url().toString().toStdString();
    EXPECT_EQ(page->url().host(), "127.0.0.1");
    // The panel as shown (a window of its own): the page's red heading is in it.
    QImage shot;
    // Painting can lag behind the title, so the panel is grabbed anew on each pass. The heading's
    // #c00 is (204, 0, 0) and counts; the white ground fails on green and blue, as do edge pixels
    // blended halfway to white, about (230, 128, 128).
    EXPECT_TRUE(pvlWaitUntil(
        [&] {
            shot = info->attachedWindow()->grab().toImage();
            int red = 0;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    red += c.red() > 180 && c.green() < 60 && c.blue() < 60;
                }
            return red > 30;
        },
        30000));
    shot.save(homePath() + "/info-panel.png");
    if (const QByteArray keep = qgetenv("PVL_KEEP_SHOT"); !keep.isEmpty())
        shot.save(QString::fromLocal8Bit(keep));
    // A second call with the same button closes the panel.
    info->showInformationForGestureWithButton(button);
    EXPECT_FALSE(info->attachedWindow());
    server.stop();
    PVLLinkAddresses::setAddress("triggerInformationService", {});
    PVLLegacyWebView::factory() = nullptr;
}

TEST_F(LegacyPrintoutRealTest, PillowReadsTheStoredIconAsAPngOfAtMostHundredByHundred)
{
    Gesture* row = PvlRows::addTrigger(*context, global, master, 629, 12);
    ASSERT_TRUE(context->save());
    open();
    wc->selectTouchBarTab();
    QTreeView* table = wc->tableView(10);
    table->setCurrentIndex(table->model()->index(0, 0));
    // The icon goes to the selected row, so the selection must be this one before an image is
    // chosen.
    ASSERT_EQ(wc->currentlySelectedObject(), row);
    // Both sides exceed 100, so the image must shrink; in proportion, 640 by 320 becomes 100 by
    // 50.
    QImage image(640, 320, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    wc->userDidSelectIcon(image);
    advance(0);
    ASSERT_TRUE(context->save());
    const QString file = homePath() + "/icon.bin";
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(row->icondata());
    // Closing flushes the bytes before Python opens the file.
    out.close();
    // Pillow tells the format from the content, so the .bin name does not matter. A failed import
    // or an unreadable image ends with a nonzero exit code.
    const Result r = run("/usr/bin/python3",
                         {"-c",
                          "import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                          "print(im.format, im.size[0], im.size[1])",
                          file});
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
    const QStringList parts = r.out.trimmed().split(' ');
    ASSERT_EQ(parts.size(), 3) << r.out.toStdString();
    EXPECT_EQ(parts[0], "PNG");
    EXPECT_LE(parts[1].toInt(), 100);
    EXPECT_LE(parts[2].toInt(), 100);
    // The upper limits alone would accept a far smaller icon; this pins the longer side to the
    // full 100.
    EXPECT_EQ(parts[1].toInt(), 100);
}

} // namespace
