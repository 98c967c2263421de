// The move-mouse, preset and HUD sheets on an X display, for the real-desktop test. The
// program runs with the real desktop (window list, pointer), the XInput 2 key stream fed
// to the event taps, and the real clock. Steps, each told on standard output:
//   - the move-mouse sheet opens with base 0 over a program window and takes the
//     keyboard focus: "sheet <x> <y> <w> <h>"; a space bar pressed there fills the
//     fields: "fields <x> <y>";
//   - on the file "base1" in the exchange folder (PVL_PROBE_DIR) the base becomes 1
//     ("base1"); the space bar pressed while another application is in front fills the
//     fields again: "fields <x> <y>";
//   - on "done" the sheet is saved: "row <launchPath> <additionalInteger> <action>";
//   - the preset selector opens ("preset <x> <y> <w> <h>"), a master and one more preset
//     are chosen, and on "preset.seen" it is saved: "presetjson <launchPath>";
//   - the HUD sheet opens ("hud <x> <y> <w> <h>") and on "hud.seen" it is saved:
//     "hudjson <launchPath>".

#include "PvlActivateWindow.h"
#include "../forms_x11/FormProbeOutput.h"
#include "../legacyprefs/LegacyPrefsTestSupport.h"
#include "PvlWaitUntil.h"

#include "app/PVLApplication.h"
#include "legacyprefs/MoveMouseToPositionWindowController.h"
#include "legacyprefs/PVLHUDActionConfigurator.h"
#include "legacyprefs/PVLPresetSelectorWindowController.h"
#include "model/Gesture.h"
#include "model/Preset.h"
#include "platform/events/EventTapChain.h"
#include "platform/events/QtKeyEvents.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11GrabSource.h"
#include "platform/x11/X11Input.h"
#include "platform/x11/X11KeyCodes.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QWidget>

#include <gmock/gmock.h>

namespace {

class PointerPresetSheetsOnDisplay : public LegacyPrefsTest
{
protected:
    static bool exists(const char* name)
    {
        return QFile::exists(qEnvironmentVariable("PVL_PROBE_DIR") + QLatin1Char('/') + QLatin1String(name));
    }
    // Shows the sheet for the row over the window, active, and tells where it is; an OK
    // end writes the row, as the legacy window's did-end handlers do.
    static void show(PVLSheetWindow* sheet, Gesture* row, QWidget& over, const QString& word, bool* ended)
    {
        sheet->beginSheet(&over, [ended, row](PVLSheetModel& m, int code) {
            if (code == PVLSheetModel::kSaved)
                m.saveIntoRow(row);
            *ended = true;
        });
        ASSERT_TRUE(pvlActivateWindow(sheet));
        tell(word + QLatin1Char(' ') + place(sheet));
    }
    // The sheet as it draws itself, as <word>-grab.png in the exchange folder (the test
    // keeps it beside its screenshot of the display).
    static void keepGrab(PVLSheetWindow* sheet, const QString& word)
    {
        sheet->grab().save(qEnvironmentVariable("PVL_PROBE_DIR") + QStringLiteral("/%1-grab.png").arg(word));
    }
};

} // namespace

TEST_F(PointerPresetSheetsOnDisplay, MovePresetAndHUDSheets)
{
    ASSERT_FALSE(qEnvironmentVariable("PVL_PROBE_DIR").isEmpty());
    pvl::setClock(nullptr);
    pvl::X11Connection x;
    ASSERT_TRUE(x.isConnected());
    pvl::X11Desktop desktopOfX(x);
    pvl::setDesktop(&desktopOfX);
    pvl::X11Input input(x);
    ASSERT_TRUE(input.rawInput().isListening());
    pvl::EventTapChain chain;
    pvl::setEventTapChain(&chain);
    pvl::X11GrabSource grabs(chain, x.displayName());
    pvl::setNativeKeyEventReader(&pvl::X11KeyCodes::keyStrokeOfXKey);

    QWidget main;
    main.setWindowTitle("Pivolan");
    main.resize(900, 700);
    main.move(40, 40);
    main.show();
    ASSERT_TRUE(pvlWaitUntil([&] { return main.isVisible(); }, 20000));

    // ---- move mouse to position
    Gesture* row = PvlRows::addTrigger(*context, global, master, 3, 1, 153);
    row->setAdditionalInteger("0");
    auto model = std::make_unique<MoveMouseToPositionWindowController>();
    model->loadFromRow(row);
    auto* sheet = new PVLSheetWindow(std::move(model));
    auto& move = static_cast<MoveMouseToPositionWindowController&>(sheet->model());
    bool ended = false;
    show(sheet, row, main, "sheet", &ended);
    ASSERT_TRUE(pvlWaitUntil([&] { return !move.xField.isEmpty(); }, 60000));
    tell(QStringLiteral("fields %1 %2").arg(move.xField, move.yField));
    keepGrab(sheet, "sheet");

    ASSERT_TRUE(pvlWaitUntil([] { return exists("base1"); }, 60000));
    sheet->model().setFieldValue(MoveMouseToPositionWindowController::kPositionDropdown, 1);
    sheet->refresh();
    tell("base1");
    ASSERT_TRUE(pvlWaitUntil([&] { return !move.xField.isEmpty(); }, 60000));
    tell(QStringLiteral("fields %1 %2").arg(move.xField, move.yField));

    ASSERT_TRUE(pvlWaitUntil([] { return exists("done"); }, 60000));
    sheet->saveButton()->click();
    ASSERT_TRUE(pvlWaitUntil([&] { return ended; }, 20000));
    EXPECT_FALSE(chain.wants(pvl::TapEventType::KeyDown));
    tell(
        QStringLiteral("row %1 %2 %3").arg(row->launchPath().remove(' '), row->additionalInteger()).arg(row->action()));

    // ---- preset selector
    Preset* work = PvlRows::addPreset(*context, "Work", 0);
    work->setUniqueIdentifier("WORK");
    Preset* home = PvlRows::addPreset(*context, "Home", 0);
    home->setUniqueIdentifier("HOME");
    Gesture* presetRow = PvlRows::addTrigger(*context, global, master, 3, 1, 139);
    presetRow->setLaunchPath(R"({"HOME":1})");
    auto selectorModel = std::make_unique<PVLPresetSelectorWindowController>();
    selectorModel->loadFromRow(presetRow);
    auto* selector = new PVLSheetWindow(std::move(selectorModel));
    auto& chooser = static_cast<PVLPresetSelectorWindowController&>(selector->model());
    chooser.setFieldValue(PVLPresetSelectorWindowController::kMasterChooser, "WORK");
    selector->refresh();
    ended = false;
    show(selector, presetRow, main, "preset", &ended);
    keepGrab(selector, "preset");
    ASSERT_TRUE(pvlWaitUntil([] { return exists("preset.seen"); }, 60000));
    selector->saveButton()->click();
    ASSERT_TRUE(pvlWaitUntil([&] { return ended; }, 20000));
    tell(QStringLiteral("presetjson ") + presetRow->launchPath());

    // ---- HUD
    Gesture* hudRow = PvlRows::addTrigger(*context, global, master, 3, 1, 254);
    auto hudModel = std::make_unique<PVLHUDActionConfigurator>();
    hudModel->loadFromRow(hudRow);
    hudModel->hudTitle = "Build done";
    auto* hud = new PVLSheetWindow(std::move(hudModel));
    ended = false;
    show(hud, hudRow, main, "hud", &ended);
    keepGrab(hud, "hud");
    ASSERT_TRUE(pvlWaitUntil([] { return exists("hud.seen"); }, 60000));
    hud->saveButton()->click();
    ASSERT_TRUE(pvlWaitUntil([&] { return ended; }, 20000));

    pvl::setNativeKeyEventReader({});
    pvl::setEventTapChain(nullptr);
    pvl::setDesktop(&desktop);
    pvl::setClock(&clock);
}

// On the display the environment names, with the program's application object.
int main(int argc, char** argv)
{
    PVLApplication app(argc, argv);
    QApplication::setApplicationName("Pivolan");
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
