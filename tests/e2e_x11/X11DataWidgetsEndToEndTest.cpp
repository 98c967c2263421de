// End to end, the bar's battery and weather widgets and the location service in the
// running program on a real X display, against stand-ins of the system's services on a
// system bus of the test's own: python3-dbusmock's UPower (a discharging battery, its
// display device) read by the battery widget and by upower(1); a GeoClue 2 stand-in
// (a python3-dbusmock template) that gives one position to the program's "get_location"
// command and to geoclue's where-am-i demo; and a forecast service over HTTPS (Python's
// http.server with a certificate of a test CA that the program and curl trust).

#include "X11TouchBarWidgetsFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

namespace {

constexpr qint64 kBatteryWidget = 632;
constexpr qint64 kWeatherWidget = 651;
// The same colour goes into the widget's configuration and into waitForTitle, which is given it to
// tell which widget's title to read, so both uses must share this constant.
const QRgb kBatteryColour = qRgb(0, 150, 150);
const QRgb kWeatherColour = qRgb(150, 0, 150);

const QString kUPower = QStringLiteral("org.freedesktop.UPower");
const QString kUPowerPath = QStringLiteral("/org/freedesktop/UPower");
// python3-dbusmock puts its own control methods on the mocked object under this interface, so
// calls that change the mock use UPower's bus name and path with this prefix.
const QString kMock = QStringLiteral("org.freedesktop.DBus.Mock");

class X11DataWidgetsEndToEndTest : public X11TouchBarWidgetsEndToEndTest
{
protected:
    // Callers give the destination, object path and method; the reply comes back as gdbus prints
    // it, so they compare GVariant text. Pass exitCode where a failed call must be told from an
    // odd reply.
    QString gdbusSystem(const QStringList& arguments, int* exitCode = nullptr)
    {
        return ProgramUnderTest::runTool(busEnv, "gdbus", QStringList{"call", "--system"} + arguments, {}, exitCode,
                                         true);
    }

    // A test CA and a certificate of it for 127.0.0.1, made with openssl; the CA's file.
    QString makeCertificates()
    {
        const QString dir = pivolan.home.filePath("tls");
        QDir().mkpath(dir);
        const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Starts at 0 so that the first step runs. After a failure the later steps are skipped and
        // the code stays, so the single check at the end covers all of them.
        int code = 0;
        const auto run = [&](const QStringList& args) {
            if (code == 0)
                ProgramUnderTest::runTool(env, "openssl", args, {}, &code, true);
        };
        // -x509 makes the CA certificate self-signed, and -nodes leaves the key without a
        // passphrase, so openssl never stops to ask for one.
        run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Pivolan Test CA", "-keyout",
             dir + "/ca.key", "-out", dir + "/ca.pem"});
        // This makes only a key and a signing request; the CA signs it in the last step.
        run({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", dir + "/server.key", "-out",
             dir + "/server.csr"});
        QFile ext(dir + "/ext.cnf");
        if (!ext.open(QIODevice::WriteOnly))
            return {};
        // Clients check an IP address in a URL against this entry, so the certificate needs it
        // besides the common name.
        ext.write("subjectAltName=IP:127.0.0.1\n");
        // Closing flushes the text to disk before openssl, a separate process, reads it.
        ext.close();
        run({"x509", "-req", "-in", dir + "/server.csr", "-CA", dir + "/ca.pem", "-CAkey", dir + "/ca.key",
             "-CAcreateserial", "-days", "2", "-extfile", dir + "/ext.cnf", "-out", dir + "/server.pem"});
        // Callers take the folder of this path to find server.pem and server.key beside it; an
        // empty string means that a step failed.
        return code == 0 ? dir + "/ca.pem" : QString();
    }

    // A member rather than a local of the helper: if an assertion leaves the test early, the
    // fixture's destruction still ends the server, as QProcess kills a running child when
    // destroyed.
    QProcess forecastServer;
};

TEST_F(X11DataWidgetsEndToEndTest, TheBatteryWidgetShowsWhatUPowerTells)
{
    ASSERT_TRUE(startSystemMock(
        upower, {"--template", "upower", "--parameters", QString::fromUtf8(json({{"OnBattery", true}}))},
        [&] {
            // This is the readiness check. gdbus prints an empty array with its type, as in (@ao
            // [],), so the match means that the service answers and has no devices yet.
            return gdbusSystem({"--dest", kUPower, "--object-path", kUPowerPath, "--method",
                                "org.freedesktop.UPower.EnumerateDevices"})
                .startsWith("(@ao");
        }))
        << "python3-dbusmock's upower on a private system bus";
    int code = -1;
    gdbusSystem({"--dest", kUPower, "--object-path", kUPowerPath, "--method", kMock + ".AddDischargingBattery",
                 "mock_BAT", "Mock Battery", "85.0", "7500"},
                &code);
    ASSERT_EQ(code, 0);
    // The display device gets the same 85.0 percent and 7500 seconds as the battery, so the first
    // title does not depend on which of the two is read.
    gdbusSystem({"--dest", kUPower, "--object-path", kUPowerPath, "--method", kMock + ".SetupDisplayDevice", "2", "2",
                 "85.0", "42.5", "50.0", "20.4", "7500", "0", "true", "battery-good-symbolic", "1"},
                &code);
    ASSERT_EQ(code, 0);

    // upower(1) on that bus reports the device.
    const QString dump = ProgramUnderTest::runTool(busEnv, "upower", {"-d"});
    EXPECT_TRUE(dump.contains("Mock Battery")) << dump.toStdString();
    EXPECT_TRUE(dump.contains(QRegularExpression("percentage:\\s+85%"))) << dump.toStdString();

    writeConfiguration({{kBatteryWidget, "Battery",
                         json({{"PVLTouchBarShowBatteryPercentage", true},
                               {"PVLTouchBarShowRemainingBatteryTime", true},
                               {"PVLTouchBarButtonColor", colourString(kBatteryColour)}})}});
    QProcessEnvironment env;
    // D-Bus clients take the system bus address from this variable, which leads the program to the
    // mock instead of the machine's own bus.
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", systemAddress);
    startProgram(env);
    // 7500 seconds are 125 minutes, hence 2:05h. Comparing the returned title again makes a
    // failure print what was shown instead.
    EXPECT_EQ(waitForTitle(kBatteryColour, [](const QString& t) { return t == "85% (2:05h)"; }), "85% (2:05h)")
        << pivolan.logLines().join('\n').toStdString();

    // A change on the bus reaches the widget.
    gdbusSystem({"--dest", kUPower, "--object-path", kUPowerPath, "--method", kMock + ".SetDeviceProperties",
                 "/org/freedesktop/UPower/devices/DisplayDevice", "{'TimeToEmpty': <int64 3600>}"},
                &code);
    ASSERT_EQ(code, 0);
    // The two changes go to different devices: the display device still says 85 percent and the
    // battery still 7500 seconds. So 50% (1:00h) appears only if the percentage comes from the
    // battery and the time from the display device.
    gdbusSystem({"--dest", kUPower, "--object-path", kUPowerPath, "--method", kMock + ".SetDeviceProperties",
                 "/org/freedesktop/UPower/devices/mock_BAT", "{'Percentage': <50.0>}"},
                &code);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(waitForTitle(kBatteryColour, [](const QString& t) { return t == "50% (1:00h)"; }), "50% (1:00h)");
    EXPECT_EQ(running->state(), QProcess::Running);
}

TEST_F(X11DataWidgetsEndToEndTest, GeoClueGivesOnePositionToTheProgramAndToWhereAmI)
{
    const QString templ = QStringLiteral(PVL_E2E_X11_DIR "/geoclue2_template.py");
    ASSERT_TRUE(startSystemMock(
        geoclue,
        {"--template", templ, "--parameters",
         QString::fromUtf8(json({{"Latitude", 48.137154}, {"Longitude", 11.576124}, {"Accuracy", 25.0}}))},
        [&] {
            // The service is ready once GetClient returns an object path with /Client/ in it; an
            // error text from gdbus does not match.
            return gdbusSystem({"--dest", "org.freedesktop.GeoClue2", "--object-path",
                                "/org/freedesktop/GeoClue2/Manager", "--method",
                                "org.freedesktop.GeoClue2.Manager.GetClient"})
                .contains("/Client/");
        }))
        << "the GeoClue 2 stand-in on a private system bus";

    // geoclue's own demo finds the position.
    const QString demo =
        ProgramUnderTest::runTool(busEnv, "/usr/libexec/geoclue-2.0/demos/where-am-i", {"-t", "3"}, {}, nullptr, true);
    EXPECT_TRUE(demo.contains("48.137154")) << demo.toStdString();
    EXPECT_TRUE(demo.contains("11.576124")) << demo.toStdString();

    // No widget is needed here, as the position is asked for by command.
    writeConfiguration({});
    QProcessEnvironment env;
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", systemAddress);
    startProgram(env);
    EXPECT_EQ(command("get_location", "{}"), "([<'48.137154,11.576124'>],)")
        << pivolan.logLines().join('\n').toStdString();
    // Placeholders in the format are replaced one by one and the rest is kept. The accuracy of
    // 25.0 comes out with six decimals, like the coordinates.
    EXPECT_EQ(command("get_location", "{'format': <'{LAT} {LON} {HAC}'>}"), "([<'48.137154 11.576124 25.000000'>],)");
}

TEST_F(X11DataWidgetsEndToEndTest, TheWeatherWidgetShowsAForecastOverHttps)
{
    const QString ca = makeCertificates();
    ASSERT_FALSE(ca.isEmpty()) << "openssl made the test CA";
    const QString tls = QFileInfo(ca).path();
    const QString document = pivolan.home.filePath("forecast.json");
    // The three temperatures round to different numbers, so the title shows which one was used.
    // The bytes are kept for the comparison with curl's download at the end.
    const QByteArray forecast = json({{"timezone", "UTC"},
                                      {"flags", QVariantMap{{"units", "si"}}},
                                      {"currently", QVariantMap{{"icon", "rain"}, {"temperature", 8.5}}},
                                      {"daily",
                                       QVariantMap{{"data",
                                                    QVariantList{QVariantMap{{"time", 1798761600},
                                                                             {"icon", "clear-day"},
                                                                             {"temperatureHigh", 21.5},
                                                                             {"temperatureLow", 11.5}}}}}}});
    QFile file(document);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(forecast);
    file.close();
    const QString requests = pivolan.home.filePath("requests.log");
    // Standard output carries the port line and standard error the failure text; merged, an error
    // could be read as the port.
    forecastServer.setProcessChannelMode(QProcess::SeparateChannels);
    forecastServer.start(
        "python3",
        {PVL_E2E_X11_DIR "/forecast_server.py", tls + "/server.pem", tls + "/server.key", document, requests});
    // Also stops waiting when the server exits, so a failed start is reported at once by the empty
    // port below, with the server's error output.
    ASSERT_TRUE(ProgramUnderTest::waitUntil(
        [&] { return forecastServer.canReadLine() || forecastServer.state() == QProcess::NotRunning; }));
    const QString port = QString::fromUtf8(forecastServer.readLine()).trimmed();
    ASSERT_FALSE(port.isEmpty()) << forecastServer.readAllStandardError().toStdString();
    const QString base = QStringLiteral("https://127.0.0.1:%1").arg(port);
    const QString key = QStringLiteral("k3y-of-the-test-6d1f");

    writeConfiguration({{kWeatherWidget, "Weather",
                         json({{"PVLTouchBarWeatherLatLon", "48.1, 11.5"},
                               {"PVLTouchBarWeatherFormat", "Forecast {temp_rounded}{unit}"},
                               {"PVLTouchBarButtonColor", colourString(kWeatherColour)}})}});
    pivolan.inProgramFolders([&] {
        pvl::UserDefaults programDefaults;
        // Written within the program's folders and synchronized before startProgram, so that the
        // new process reads the address and key from disk.
        programDefaults.setString("PVLWeatherServiceURL", base);
        programDefaults.setString("PVLWeatherServiceKey", key);
        ASSERT_TRUE(programDefaults.synchronize());
    });
    // The program trusts the test CA through OpenSSL's variable, as curl does below.
    QProcessEnvironment env;
    env.insert("SSL_CERT_FILE", ca);
    startProgram(env);
    // The daily high of 21.5 rounds to 22, and the si units give °C. The current 8.5 or the low of
    // 11.5 would give another number.
    EXPECT_EQ(waitForTitle(kWeatherColour, [](const QString& t) { return t == "Forecast 22°C"; }), "Forecast 22°C")
        << pivolan.logLines().join('\n').toStdString();

    // The server saw the key in the header, on the position without its blank.
    QFile seen(requests);
    // The title above needed a served forecast, so the request has been made by now.
    ASSERT_TRUE(seen.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(seen.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    // Each line of the request log holds the path, a tab and the authorization value. The
    // configured "48.1, 11.5" must arrive as 48.1,11.5.
    EXPECT_EQ(lines.first(), "/forecast/48.1,11.5?units=si&exclude=minutely,hourly,alerts\tBearer " + key);
    // The log holds no key.
    EXPECT_FALSE(pivolan.logLines().join('\n').contains(key));

    // curl gets the same document from the same address.
    const QString fetched =
        ProgramUnderTest::runTool(QProcessEnvironment::systemEnvironment(), "curl",
                                  {"-s", "--cacert", ca, base + "/" + lines.first().section('\t', 0, 0)});
    // Equal bytes show that the server gives a client other than the program the very document the
    // title was made from.
    EXPECT_EQ(fetched.toUtf8(), forecast);
    forecastServer.terminate();
    forecastServer.waitForFinished(ProgramUnderTest::kTimeoutMs);
}

} // namespace
