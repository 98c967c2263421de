// The program's capture tool on a real X display with a window manager, run by a probe
// program, against outside tools: the screen captured matches xwd's dump of the root
// converted by ImageMagick pixel for pixel; a window by its id matches xwd's dump of
// it; a rectangle and a rectangle dragged on the overlay by xdotool match the same crop
// of the root; the pointer drawn in changes only the pixels round the pointer; JPEG and
// TIFF files read as such in identify; two monitors made with xrandr give a file each;
// and the configuration window is captured and looked at.

#include "../common/PvlXDisplaySuite.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class CaptureX11Test : public PvlXDisplaySuite<::testing::Test>
{
protected:
    static void SetUpTestSuite()
    {
        startDisplay();
        // Windows whose pictures do not change: a clock that shows only the year, and a
        // terminal without a blinking cursor.
        display->startClient(
            "xclock",
            {"-digital", "-strftime", "clock %Y", "-update", "3600", "-geometry", "300x80+0+0", "-bg", "#ffe0a0"});
        display->startClient("xterm",
                             {"-geometry", "60x20+0+0", "-bg", "#203040", "-fg", "#f0f0f0", "+bc", "-title",
                              "capture-term", "-e", "sh", "-c", "printf 'pixels\\n'; exec cat"});
        clock = placeWindow("xclock", 50, 60);
        term = placeWindow("capture-term", 500, 300);
    }
    // Moves the window found by the name to the place and waits until it is there; its id.
    static QString placeWindow(const QString& name, int x, int y)
    {
        QString id;
        EXPECT_TRUE(pvlWaitUntil([&] {
            id = display->run("xdotool", {"search", "--onlyvisible", "--name", name})
                     .value_or(QString())
                     .section('\n', 0, 0);
            return !id.isEmpty();
        })) << name.toStdString();
        EXPECT_TRUE(pvlWaitUntil([&] {
            display->run("xdotool", {"windowmove", id, QString::number(x), QString::number(y)});
            const QRect r = display->clientRect(id.toLongLong());
            return r.x() >= x && r.x() <= x + 20 && r.y() >= y && r.y() <= y + 40;
        })) << name.toStdString();
        return id;
    }
    // Runs the probe with the tool arguments to its end; its exit status.
    static int probe(const QStringList& arguments)
    {
        QProcess p;
        p.setProcessEnvironment(display->environment());
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QString::fromLocal8Bit(qgetenv("PVL_CAPTURE_PROBE")), arguments);
        if (!pvlWaitUntil([&] { return p.state() == QProcess::NotRunning; }, PvlXDisplay::kTimeoutMs))
            return -1;
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    QString file(const QString& name) const { return dir.filePath(name); }
    // xwd's dump of the root (or of a window) converted to PNG by ImageMagick.
    QString xwdPng(const QString& name, const QStringList& which = {"-root"})
    {
        const QString dump = file(name + ".xwd");
        const QString png = file(name + ".png");
        EXPECT_TRUE(display->run("xwd", which + QStringList{"-silent", "-out", dump}));
        EXPECT_TRUE(display->run("convert", {dump, png}));
        return png;
    }
    QString crop(const QString& png, const QRect& r, const QString& name)
    {
        const QString out = file(name);
        EXPECT_TRUE(display->run("convert",
                                 {png, "-crop",
                                  QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()),
                                  "+repage", out}));
        return out;
    }
    // ImageMagick's count of differing pixels; -1 when it could not compare.
    static int differingPixels(const QString& a, const QString& b)
    {
        QProcess p;
        p.setProcessEnvironment(display->environment());
        p.start("compare", {"-metric", "AE", a, b, "null:"});
        if (!pvlWaitUntil([&] { return p.state() == QProcess::NotRunning; }, PvlXDisplay::kTimeoutMs))
            return -1;
        bool ok = false;
        const int n = QString::fromUtf8(p.readAllStandardError()).trimmed().toInt(&ok);
        return ok ? n : -1;
    }

    static inline QString clock;
    static inline QString term;
    QTemporaryDir dir;
};

TEST_F(CaptureX11Test, ScreenWindowAndRectangleMatchXwd)
{
    ASSERT_EQ(probe({"-x", file("full.png")}), 0);
    const QString root = xwdPng("root");
    EXPECT_EQ(differingPixels(file("full.png"), root), 0);
    EXPECT_EQ(QImage(file("full.png")).size(), QSize(1920, 1080));

    ASSERT_EQ(probe({"-x", "-l", term, file("term.png")}), 0);
    EXPECT_EQ(differingPixels(file("term.png"), xwdPng("term", {"-id", term})), 0);
    EXPECT_EQ(QImage(file("term.png")).size(), display->clientRect(term.toLongLong()).size());

    const QRect part(40, 50, 620, 400); // over the clock and the terminal's corner
    ASSERT_EQ(probe({"-x", "-R", "40,50,620,400", file("rect.png")}), 0);
    EXPECT_EQ(differingPixels(file("rect.png"), crop(xwdPng("root2"), part, "rootcrop.png")), 0);
}

TEST_F(CaptureX11Test, TheOverlayTakesTheRectangleDraggedByXdotool)
{
    // At every scale factor of the program's windows the overlay shows the screen as it
    // is (the dragged rectangle undimmed, pixel for pixel as import reads the root) and
    // the file holds the dragged pixels.
    const QString want = crop(xwdPng("before"), QRect(100, 120, 200, 200), "want.png");
    for (const char* scale : {"1", "2"}) {
        SCOPED_TRACE(scale);
        const QString out = file(QStringLiteral("drag-%1.png").arg(QLatin1String(scale)));
        QProcess p;
        QProcessEnvironment env = display->environment();
        env.insert("QT_SCALE_FACTOR", QLatin1String(scale));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QString::fromLocal8Bit(qgetenv("PVL_CAPTURE_PROBE")), {"-i", "-x", out});
        QString overlay;
        ASSERT_TRUE(pvlWaitUntil([&] {
            overlay =
                display->run("xdotool", {"search", "--onlyvisible", "--name", "Pivolan Capture"}).value_or(QString());
            return !overlay.isEmpty() || p.state() == QProcess::NotRunning;
        }));
        ASSERT_FALSE(overlay.isEmpty());
        ASSERT_TRUE(display->run(
            "xdotool",
            {"mousemove", "100", "120", "mousedown", "1", "mousemove", "200", "220", "mousemove", "300", "320"}));
        // Inside the dashed frame the rectangle shows the screen's own pixels.
        const QRect inside(104, 124, 192, 192);
        const QString insideWant = crop(want, inside.translated(-100, -120), "inside-want.png");
        int differing = -1;
        EXPECT_TRUE(pvlWaitUntil([&] {
            const QString shown = file("shown.png");
            if (!display->run("import", {"-window", "root", shown}))
                return false;
            differing = differingPixels(crop(shown, inside, "inside-shown.png"), insideWant);
            return differing == 0;
        })) << differing;
        ASSERT_TRUE(display->run("xdotool", {"mouseup", "1"}));
        ASSERT_TRUE(pvlWaitUntil([&] { return p.state() == QProcess::NotRunning; }, PvlXDisplay::kTimeoutMs));
        EXPECT_EQ(p.exitCode(), 0);
        // Exactly the dragged 200 x 200 pixels, from the press's pixel on.
        EXPECT_EQ(QImage(out).size(), QSize(200, 200));
        EXPECT_EQ(differingPixels(out, want), 0);
    }

    // Escape leaves no file.
    QProcess* p =
        display->startClient(QString::fromLocal8Bit(qgetenv("PVL_CAPTURE_PROBE")), {"-i", "-x", file("esc.png")});
    ASSERT_TRUE(pvlWaitUntil([&] {
        return !display->run("xdotool", {"search", "--onlyvisible", "--name", "Pivolan Capture"})
                    .value_or(QString())
                    .isEmpty();
    }));
    ASSERT_TRUE(pvlWaitUntil(
        [&] {
            display->run("xdotool", {"key", "Escape"});
            return p->state() == QProcess::NotRunning;
        },
        PvlXDisplay::kTimeoutMs));
    EXPECT_EQ(p->exitCode(), 1);
    EXPECT_FALSE(QFile::exists(file("esc.png")));
}

TEST_F(CaptureX11Test, ThePointerDrawnInChangesOnlyPixelsRoundIt)
{
    ASSERT_TRUE(display->run("xdotool", {"mousemove", "800", "600"}));
    ASSERT_EQ(probe({"-x", "-C", file("cursor.png")}), 0);
    const QImage with(file("cursor.png"));
    const QImage without(xwdPng("root"));
    ASSERT_EQ(with.size(), without.size());
    QRect changed;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                changed |= QRect(x, y, 1, 1);
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_TRUE(QRect(800 - 64, 600 - 64, 128, 128).contains(changed))
        << changed.x() << "," << changed.y() << " " << changed.width() << "x" << changed.height();
}

TEST_F(CaptureX11Test, FileTypesReadAsSuch)
{
    struct Case
    {
        const char* type;
        const char* name;
        const char* format;
    };
    const Case cases[] = {{"jpg", "a.jpg", "JPEG"}, {"tiff", "a.tiff", "TIFF"}, {"png", "a.png", "PNG"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ASSERT_EQ(probe({"-x", "-t", c.type, "-R", "50,60,300,80", file(c.name)}), 0);
        EXPECT_EQ(display->run("identify", {"-format", "%m %wx%h", file(c.name)}), QString("%1 300x80").arg(c.format));
    }
    // ImageMagick on this system may not read PDF (its policy and no Ghostscript): the
    // file's header, its one page of the capture's size and its end are checked here.
    ASSERT_EQ(probe({"-x", "-t", "pdf", "-R", "50,60,300,80", file("a.pdf")}), 0);
    QFile pdf(file("a.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    EXPECT_TRUE(
        QRegularExpression("/MediaBox \\[0 0 300(\\.0+)? 80(\\.0+)?\\]").match(QString::fromLatin1(bytes)).hasMatch());
    EXPECT_TRUE(bytes.trimmed().endsWith("%%EOF"));
    const auto pdfIdentified = display->run("identify", {"-format", "%m", file("a.pdf")});
    if (pdfIdentified) {
        EXPECT_TRUE(pdfIdentified->startsWith("PDF"));
    }
}

TEST_F(CaptureX11Test, TheConfigurationWindowIsDrawn)
{
    QProcess* p = display->startClient(
        QString::fromLocal8Bit(qgetenv("PVL_CAPTURE_PROBE")),
        {"--config", "-R;;10,20,300,200;;-x;;-T;;2.500000;;-t;;jpg;;PVLEditInPVL;;/tmp/Shot.jpg;;", "yyyy-MM-dd"});
    ASSERT_TRUE(p);
    QString window;
    ASSERT_TRUE(pvlWaitUntil([&] {
        window = display->run("xdotool", {"search", "--onlyvisible", "--name", "Screenshot Options"})
                     .value_or(QString())
                     .section('\n', 0, 0);
        return !window.isEmpty() || p->state() == QProcess::NotRunning;
    }));
    ASSERT_FALSE(window.isEmpty());
    // Captured by the tool itself once drawn: many colours (text, fields, tabs), and the
    // size of the window.
    QImage shot;
    ASSERT_TRUE(pvlWaitUntil([&] {
        if (probe({"-x", "-l", window, file("config.png")}) != 0)
            return false;
        shot = QImage(file("config.png"));
        QSet<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 2)
            for (int x = 0; x < shot.width(); x += 2)
                colours << shot.pixel(x, y);
        return colours.size() > 20;
    }));
    EXPECT_EQ(shot.size(), display->clientRect(window.toLongLong()).size());
    EXPECT_EQ(differingPixels(file("config.png"), xwdPng("config", {"-id", window})), 0);
    if (const QByteArray keep = qgetenv("PVL_CAPTURE_KEEP"); !keep.isEmpty())
        QFile::copy(file("config.png"), QString::fromLocal8Bit(keep));
}

// Last: it changes the display's monitors.
TEST_F(CaptureX11Test, TwoMonitorsGiveTwoFiles)
{
    ASSERT_TRUE(display->run("xrandr", {"--setmonitor", "pvl-left", "960/254x1080/286+0+0", "screen"}));
    ASSERT_TRUE(display->run("xrandr", {"--setmonitor", "pvl-right", "960/254x1080/286+960+0", "none"}));
    ASSERT_TRUE(pvlWaitUntil([&] {
        return display->run("xrandr", {"--listmonitors"}).value_or(QString()).contains("Monitors: 2");
    })) << display->run("xrandr", {"--listmonitors"}).value_or(QString()).toStdString();
    ASSERT_EQ(probe({"-x", file("0.png"), file("1.png")}), 0);
    const QString root = xwdPng("root");
    EXPECT_EQ(differingPixels(file("0.png"), crop(root, QRect(0, 0, 960, 1080), "left.png")), 0);
    EXPECT_EQ(differingPixels(file("1.png"), crop(root, QRect(960, 0, 960, 1080), "right.png")), 0);
    display->run("xrandr", {"--delmonitor", "pvl-right"});
    display->run("xrandr", {"--delmonitor", "pvl-left"});
}

} // namespace
