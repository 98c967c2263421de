// The tap-sequence recorder, the key sequence configurator and the Bluetooth LE sheet on
// an X display, for the real-desktop test (one sheet per test, chosen by its filter).
// Each sheet opens over a window of the program as the legacy window begins it; the
// program tells "sheet <x> <y> <w> <h>" and the places the test clicks, waits for what
// the test does through xdotool, tells what the sheet recorded, waits for the file
// "sheet.seen" in the exchange folder (PVL_PROBE_DIR; the test took its screenshot),
// and ends the sheet.

#include "PvlActivateWindow.h"
#include "../forms_x11/FormProbeOutput.h"
#include "../legacyprefs/LegacyPrefsTestSupport.h"
#include "PvlWaitUntil.h"

#include "../input/keyboard/QuietKeyboardEnvironment.h"
#include "app/PVLApplication.h"
#include "input/keyboard/PVLKeyboardInput.h"
#include "legacyprefs/PVLBluetoothLEConfigurator.h"
#include "legacyprefs/PVLCustomFourFingerGestureWC.h"
#include "legacyprefs/PVLKeySequenceConfigurator.h"
#include "legacyprefs/PVLSheet.h"
#include "model/Gesture.h"
#include "model/KeySequence.h"
#include "model/Trait.h"
#include "platform/core/DistributedNotificationCenter.h"
#include "platform/events/KeyTranslator.h"
#include "platform/events/SystemHotKeys.h"
#include "platform/store/PersistentStore.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11GrabSource.h"
#include "platform/x11/X11Input.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

#include <gmock/gmock.h>

class TriggerSheetOnDisplay : public LegacyPrefsTest
{
protected:
    void SetUp() override
    {
        LegacyPrefsTest::SetUp();
        main = std::make_unique<QWidget>();
        main->setWindowTitle("Pivolan");
        main->resize(900, 700);
        main->move(20, 20);
        main->show();
        ASSERT_TRUE(pvlWaitUntil([&] { return main->isVisible(); }, 20000));
    }
    void TearDown() override
    {
        main.reset();
        LegacyPrefsTest::TearDown();
    }
    // Opens the sheet over the window; the did-end handler writes the row and saves.
    PVLSheetWindow* begin(std::unique_ptr<PVLSheetModel> model, Gesture* row)
    {
        model->loadFromRow(row);
        auto* sheet = new PVLSheetWindow(std::move(model));
        sheet->beginSheet(main.get(), [this, row](PVLSheetModel& m, int code) {
            if (code > 0)
                m.saveIntoRow(row);
            delegate->saveAction();
            ended = true;
        });
        EXPECT_TRUE(pvlWaitUntil([&] { return sheet->isVisible(); }, 20000));
        pvlActivateWindow(sheet);
        tell(QStringLiteral("sheet ") + place(sheet));
        tell(QStringLiteral("store ") + delegate->currentPersistentStore()->path());
        return sheet;
    }
    static QString centre(const QWidget* w)
    {
        const QPoint c = w->mapToGlobal(w->rect().center());
        return QStringLiteral("%1 %2").arg(c.x()).arg(c.y());
    }
    // The sheet as it paints itself, kept (in PVL_SHOT_DIR) beside the test's screenshot of the screen.
    static void keepGrab(QWidget* sheet, const QString& name)
    {
        const QString folder = qEnvironmentVariable("PVL_SHOT_DIR", QDir::tempPath());
        sheet->grab().save(QDir(folder).filePath(QStringLiteral("pivolan-%1-grab.png").arg(name)));
    }
    // The test wrote the file named in the exchange folder.
    void waitSeen(const QString& name = QStringLiteral("sheet.seen"))
    {
        const QString seen = qEnvironmentVariable("PVL_PROBE_DIR") + QLatin1Char('/') + name;
        ASSERT_TRUE(pvlWaitUntil([&] { return QFile::exists(seen); }, 60000));
    }
    // Waits while the program's clock and event loop run.
    bool waitFor(const std::function<bool()>& done, int ms = 60000)
    {
        return pvlWaitUntil(
            [&] {
                advance(0.05);
                return done();
            },
            ms);
    }

    std::unique_ptr<QWidget> main;
    bool ended = false;
};

TEST_F(TriggerSheetOnDisplay, Recorder)
{
    Gesture* row = PvlRows::addTrigger(*context, global, master, 164, 1);
    ASSERT_TRUE(context->save());
    PVLSheetWindow* sheet = begin(std::make_unique<PVLCustomFourFingerGestureWC>(), row);
    QStringList places;
    for (const QString& id : PVLCustomFourFingerGestureWC::kPositionButtons)
        places << centre(sheet->fieldWidget(id));
    tell(QStringLiteral("buttons ") + places.join(' '));
    ASSERT_TRUE(pvlWaitUntil([&] { return sheet->saveButton()->isEnabled(); }, 60000));
    keepGrab(sheet, QStringLiteral("tap-sequence-recorder"));
    tell(QStringLiteral("complete ") + static_cast<PVLCustomFourFingerGestureWC&>(sheet->model()).customTapSequence());
    waitSeen();
    sheet->saveButton()->click();
    ASSERT_TRUE(pvlWaitUntil([&] { return ended; }, 20000));
    tell(QStringLiteral("row %1 %2").arg(row->gestureConfig()).arg(row->gestureType()));
    // The store file goes with the program's folders: the test reads it first.
    waitSeen(QStringLiteral("store.read"));
}

// The keys come the program's way: the desktop's raw input through the tap chain and
// the keyboard tap to the recogniser, which hands them to the sheet.
TEST_F(TriggerSheetOnDisplay, Configurator)
{
    pvl::X11Connection connection;
    ASSERT_TRUE(connection.isConnected());
    pvl::X11Input x11(connection);
    pvl::setKeyTranslator(&x11.keymap());
    pvl::EventTapChain chain;
    pvl::X11GrabSource grabs(chain, connection.displayName());
    pvl::TapChainHotKeys hotKeys{chain};
    struct : QuietKeyboardEnvironment
    {
        bool processTrusted() const override { return true; }
    } environment;
    PVLKeyboardInput input(environment, chain, hotKeys);

    Gesture* row = PvlRows::addTrigger(*context, global, master, 624, 13);
    ASSERT_TRUE(context->save());
    PVLSheetWindow* sheet = begin(std::make_unique<PVLKeySequenceConfigurator>(&input), row);
    auto& configurator = static_cast<PVLKeySequenceConfigurator&>(sheet->model());
    configurator.windowDidBecomeKey();
    // Ready once the sheet has the keyboard: a tap that is on but not yet hooked in would
    // miss the first keys.
    ASSERT_TRUE(waitFor([&] { return configurator.keyboardTaken(); }));
    tell(QStringLiteral("ready"));
    ASSERT_TRUE(waitFor([&] { return configurator.keys().size() >= 4; }));
    sheet->refresh();
    auto* table = qobject_cast<QTableWidget*>(sheet->fieldWidget(PVLKeySequenceConfigurator::kTableView));
    QStringList rows;
    for (int r = 0; r < table->rowCount(); ++r)
        rows << table->item(r, 2)->text() + ":" + table->item(r, 4)->text().replace(' ', '_');
    keepGrab(sheet, QStringLiteral("key-sequence-configurator"));
    tell(QStringLiteral("rows ") + rows.join(' '));
    tell(QStringLiteral("count %1 %2").arg(configurator.numberToDelete()).arg(configurator.deleteTyped ? 1 : 0));
    waitSeen();
    sheet->saveButton()->click();
    ASSERT_TRUE(pvlWaitUntil([&] { return ended; }, 20000));
    tell(QStringLiteral("saved %1").arg(row->keySequence() ? row->keySequence()->keyCount() : -1));
    pvl::setKeyTranslator(nullptr);
}

// The notification goes out on the session bus, where any process may hear it.
TEST_F(TriggerSheetOnDisplay, Bluetooth)
{
    pvl::DBusDistributedCenter center;
    ASSERT_TRUE(center.isConnected());
    pvl::DistributedNotificationCenter::setShared(&center);
    PVLBluetothRSSIEstimatorDelegate* attached = nullptr;
    Gesture* row = PvlRows::addTrigger(*context, global, master, 616, 11);
    ASSERT_TRUE(context->save());
    PVLSheetWindow* sheet = begin(
        std::make_unique<PVLBluetoothLEConfigurator>([&](PVLBluetothRSSIEstimatorDelegate* d) { attached = d; }), row);
    ASSERT_TRUE(attached);
    attached->bluetoothEstimatorDidUpdateDevices(nullptr,
                                                 {{"5B2A7C10-0D4E-4F21-9A53-2E8C1B7D6A90", "Desk Beacon", 1.8, 0.4},
                                                  {"C0FFEE00-0000-4000-8000-000000000001", "Watch", 6.2, 12}});
    ASSERT_TRUE(waitFor([&] { return sheet->saveButton()->isEnabled(); }));
    advance(PVLBluetoothLEConfigurator::kRefreshInterval);
    auto* table = qobject_cast<QTableWidget*>(sheet->fieldWidget(PVLBluetoothLEConfigurator::kTableView));
    ASSERT_EQ(table->rowCount(), 2);
    const QRect cell = table->visualItemRect(table->item(0, 0));
    const QPoint firstRow = table->viewport()->mapToGlobal(cell.center());
    keepGrab(sheet, QStringLiteral("bluetooth-le-sheet"));
    tell(QStringLiteral("row0 %1 %2 ok %3").arg(firstRow.x()).arg(firstRow.y()).arg(centre(sheet->saveButton())));
    waitSeen();
    ASSERT_TRUE(waitFor([&] { return ended; }));
    tell(QStringLiteral("stored %1 %2").arg(row->gestureConfig(), row->trait() ? row->trait()->comeRSSI() : "-"));
    // The program stays on the bus until the test heard the signal.
    waitSeen(QStringLiteral("posted.seen"));
    pvl::DistributedNotificationCenter::setShared(nullptr);
}

int main(int argc, char** argv)
{
    PVLApplication app(argc, argv);
    QApplication::setApplicationName("Pivolan");
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
