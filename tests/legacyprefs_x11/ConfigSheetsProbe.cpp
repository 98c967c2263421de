// The floating web view sheet and the script editor on an X display, for the real-desktop
// test: both sheets open over a window of the program, filled from their rows; the
// program tells "webview <x> <y> <w> <h>" and "script <x> <y> <w> <h>" once they are
// shown, and ends when the file "shots.done" appears in the exchange folder
// (PVL_PROBE_DIR).

#include "../forms_x11/FormProbeOutput.h"
#include "../legacyprefs/LegacyPrefsTestSupport.h"
#include "PvlWaitUntil.h"

#include "app/PVLApplication.h"
#include "legacyprefs/PVLAppleScriptEditorWC.h"
#include "legacyprefs/PVLFloatingHTML.h"
#include "model/Gesture.h"

#include <QFile>
#include <QWidget>
#include <QWindow>

#include <gmock/gmock.h>

class ConfigSheetsOnDisplay : public LegacyPrefsTest
{ };

TEST_F(ConfigSheetsOnDisplay, ShowsTheWebViewSheetAndTheScriptEditor)
{
    ASSERT_FALSE(qEnvironmentVariable("PVL_PROBE_DIR").isEmpty());
    pvl::InMemoryKeychain keychain;
    pvl::Keychain::setShared(&keychain);
    Gesture* web = PvlRows::addTrigger(*context, global, master, 3, 1, 249);
    web->setLaunchPath("~/html/menu.html");
    web->setAdditionalString("Menu");
    web->setAdditionalActionString(R"({"PVLSize":"{400, 300}","PVLShowButtons":true,"PVLCloseOnOutsideClick":true})");
    Gesture* script = PvlRows::addTrigger(*context, global, master, 3, 1, 253);
    script->setLaunchPath("const answer = 6 * 7;\nanswer");

    QWidget main;
    main.setWindowTitle("Pivolan");
    main.resize(1200, 900);
    main.move(20, 20);
    main.show();
    ASSERT_TRUE(pvlWaitUntil([&] { return main.isVisible(); }, 20000));

    const auto open = [&](std::unique_ptr<PVLSheetModel> model, Gesture* row, const QPoint& at) {
        model->loadFromRow(row);
        auto* sheet = new PVLSheetWindow(std::move(model));
        sheet->beginSheet(&main, {});
        sheet->move(at);
        return sheet;
    };
    PVLSheetWindow* webSheet = open(std::make_unique<PVLFloatingHTML>(), web, QPoint(40, 60));
    PVLSheetWindow* editor = open(std::make_unique<PVLAppleScriptEditorWC>(), script, QPoint(640, 60));
    editor->resize(420, 460);
    for (PVLSheetWindow* w : {webSheet, editor})
        ASSERT_TRUE(pvlWaitUntil([&] { return w->windowHandle() && w->windowHandle()->isExposed(); }, 20000));
    // The places are told once the window manager has applied the editor's new size.
    ASSERT_TRUE(pvlWaitUntil([&] { return editor->size() == QSize(420, 460); }, 20000));
    tell(QStringLiteral("webview ") + place(webSheet));
    tell(QStringLiteral("script ") + place(editor));

    const QString done = qEnvironmentVariable("PVL_PROBE_DIR") + QStringLiteral("/shots.done");
    ASSERT_TRUE(pvlWaitUntil([&] { return QFile::exists(done); }, 60000));
    for (PVLSheetWindow* w : {webSheet, editor})
        w->model().cancel();
    pvl::Keychain::setShared(nullptr);
}

// On the display the environment names, with the program's application object.
int main(int argc, char** argv)
{
    PVLApplication app(argc, argv);
    QApplication::setApplicationName("Pivolan");
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
