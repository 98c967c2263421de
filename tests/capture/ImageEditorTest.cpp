// The image editor: its frame, loading a capture or the clipboard's image, the file types
// of a save, halving double-density captures, failed writes, the upload choice, the
// finish callback that runs once, and edits in the desktop's editor started from its
// desktop entry.

#include "CaptureTest.h"
#include "FakeImageHost.h"
#include "capture/PVLExternalImageEdit.h"
#include "capture/PVLImageEditor.h"
#include "capture/PVLScreenshotUploadConfigurator.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(ImageEditorFrame, FrameFollowsTheImageAndTheScreen)
{
    struct Case
    {
        QSizeF image;
        QRectF screen;
        QRectF frame;
    };
    const Case cases[] = {
        // 851 wide, centred for 851 on the screen, 190 taller than the image, inset by 50.
        {{400, 300}, {0, 0, 1440, 900}, {294.5 + 50, 300 + 50, 751, 390}},
        // A wide image gets its width plus 130.
        {{1000, 500}, {0, 0, 1440, 900}, {220 + 50, 200 + 50, 1030, 590}},
        // Wider than the screen: the screen less 50, then still widened to the image.
        {{2000, 400}, {0, 0, 1440, 900}, {25 + 50, 250 + 50, 2030, 490}},
        // A taller image than the screen: only the image's height.
        {{400, 1000}, {0, 0, 1440, 900}, {294.5 + 50, -50 + 50, 751, 900}},
        // The second screen's origin moves the frame.
        {{400, 300}, {1440, 0, 1920, 1080}, {1440 + 534.5 + 50, 390 + 50, 751, 390}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PVLImageEditor::windowFrame(c.image, c.screen), c.frame)
            << c.image.width() << "x" << c.image.height();
}

class ImageEditorTest : public CaptureTest
{
protected:
    void SetUp() override
    {
        CaptureTest::SetUp();
        desktop.setScreens({pvl::Screen{QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 875), "one"}});
        desktop.setPointerLocation({100, 100});
        PVLImageEditor::setProcessStarter([this](const QString& program, const QStringList& arguments) {
            started << (QStringList{program} + arguments);
            return true;
        });
    }
    void TearDown() override
    {
        editor.reset();
        PVLImageEditor::setProcessStarter({});
        PVLImageEditor::directoryPathMapping().clear();
        CaptureTest::TearDown();
    }
    // A PNG of the pixel size at the resolution.
    QString capture(const QString& name, QSize pixels, int dpi = 72)
    {
        QImage image(pixels, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        image.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
        image.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
        const QString path = homePath() + "/" + name;
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    // Opens an editor on the path and runs its loading step.
    void open(const QString& path)
    {
        editor = std::make_unique<PVLImageEditor>();
        editor->setImagePath(path);
        editor->showWindow([this] { ++finished; });
        advance(0);
    }
    static QByteArray format(const QString& path)
    {
        QImageReader r(path);
        r.setDecideFormatFromContent(true);
        return r.format();
    }

    std::unique_ptr<PVLImageEditor> editor;
    int finished = 0;
    QList<QStringList> started;
};

TEST_F(ImageEditorTest, LoadsTheCaptureIntoAFrameOnThePointersScreen)
{
    open(capture("shot.png", {400, 300}));
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->geometry(), QRect(345, 350, 751, 390));
    EXPECT_EQ(editor->imageSizeLabel()->text(), "Width: 400px Height: 300px");
    EXPECT_EQ(editor->filePathButton()->text(), "~/shot.png");
    EXPECT_EQ(editor->initialImage().size(), QSize(400, 300));
    EXPECT_FALSE(editor->resizeRetinaScreenshot()->isChecked());
    EXPECT_EQ(desktop.activationPolicy(), pvl::ActivationPolicy::Regular);
    EXPECT_EQ(finished, 0);
}

TEST_F(ImageEditorTest, DoubleDensityCaptureIsHalvedWhenDetectionIsOn)
{
    defaults->setBool("PVLTryRetinaDetection", true);
    open(capture("retina.png", {800, 600}, 144));
    EXPECT_TRUE(editor->tryRetinaDetectionItem()->isChecked());
    EXPECT_TRUE(editor->resizeRetinaScreenshot()->isChecked());
    EXPECT_EQ(editor->imageSizeLabel()->text(), "Width: 400px Height: 300px");
    desktop.queueAlertResponse({1, false}); // upload afterwards: none configured
    editor->save();
    EXPECT_EQ(QImageReader(editor->imagePath()).size(), QSize(400, 300));

    // A 72-DPI capture with detection on stays as it is; "always" halves everything.
    open(capture("plain.png", {800, 600}, 72));
    EXPECT_FALSE(editor->resizeRetinaScreenshot()->isChecked());
    editor->enableRetinaResizeByDefault();
    EXPECT_TRUE(defaults->boolForKey("PVLEnableRetinaResizeByDefault"));
    EXPECT_FALSE(editor->resizeRetinaScreenshot()->isChecked()); // from the next editor on
    open(capture("plain.png", {800, 600}, 72));
    EXPECT_TRUE(editor->alwaysEnableRetinaDetectionItem()->isChecked());
    EXPECT_TRUE(editor->resizeRetinaScreenshot()->isChecked());
    editor->tryRecognizeRetina();
    EXPECT_FALSE(defaults->boolForKey("PVLTryRetinaDetection"));
}

TEST_F(ImageEditorTest, SaveTypesFollowThePathsEnd)
{
    open(capture("shot.png", {40, 30}));
    struct Case
    {
        const char* name;
        const char* written;
        QByteArray format;
    };
    const Case cases[] = {
        {"a.png", "a.png", "png"},     {"b.JPG", "b.JPG", "jpeg"}, {"c.jpeg", "c.jpeg", "jpeg"},
        {"d.pdf", "d.pdf.png", "png"}, {"e", "e.png", "png"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(editor->saveImage(homePath() + "/out/" + c.name)) << c.name;
        EXPECT_EQ(editor->imagePath(), homePath() + "/out/" + c.written);
        EXPECT_EQ(format(editor->imagePath()), c.format) << c.name;
    }
}

TEST_F(ImageEditorTest, SaveTellsWhereItWroteOrThatItFailed)
{
    open(capture("shot.png", {40, 30}));
    // "OK, Close": the window closes and the finish callback runs once.
    editor->save();
    ASSERT_EQ(alertTitles(), QStringList{"Saved"});
    EXPECT_EQ(desktop.alertsShown().last().informativeText, "The screenshot was saved to " + homePath() + "/shot.png");
    EXPECT_EQ(desktop.alertsShown().last().buttons, (QStringList{"OK, Close", "Upload To Server", "Open Folder"}));
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(finished, 1);
    editor->close();
    EXPECT_EQ(finished, 1);

    // "Open Folder" reveals the file; a path under a plain file cannot be written.
    open(capture("shot.png", {40, 30}));
    desktop.queueAlertResponse({2, false});
    editor->save();
    EXPECT_EQ(desktop.revealedPaths(), QStringList{homePath() + "/shot.png"});
    EXPECT_TRUE(editor->isVisible());
    editor->setImagePath(homePath() + "/shot.png/inside.png");
    editor->save();
    EXPECT_EQ(alertTitles().last(), "Not Saved");
    EXPECT_TRUE(editor->isVisible());
}

TEST_F(ImageEditorTest, ClipboardImageBecomesATemporaryFileThatSaveAsMovesFromTheDesktop)
{
    QImage image(20, 10, QImage::Format_ARGB32);
    image.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    pasteboard.writeObjects({pvl::PasteboardItem{{pvl::Pasteboard::kPNG, png}}});
    defaults->setString("PVLLanguageOverride", "de_DE");
    open(homePath() + "/missing.png");
    const QString temporary = homePath() + "/tmp/com.diduzuro.Pivolan/Screenshot_2027_01_01 00_00_00.png";
    EXPECT_EQ(editor->imagePath(), temporary);
    EXPECT_EQ(QImageReader(temporary).size(), QSize(20, 10));

    pvl::SavePanelResponse chosen{true, homePath() + "/Pictures/kept.jpeg"};
    desktop.queueSavePanelResponse(chosen);
    desktop.queueAlertResponse({1, false});
    editor->saveAs();
    advance(0);
    ASSERT_EQ(desktop.savePanelsShown().size(), 1);
    EXPECT_EQ(desktop.savePanelsShown()[0].directory, homePath() + "/Desktop");
    EXPECT_EQ(desktop.savePanelsShown()[0].fileName, "Screenshot_2027_01_01 00_00_00.png");
    EXPECT_EQ(format(homePath() + "/Pictures/kept.jpeg"), "jpeg");
    EXPECT_TRUE(PVLImageEditor::directoryPathMapping().isEmpty());
    ASSERT_FALSE(desktop.alertsShown().isEmpty());
    EXPECT_EQ(desktop.alertsShown().last().buttons.first(), "Close");

    // A file of its own remembers the folder chosen for its folder.
    open(capture("shot.png", {40, 30}));
    desktop.queueSavePanelResponse({true, homePath() + "/Pictures/again.png"});
    desktop.queueAlertResponse({2, false});
    editor->saveAs();
    advance(0);
    EXPECT_EQ(desktop.savePanelsShown().last().directory, homePath());
    EXPECT_EQ(PVLImageEditor::directoryPathMapping().value(homePath()), homePath() + "/Pictures");
}

TEST_F(ImageEditorTest, WithoutAnyImageTheWindowClosesAtOnce)
{
    open(homePath() + "/missing.png");
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(log().contains("no image found, closing..."));
}

TEST_F(ImageEditorTest, UploadChoiceAndItsEnd)
{
    // The command when "PVLIMGURDefault" is off, even without a command stored.
    defaults->setBool("PVLIMGURDefault", false);
    open(capture("shot.png", {40, 30}));
    editor->upload();
    EXPECT_EQ(editor->progressIndicator()->value(), 20);
    EXPECT_TRUE(pvlWaitUntil([&] { return finished == 1; }));
    EXPECT_FALSE(editor->uploading());
    EXPECT_FALSE(editor->isVisible());

    // The image host without an account: the settings sheet instead.
    defaults->setBool("PVLIMGURDefault", true);
    open(capture("shot.png", {40, 30}));
    editor->upload();
    ASSERT_NE(editor->uploadConfigurator(), nullptr);
    EXPECT_TRUE(editor->uploadConfigurator()->isVisible());
    EXPECT_FALSE(editor->uploading());

    // With an account: uploaded to the host, the bar follows, the editor closes.
    FakeImageHost host;
    PVLImageHostConfiguration::setCurrent(host.configuration());
    keychain.writeGenericPassword("PVLImgurAccessToken", "Pivolan", "access-e");
    defaults->setDouble("PVIMGURExpiry", clock.absoluteTime() + 100);
    defaults->setString("PVLIMGURAccountID", "7");
    host.queueUpload(200, FakeImageHost::linkAnswer("https://i.example/e.png"));
    editor->uploadToImgurAction();
    EXPECT_TRUE(editor->uploading());
    EXPECT_TRUE(pvlWaitUntil([&] { return finished == 2; }));
    EXPECT_EQ(editor->progressIndicator()->value(), 100);
    ASSERT_EQ(host.uploads.size(), 1);
    EXPECT_TRUE(host.uploads[0].body.contains("filename=\"shot.png\""));

    // A failed refresh ends the upload too: the editor closes instead of waiting.
    open(capture("shot.png", {40, 30}));
    defaults->setDouble("PVIMGURExpiry", 0);
    host.queueToken(500, "{}");
    editor->saveUpload();
    EXPECT_TRUE(pvlWaitUntil([&] { return finished == 3; }));
    EXPECT_EQ(alertTitles().last(), "Imgur Upload Failed");
}

TEST_F(ImageEditorTest, MailMarkupCopyAndReset)
{
    open(capture("with blank.png", {40, 30}));
    editor->sendEmail();
    EXPECT_EQ(started, (QList<QStringList>{{"xdg-email", "--attach", homePath() + "/with blank.png"}}));
    defaults->setString("PVLImageMarkupApplication", "my-editor");
    editor->openInMarkup();
    ASSERT_EQ(started.size(), 2);
    EXPECT_EQ(started[1].size(), 2);
    EXPECT_EQ(started[1][0], "my-editor");
    EXPECT_TRUE(started[1][1].startsWith(homePath() + "/tmp/com.diduzuro.Pivolan/Markup_"));
    EXPECT_EQ(QImageReader(started[1][1]).size(), QSize(40, 30));

    editor->copyToClipboard();
    EXPECT_EQ(QImage::fromData(pasteboard.dataForType(pvl::Pasteboard::kPNG)).size(), QSize(40, 30));
    editor->resetToInitialState();
    EXPECT_EQ(editor->image().size(), QSize(40, 30));
}

} // namespace

namespace {

// The desktop's opener hands the copy to an editor and returns at once (the fixture's
// starter returns at once too); the edit comes back when the editor saves, in place or
// by renaming a new file over the copy, and when the user returns to the window.
TEST_F(ImageEditorTest, EditWaitsForTheSavesOfAnEditorThatTheOpenerHandedTheCopyTo)
{
    open(capture("shot.png", {40, 30}));
    editor->openInMarkup();
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0][0], "xdg-open");
    const QString copy = started[0].value(1);
    ASSERT_TRUE(QFile::exists(copy));

    // Nothing saved yet: the user comes back, the picture is unchanged.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(editor.get(), &activate);
    EXPECT_EQ(editor->image().size(), QSize(40, 30));

    // Saved in place.
    QImage red(50, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(copy, "PNG"));
    EXPECT_TRUE(pvlWaitUntil([&] { return editor->image().size() == QSize(50, 20); }, 20000));

    // Saved as a new file renamed over the copy.
    QImage green(60, 10, QImage::Format_RGB32);
    green.fill(Qt::green);
    ASSERT_TRUE(green.save(copy + ".part", "PNG"));
    ASSERT_TRUE(QFile::remove(copy) && QFile::rename(copy + ".part", copy));
    EXPECT_TRUE(pvlWaitUntil([&] { return editor->image().size() == QSize(60, 10); }, 20000));
    EXPECT_EQ(editor->image().pixelColor(5, 5), QColor(Qt::green));

    // A half-written save is not taken; the user returning after the whole save is.
    QFile partial(copy);
    ASSERT_TRUE(partial.open(QIODevice::WriteOnly | QIODevice::Truncate));
    partial.write("\x89PNG\r\n");
    partial.close();
    processEvents();
    EXPECT_EQ(editor->image().size(), QSize(60, 10));
    ASSERT_TRUE(red.save(copy, "PNG"));
    QApplication::sendEvent(editor.get(), &activate);
    EXPECT_EQ(editor->image().size(), QSize(50, 20));

    // The capture's file is written only by a save, and the copy outlives the window:
    // the editor may still hold it.
    EXPECT_EQ(QImage(homePath() + "/shot.png").size(), QSize(40, 30));
    editor->close();
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(QFile::exists(copy));
}

// An editor of the user's choice that ends without saving leaves the picture as it was.
TEST_F(ImageEditorTest, AnEditorThatEndsWithoutSavingLeavesThePictureUnchanged)
{
    PVLImageEditor::setProcessStarter({});
    defaults->setString("PVLImageMarkupApplication", "true");
    open(capture("shot.png", {40, 30}));
    const QImage before = editor->image();
    editor->openInMarkup();
    const QString folder = PVLImageEditor::temporaryImageFolder();
    const QStringList copies = QDir(folder).entryList({"Markup_*.png"});
    ASSERT_EQ(copies.size(), 1);
    // The program ran and ended: its end is looked at, and nothing changed.
    EXPECT_TRUE(pvlWaitUntil([&] {
        const QList<QProcess*> running = editor->findChildren<QProcess*>();
        return !running.isEmpty() && running.first()->state() == QProcess::NotRunning;
    }));
    processEvents();
    EXPECT_EQ(editor->image(), before);
    EXPECT_TRUE(QFile::exists(folder + "/" + copies[0]));
    EXPECT_TRUE(alertTitles().isEmpty());
}

} // namespace

namespace {

// A desktop of the test's own: a desktop entry made the PNG handler by mimeapps.list,
// whose program hands the copy to a background "editor" and returns at once, as the
// openers of GNOME, KDE and Xfce do. The editor saves once the test writes to its pipe.
class DesktopImageEditorTest : public ImageEditorTest
{
protected:
    void SetUp() override
    {
        ImageEditorTest::SetUp();
        PVLImageEditor::setProcessStarter({});
        // GLib reads the data folders once a process: one folder serves every test.
        const QString applications = desktopFolder() + "/applications";
        ASSERT_TRUE(QDir().mkpath(applications));
        qputenv("XDG_DATA_DIRS", desktopFolder().toLocal8Bit());
        for (const char* left : {"/opened", "/save"})
            QFile::remove(desktopFolder() + left);
        write(applications + "/pvl-test-editor.desktop",
              "[Desktop Entry]\nType=Application\nName=Test Editor\nMimeType=image/png;\nExec=\"" +
                  desktopFolder().toUtf8() + "/editor\" %f\n");
        write(applications + "/mimeapps.list", "[Default Applications]\nimage/png=pvl-test-editor.desktop\n");
        write(desktopFolder() + "/editor",
              "#!/bin/sh\n"
              "here=$(dirname \"$0\")\n"
              "(cat \"$here/save\" >/dev/null && cp \"$here/edited.png\" \"$1.new\" && mv \"$1.new\" \"$1\") "
              ">/dev/null 2>&1 </dev/null &\n"
              "printf '%s' \"$1\" >\"$here/opened\"\n");
        ASSERT_TRUE(
            QFile::setPermissions(desktopFolder() + "/editor", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        ASSERT_EQ(::mkfifo(QFile::encodeName(desktopFolder() + "/save").constData(), 0600), 0);
        QImage edited(70, 20, QImage::Format_RGB32);
        edited.fill(Qt::magenta);
        ASSERT_TRUE(edited.save(desktopFolder() + "/edited.png", "PNG"));
    }
    void TearDown() override
    {
        // An editor still waiting is let go, so that no process outlives the test.
        const int fd = ::open(QFile::encodeName(desktopFolder() + "/save").constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
        ImageEditorTest::TearDown();
    }
    static QString desktopFolder()
    {
        static const QTemporaryDir folder(QStringLiteral("/tmp/pvl-desktop-XXXXXX"));
        return folder.path();
    }
    static void write(const QString& path, const QByteArray& content)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // Lets the editor save: its reader of the pipe is there once the pipe opens.
    bool letTheEditorSave()
    {
        int fd = -1;
        const QByteArray pipe = QFile::encodeName(desktopFolder() + "/save");
        if (!pvlWaitUntil([&] { return (fd = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK)) >= 0; }))
            return false;
        ::close(fd);
        return true;
    }
};

TEST_F(DesktopImageEditorTest, TheEditOfTheDesktopsEditorComesBackAfterItsOpenerReturned)
{
    open(capture("shot.png", {40, 30}));
    editor->openInMarkup();
    ASSERT_TRUE(alertTitles().isEmpty()) << log().toStdString();
    const auto* edit = editor->findChild<PVLExternalImageEdit*>();
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(log().contains("in Test Editor")) << log().toStdString();

    // The opener got the copy and returned at once: the picture is unchanged and the
    // copy stays, the editor holds it.
    ASSERT_TRUE(pvlWaitUntil([&] { return QFile::exists(desktopFolder() + "/opened") && !edit->editorRunning(); }));
    QFile opened(desktopFolder() + "/opened");
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLocal8Bit(opened.readAll()), edit->path());
    processEvents();
    EXPECT_EQ(editor->image().size(), QSize(40, 30));
    EXPECT_TRUE(QFile::exists(edit->path()));

    // The editor saves later: the edit comes back.
    ASSERT_TRUE(letTheEditorSave());
    EXPECT_TRUE(pvlWaitUntil([&] { return editor->image().size() == QSize(70, 20); }, 20000));
    EXPECT_EQ(editor->image().pixelColor(3, 3), QColor(Qt::magenta));
    const QString copy = edit->path();
    editor->close();
    EXPECT_TRUE(QFile::exists(copy));
}

} // namespace
