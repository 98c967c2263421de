// Floating web windows on the real web engine (offscreen): a local page gets the bridge,
// "pvlReady" and PVLInitialize() and drives the command table; the same page served over
// https needs the secret for web pages; an https frame makes a local page external.

#include "../common/PvlWaitUntil.h"
#include "../scripting/ScriptingTestSupport.h"

#include "scripting/floating/PVLFloatingHTMLManager.h"
#include "scripting/floating/PVLFloatingHTMLWC.h"
#include "scripting/webview/PVLFloatingHTMLPage.h"
#include "scripting/webview/PVLFloatingHTMLVC.h"
#include "scripting/webview/PVLFloatingHTMLWindow.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// The engine shares its graphics contexts with the application, which must be told so
// before it is made.
const bool kSharedContexts = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

constexpr const char* kSecret = "web-page-s3cret";

// The page records what happened in its title: "ready", "init" and each reply.
QString page(const QString& body)
{
    return QStringLiteral(R"(<!doctype html><html><head><title>-</title><script>
var events = [];
function note(e) { events.push(e); document.title = events.join(','); }
function PVLInitialize() { note('init'); }
window.addEventListener('pvlReady', function () {
  note('ready');
  %1
});
</script></head><body style="background:#ff0000"><h1>floating</h1></body></html>)")
        .arg(body);
}

// One call without the secret, then one with it.
const QString kTwoCalls = QStringLiteral(R"(
  pvl.set_string_variable({variableName: 'v', to: 'without'}, function (r) { note('without:' + r); });
  pvl.set_string_variable({variableName: 'v', to: 'with', shared_secret: '%1'}, function (r) { note('with:' + r); });
)")
                              .arg(kSecret);

class FloatingWebViewTest : public ScriptingTest
{
protected:
    void SetUp() override
    {
        ScriptingTest::SetUp();
        desktop.setUserCanAnswerAlerts(false);
        keychain.writeGenericPassword("PVLHTMLScriptingSharedSecret", "Pivolan", kSecret);
        manager().setWindowFactory(&factory);
        ASSERT_TRUE(files.isValid());
    }
    void TearDown() override
    {
        manager().reset();
        manager().setWindowFactory(nullptr);
        processEvents();
        if (server.state() != QProcess::NotRunning) {
            server.kill();
            server.waitForFinished(5000);
        }
        ScriptingTest::TearDown();
    }
    static PVLFloatingHTMLManager& manager() { return *PVLFloatingHTMLManager::sharedInstance(); }

    QString write(const QString& name, const QString& content)
    {
        QFile f(files.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content.toUtf8());
        return f.fileName();
    }
    void show(const QVariantMap& settings)
    {
        QVariantMap s = settings;
        s.insert("PVLUUID", "W");
        s.insert("PVLSize", "{400, 300}");
        manager().showWithSettings(s);
        processEvents();
    }
    PVLFloatingHTMLVC* vc()
    {
        PVLFloatingHTMLWC* wc = manager().controller("W");
        return wc ? &static_cast<PVLFloatingHTMLWindow&>(wc->window()).contentViewController() : nullptr;
    }
    QString title()
    {
        PVLFloatingHTMLVC* c = vc();
        return c && c->page() ? c->page()->title() : QString();
    }
    bool waitForTitle(const QString& part)
    {
        return pvlWaitUntil([&] { return title().contains(part); }, 60000);
    }

    // An https server for the files folder with a certificate made for the test; its
    // address.
    QString startHttpsServer()
    {
        QProcess openssl;
        openssl.setWorkingDirectory(files.path());
        openssl.start("openssl",
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "key.pem", "-out", "cert.pem",
                       "-days", "1", "-subj", "/CN=127.0.0.1"});
        EXPECT_TRUE(openssl.waitForFinished(60000));
        const QString script = QStringLiteral(R"(
import http.server, ssl, functools, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
httpd = http.server.HTTPServer(('127.0.0.1', 0), handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1] + '/cert.pem', sys.argv[1] + '/key.pem')
httpd.socket = context.wrap_socket(httpd.socket, server_side=True)
print(httpd.server_address[1], flush=True)
httpd.serve_forever()
)");
        server.start("python3", {"-c", script, files.path()});
        QByteArray out;
        EXPECT_TRUE(pvlWaitUntil([&] {
            out += server.readAllStandardOutput();
            return out.contains('\n') || server.state() == QProcess::NotRunning;
        }));
        return QStringLiteral("https://127.0.0.1:%1").arg(QString::fromLatin1(out.trimmed()));
    }

    PVLFloatingHTMLWebFactory factory;
    QTemporaryDir files;
    QProcess server;
};

TEST_F(FloatingWebViewTest, LocalPageGetsTheBridgeAndDrivesTheCommandTable)
{
    const QString file = write("local.html", page(QStringLiteral(R"(
  pvl.set_string_variable({variableName: 'fromPage', to: 'hello'}, function (r) { note('set:' + r); });
)")));
    show({{"PVLURL", QUrl::fromLocalFile(file)}});
    ASSERT_TRUE(waitForTitle("set:success")) << title().toStdString();
    EXPECT_TRUE(title().contains("init"));
    EXPECT_TRUE(title().contains("ready"));
    EXPECT_EQ(delegate->variableValueForName("fromPage"), QVariant("hello"));

    // PVLInitialize runs again when the window becomes key.
    const qsizetype inits = title().count("init");
    vc()->callPageInitialize();
    ASSERT_TRUE(pvlWaitUntil([&] { return title().count("init") > inits; }));

    // The window's own HTML is local too: no secret needed.
    manager().hideFloatingWindow("W");
    show({{"PVLHTML", page(kTwoCalls)}});
    ASSERT_TRUE(waitForTitle("with:success")) << title().toStdString();
    EXPECT_TRUE(title().contains("without:success"));
}

TEST_F(FloatingWebViewTest, PagesFromTheWebAndLocalPagesFramingThemNeedTheSecret)
{
    write("remote.html", page(kTwoCalls));
    write("frame.html", "<html><body>frame</body></html>");
    const QString base = startHttpsServer();
    ASSERT_TRUE(base.contains(QRegularExpression(":[0-9]+$"))) << base.toStdString();

    show({{"PVLURL", QUrl(base + "/remote.html")}});
    ASSERT_TRUE(waitForTitle("with:success")) << title().toStdString();
    EXPECT_FALSE(title().contains("without")) << "a call without the secret gets no reply";
    EXPECT_EQ(delegate->variableValueForName("v"), QVariant("with"));

    // A local page with an https frame counts as external once the frame has loaded.
    manager().hideFloatingWindow("W");
    delegate->setTempVariable("v", QVariant());
    const QString framing = write("framing.html",
                                  page(QStringLiteral(R"(
  var f = document.createElement('iframe');
  f.onload = function () { note('framed'); %1 };
  f.src = '%2/frame.html';
  document.body.appendChild(f);
)")
                                           .arg(kTwoCalls, base)));
    show({{"PVLURL", QUrl::fromLocalFile(framing)}});
    ASSERT_TRUE(waitForTitle("with:success")) << title().toStdString();
    EXPECT_TRUE(title().contains("framed"));
    EXPECT_FALSE(title().contains("without"));
    EXPECT_EQ(delegate->variableValueForName("v"), QVariant("with"));
}

TEST_F(FloatingWebViewTest, AlertsBecomeNotificationsAndBrowserLinksLeaveThePageWhereItWas)
{
    const QString file = write("links.html", page(QStringLiteral(R"(
  alert('hello there');
  note('after-alert');
  location.href = 'https://example.org/elsewhere';
)")));
    show({{"PVLURL", QUrl::fromLocalFile(file)},
          {"PVLSystemBrowserURLPrefix", "https://other.net,https://example.org"},
          {"PVLCloseOnBrowserOpen", true}});
    QSignalSpy loads(vc()->page(), &QWebEnginePage::loadFinished);
    ASSERT_TRUE(pvlWaitUntil([&] { return !desktop.openedURLs().isEmpty(); })) << title().toStdString();
    EXPECT_TRUE(title().contains("after-alert")) << "the alert did not block the page";

    // The engine ends the refused navigation with a failed load of the page still shown,
    // which sets nothing up again: a bridge call made after that load's end replies after
    // anything the load set off, and by then the page was readied once and the link
    // opened once.
    ASSERT_TRUE(pvlWaitUntil([&] { return loads.contains(QVariantList{false}); }));
    vc()->page()->runJavaScript(
        "pvl.set_string_variable({variableName: 's', to: 'x'}, function (r) { note('synced'); });");
    ASSERT_TRUE(waitForTitle("synced")) << title().toStdString();
    EXPECT_EQ(title().count("ready"), 1) << title().toStdString();
    EXPECT_EQ(desktop.openedURLs(), QList<QUrl>({QUrl("https://example.org/elsewhere")}));
    EXPECT_EQ(vc()->page()->url(), QUrl::fromLocalFile(file));
    EXPECT_FALSE(manager().controller("W")->window().isVisible()) << "closes on browser opens";
    ASSERT_TRUE(pvlWaitUntil([&] { return !desktop.userNotificationsShown().isEmpty(); }));
    const pvl::UserNotification alert = desktop.userNotificationsShown().constFirst();
    EXPECT_EQ(alert.title, "Floating Webview Alert");
    EXPECT_EQ(alert.informativeText, "hello there");
    EXPECT_TRUE(alert.playsDefaultSound);
}

} // namespace
