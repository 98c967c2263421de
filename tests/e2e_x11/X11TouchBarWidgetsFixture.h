#pragma once

// The fixture of the end-to-end tests of the bar's widgets in the running program on a
// real X display (Xvfb with openbox): the configuration with the widgets on the bar's top
// level, the program started on the display with its accessibility on, screenshots of
// the strip, a widget's title read back through AT-SPI, and system services of
// python3-dbusmock on a system bus of the test's own.

#include "../e2e/ProgramStore.h"
#include "../touchbar_x11/PvlStripShots.h"
#include "PvlXevWindow.h"

#include "actions/PVLScriptRunnerServiceFiles.h"
#include "model/Trait.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Accessibility.h"
#include "platform/store/ObjectContext.h"
#include "platform/x11/AtSpiAccessibility.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

inline constexpr qint64 kTouchBarClass = 12;
inline constexpr int kScreenWidth = 1920;
inline constexpr int kStripWidth = 1085;
inline constexpr int kStripHeight = 30;

inline QString colourString(QRgb c)
{
    return QStringLiteral("%1,%2,%3,255").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

inline QByteArray json(const QVariantMap& map)
{
    return QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
}

struct Widget
{
    qint64 type = 0;
    QString desc = {};
    QByteArray settings = {};
    QString uuid = {};
    QString gestureConfig = {};
    // The trigger's third icon (a slider's knob).
    QByteArray icondata3 = {};
};

class X11TouchBarWidgetsEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pivolan.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
        const QString runner = qEnvironmentVariable("PVL_SCRIPT_RUNNER");
        ASSERT_FALSE(runner.isEmpty()) << "PVL_SCRIPT_RUNNER names the runner service";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        // The program and date(1) both read the system's zone.
        qunsetenv("TZ");
        // The runner services where this session's bus looks for them (the program writes
        // its own into its data folder, which this bus does not read).
        ASSERT_TRUE(PVLInstallScriptRunnerServiceFiles(runner));
        const QDBusMessage reloaded = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReloadConfig"));
        ASSERT_EQ(reloaded.type(), QDBusMessage::ReplyMessage) << reloaded.errorMessage().toStdString();
        ASSERT_TRUE(display.start()) << display.error().toStdString();
    }
    void TearDown() override
    {
        pivolan.endAll();
        for (QProcess* p : {&timedated, &upower, &geoclue, &systemBus}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                p->waitForFinished(ProgramUnderTest::kTimeoutMs);
            }
        }
        display.stop();
    }

    // The configuration the program starts with: the widgets on the bar's top level and
    // the strip switched on.
    void writeConfiguration(const QList<Widget>& widgets)
    {
        pvlWriteProgramStore(pivolan, [&](pvl::ObjectContext& store, Preset* master, APP* global) {
            qint64 order = 0;
            for (const Widget& w : widgets) {
                Gesture* g = PvlRows::addTrigger(store, global, master, w.type, kTouchBarClass, -1);
                g->setDesc(w.desc);
                g->setEnabledNew(true);
                g->setOrder(++order);
                if (!w.uuid.isEmpty())
                    g->setUniqueIdentifier(w.uuid);
                g->setGestureConfig(w.gestureConfig);
                g->setIcondata3(w.icondata3);
                Trait* t = store.insert<Trait>();
                t->setBezierPath(w.settings);
                g->setTrait(t);
            }
        });
        pvlWriteStripShownDefaults(pivolan);
    }

    // Starts the program on the display with its accessibility on, and waits for the strip
    // in its final place.
    void startProgram(const QProcessEnvironment& extra = {})
    {
        QProcessEnvironment env = extra;
        env.insert("DISPLAY", display.name());
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        running = pivolan.start(env);
        ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
            window = pvlStripWindow(display);
            return !window.isEmpty() || running->state() == QProcess::NotRunning;
        }));
        ASSERT_FALSE(window.isEmpty()) << pivolan.logLines().join('\n').toStdString();
        ASSERT_TRUE(pvlMinimizePreferencesWindow(display));
        ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
            const auto shown = display.windowInfo(window);
            return shown && shown->client.width() == kStripWidth &&
                shown->client.x() == (kScreenWidth - kStripWidth) / 2;
        }));
    }

    QString command(const QString& name, const QString& parameters) { return pvlScriptingCommand(name, parameters); }

    QImage screenshot() { return pvlWindowShot(display, window, pivolan.home.path(), "strip"); }

    // The span [first, last] of strip columns whose lower row has the colour, or (-1, -1).
    static std::pair<int, int> span(const QImage& shot, QRgb colour)
    {
        return pvlColourSpan(shot, colour, kStripHeight - 3);
    }

    // Light (text) pixels inside the span.
    static int lightPixels(const QImage& shot, std::pair<int, int> s)
    {
        int light = 0;
        for (int x = std::max(0, s.first); x <= s.second; ++x)
            for (int y = 0; y < kStripHeight; ++y)
                light += qGray(shot.pixel(x, y)) > 200;
        return light;
    }

    // What the program's accessibility tells of the element in the middle of the span:
    // the title the widget shows there.
    QString titleAt(std::pair<int, int> s)
    {
        if (s.first < 0 || !running)
            return {};
        const auto shown = display.windowInfo(window);
        if (!shown)
            return {};
        const QPoint point(shown->client.x() + (s.first + s.second) / 2, shown->client.y() + kStripHeight / 2);
        const auto element = accessibility.elementAtPoint(running->processId(), point, 5000, 0);
        return element ? accessibility.attributeValue(*element, QLatin1String(pvl::AX::title)).toString() : QString();
    }

    // Waits until the widget in the colour shows a title that the condition accepts; the
    // last title seen.
    QString waitForTitle(QRgb colour, const std::function<bool(const QString&)>& accepted)
    {
        QString title;
        ProgramUnderTest::waitUntil([&] {
            const QImage shot = screenshot();
            const auto s = span(shot, colour);
            title = titleAt(s);
            return s.first >= 0 && lightPixels(shot, s) > 10 && accepted(title);
        });
        return title;
    }

    // "HH:MM" as date(1) tells it, in the zone given (the system's when empty).
    static QString dateNow(const QString& zone = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("TZ");
        if (!zone.isEmpty())
            env.insert("TZ", zone);
        return ProgramUnderTest::runTool(env, "date", {"+%H:%M"}).trimmed();
    }

    // Waits until the clock in the colour shows the time date(1) shows in the zone (asked
    // again at each try, so a minute turning in between only makes it look once more).
    void expectClock(QRgb colour, const QString& zone)
    {
        QString date;
        const QString title = waitForTitle(colour, [&](const QString& shown) {
            date = dateNow(zone);
            return !shown.isEmpty() && shown == date;
        });
        EXPECT_EQ(title, date) << "in " << (zone.isEmpty() ? "the system's zone" : zone.toStdString());
    }

    int runsCounted() const
    {
        QFile file(pivolan.home.filePath("runs"));
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    }

    // A system bus of this test (its address; empty when it did not start). busEnv then
    // holds the environment of a process on it.
    QString startSystemBus()
    {
        if (!systemAddress.isEmpty())
            return systemAddress;
        QFile config(pivolan.home.filePath("system-bus.conf"));
        if (!config.open(QIODevice::WriteOnly))
            return {};
        config.write(
            QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>system</type><listen>unix:dir=%1</listen>"
                           "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
                           "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n")
                .arg(pivolan.home.path())
                .toUtf8());
        config.close();
        systemBus.start("dbus-daemon", {"--config-file=" + config.fileName(), "--nofork", "--print-address=1"});
        if (!pvlWaitUntil([&] { return systemBus.canReadLine() || systemBus.state() == QProcess::NotRunning; },
                          ProgramUnderTest::kTimeoutMs))
            return {};
        systemAddress = QString::fromUtf8(systemBus.readLine()).trimmed();
        busEnv = QProcessEnvironment::systemEnvironment();
        busEnv.insert("DBUS_SYSTEM_BUS_ADDRESS", systemAddress);
        return systemAddress;
    }

    // A python3-dbusmock service on the test's system bus, started with the arguments and
    // waited for until ready() holds; false when it does not come up.
    bool startSystemMock(QProcess& mock, const QStringList& arguments, const std::function<bool()>& ready)
    {
        if (startSystemBus().isEmpty())
            return false;
        mock.setProcessEnvironment(busEnv);
        mock.setProcessChannelMode(QProcess::ForwardedChannels);
        // The system's own interpreter holds the package's module.
        mock.start(QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3",
                   QStringList{"-m", "dbusmock"} + arguments);
        const bool answers =
            ProgramUnderTest::waitUntil([&] { return ready() || mock.state() == QProcess::NotRunning; });
        return answers && mock.state() == QProcess::Running;
    }

    // The test's system bus with python3-dbusmock's timedated on it, in the zone given.
    QString startTimedated(const QString& zone)
    {
        const bool started = startSystemMock(
            timedated, {"--template", "timedated", "--parameters", QString::fromUtf8(json({{"Timezone", zone}}))},
            [&] { return timedatedZone().contains(zone); });
        return started ? systemAddress : QString();
    }

    // The Timezone property as gdbus reads it on the test's system bus.
    QString timedatedZone()
    {
        return ProgramUnderTest::runTool(
            busEnv, "gdbus",
            {"call", "--system", "--dest", "org.freedesktop.timedate1", "--object-path", "/org/freedesktop/timedate1",
             "--method", "org.freedesktop.DBus.Properties.Get", "org.freedesktop.timedate1", "Timezone"});
    }

    PvlXDisplay display;
    ProgramUnderTest pivolan;
    pvl::AtSpiAccessibility accessibility;
    QProcess* running = nullptr;
    QString window;
    QProcess systemBus;
    QString systemAddress;
    QProcess timedated;
    QProcess upower;
    QProcess geoclue;
    QProcessEnvironment busEnv;
};
