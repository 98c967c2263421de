// Uploads and the editor against real peers, on the private session bus of
// dbus-run-session: the user's curl command posting a file whose path holds blanks to a
// Python HTTPS server that parses the form with Werkzeug; the refreshed token in a
// gnome-keyring daemon, found by secret-tool and absent from the log; the "Upload
// complete" notification seen by dbus-monitor; a 144-DPI capture made with ImageMagick
// saved at half size as identify reports it; pictures of the editor and the sheet.

#include "../capture/CaptureTest.h"
#include "../capture/FakeImageHost.h"
#include "PvlKeyringDaemon.h"
#include "capture/PVLIMGURUploader.h"
#include "capture/PVLImageEditor.h"
#include "capture/PVLScreenshotUploadConfigurator.h"
#include "platform/notify/UserNotificationCenter.h"
#include "platform/secretservice/SecretServiceKeychain.h"

#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Stands in for the desktop's notification service on a connection of its own.
class NotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public slots:
    // The parameter types make up the D-Bus signature susssasa{sv}i of the standard Notify method,
    // by which a call finds this slot; changing one of them would leave callers without a match.
    uint Notify(const QString&, uint, const QString&, const QString&, const QString&, const QStringList&,
                const QVariantMap&, int)
    {
        return ++m_last;
    }

private:
    // Incremented before use, so the first id handed out is 1; zero is no valid notification id.
    uint m_last = 0;
};

// Adds helpers for outside programs to the capture fixture. Long-running ones go through start()
// and stay listed until TearDown ends them, even when an ASSERT leaves the test early; short ones
// go through run().
class CaptureRealPeersTest : public CaptureTest
{
protected:
    void TearDown() override
    {
        for (QProcess* p : m_processes) {
            // Asks politely first and kills after ten seconds. The second wait lets a killed
            // process be reaped before its QProcess is deleted.
            p->terminate();
            if (!p->waitForFinished(10000))
                p->kill();
            p->waitForFinished(10000);
            delete p;
        }
        CaptureTest::TearDown();
    }
    static bool has(const char* tool) { return !QStandardPaths::findExecutable(tool).isEmpty(); }
    // The returned process belongs to m_processes, so callers must not delete it. A failed start
    // is noticed by the caller through the process state.
    QProcess* start(const QString& program, const QStringList& arguments)
    {
        auto* p = new QProcess;
        m_processes << p;
        p->start(program, arguments);
        p->waitForStarted(30000);
        return p;
    }
    // Blocks for up to a minute. A timeout or a non-zero exit code yields a text starting with
    // "(failed: ", which cannot equal an expected answer but shows the cause in a failed
    // comparison.
    static QByteArray run(const QString& program, const QStringList& arguments)
    {
        QProcess p;
        p.start(program, arguments);
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return "(failed: " + p.readAllStandardError() + ")";
        return p.readAllStandardOutput();
    }
    // Reads the standard output of a process until the text appears.
    static bool waitForOutput(QProcess* p, QByteArray& seen, const QByteArray& text)
    {
        // Output is added to the caller's buffer, so text split over two reads is still found, and
        // a later call with the same buffer also sees what came earlier. The wait ends early when
        // the process dies; the last check tells that from a real match.
        return pvlWaitUntil([&] {
                   seen += p->readAllStandardOutput();
                   return seen.contains(text) || p->state() != QProcess::Running;
               }) &&
            seen.contains(text);
    }

    QList<QProcess*> m_processes;
};

TEST_F(CaptureRealPeersTest, CurlCommandPostsAPathWithBlanksToAWerkzeugServer)
{
    for (const char* tool : {"curl", "python3"})
        ASSERT_TRUE(has(tool)) << tool;
    // Python exits with a non-zero code if the import fails, so a missing module is reported here
    // and not as a server that will not start.
    ASSERT_EQ(QProcess::execute("python3", {"-c", "import werkzeug.formparser"}), 0) << "python3-werkzeug";
    const QString record = homePath() + "/record.jsonl";
    QProcess* server = start("python3",
                             {PVL_UPLOAD_SERVER, FakeImageHost::certificatePath(),
                              QFileInfo(FakeImageHost::certificatePath()).dir().filePath("key.pem"), record});
    QByteArray port;
    // The server prints its port followed by a line break; waiting for the break keeps half a
    // number from being used. If the server exits first, the loop stops and its error output is
    // shown.
    ASSERT_TRUE(pvlWaitUntil([&] {
        port += server->readAllStandardOutput();
        return port.contains('\n') || server->state() != QProcess::Running;
    })) << server->readAllStandardError().toStdString();
    port = port.trimmed();
    ASSERT_FALSE(port.isEmpty()) << server->readAllStandardError().toStdString();

    QDir().mkpath(homePath() + "/my shots");
    // If the shell ran the substitution, a file x would appear in the home directory, where the
    // command changes to first; the last check looks for it.
    const QString name = "Screen shot $(touch x).png";
    const QString path = homePath() + "/my shots/" + name;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(5000, 'p'));
    file.close();
    // The placeholder stands inside curl's double quotes, so the path stays one form argument
    // despite its blanks. The --cacert option makes curl accept the test server's own certificate.
    defaults->setString("PVLScreenshotUploadCommand",
                        "cd '" + homePath() + "' && curl -sS -F \"image=@{filepath}\" --cacert '" +
                            FakeImageHost::certificatePath() + "' https://127.0.0.1:" + QString::fromLatin1(port) +
                            "/up");
    // {size} is filled from the server's answer, so the 5000 bytes written above have to come back
    // in the copied URL.
    defaults->setString("PVLScreenshotCustomClipboardURL", "{link}?size={size}");
    defaults->setBool("PVLCopyScreenshotToClipboard", true);
    bool done = false;
    PVLIMGURUploader().uploadViaCommandLineWithFilePath(path, [&](const QString&) { done = true; });
    ASSERT_TRUE(pvlWaitUntil([&] { return done; }));
    processEvents();

    QFile seen(record);
    ASSERT_TRUE(seen.open(QIODevice::ReadOnly));
    // The whole record is read as one JSON document, so a second upload line would make the parse
    // fail and the checks below with it.
    const QJsonObject upload = QJsonDocument::fromJson(seen.readAll()).object();
    EXPECT_EQ(upload.value("filename").toString(), name);
    EXPECT_EQ(upload.value("size").toInt(), 5000);
    EXPECT_EQ(pasteboard.string(), "https://files.example/Screen%20shot%20$(touch%20x).png?size=5000");
    EXPECT_FALSE(QFileInfo::exists(homePath() + "/x"));
}

TEST_F(CaptureRealPeersTest, RefreshedTokenIsInTheKeyringAndTheNotificationOnTheBus)
{
    ASSERT_TRUE(has("dbus-monitor")) << "dbus-monitor (dbus)";
    PvlKeyringDaemon keyring;
    const QString why = keyring.start("capture-test-keyring");
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    QDBusConnection session = QDBusConnection::sessionBus();

    // The notification service on a connection of its own; the program's centre on the
    // session connection.
    NotificationService service;
    // A second connection makes Notify travel over the bus, where dbus-monitor can see it.
    QDBusConnection serviceBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "capture-notifications");
    ASSERT_TRUE(serviceBus.registerService("org.freedesktop.Notifications"));
    ASSERT_TRUE(serviceBus.registerObject("/org/freedesktop/Notifications", &service, QDBusConnection::ExportAllSlots));
    pvl::DBusUserNotificationCenter notifications(session);
    pvl::UserNotificationCenter::setDefaultCenter(&notifications);
    QProcess* monitor = start("dbus-monitor", {"--session", "interface='org.freedesktop.Notifications'"});
    QByteArray watched;
    // NameAcquired shows that the monitor is attached; uploading before that could let the
    // notification pass unseen.
    ASSERT_TRUE(waitForOutput(monitor, watched, "NameAcquired")) << watched.toStdString();

    pvl::SecretServiceKeychain secrets;
    pvl::Keychain::setShared(&secrets);
    bool stored = false;
    // Only a refresh token is stored, so the upload has to fetch an access token first. The write
    // finishes later, hence the wait.
    secrets.writeGenericPassword("PVLImgurRefreshToken", "Pivolan", "refresh-real-1", [&](bool ok) { stored = ok; });
    ASSERT_TRUE(pvlWaitUntil([&] { return stored; }));

    FakeImageHost host;
    PVLImageHostConfiguration::setCurrent(host.configuration());
    defaults->setBool("PVLScreenshotOpenImgurInBrowser", false);
    host.queueToken(200, R"({"access_token":"access-real-2","expires_in":3600,"refresh_token":"refresh-real-2"})");
    host.queueUpload(200, FakeImageHost::linkAnswer("https://i.example/real.png"));
    // An empty error means success, so the start value must be something else for the wait to tell
    // when the callback has run.
    QString error = "(no result)";
    PVLIMGURUploader().uploadScreenshot("PNG", "real.png", {},
                                        [&](const QVariantMap&, const QString& e) { error = e; });
    ASSERT_TRUE(pvlWaitUntil([&] { return error != "(no result)"; }));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(host.uploads.size(), 1);
    EXPECT_EQ(host.uploads[0].authorization, "Bearer access-real-2");

    // secret-tool finds the tokens where the keychain layer keeps them.
    EXPECT_TRUE(pvlWaitUntil([&] {
        // Polled, as the new tokens may reach the keyring after the upload has reported.
        return run("secret-tool", {"lookup", "server", "PVLImgurAccessToken", "user", "Pivolan"}) == "access-real-2";
    }));
    EXPECT_TRUE(pvlWaitUntil([&] {
        return run("secret-tool", {"lookup", "server", "PVLImgurRefreshToken", "user", "Pivolan"}) == "refresh-real-2";
    }));
    const QString text = log();
    EXPECT_TRUE(text.contains("refresh token status 200"));
    for (const char* secret : {"access-real-2", "refresh-real-1", "refresh-real-2"})
        EXPECT_FALSE(text.contains(secret)) << secret;

    // The actions follow title and body in a Notify message, so once "Copy URL" is seen the texts
    // checked next have been printed too.
    EXPECT_TRUE(waitForOutput(monitor, watched, "string \"Copy URL\"")) << watched.toStdString();
    EXPECT_TRUE(watched.contains("member=Notify"));
    EXPECT_TRUE(watched.contains("string \"Upload complete\""));
    EXPECT_TRUE(watched.contains("string \"Screenshot was uploaded to https://i.example/real.png\""));
    EXPECT_TRUE(pvlWaitUntil([&] { return notifications.pendingCount() == 1; }));
    // The notification centre and the keychain are locals of this test, so the shared pointers
    // have to be moved off them before it returns.
    pvl::UserNotificationCenter::setDefaultCenter(nullptr);
    pvl::Keychain::setShared(&keychain);
    QDBusConnection::disconnectFromBus("capture-notifications");
}

TEST_F(CaptureRealPeersTest, DoubleDensityCaptureIsSavedAtHalfSizeAndTheWindowsArePictured)
{
    for (const char* tool : {"convert", "identify"})
        ASSERT_TRUE(has(tool)) << tool << " (imagemagick)";
    const QString path = homePath() + "/retina capture.png";
    ASSERT_EQ(QProcess::execute(
                  "convert",
                  {"-size", "640x400", "gradient:navy-orange", "-units", "PixelsPerInch", "-density", "144", path}),
              0);
    // Confirms the starting size, so that 320 by 200 at the end can only come from the save.
    EXPECT_EQ(run("identify", {"-format", "%w %h", path}), "640 400");
    defaults->setBool("PVLTryRetinaDetection", true);
    desktop.setScreens({pvl::Screen{QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 875), "one"}});
    PVLImageEditor editor;
    editor.setImagePath(path);
    int finished = 0;
    editor.showWindow([&] { ++finished; });
    advance(0);
    ASSERT_TRUE(editor.isVisible());
    // At 144 DPI, twice the usual 72, the capture counts as double density, and with detection
    // switched on the editor ticks the box by itself.
    EXPECT_TRUE(editor.resizeRetinaScreenshot()->isChecked());

    // Pictures of the editor and the sheet, kept beside the test for a look.
    const QString pictures = QDir::currentPath() + "/capture_pictures";
    QDir().mkpath(pictures);
    const QImage editorPicture = editor.grab().toImage();
    // The capture counts at half its height: 200 + 190 - 100 gives a window 290 high. The width is
    // 751, although half the capture is only 320 wide.
    EXPECT_EQ(editorPicture.size(), QSize(751, 400 / 2 + 190 - 100));
    EXPECT_TRUE(editorPicture.save(pictures + "/editor.png"));
    editor.openUploadConfigurator();
    ASSERT_NE(editor.uploadConfigurator(), nullptr);
    editor.uploadConfigurator()->adjustSize();
    EXPECT_TRUE(editor.uploadConfigurator()->grab().toImage().save(pictures + "/sheet-imgur.png"));
    editor.uploadConfigurator()->selectTerminalTab();
    EXPECT_TRUE(editor.uploadConfigurator()->grab().toImage().save(pictures + "/sheet-command.png"));

    // Mark-up in the desktop's image editor, here a script that turns the picture upside
    // down: when it ends, the editor shows the edited copy; the capture's file waits for a save.
    const QString script = homePath() + "/markup.sh";
    QFile markup(script);
    ASSERT_TRUE(markup.open(QIODevice::WriteOnly));
    // The script overwrites the file it is given as its first argument, as an image editor saving
    // in place would.
    markup.write("#!/bin/sh\nexec convert \"$1\" -flip \"$1\"\n");
    markup.close();
    // Without the execute permission the script could not be started as a program.
    markup.setPermissions(markup.permissions() | QFileDevice::ExeOwner);
    defaults->setString("PVLImageMarkupApplication", script);
    // Navy at the top before, orange after.
    auto orange = [](QRgb c) { return qRed(c) > qBlue(c); };
    // Checked beforehand, or the wait below could succeed without any edit.
    ASSERT_FALSE(orange(editor.image().pixel(0, 0)));
    editor.openInMarkup();
    ASSERT_TRUE(pvlWaitUntil([&] { return orange(editor.image().pixel(0, 0)); }));
    // Navy now lies at the bottom, so the picture was flipped and not merely recoloured. It is
    // still 640 by 400, because halving waits for the save.
    EXPECT_FALSE(orange(editor.image().pixel(0, editor.image().height() - 1)));
    EXPECT_EQ(editor.image().size(), QSize(640, 400));
    EXPECT_FALSE(orange(QImage(path).pixel(0, 0)));

    editor.save(); // "OK, Close"
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(run("identify", {"-format", "%w %h", path}), "320 200");
}

} // namespace

#include "CaptureRealPeersTest.moc"
