// The send-shortcut-to-app sheet on an X display, for the real-desktop test: the sheet
// opens over a window of the program (as the legacy window begins it, with its own
// did-end handler) for a 128 row, its shortcut field takes the keyboard focus, and the
// program tells "sheet <x> <y> <w> <h>" once it is shown. The key press that the test
// sends reaches the field through the program's key routing and the desktop's key
// codes; the program tells "recorded <binding> <shown text>", waits for the file
// "sheet.seen" in the exchange folder (PVL_PROBE_DIR), presses Save and tells
// "row <shortcut> <action>".

#include "PvlActivateWindow.h"
#include "../forms_x11/FormProbeOutput.h"
#include "../legacyprefs/LegacyPrefsTestSupport.h"
#include "PvlWaitUntil.h"

#include "app/PVLApplication.h"
#include "legacyprefs/KeyShortcutsFieldEditor.h"
#include "legacyprefs/ShortcutForSpecificAppWC.h"
#include "model/Gesture.h"
#include "platform/events/QtKeyEvents.h"
#include "platform/x11/X11KeyCodes.h"
#include "platform/x11/X11Keymap.h"

#include <QFile>
#include <QPushButton>
#include <QWidget>

#include <gmock/gmock.h>

class SendShortcutSheetOnDisplay : public LegacyPrefsTest
{ };

TEST_F(SendShortcutSheetOnDisplay, RecordsTheKeyPressAndWritesTheRow)
{
    ASSERT_FALSE(qEnvironmentVariable("PVL_PROBE_DIR").isEmpty());
    // The desktop's key codes and key caps, as the program installs them on an X display.
    pvl::setNativeKeyEventReader(&pvl::X11KeyCodes::keyStrokeOfXKey);
    pvl::X11Connection connection;
    ASSERT_TRUE(connection.isConnected());
    pvl::X11Keymap keymap(connection);
    pvl::setKeyTranslator(&keymap);
    Gesture* row = PvlRows::addTrigger(*context, global, master, 3, 1, 128);
    row->setShortcut("55,0");
    row->setAdditionalString(ShortcutForSpecificAppWC::kAppUnderMouseCursor);
    row->setLaunchPath(ShortcutForSpecificAppWC::kAppUnderMouseCursor);
    row->setAdditionalInteger("1");
    ASSERT_TRUE(context->save());

    QWidget main;
    main.setWindowTitle("Pivolan");
    main.resize(640, 480);
    main.move(40, 40);
    main.show();
    ASSERT_TRUE(pvlWaitUntil([&] { return main.isVisible(); }, 20000));

    auto model = std::make_unique<ShortcutForSpecificAppWC>();
    model->loadFromRow(row);
    auto* sheet = new PVLSheetWindow(std::move(model));
    bool ended = false;
    sheet->beginSheet(&main, [&](PVLSheetModel& m, int code) {
        if (code > 0)
            m.saveIntoRow(row);
        delegate->saveAction();
        ended = true;
    });
    ASSERT_TRUE(pvlActivateWindow(sheet));
    sheet->fieldEditor()->setFocus();
    ASSERT_TRUE(pvlWaitUntil([&] { return sheet->fieldEditor()->hasFocus(); }, 20000));
    ASSERT_TRUE(delegate->currentlyRecordingShortcut());
    auto& shown = static_cast<ShortcutForSpecificAppWC&>(sheet->model());
    tell(QStringLiteral("sheet ") + place(sheet));

    ASSERT_TRUE(pvlWaitUntil([&] { return shown.shortcut != QLatin1String("55,0"); }, 60000));
    tell(QStringLiteral("recorded ") + shown.shortcut + QLatin1Char(' ') +
         shown.shortcutDisplay().remove(QLatin1Char(' ')));
    const QString seen = qEnvironmentVariable("PVL_PROBE_DIR") + QStringLiteral("/sheet.seen");
    ASSERT_TRUE(pvlWaitUntil([&] { return QFile::exists(seen); }, 60000));
    sheet->saveButton()->click();
    ASSERT_TRUE(pvlWaitUntil([&] { return ended; }, 20000));
    tell(QStringLiteral("row %1 %2").arg(row->shortcut()).arg(row->action()));
    pvl::setNativeKeyEventReader({});
    pvl::setKeyTranslator(nullptr);
}

// On the display the environment names, with the program's application object (its key
// routing).
int main(int argc, char** argv)
{
    PVLApplication app(argc, argv);
    QApplication::setApplicationName("Pivolan");
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
