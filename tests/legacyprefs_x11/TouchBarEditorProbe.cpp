// The legacy Touch Bar item editor on an X display, for the real-desktop test: for a
// button, a weather widget and a shell-script widget in turn, the editor opens as a sheet
// over a window of the program, and the program tells "sheet <type> <x> <y> <w> <h>"
// once it is shown; it keeps the sheet's own picture (QWidget::grab) as
// "<type>.grab.png" in the exchange folder (PVL_PROBE_DIR), waits for "<type>.seen" and
// cancels the sheet; at the end it tells "done". For the button it first opens the icon
// picker ("picker <x> <y> <w> <h>", then waits for "picker.seen"), takes its first icon,
// and sets the background well to red ("well <x> <y> <w> <h>").

#include "../forms_x11/FormProbeOutput.h"
#include "../legacyprefs/LegacyPrefsTestSupport.h"
#include "PvlWaitUntil.h"

#include "StoreRows.h"
#include "app/PVLApplication.h"
#include "app/ui/VQColorPicker.h"
#include "legacyprefs/PVLTouchBarTraitsController.h"
#include "model/Gesture.h"
#include "model/Trait.h"
#include "preferences/PVLPopover.h"
#include "preferences/forms/PVLIconPickerPopover.h"

#include <QFile>
#include <QPushButton>
#include <QUuid>
#include <QWidget>

#include <gmock/gmock.h>

class TouchBarEditorOnDisplay : public LegacyPrefsTest
{ };

TEST_F(TouchBarEditorOnDisplay, ShowsTheEditorOfThreeItemTypes)
{
    const QString exchange = qEnvironmentVariable("PVL_PROBE_DIR");
    // The sizes the program registers as defaults.
    defaults->setObject("PVLTouchBarFontSize", 15);
    defaults->setObject("PVLDefaultTBIconWidth", 36);
    defaults->setObject("PVLDefaultTBIconHeight", 22);
    ASSERT_FALSE(exchange.isEmpty());
    QWidget main;
    main.setWindowTitle("Pivolan");
    main.resize(900, 700);
    main.move(20, 20);
    main.show();
    ASSERT_TRUE(pvlWaitUntil([&] { return main.isVisible(); }, 20000));

    for (qint64 type : {629, 651, 642}) {
        Gesture* row = PvlRows::addTrigger(*context, global, master, type, 12);
        row->setUniqueIdentifier(QUuid::createUuid().toString(QUuid::WithoutBraces));
        row->setDesc(type == 629 ? "Hello" : type == 651 ? "Current Weather" : "Clock");
        row->setTrait(context->insert<Trait>());
        row->trait()->setBezierPath(type == 642 ? R"({"PVLTouchBarShellScriptString":"date"})" : "{}");
        ASSERT_TRUE(context->save());
        int ended = 0;
        PVLTouchBarTraitsController::beginSheet(row, global, &main, [&](int code) { ended = code; });
        auto* sheet = main.findChild<PVLSheetWindow*>();
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(pvlWaitUntil([&] { return sheet->isVisible(); }, 20000));
        processEvents();
        if (type == 629) {
            qobject_cast<QPushButton*>(sheet->fieldWidget("showIcons0"))->click();
            PVLIconPickerPopover* picker = nullptr;
            ASSERT_TRUE(pvlWaitUntil(
                [&] {
                    picker = sheet->findChild<PVLIconPickerPopover*>();
                    return picker && picker->isVisible();
                },
                20000));
            processEvents();
            tell(QStringLiteral("picker ") + place(picker->window()));
            ASSERT_TRUE(pvlWaitUntil([&] { return QFile::exists(exchange + "/picker.seen"); }, 60000));
            picker->didSelectItemsAtIndexPaths({{0, 0}});
            auto* well = qobject_cast<VQColorPicker*>(sheet->fieldWidget("buttonColorString"));
            ASSERT_TRUE(well);
            well->setSelectedColor(QColor(255, 0, 0));
            processEvents();
            tell(QStringLiteral("well ") + place(well));
        }
        sheet->grab().save(exchange + QStringLiteral("/%1.grab.png").arg(type));
        tell(QStringLiteral("sheet %1 ").arg(type) + place(sheet));
        const QString seen = exchange + QStringLiteral("/%1.seen").arg(type);
        ASSERT_TRUE(pvlWaitUntil([&] { return QFile::exists(seen); }, 60000));
        sheet->cancelButton()->click();
        ASSERT_TRUE(pvlWaitUntil([&] { return ended != 0; }, 20000));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    tell(QStringLiteral("done"));
}

int main(int argc, char** argv)
{
    PVLApplication app(argc, argv);
    QApplication::setApplicationName("Pivolan");
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
