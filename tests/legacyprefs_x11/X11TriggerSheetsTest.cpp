// The tap-sequence recorder, the key sequence configurator and the Bluetooth LE sheet on
// Xvfb with openbox, against real peers:
//   - xdotool clicks the recorder's four buttons in a chosen order; sqlite3 reads the
//     row's gestureConfig from the store file;
//   - `xdotool type ab` reaches the configurator through the desktop's raw input, the
//     tap chain and the key-sequence recogniser: four rows, two characters to delete;
//   - dbus-monitor on the private session bus hears "PVLChangedBTLE" with the device's
//     UUID after xdotool chose the device and pressed OK.
// Screenshots of the three sheets are kept as pivolan-<sheet>.png in the temporary folder,
// with the sheets' own pictures (QWidget::grab) as pivolan-<sheet>-grab.png.

#include "../forms_x11/FormProbeTest.h"

#include <QFile>

namespace {

class X11TriggerSheetsTest : public FormProbeTest
{
protected:
    void startTools() { startDisplay({"xdotool", "import", "sqlite3", "dbus-monitor"}); }
    // The probe's test of that sheet, on the display.
    void startSheet(const char* test)
    {
        probe = std::make_unique<QProcess>();
        QProcessEnvironment env = display.environment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("PVL_PROBE_DIR", exchange.path());
        env.insert("PVL_SHOT_DIR", QDir::tempPath());
        probe->setProcessEnvironment(env);
        probe->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe->start(QStringLiteral(PVL_TRIGGER_SHEETS_PROBE),
                     {QStringLiteral("--gtest_filter=TriggerSheetOnDisplay.") + QLatin1String(test)});
        ASSERT_TRUE(probe->waitForStarted());
        sheet = expectLine("sheet");
        ASSERT_EQ(sheet.size(), 5);
        store = expectLine("store").value(1);
    }
    void click(const QString& x, const QString& y)
    {
        ASSERT_TRUE(display.run("xdotool", {"mousemove", "--sync", x, y, "click", "1"}));
    }
    void touch(const QString& name)
    {
        QFile f(exchange.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    void expectProbeEnded()
    {
        ASSERT_TRUE(pvlWaitUntil([&] { return probe->state() == QProcess::NotRunning; }, PvlXDisplay::kTimeoutMs));
        EXPECT_EQ(probe->exitCode(), 0);
    }
    // The screen with the sheet (the sheet's area alone may be black on Xvfb: the
    // whole screen is kept).
    void keepScreenshot(const QString& name) { EXPECT_FALSE(shot(QRect(0, 0, 1280, 1024), name).isNull()); }

    QStringList sheet;
    QString store;
};

} // namespace

TEST_F(X11TriggerSheetsTest, TheRecorderStoresTheClickedOrder)
{
    startTools();
    startSheet("Recorder");
    const QStringList buttons = expectLine("buttons");
    ASSERT_EQ(buttons.size(), 9);
    // Rightmost, second from the left, leftmost: the third from the left taps last.
    for (int position : {4, 2, 1})
        click(buttons[2 * position - 1], buttons[2 * position]);
    const QStringList complete = expectLine("complete");
    ASSERT_EQ(complete.size(), 2);
    EXPECT_EQ(complete[1], "14223143");
    keepScreenshot("tap-sequence-recorder");
    touch("sheet.seen");
    const QStringList row = expectLine("row");
    ASSERT_EQ(row.size(), 3);
    EXPECT_EQ(row[1], "14223143");
    EXPECT_EQ(row[2], "164");
    QProcess sqlite;
    sqlite.start("sqlite3", {store, "SELECT gestureConfig, gestureType FROM Gesture WHERE gestureType = 164"});
    ASSERT_TRUE(sqlite.waitForFinished(PvlXDisplay::kTimeoutMs));
    EXPECT_EQ(QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed(), "14223143|164");
    touch("store.read");
    expectProbeEnded();
}

TEST_F(X11TriggerSheetsTest, TypedKeysReachTheConfigurator)
{
    startTools();
    startSheet("Configurator");
    ASSERT_EQ(expectLine("ready").size(), 1);
    ASSERT_TRUE(display.run("xdotool", {"type", "--delay", "80", "ab"}));
    const QStringList rows = expectLine("rows");
    EXPECT_EQ(rows.mid(1), (QStringList{"0:Key_Down", "0:Key_UP", "11:Key_Down", "11:Key_UP"}));
    const QStringList count = expectLine("count");
    EXPECT_EQ(count.mid(1), (QStringList{"2", "1"}));
    keepScreenshot("key-sequence-configurator");
    touch("sheet.seen");
    EXPECT_EQ(expectLine("saved").value(1), "4");
    expectProbeEnded();
}

TEST_F(X11TriggerSheetsTest, OKTellsTheBusWhichDeviceChanged)
{
    startTools();
    QProcess monitor;
    monitor.setProcessEnvironment(display.environment());
    monitor.start("dbus-monitor", {"--session", "type='signal',interface='org.pivolan.DistributedNotification'"});
    ASSERT_TRUE(monitor.waitForStarted());
    startSheet("Bluetooth");
    const QStringList places = expectLine("row0");
    ASSERT_EQ(places.size(), 6);
    click(places[1], places[2]);
    keepScreenshot("bluetooth-le-sheet");
    touch("sheet.seen");
    click(places[4], places[5]);
    const QStringList stored = expectLine("stored");
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored[1], "5B2A7C10-0D4E-4F21-9A53-2E8C1B7D6A90");
    EXPECT_EQ(stored[2], "35.000000");
    QString heard;
    EXPECT_TRUE(pvlWaitUntil(
        [&] {
            heard += QString::fromUtf8(monitor.readAllStandardOutput());
            return heard.contains("PVLChangedBTLE") && heard.contains("5B2A7C10-0D4E-4F21-9A53-2E8C1B7D6A90");
        },
        PvlXDisplay::kTimeoutMs))
        << heard.toStdString();
    touch("posted.seen");
    expectProbeEnded();
    monitor.kill();
    monitor.waitForFinished();
}
