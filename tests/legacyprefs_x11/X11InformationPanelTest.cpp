// The legacy window's information panel on a real desktop (Xvfb with openbox): a page
// that `python3 -m http.server` serves on 127.0.0.1 as the information service opens in
// the panel when xdotool clicks the window's "?" button; the panel draws the page and
// the screen shows the page in the panel beside the window; a click on the same button closes it without opening it again, a click
// elsewhere in the window closes it too (the panel's X window is gone or unmapped), and
// allowPopoverClose answers NO only while the panel is shown.

#include "../forms_x11/FormProbeTest.h"
#include "PvlLocalHttpServer.h"

#include <QDir>
#include <QFile>

#include <functional>

class X11InformationPanelTest : public FormProbeTest
{
protected:
    void TearDown() override
    {
        if (probe && probe->state() == QProcess::Running) {
            probe->write("quit\n");
            probe->waitForFinished(20000);
        }
        server.stop();
        FormProbeTest::TearDown();
    }

    // Serves a page at the information page's path; the service's address.
    QString serveInformationPage()
    {
        // http.server would hand a ".php" file out as a download: the address is a folder
        // whose index page it serves (after a redirect to the folder's address).
        const QString site = exchange.filePath("site");
        QDir().mkpath(site + "/gestures/gestureinfo.php");
        QFile html(site + "/gestures/gestureinfo.php/index.html");
        if (!html.open(QIODevice::WriteOnly))
            return {};
        html.write("<html><head><title>info page</title></head><body style='background:#fff'>"
                   "<h1 style='color:#c00'>Trigger description</h1><p>served locally</p></body></html>");
        html.close();
        const QString service = server.start(site);
        if (service.isEmpty())
            return {};
        // curl reads the page as the panel will.
        QProcess curl;
        curl.start("curl", {"-sf", "-o", "/dev/null", service + "/gestures/gestureinfo.php/"});
        const bool served = curl.waitForFinished(PvlXDisplay::kTimeoutMs) &&
            curl.exitStatus() == QProcess::NormalExit && curl.exitCode() == 0;
        return served ? service : QString();
    }

    // The probe's answer to a command, as key=value pairs (and "place" with the panel's
    // x y w h).
    QMap<QString, QString> ask(const QByteArray& command)
    {
        probe->write(command + '\n');
        const QStringList words = expectLine("state");
        QMap<QString, QString> values;
        for (const QString& word : words)
            if (const qsizetype eq = word.indexOf('='); eq > 0)
                values.insert(word.left(eq), word.mid(eq + 1));
        if (const qsizetype at = words.indexOf("place"); at > 0)
            values.insert("place", words.mid(at + 1, 4).join(' '));
        lastState = words.join(' ');
        return values;
    }
    bool waitForState(const std::function<bool(const QMap<QString, QString>&)>& holds)
    {
        return pvlWaitUntil([&] { return holds(ask("state")); }, PvlXDisplay::kTimeoutMs);
    }
    bool click(const QRect& on)
    {
        const QPoint at = on.center();
        return display.run("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"})
            .has_value();
    }
    // Whether the X window is no longer shown: destroyed, or unmapped.
    bool gone(const QString& wid)
    {
        const std::optional<QString> info = display.run("xwininfo", {"-id", wid});
        return !info || info->contains("IsUnMapped");
    }

    PvlLocalHttpServer server;
    QString lastState;
};

TEST_F(X11InformationPanelTest, AServedPageOpensInThePanelWhichClosesWhenItLosesTheFocus)
{
    startDisplay({"xdotool", "xwininfo", "xprop", "import", "curl", "/usr/bin/python3"});
    const QString service = serveInformationPage();
    ASSERT_FALSE(service.isEmpty());
    QFile address(exchange.filePath("service"));
    ASSERT_TRUE(address.open(QIODevice::WriteOnly));
    address.write(service.toUtf8());
    address.close();
    startProbe(QStringLiteral(PVL_INFORMATION_PANEL_PROBE));
    const QStringList ready = expectLine("ready");
    ASSERT_FALSE(ready.isEmpty());
    const QRect button = area(ready, 2);
    const QRect elsewhere = area(ready, 7);
    const QString window = ready.value(12);

    // The button opens the panel with the served page, above the window it belongs to.
    ASSERT_TRUE(click(button));
    ASSERT_TRUE(waitForState([](const auto& s) { return s["loaded"] == "1" && s["exposed"] == "1"; }))
        << lastState.toStdString();
    QMap<QString, QString> s = ask("state");
    EXPECT_EQ(s["clicks"], "1");
    EXPECT_EQ(s["allow"], "0");
    EXPECT_EQ(s["active"], "1");
    const QString wid = s["place"].isEmpty() ? QString() : s["wid"];
    ASSERT_FALSE(wid.isEmpty()) << lastState.toStdString();
    const QRect panel = area(s["place"].split(' '), 0);
    const std::optional<QString> transient = display.run("xprop", {"-id", wid, "WM_TRANSIENT_FOR"});
    ASSERT_TRUE(transient);
    EXPECT_TRUE(transient->contains(QStringLiteral("0x%1").arg(window.toULongLong(), 0, 16)))
        << transient->toStdString() << " " << window.toStdString() << " " << ready.join(' ').toStdString();
    std::optional<QString> visible =
        display.run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(probe->processId())});
    ASSERT_TRUE(visible);
    EXPECT_TRUE(visible->split('\n').contains(wid)) << visible->toStdString();
    // The panel draws the served page's red heading, and the screen shows it there too,
    // inside the panel's body with its border and arrow beside the window (the shots are
    // kept).
    EXPECT_TRUE(pvlWaitUntil([&] { return ask("grab")["grabred"].toInt() > 30; }, PvlXDisplay::kTimeoutMs))
        << lastState.toStdString();
    int red = 0;
    int border = 0;
    EXPECT_TRUE(pvlWaitUntil(
        [&] {
            const QImage cut = shot(panel, "info-panel");
            red = border = 0;
            for (int y = 0; y < cut.height(); ++y)
                for (int x = 0; x < cut.width(); ++x) {
                    const QColor c = cut.pixelColor(x, y);
                    red += c.red() > 160 && c.green() < 70 && c.blue() < 70;
                    border += qGray(c.rgb()) < 180;
                }
            return red > 30 && border > panel.height();
        },
        PvlXDisplay::kTimeoutMs))
        << "red " << red << " border " << border;
    shot(panel.adjusted(-360, -40, 80, 40), "info-panel-window");

    // A click on the same button takes the focus from the panel, which closes; the click
    // itself then only clears the skip flag.
    ASSERT_TRUE(click(button));
    ASSERT_TRUE(waitForState([](const auto& s) { return s["clicks"] == "2"; })) << lastState.toStdString();
    s = ask("state");
    EXPECT_EQ(s["open"], "0");
    EXPECT_EQ(s["skip"], "0");
    EXPECT_EQ(s["allow"], "1");
    EXPECT_TRUE(pvlWaitUntil([&] { return gone(wid); }, PvlXDisplay::kTimeoutMs));

    // Opened again, then a click elsewhere in the window closes it; the skip flag holds
    // for the short while a click takes, then the button opens the panel at once again.
    ASSERT_TRUE(click(button));
    ASSERT_TRUE(waitForState([](const auto& s) { return s["open"] == "1" && s["active"] == "1"; }))
        << lastState.toStdString();
    const QString second = ask("state")["wid"];
    ASSERT_TRUE(click(elsewhere));
    ASSERT_TRUE(waitForState([](const auto& s) { return s["open"] == "0"; })) << lastState.toStdString();
    s = ask("state");
    EXPECT_EQ(s["allow"], "1");
    EXPECT_EQ(s["skip"], "1");
    EXPECT_EQ(s["clicks"], "3");
    EXPECT_TRUE(pvlWaitUntil([&] { return gone(second); }, PvlXDisplay::kTimeoutMs));
    visible = display.run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(probe->processId())});
    EXPECT_TRUE(!visible || !visible->split('\n').contains(second));
    s = ask("advance 0.5");
    EXPECT_EQ(s["skip"], "0");
    ASSERT_TRUE(click(button));
    ASSERT_TRUE(waitForState([](const auto& s) { return s["clicks"] == "4"; })) << lastState.toStdString();
    EXPECT_EQ(ask("state")["open"], "1");
}
