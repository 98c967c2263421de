// The phone-remote and drawing forms in the real configuration column: a remote action's
// name makes the row a remote action and the phones get the fresh list (a recording
// stand-in for the running server), a special gesture is chosen on the second tab; the
// drawing preview from an archived path, a list of paths or damaged data, and the
// recorder sheet, after which the preview shows the new drawing.

#include "FormFamilyTestSupport.h"

#include "app/ui/PVLScalingBezierPathView.h"
#include "model/Trait.h"
#include "platform/archive/Archive.h"
#include "preferences/ConfigDicts/PVLFormConfigDrawings.h"
#include "preferences/PVLPreferencesEnvironment.h"
#include "preferences/forms/PVLClickAndTextInsertCells.h"
#include "preferences/forms/PVLFormPopupButton.h"
#include "preferences/forms/PVLFormSegments.h"
#include "preferences/forms/PVLFormSheets.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QPainterPath>
#include <QPushButton>

namespace {

// The first two are trigger classes, the third is a gesture type within the drawing class. The
// remote class is used below with the types 300, 303 and 305.
constexpr qint64 kRemoteClass = 7;
constexpr qint64 kDrawingClass = 1000;
constexpr qint64 kDrawingType = 620;

// The paths are compared with ==, so start and end point must match, not just the shape.
QPainterPath line(QPointF from, QPointF to)
{
    QPainterPath p(from);
    p.lineTo(to);
    return p;
}

} // namespace

// Fixture that counts the lists sent to the phones and offers shortcuts to the remote tabs and the
// drawing preview.
class FormRemoteDrawingsTest : public FormFamilyTest
{
protected:
    void SetUp() override
    {
        FormFamilyTest::SetUp();
        PVLPreferencesEnvironment::shared().sendAppsAndActionsDictionary = [this] { ++listsSent; };
    }
    // The send hook refers to this fixture and the recorder factory to a test's locals, so both
    // are removed here. That also covers a test that stops early at an ASSERT.
    void TearDown() override
    {
        PVLPreferencesEnvironment::shared().sendAppsAndActionsDictionary = nullptr;
        PVLFormSheets::shared().unregisterSheet(PVLFormConfigDrawings::kRecorderSheet);
        FormFamilyTest::TearDown();
    }
    void clickTab(int index)
    {
        qobject_cast<PVLFormSegments*>(cellFor("PVLRemoteRemoteMainTab"))->segments().at(index)->click();
        // The column is rebuilt after a delay, so the cells of the new tab can be looked up once
        // the clock has passed it.
        advance(PVLConfigurationVC::kRebuildDelay);
    }
    Gesture* showDrawing(const QByteArray& archive)
    {
        return showTrigger(kDrawingClass, kDrawingType, [&](Gesture* g) {
            // A null array means a row without a trait. Damaged data is not null, so it does get a
            // trait and reaches the decoder.
            if (archive.isNull())
                return;
            auto* trait = delegate->managedObjectContext()->insert<Trait>();
            trait->setBezierPath(archive);
            g->setTrait(trait);
        });
    }
    // An empty path is returned for a missing cell as well as for a preview that shows nothing.
    QPainterPath preview() const
    {
        auto* cell = qobject_cast<PVLScalingBezierPathCell*>(cellFor("BezierPath"));
        return cell ? cell->scalingBezierPathView()->bezierPath() : QPainterPath();
    }

    int listsSent = 0;
};

TEST_F(FormRemoteDrawingsTest, ARemoteActionsNameMakesItARemoteActionAndThePhonesGetTheList)
{
    Gesture* g = showTrigger(kRemoteClass, 300);
    clickTab(0);
    EXPECT_EQ(
        shown(),
        (QStringList{"PVLRemoteRemoteMainTab", "PVLFormTitleField:Remote Action Name:", "attributeName", "icondata"}));
    EXPECT_EQ(header().title, "PVL Remote Configuration");
    change("attributeName", "Lights");
    save();
    // Saving a name replaces the type 300 the row was created with by -1, which marks it as a
    // named remote action.
    EXPECT_EQ(g->gestureType(), -1);
    EXPECT_EQ(g->desc(), "Lights");
    EXPECT_EQ(listsSent, 1);

    // The icon saves at once and sends the list too.
    change("icondata", QByteArray("png"));
    // There was no save() between the change and this check.
    EXPECT_EQ(g->icondata(), QByteArray("png"));
    EXPECT_EQ(listsSent, 2);

    // The special gestures: the menu in its order; choosing one clears the name.
    Gesture* special = showTrigger(kRemoteClass, 305, [](Gesture* row) { row->setDesc("Old"); });
    clickTab(1);
    auto* popup = qobject_cast<PVLFormPopupButton*>(cellFor("gestureType"));
    ASSERT_TRUE(popup);
    // The row was created with type 305, and the menu shows the title belonging to it.
    EXPECT_EQ(popup->findChild<QComboBox*>()->currentText(), "Press Volume Button Up");
    QStringList titles;
    // The options are turned into form items to read their titles. The empty title in the expected
    // list is an entry of its own, between the device triggers and the swipes.
    for (const QVariant& o : popup->formItem()->formOptions())
        titles << PVLFormItem::itemFromOption(o)->formLabel1;
    EXPECT_EQ(
        titles,
        (QStringList{"Select Special Trigger", "Shake Device", "Press Volume Button Up", "Press Volume Button Down", "",
                     "3 Finger Swipe Up", "3 Finger Swipe Down", "3 Finger Swipe Left", "3 Finger Swipe Right"}));
    change("gestureType", 303);
    save();
    EXPECT_EQ(special->gestureType(), 303);
    EXPECT_TRUE(special->desc().isEmpty());
    // Choosing the type and saving sent one list together, not one each.
    EXPECT_EQ(listsSent, 3);
}

TEST_F(FormRemoteDrawingsTest, ThePreviewShowsAStoredPathOrTheFirstOfAListAndNothingForDamagedData)
{
    // The two paths differ from each other and from the list's second path, so showing the wrong
    // one cannot pass.
    const QPainterPath single = line({0, 0}, {10, 20});
    const QPainterPath first = line({0, 0}, {30, 5});
    struct Case
    {
        const char* name;
        QByteArray archive;
        QPainterPath shown;
    };
    // Older rows hold a bare path and newer ones a list, of which the first entry is shown. Data
    // that does not decode, or a list holding a text, gives an empty preview and no failure.
    const Case cases[] = {
        {"one path of an older row", pvl::Archive::archivedDataWithRootObject(QVariant::fromValue(single)), single},
        {"a list of paths",
         pvl::Archive::archivedDataWithRootObject(
             QVariantList{QVariant::fromValue(first), QVariant::fromValue(line({0, 0}, {1, 1}))}),
         first},
        {"damaged data", QByteArray("bplist00 not really"), QPainterPath()},
        {"a list without paths", pvl::Archive::archivedDataWithRootObject(QVariantList{"text"}), QPainterPath()},
        {"no trait", QByteArray(), QPainterPath()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        showDrawing(c.archive);
        EXPECT_EQ(preview(), c.shown);
        // The cell and its width are there in every case, even when there is no path to draw.
        EXPECT_EQ(cellFor("BezierPath")->formItem()->formOption.toMap().value("Width"), 70);
    }
    EXPECT_EQ(header().title, "Drawings Configuration");
}

TEST_F(FormRemoteDrawingsTest, TheRecorderSheetOpensAndThePreviewFollowsItsDrawing)
{
    Gesture* sheetRow = nullptr;
    PVLFormSheets::shared().registerSheet(PVLFormConfigDrawings::kRecorderSheet, [&](Gesture* row) {
        sheetRow = row;
        return new QDialog;
    });
    Gesture* g = showDrawing(QByteArray());
    EXPECT_TRUE(preview().isEmpty());
    cellFor("drawing")->findChild<QPushButton*>("theButton")->click();
    // Stops the test here if no sheet opened, because the lines below dereference it.
    ASSERT_TRUE(bridge->service().currentCWC());
    EXPECT_EQ(sheetRow, g);
    // A window-modal sheet blocks its parent window and leaves the application's other windows
    // usable.
    EXPECT_EQ(bridge->service().currentCWC()->dialog()->windowModality(), Qt::WindowModal);
    // Opening the recorder does not by itself count as an edit of the trigger.
    EXPECT_FALSE(edited());

    // The recorder writes the drawing into the row's trait and ends: the preview shows it
    // without selecting the trigger again.
    auto* trait = delegate->managedObjectContext()->insert<Trait>();
    const QPainterPath drawn = line({0, 0}, {40, 40});
    // The drawing is stored as a list with one path, so the preview has to take the first entry.
    trait->setBezierPath(pvl::Archive::archivedDataWithRootObject(QVariantList{QVariant::fromValue(drawn)}));
    g->setTrait(trait);
    bridge->service().currentCWC()->dialog()->accept();
    // Ending the sheet leads to a delayed rebuild. Before this time has passed the preview may
    // still be the old, empty one.
    advance(PVLConfigurationVC::kRebuildDelay);
    EXPECT_EQ(preview(), drawn);
}
