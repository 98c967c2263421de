/*
 * Exercises the form rows that pick a colour or a picture, by clicking, pasting, dropping and
 * resetting as a user would. What a cell reports is read from the form service's current values,
 * and in some tests from the gesture after a save, so the checks cover the way from the control to
 * the stored value. The item's option decides the type reported: a string or a colour object, PNG
 * data or an image. A cleared cell reports the null object. Pictures are scaled down for the
 * reported value, while the well shows a stored one at its full size.
 */
#include "FormCellHarness.h"

#include "app/PVLColor.h"
#include "app/ui/PVLColorPanel.h"
#include "app/ui/PVLImageHelpers.h"
#include "app/ui/VQColorControllerPopove.h"
#include "app/ui/VQColorPicker.h"
#include "app/ui/VQColorPickerSegmentedControl.h"
#include "platform/pasteboard/Pasteboard.h"
#include "preferences/PVLPopover.h"
#include "preferences/forms/PVLEditableImageView.h"
#include "preferences/forms/PVLFormColorPicker.h"
#include "preferences/forms/PVLFormImagePickerCell.h"
#include "preferences/forms/PVLIconPickerPopover.h"

#include <QColorDialog>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(20, 120, 220));
    return image;
}

// What the PNG data decodes to: its format and size.
QSize pngSize(const QVariant& value)
{
    const QByteArray data = value.toByteArray();
    // Only the first four bytes of the signature are compared. Other data gives an invalid QSize
    // of -1 by -1, which equals no expected size, so a value that is not PNG fails the caller's
    // check.
    if (!data.startsWith("\x89PNG"))
        return {};
    return QImage::fromData(data, "PNG").size();
}

} // namespace

class FormPickerCellsTest : public FormCellHarness
{
protected:
    static PVLFormItemPtr colourItem(const QString& id, const QString& keyPath, bool asString,
                                     const QVariant& defaultValue = {})
    {
        PVLFormItemPtr i = field(id, keyPath, PVLFormTypeColorPicker);
        i->formLabel1 = QStringLiteral("Colour:");
        if (asString)
            i->formOption = QVariantMap{{QStringLiteral("SaveAsString"), true}};
        i->defaultValue = defaultValue;
        return i;
    }
    static PVLFormItemPtr wellItem(const QString& id, const QString& keyPath, bool asData, bool autoSave = false)
    {
        PVLFormItemPtr i = field(id, keyPath, PVLFormTypeImagePicker);
        i->formLabel1 = QStringLiteral("Icon (only for display):");
        if (asData)
            i->formOption = QVariantMap{{QStringLiteral("SaveAsData"), true}};
        i->autoSave = autoSave;
        return i;
    }
    PVLFormColorPicker* colourCell(const QString& id) const { return qobject_cast<PVLFormColorPicker*>(cellFor(id)); }
    PVLFormImagePickerCell* wellCell(const QString& id) const
    {
        return qobject_cast<PVLFormImagePickerCell*>(cellFor(id));
    }
    // Reads the service, not the cell, so a value found here has really been reported and not
    // merely shown.
    QVariant current(const QString& id) const { return bridge->service().currentFormValues().value(id); }
};

// ---------------------------------------------------------------- colour cell

TEST_F(FormPickerCellsTest, ColourRowsShowTheirValueWithoutReportingIt)
{
    const QString red = PVLColor::stringFromColor(QColor(255, 0, 0));
    Gesture* g = showForm(
        [] {
            return QList<PVLFormItemPtr>{colourItem("text", "additionalString", true),
                                         colourItem("empty", "additionalActionString", true),
                                         colourItem("junk", "launchPath", true)};
        },
        [&](Gesture* g) {
            g->setAdditionalString(red);
            g->setAdditionalActionString(QString(""));
            g->setLaunchPath(QStringLiteral("not a colour"));
        });
    ASSERT_NE(colourCell("text"), nullptr);
    EXPECT_EQ(colourCell("text")->colorLabel()->text(), QStringLiteral("Colour:"));
    EXPECT_EQ(colourCell("text")->colorLabel()->property("tag").toInt(), 1);
    EXPECT_EQ(colourCell("text")->colorPicker()->selectedColor(), QColor(255, 0, 0));
    // The stored colour also becomes the previous one, so a reset without a default has something
    // to go back to even before the first change.
    EXPECT_EQ(colourCell("text")->previousColor(), QColor(255, 0, 0));
    EXPECT_EQ(colourCell("empty")->colorPicker()->selectedColor(), QColor(Qt::black)); // empty string: black
    // A string that is no colour changes nothing: the picker keeps the white it starts with.
    EXPECT_EQ(colourCell("junk")->colorPicker()->selectedColor(), QColor(Qt::white));
    EXPECT_FALSE(edited());
    EXPECT_EQ(g->additionalString(), red);
}

TEST_F(FormPickerCellsTest, ChosenColoursAreReportedAsStringsOrColoursAndTheClearColourAsNone)
{
    showForm([] {
        return QList<PVLFormItemPtr>{colourItem("text", "additionalString", true), colourItem("object", "", false)};
    });
    struct Case
    {
        const char* id;
        QColor chosen;
        QVariant reported;
    };
    const QColor translucent(10, 20, 30, 128);
    // The cases run on the same two cells one after the other, and the order counts: the last one
    // for "text" clears it, so the save below must leave no value in the gesture. The "object" row
    // has no key path and is checked in the form's values only.
    const Case cases[] = {
        {"text", QColor(255, 0, 0), PVLColor::stringFromColor(QColor(255, 0, 0))},
        {"text", translucent, PVLColor::stringFromColor(translucent)},
        {"text", QColor(Qt::transparent), PVLFormNullObject()},
        {"text", QColor(), PVLFormNullObject()},
        {"object", QColor(0, 255, 0), QVariant::fromValue(QColor(0, 255, 0))},
        {"object", QColor(Qt::transparent), PVLFormNullObject()},
    };
    for (const Case& c : cases) {
        colourCell(c.id)->colorPicker()->setSelectedColor(c.chosen);
        EXPECT_EQ(current(c.id), c.reported) << c.id << " " << c.chosen.name(QColor::HexArgb).toStdString();
    }
    EXPECT_TRUE(edited());
    save();
    EXPECT_EQ(bridge->service().currentlyEditingGesture()->valueForKey("additionalString"), QVariant());
}

TEST_F(FormPickerCellsTest, PaletteSwatchReachesTheFormThroughThePicker)
{
    showForm([] { return QList<PVLFormItemPtr>{colourItem("text", "additionalString", true)}; });
    VQColorPicker* picker = colourCell("text")->colorPicker();
    QTest::mouseClick(picker->control(), Qt::LeftButton, {}, QPoint(10, 12));
    ASSERT_NE(picker->popover(), nullptr);
    const auto swatches = picker->popover()->swatches();
    ASSERT_GE(swatches.size(), 30);
    // The rectangle is used in the popover's coordinates, as childAt() expects, and the click then
    // goes to the middle of the widget found there. Clicking the swatch instead of setting the
    // picker's colour covers the whole route from the palette to the form value.
    QTest::mouseClick(picker->popover()->childAt(swatches.at(5).second.center()), Qt::LeftButton);
    EXPECT_EQ(current("text"), PVLColor::stringFromColor(PVLColor::colorWithIntegerRed(156, 226, 90, 255)));
}

// The colour panel takes the keyboard while it is open: the window stays the main one,
// so a colour not yet saved is not saved behind the user's back when the panel opens,
// and a colour chosen there is one more edit, with Save and Reset.
TEST_F(FormPickerCellsTest, TheColourPanelLeavesTheEditsToSaveOrReset)
{
    showForm([] { return QList<PVLFormItemPtr>{colourItem("text", "additionalString", true)}; });
    root->window()->show();
    root->window()->activateWindow();
    processEvents();
    VQColorPicker* picker = colourCell("text")->colorPicker();
    picker->setSelectedColor(QColor(255, 0, 0));
    ASSERT_TRUE(pane()->saveButtonsVisible());
    // The panel's segment, right of the swatch.
    QTest::mouseClick(picker->control(), Qt::LeftButton, {}, QPoint(VQColorPickerSegmentedControl::kWidth - 8, 12));
    QColorDialog* panel = PVLColorPanel::sharedColorPanel().dialog();
    ASSERT_TRUE(panel->isVisible());
    // Makes the panel the active window, so the form's window is no longer active. If the form
    // took that for leaving the window, it would save the pending red at this point.
    panel->activateWindow();
    processEvents();
    // Looks at the gesture itself, past the form's values, to tell a pending colour from a saved
    // one.
    const auto stored = [&] { return bridge->service().currentlyEditingGesture()->valueForKey("additionalString"); };
    EXPECT_TRUE(pane()->saveButtonsVisible()) << "the panel opened";
    EXPECT_EQ(stored(), QVariant()) << "the panel opened";
    panel->setCurrentColor(QColor(0, 0, 255));
    processEvents();
    EXPECT_EQ(current("text"), PVLColor::stringFromColor(QColor(0, 0, 255)));
    EXPECT_TRUE(pane()->saveButtonsVisible());
    EXPECT_EQ(stored(), QVariant());
    // The panel is shared, so it is closed here and does not stay open into the next test.
    panel->close();
    processEvents();
}

TEST_F(FormPickerCellsTest, ResetTakesTheDefaultElseThePreviousColourThenClears)
{
    const QColor blue(0, 0, 255);
    showForm([&] {
        return QList<PVLFormItemPtr>{colourItem("plain", "additionalString", true),
                                     colourItem("withDefault", "additionalActionString", true, QVariant(blue))};
    });
    PVLFormColorPicker* plain = colourCell("plain");
    // Choosing red also makes it the previous colour, so the first reset reports red again and
    // uses it up; the next one finds neither a default nor a previous colour and clears the row to
    // transparent.
    plain->colorPicker()->setSelectedColor(QColor(255, 0, 0));
    plain->resetButton()->click();
    EXPECT_EQ(current("plain"), PVLColor::stringFromColor(QColor(255, 0, 0))); // the last change again
    EXPECT_FALSE(plain->previousColor().isValid());
    plain->resetColor();
    EXPECT_EQ(current("plain"), PVLFormNullObject()); // a second reset clears
    EXPECT_EQ(plain->colorPicker()->selectedColor(), QColor(Qt::transparent));

    PVLFormColorPicker* withDefault = colourCell("withDefault");
    withDefault->colorPicker()->setSelectedColor(QColor(1, 2, 3));
    withDefault->resetColor();
    EXPECT_EQ(current("withDefault"), PVLColor::stringFromColor(blue));
    // A default is not used up the way the previous colour is: a second reset gives blue again.
    withDefault->resetColor();
    EXPECT_EQ(current("withDefault"), PVLColor::stringFromColor(blue));
}

// ---------------------------------------------------------------- picture well

TEST_F(FormPickerCellsTest, WellLayoutHasItsTagsAndShowsTheStoredPicture)
{
    const QByteArray stored = PVLImageHelpers::pngData(picture(512, 256));
    Gesture* g = showForm([] { return QList<PVLFormItemPtr>{wellItem("icondata", "icondata", true, true)}; },
                          [&](Gesture* g) { g->setIcondata(stored); });
    PVLFormImagePickerCell* cell = wellCell("icondata");
    ASSERT_NE(cell, nullptr);
    QWidget* container = cell->findChild<QWidget*>(QStringLiteral("IconContainer"));
    ASSERT_NE(container, nullptr);
    for (auto [widget, tag] : {std::pair<QWidget*, int>{cell->label(), 1},
                               {cell->reloadButton(), 2},
                               {cell->backgroundView(), 3},
                               {cell->iconView(), 6},
                               {cell->iconSelectorButton(), 7}})
        EXPECT_EQ(widget->property("tag").toInt(), tag);
    for (QWidget* inside : {static_cast<QWidget*>(cell->backgroundView()), static_cast<QWidget*>(cell->iconView()),
                            static_cast<QWidget*>(cell->iconSelectorButton())})
        EXPECT_EQ(inside->parentWidget(), container);
    EXPECT_EQ(cell->label()->text(), QStringLiteral("Icon (only for display):"));
    EXPECT_EQ(cell->iconView()->image().size(), QSize(512, 256)); // the well keeps full resolution

    // Opening an auto-saving well is no edit and saves nothing.
    EXPECT_FALSE(edited());
    // The data is still the same, byte for byte. Had the well reported its picture on loading,
    // auto-save would have replaced the 512 by 256 PNG with one scaled to 100 by 50.
    EXPECT_EQ(g->icondata(), stored);
}

TEST_F(FormPickerCellsTest, WellValuesFitWithin100Points)
{
    struct Case
    {
        QSize pixels;
        QSize stored;
    };
    // The longer side is brought down to 100 and the other follows: 512 by 256 has the factor 100
    // / 512 and gives 100 by 50, while 2000 by 50 gives 100 by 2.5, rounded to 3. Pictures already
    // within 100 keep their size, so 64 by 64 is not enlarged.
    const Case cases[] = {
        {{512, 256}, {100, 50}}, {{64, 64}, {64, 64}},   {{100, 80}, {100, 80}},
        {{100, 200}, {50, 100}}, {{2000, 50}, {100, 3}}, {{100, 100}, {100, 100}},
    };
    for (const Case& c : cases) {
        const QVariant data = PVLFormImagePickerCell::valueForImage(picture(c.pixels.width(), c.pixels.height()), true);
        EXPECT_EQ(pngSize(data), c.stored) << c.pixels.width() << "x" << c.pixels.height();
        const QVariant image =
            PVLFormImagePickerCell::valueForImage(picture(c.pixels.width(), c.pixels.height()), false);
        ASSERT_EQ(image.typeId(), QMetaType::QImage);
        EXPECT_EQ(image.value<QImage>().size(), c.stored);
    }
    // A null image gives an invalid value, not empty PNG data.
    EXPECT_FALSE(PVLFormImagePickerCell::valueForImage(QImage(), true).isValid());
}

TEST_F(FormPickerCellsTest, PastedAndDroppedPicturesAreStoredScaledAndOthersRefused)
{
    Gesture* g = showForm([] {
        return QList<PVLFormItemPtr>{wellItem("icondata", "icondata", true), wellItem("image", "", false)};
    });
    PVLEditableImageView* well = wellCell("icondata")->iconView();

    // Text on the clipboard: nothing happens.
    pvl::generalPasteboard().setString(QStringLiteral("no picture"));
    QTest::keyClick(well, Qt::Key_V, Qt::ControlModifier);
    EXPECT_FALSE(edited());

    pvl::generalPasteboard().writeObjects(
        {pvl::PasteboardItem{{pvl::Pasteboard::kPNG, PVLImageHelpers::pngData(picture(512, 256))}}});
    QTest::keyClick(well, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(pngSize(current("icondata")), QSize(100, 50));
    save();
    // The gesture holds the scaled picture, not the 512 by 256 one from the clipboard, since the
    // scaling is done before the value reaches the service.
    EXPECT_EQ(QImage::fromData(g->icondata(), "PNG").size(), QSize(100, 50));

    // A drop of bytes that claim to be a picture but are none leaves the well as it is.
    PVLEditableImageView* imageWell = wellCell("image")->iconView();
    // Sends the enter event before the drop, as a real drag does, and returns whether the drop was
    // accepted. sendEvent() delivers at once, so the events and the mime data can live on the
    // stack.
    auto drop = [&](QMimeData* mime) {
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(imageWell, &enter);
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(imageWell, &event);
        return event.isAccepted();
    };
    QMimeData junk;
    // The explicit length of 15 covers the whole literal. The bytes begin like a PNG but hold no
    // picture, so the well cannot go by the declared type or the first bytes alone.
    junk.setData(QStringLiteral("image/png"), QByteArray("\x89PNG not really", 15));
    EXPECT_FALSE(drop(&junk));
    EXPECT_TRUE(imageWell->image().isNull());
    QMimeData real;
    real.setData(QStringLiteral("image/png"), PVLImageHelpers::pngData(picture(100, 200)));
    EXPECT_TRUE(drop(&real));
    ASSERT_EQ(current("image").typeId(), QMetaType::QImage); // without "SaveAsData": an image
    EXPECT_EQ(current("image").value<QImage>().size(), QSize(50, 100));

    // Delete empties the well: no value.
    QTest::keyClick(imageWell, Qt::Key_Delete);
    EXPECT_EQ(current("image"), PVLFormNullObject());
}

TEST_F(FormPickerCellsTest, StringValuesLeaveTheWellAndResetClearsIt)
{
    showForm([] { return QList<PVLFormItemPtr>{wellItem("icondata", "", true)}; });
    PVLFormImagePickerCell* cell = wellCell("icondata");
    // 64 by 64 is below the limit of 100, so the icon keeps its size and can be recognised in the
    // form value below.
    cell->userDidSelectIcon(picture(64, 64));
    const QImage shown = cell->iconView()->image();
    ASSERT_FALSE(shown.isNull());
    // Marks the next value as set by the form and not by the user. It is switched off again before
    // the reset below, which has to be reported.
    cell->setConfiguring(true);
    cell->setValue(QStringLiteral("a string"));
    cell->setConfiguring(false);
    EXPECT_EQ(cell->iconView()->image(), shown);
    EXPECT_EQ(pngSize(current("icondata")), QSize(64, 64));

    cell->reloadButton()->click();
    EXPECT_TRUE(cell->iconView()->image().isNull());
    EXPECT_EQ(current("icondata"), PVLFormNullObject());
}

TEST_F(FormPickerCellsTest, IconPickerChoiceFillsTheWellAndClosesItsPopover)
{
    showForm([] { return QList<PVLFormItemPtr>{wellItem("icondata", "", true)}; });
    PVLFormImagePickerCell* cell = wellCell("icondata");
    cell->iconSelectorButton()->click();
    PVLIconPickerPopover* picker = cell->iconPickerPopoverVC();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->delegate(), cell);
    ASSERT_NE(cell->iconSelectorPopover(), nullptr);
    EXPECT_TRUE(cell->iconSelectorPopover()->isVisible());

    // An icon chosen at once, before the background pass may have reached it.
    picker->didSelectItemsAtIndexPaths({{1, 0}});
    EXPECT_EQ(pngSize(current("icondata")), QSize(32, 32));
    // The popover goes away through a deferred delete, which runs only when such events are sent
    // explicitly or control returns to the event loop. Without this line the check for null would
    // come too early.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(cell->iconSelectorPopover(), nullptr);
    // The icon cache is shared between pickers, so it is reset here and the next test does not
    // start with these icons.
    PVLIconPickerPopover::resetIconCacheForTesting();
}
