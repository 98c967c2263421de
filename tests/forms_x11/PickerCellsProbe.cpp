// The picture well and the colour and icon pickers of a real configuration column, on an
// X display, for the real-desktop test. The form (a well on "icondata" that stores data
// and a colour row) is shown in a preferences window; the program then tells on standard
// output what the test may do next, and waits for the test's files in the exchange folder
// (PVL_PROBE_DIR):
//   "ready <window>"          the well has the keyboard focus: paste into it
//   "pasted"                  the stored data is in "pasted.png"
//   "palette <x> <y> <w> <h>" the colour palette is shown there: click a swatch
//   "chosen <edit> <stored>"  the palette closed with the colour: "editing" or "no-edit"
//                             (Save and Reset shown or not), "unsaved" or "saved"; "next"
//                             goes on
//   "picker <x> <y> <w> <h>"  the icon picker is shown there; "done" ends the run

#include "../forms/FormCellHarness.h"
#include "FormProbeOutput.h"
#include "PvlActivateWindow.h"
#include "PvlWaitUntil.h"

#include "app/ui/VQColorControllerPopove.h"
#include "app/ui/VQColorPicker.h"
#include "app/ui/VQColorPickerSegmentedControl.h"
#include "platform/qtpasteboard/QtPasteboard.h"
#include "preferences/PVLPopover.h"
#include "preferences/forms/PVLEditableImageView.h"
#include "preferences/forms/PVLFormColorPicker.h"
#include "preferences/forms/PVLFormImagePickerCell.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QTest>

#include <gmock/gmock.h>

#include <cstdio>

namespace {

bool waitForFile(const QString& path)
{
    return pvlWaitUntil([&] { return QFile::exists(path); }, 60000);
}

} // namespace

class PickerCellsOnDisplay : public FormCellHarness
{ };

TEST_F(PickerCellsOnDisplay, PasteThenShowThePickers)
{
    const QString exchange = qEnvironmentVariable("PVL_PROBE_DIR");
    ASSERT_FALSE(exchange.isEmpty());
    pvl::QtPasteboard clipboard;
    pvl::setGeneralPasteboard(&clipboard);

    Gesture* g = showForm([] {
        PVLFormItemPtr well = field("icondata", "icondata", PVLFormTypeImagePicker);
        well->formLabel1 = QStringLiteral("Icon (only for display):");
        well->formOption = QVariantMap{{QStringLiteral("SaveAsData"), true}};
        PVLFormItemPtr colour = field("colour", "additionalString", PVLFormTypeColorPicker);
        colour->formLabel1 = QStringLiteral("Background Color:");
        colour->formOption = QVariantMap{{QStringLiteral("SaveAsString"), true}};
        return QList<PVLFormItemPtr>{well, colour};
    });
    auto* cell = qobject_cast<PVLFormImagePickerCell*>(cellFor("icondata"));
    ASSERT_NE(cell, nullptr);
    QWidget* window = cell->window();
    window->resize(1000, 640);
    window->move(0, 0);
    cell->iconView()->setFocus();
    ASSERT_TRUE(pvlActivateWindow(window, 60000, [&] { return cell->iconView()->hasFocus(); }));
    tell(QStringLiteral("ready %1").arg(window->winId()));

    const bool pasted = pvlWaitUntil(
        [&] { return bridge->service().currentFormValues().value("icondata").typeId() == QMetaType::QByteArray; },
        60000);
    ASSERT_TRUE(pasted);
    save();
    QFile out(exchange + "/pasted.png");
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(g->icondata());
    out.close();
    tell(QStringLiteral("pasted"));

    auto* colourCell = qobject_cast<PVLFormColorPicker*>(cellFor("colour"));
    ASSERT_NE(colourCell, nullptr);
    QTest::mouseClick(colourCell->colorPicker()->control(), Qt::LeftButton, {}, QPoint(10, 12));
    VQColorControllerPopove* palette = colourCell->colorPicker()->popover();
    ASSERT_NE(palette, nullptr);
    ASSERT_TRUE(pvlWaitUntil([&] { return palette->isVisible(); }, 20000));
    tell(QStringLiteral("palette ") + place(palette));
    // The test clicks a swatch: the palette closes with the colour chosen, an edit to save
    // or reset once the window has the keys again, nothing stored yet.
    const QPointer<VQColorControllerPopove> shown = palette;
    const QVariant before = bridge->service().currentFormValues().value("colour");
    ASSERT_TRUE(pvlWaitUntil(
        [&] {
            return (!shown || !shown->isVisible()) && bridge->service().currentFormValues().value("colour") != before &&
                QApplication::activeWindow() == window;
        },
        60000));
    tell(QStringLiteral("chosen %1 %2")
             .arg(pane()->saveButtonsVisible() ? "editing" : "no-edit")
             .arg(g->additionalString().isEmpty() ? QStringLiteral("unsaved") : QStringLiteral("saved")));
    ASSERT_TRUE(waitForFile(exchange + "/next"));

    cell->iconSelectorButton()->click();
    PVLPopover* picker = cell->iconSelectorPopover();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(pvlWaitUntil([&] { return picker->isVisible(); }, 20000));
    tell(QStringLiteral("picker ") + place(picker));
    ASSERT_TRUE(waitForFile(exchange + "/done"));
    picker->close();
    pvl::setGeneralPasteboard(nullptr);
}

// On the display the environment names (no offscreen platform here).
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Pivolan");
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
