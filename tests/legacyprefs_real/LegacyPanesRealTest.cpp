// The legacy window's panes against real peers: the usage page on the web engine
// (offscreen) asking the bridge for the report and showing it; a page served by
// `python3 -m http.server` on 127.0.0.1 in the documentation pane, which never reaches
// the bridge; the web server answering curl after a new secret was applied; and the
// Mouse pane's speed in the pointer control of a private X server (`xset q`).

#include "../legacyprefs/LegacyPrefsTestSupport.h"
#include "PvlLocalHttpServer.h"
#include "PvlWaitUntil.h"
#include "PvlWebPage.h"
#include "PvlXDisplaySuite.h"

#include "dispatch/PVLShortcutter.h"
#include "dispatch/PVLUsageLog.h"
#include "legacyprefs/PVLLegacyPanes.h"
#include "legacyprefs/PVLLegacyWebPanes.h"
#include "legacyprefs/PVLPreferencesWindow.h"
#include "legacyprefs/web/PVLLegacyWebEngineView.h"
#include "platform/core/Paths.h"
#include "platform/keychain/Keychain.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11PointerExtras.h"
#include "platform/x11/X11TouchpadSpeed.h"
#include "preferences/PVLUsageReport.h"
#include "preferences/settings/PVLSettingsForm.h"
#include "preferences/settings/PVLSettingsServices.h"
#include "scripting/PVLWebServer.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSlider>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

const bool kSharedContexts = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

struct QuietUsageLog : PVLUsageLog
{
    void logGesture(Gesture*) override { }
    void saveUsageData() override { ++saved; }
    void setTodaysUsage(const QVariantMap&) override { ++cleared; }
    int saved = 0, cleared = 0;
};

const QVariantMap kUsage{
    {"2021-6-1", QVariantMap{{"0::1::5::::", 4}, {"0::3", 2}}},
    {"2021-6-2", QVariantMap{{"9::1::1::cmd-A::", 7}, {"0::3", 1}}},
};

// A program run to its end while the main thread keeps serving events.
struct ProcessResult
{
    int exitCode = -1;
    QByteArray out;
};
ProcessResult run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    ProcessResult r;
    if (!p.waitForStarted(10000))
        return r;
    pvlWaitUntil([&] { return p.state() == QProcess::NotRunning; });
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    return r;
}

class LegacyPanesRealTest : public LegacyPrefsTest
{
protected:
    void SetUp() override
    {
        LegacyPrefsTest::SetUp();
        PVLShortcutter::sharedInstance()->setUsageLog(&log);
        pvl::Keychain::setShared(&keychain);
        defaults->setObject("PVLUsageData", kUsage);
        defaults->setBool("PVLEnableUsageLogging", true);
    }
    void TearDown() override
    {
        PVLLegacyWebView::factory() = nullptr;
        PVLSettingsServices::shared() = PVLSettingsServices();
        pvl::Keychain::setShared(nullptr);
        PVLShortcutter::sharedInstance()->setUsageLog(nullptr);
        LegacyPrefsTest::TearDown();
    }
    // Shows a pane of the window and hands back its engine page.
    QWebEnginePage& show(const QString& pane)
    {
        wc->displayViewForIdentifier(pane);
        advance(0.01);
        auto* view = static_cast<PVLLegacyWebEngineView*>(wc->panes()->newsWebView());
        return *view->webView()->page();
    }
    QuietUsageLog log;
    pvl::InMemoryKeychain keychain;
};

TEST_F(LegacyPanesRealTest, UsagePageShowsTheReportAndALocalPageInTheDocsPaneGetsNoAnswer)
{
    PVLLegacyWebEngineView::install();
    const QUrl documentation = PVLLegacyWebPanes::pageForPane("docs");
    open();
    wc->window()->resize(1000, 700);

    QWebEnginePage& page = show("Usage");
    ASSERT_TRUE(pvlWaitUntil([&] { return page.title() == "Usage loaded"; })) << page.title().toStdString();
    EXPECT_EQ(log.saved, 1) << "getUsageData was called";
    const QVariantMap expected = usageReport(kUsage, true);
    EXPECT_EQ(pvlEvaluate(page, "window.usageReport.total").toInt(), expected["total"].toInt());
    EXPECT_EQ(pvlEvaluate(page, "document.querySelectorAll('#mostUsed tbody tr').length").toInt(), 3);
    const QString text = pvlEvaluate(page, "document.body.innerText").toString();
    EXPECT_TRUE(text.contains("Window Snap")) << text.toStdString();
    // The pane as the user sees it, saved for a look: the chart's first (red) series is
    // on the screen.
    QWidget* pane = wc->panes()->newsView();
    ASSERT_TRUE(pvlWaitUntil([&] {
        const QImage shot = pane->grab().toImage();
        int red = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                red += c.red() > 200 && c.green() < 60 && c.blue() < 100;
            }
        return red > 50;
    }));
    pane->grab().save(homePath() + "/usage-pane.png");
    if (const QByteArray keep = qgetenv("PVL_KEEP_SHOT"); !keep.isEmpty())
        pane->grab().save(QString::fromLocal8Bit(keep));

    // A page of a local server in the documentation pane: it looks for the bridge and
    // would clear the data.
    QDir().mkpath(homePath() + "/site");
    QFile html(homePath() + "/site/page.html");
    ASSERT_TRUE(html.open(QIODevice::WriteOnly));
    html.write(R"(<html><head><title>probe</title></head><body><script>
var t = (typeof qt !== 'undefined' && qt.webChannelTransport) ? 'transport' : 'no transport';
try { if (window.pvlUsage) { window.pvlUsage.clearUsageData(); t += ' bridge'; } } catch (e) {}
document.title = 'probe done: ' + t;
</script></body></html>)");
    html.close();
    PvlLocalHttpServer server;
    const QString site = server.start(homePath() + "/site");
    ASSERT_FALSE(site.isEmpty());
    const QString address = site + "/page.html";
    ASSERT_EQ(run("curl", {"-sf", "-o", "/dev/null", address}).exitCode, 0);
    PVLLegacyWebPanes::setPageForPane("docs", QUrl(address));
    QWebEnginePage& docs = show("Docs");
    EXPECT_TRUE(pvlWaitUntil([&] { return docs.title().startsWith("probe done"); })) << docs.title().toStdString();
    EXPECT_EQ(docs.title(), "probe done: no transport");
    EXPECT_EQ(docs.url(), QUrl(address));
    // The engine's own channel transport is not there either: no answer, no change.
    EXPECT_FALSE(pvlEvaluate(docs, "typeof qt !== 'undefined' && !!qt.webChannelTransport").toBool());
    EXPECT_EQ(defaults->objectForKey("PVLUsageData"), QVariant(kUsage));
    EXPECT_EQ(log.cleared, 0);

    // Back in the usage pane the page answers again, with the data as they were.
    QWebEnginePage& again = show("Usage");
    ASSERT_TRUE(pvlWaitUntil([&] { return again.title() == "Usage loaded" && again.url() == usagePageURL(); }));
    EXPECT_EQ(pvlEvaluate(again, "window.usageReport.total").toInt(), expected["total"].toInt());

    server.stop();
    PVLLegacyWebPanes::setPageForPane("docs", documentation);
}

TEST_F(LegacyPanesRealTest, CurlNeedsTheNewSecretAfterTheServerWasRestarted)
{
    const QString root = pvl::Paths::applicationSupportDirectory() + "/PVLWebServer";
    QDir().mkpath(root);
    QFile index(root + "/index.html");
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("<p>hello</p>");
    index.close();
    // No port set: the server listens on one the system chooses.
    defaults->setBool("PVLHTTPServerEnabled", true);
    auto server = std::make_unique<PVLWebServer>();
    PVLSettingsServices& services = PVLSettingsServices::shared();
    services.stopWebServer = [&server] { server->stopWebServer(); };
    services.startWebServer = [&server] { server->startWebServer(); };
    server->startWebServer();
    ASSERT_EQ(server->state(), PVLWebServer::State::Running);
    const auto status = [&server](const QString& query) {
        const ProcessResult r =
            run("curl",
                {"-s", "-o", "/dev/null", "-w", "%{http_code}",
                 QStringLiteral("http://127.0.0.1:%1/index.html%2").arg(server->port()).arg(query)});
        return QString::fromLatin1(r.out);
    };
    EXPECT_EQ(status(""), "200") << "no secret yet";

    defaults->setInteger("simpleOrAdvanced", 1);
    open();
    PVLSecretField* field = wc->panes()->httpSecretField();
    field->field()->setText("n3w-secret");
    emit field->field()->textEdited(field->field()->text());
    emit field->field()->editingFinished();
    ASSERT_EQ(keychain.item("PVLHTTPServerSharedSecret", "Pivolan"), std::optional<QString>("n3w-secret"));
    ASSERT_TRUE(wc->panes()->settings().applyHTTPServerChanges());
    ASSERT_EQ(server->state(), PVLWebServer::State::Running);
    EXPECT_EQ(status(""), "403");
    EXPECT_EQ(status("?shared_secret=wrong"), "403");
    EXPECT_EQ(status("?shared_secret=n3w-secret"), "200");

    // An emptied field removes the secret: after the restart no secret is asked for.
    emit field->field()->textEdited(QString());
    field->field()->clear();
    emit field->field()->editingFinished();
    ASSERT_EQ(keychain.item("PVLHTTPServerSharedSecret", "Pivolan"), std::nullopt);
    ASSERT_TRUE(wc->panes()->settings().applyHTTPServerChanges());
    EXPECT_EQ(status(""), "200");
    server->stopWebServer();
}

// ---- on a real X server

class LegacyMouseSpeedOnXTest : public PvlXDisplaySuite<LegacyPrefsTest>
{ };

TEST_F(LegacyMouseSpeedOnXTest, TheMousePaneSetsTheAccelerationXsetShows)
{
    pvl::X11Connection x(display->name());
    ASSERT_TRUE(x.isConnected());
    pvl::X11PointerExtras pointer(x);
    pvl::setPointerSystem(&pointer);
    const auto xsetAcceleration = [this] {
        const auto out = display->run("xset", {"q"});
        const QRegularExpressionMatch m = QRegularExpression("acceleration:\\s+(\\S+)").match(out.value_or(QString()));
        return m.hasMatch() ? m.captured(1) : QString();
    };
    defaults->setInteger("simpleOrAdvanced", 1);
    open();
    wc->displayViewForIdentifier("Mouse");
    advance(0.01);
    QSlider* slider = wc->panes()->mouseSpeedSlider();
    ASSERT_TRUE(slider->isVisible());
    struct Case
    {
        int position;
        const char* shown;
    } cases[] = {{30, "3/1"}, {5, "1/2"}, {12, "6/5"}};
    for (const Case& c : cases) {
        slider->setValue(c.position);
        EXPECT_TRUE(pvlWaitUntil([&] { return xsetAcceleration() == c.shown; }, PvlXDisplay::kTimeoutMs))
            << "xset shows " << xsetAcceleration().toStdString() << " for " << c.position;
    }
    // Restoring applies the last value again after another program changed it.
    ASSERT_TRUE(display->run("xset", {"m", "7/1"}));
    PVLLegacySettings::disableAcceleration();
    EXPECT_TRUE(pvlWaitUntil([&] { return xsetAcceleration() == "6/5"; }, PvlXDisplay::kTimeoutMs));

    // Xvfb has no libinput touchpad: the trackpad speed is only remembered, the mice keep
    // theirs.
    PVLTouchpadSpeed::setter() = [&x](double a) {
        return pvl::setX11TouchpadAccelSpeed(x, PVLTouchpadSpeed::libinputSpeed(a));
    };
    EXPECT_FALSE(PVLTouchpadSpeed::setter()(1.5));
    wc->displayViewForIdentifier("Trackpad");
    advance(0.01);
    wc->panes()->trackpadSpeedSlider()->setValue(25);
    EXPECT_EQ(defaults->doubleForKey("lastTpAcc"), 2.5);
    EXPECT_EQ(xsetAcceleration(), "6/5");
    PVLTouchpadSpeed::setter() = nullptr;
    pvl::setPointerSystem(nullptr);
}

} // namespace
