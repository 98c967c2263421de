// The drawing recorder sheet on a store in memory: recording variations, saving them
// into the trigger's Trait, opening the sheet again, sharing a drawing by name, and the
// saves it refuses.

#include "DrawingFixture.h"

#include "app/ui/PVLScalingBezierPathView.h"
#include "input/mouse/PVLGestureDrawView.h"
#include "input/mouse/PVLMouseGestureRecorder.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

class DrawingRecorderTest : public DrawingFixture
{
protected:
    // A new drawing row, as the legacy window adds it before opening the sheet.
    Gesture* newRow()
    {
        Gesture* row = PvlRows::addTrigger(*store, global, master, 0, 1000, 5);
        row->setIsEnabled(true);
        return row;
    }
    std::unique_ptr<PVLMouseGestureRecorder> open(Gesture* row)
    {
        auto sheet = std::make_unique<PVLMouseGestureRecorder>(neighbours, row);
        processEvents();
        return sheet;
    }
    // Draws the stroke in the sheet's draw view as its mouse handling records it.
    static void draw(PVLMouseGestureRecorder& sheet, const QList<QPointF>& stroke)
    {
        PVLGestureDrawView* view = sheet.drawView();
        view->startRecordingMT();
        view->addGlobalPositionMT(stroke.first());
        for (const QPointF& p : stroke)
            view->addGlobalPositionMT(p);
        view->stopRecordingMT();
    }
    QStringList alerts() const
    {
        QStringList texts;
        for (const pvl::AlertRequest& a : desktop.alertsShown())
            texts << a.messageText;
        return texts;
    }
};

} // namespace

TEST_F(DrawingRecorderTest, savesTheVariationsIntoTheRowsTraitAndShowsThemWhenOpenedAgain)
{
    Gesture* row = newRow();
    auto sheet = open(row);
    ASSERT_FALSE(sheet->existingDrawings().isEmpty());
    EXPECT_EQ(sheet->existingDrawings().first()->name, QStringLiteral("New Drawing"));
    EXPECT_EQ(sheet->selectedDrawing(), sheet->existingDrawings().first());
    EXPECT_FALSE(sheet->finishSaveButton()->isEnabled());
    EXPECT_NEAR(sheet->sliderCertainty(), 0.7, 1e-9);

    draw(*sheet, PvlShapes::circle({300, 300}, 100));
    EXPECT_TRUE(sheet->finishSaveButton()->isEnabled());
    sheet->storeDrawing();
    // A click (two path elements) is no variation.
    draw(*sheet, {{10, 10}, {12, 10}});
    sheet->storeDrawing();
    draw(*sheet, PvlShapes::circle({320, 280}, 90, 30));
    sheet->gestureNameField()->setText(QStringLiteral("ring"));
    sheet->setSliderCertainty(0.65);
    sheet->drawingDirectionCheckbox()->setChecked(true);
    ASSERT_TRUE(sheet->save());
    EXPECT_EQ(sheet->returnCode(), PVLMouseGestureRecorder::kSaved);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(neighbours.saves, 1);
    EXPECT_TRUE(alerts().isEmpty()) << alerts().join(',').toStdString();

    ASSERT_NE(row->trait(), nullptr);
    EXPECT_EQ(row->gestureType(), 620);
    EXPECT_EQ(row->trait()->bezierName(), QStringLiteral("ring"));
    EXPECT_EQ(row->trait()->leaveRSSI(), QStringLiteral("0.650000"));
    EXPECT_EQ(row->trait()->comeRSSI(), QStringLiteral("1"));
    const auto stored = PVLDrawingArchive::pathsFromData(row->trait()->bezierPath());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 2);

    // Opened again: the drawing is selected by name with its settings.
    auto again = open(row);
    EXPECT_EQ(again->existingDrawings().size(), 2);
    EXPECT_EQ(again->existingDrawings().first()->name, QStringLiteral("New Drawing"));
    ASSERT_NE(again->selectedDrawing(), nullptr);
    EXPECT_EQ(again->selectedDrawing()->name, QStringLiteral("ring"));
    EXPECT_EQ(again->selectedDrawing()->paths.size(), 2);
    EXPECT_EQ(again->gestureNameField()->text(), QStringLiteral("ring"));
    EXPECT_NEAR(again->sliderCertainty(), 0.65, 1e-9);
    EXPECT_TRUE(again->drawingDirectionCheckbox()->isChecked());
    EXPECT_EQ(again->lastRecordedPath()->bezierPath(), stored->last());

    // A variation more, saved under the same name: the same Trait grows.
    Trait* trait = row->trait();
    draw(*again, PvlShapes::circle({200, 200}, 60, 24));
    again->storeDrawing();
    ASSERT_TRUE(again->save());
    EXPECT_EQ(row->trait(), trait);
    EXPECT_EQ(PVLDrawingArchive::pathsFromData(trait->bezierPath())->size(), 3);
}

TEST_F(DrawingRecorderTest, savingUnderAnExistingNameOverwritesThatDrawingAndSharesIt)
{
    Gesture* first = addDrawing(global, QStringLiteral("zig"), {PvlShapes::pathOf(PvlShapes::zigzag({0, 0}, 100))},
                                QStringLiteral("0.800000"), true);
    Gesture* row = newRow();
    auto sheet = open(row);
    draw(*sheet, PvlShapes::circle({300, 300}, 100));
    sheet->gestureNameField()->setText(QStringLiteral("zig"));
    sheet->setSliderCertainty(0.5);
    ASSERT_TRUE(sheet->save());
    EXPECT_EQ(row->trait(), first->trait());
    EXPECT_EQ(first->trait()->leaveRSSI(), QStringLiteral("0.500000"));
    EXPECT_EQ(first->trait()->comeRSSI(), QStringLiteral("0"));
    EXPECT_EQ(PVLDrawingArchive::pathsFromData(first->trait()->bezierPath())->size(), 1);
    EXPECT_EQ(store->fetch<Trait>(pvl::FetchRequest(Trait::entityName())).size(), 1);
}

// An empty name, and a drawing without a usable variation, are refused with a message;
// the sheet stays open and nothing is written (an existing drawing of that name keeps
// its variations).
TEST_F(DrawingRecorderTest, refusesAnEmptyNameAndADrawingWithoutAUsableVariation)
{
    Gesture* existing = addDrawing(global, QStringLiteral("zig"), {PvlShapes::pathOf(PvlShapes::zigzag({0, 0}, 100))});
    const QByteArray before = existing->trait()->bezierPath();
    Gesture* row = newRow();
    auto sheet = open(row);
    sheet->show();

    draw(*sheet, PvlShapes::circle({300, 300}, 100));
    EXPECT_FALSE(sheet->save());
    EXPECT_EQ(alerts(), QStringList{QStringLiteral("Enter Name")});

    struct Case
    {
        const char* what;
        QList<QPointF> stroke;
    };
    for (const Case& c : {Case{"nothing drawn", {}}, Case{"a click", {{10, 10}, {11, 10}}}}) {
        SCOPED_TRACE(c.what);
        auto fresh = open(row);
        fresh->show();
        if (!c.stroke.isEmpty())
            draw(*fresh, c.stroke);
        fresh->gestureNameField()->setText(QStringLiteral("zig"));
        EXPECT_FALSE(fresh->save());
        EXPECT_TRUE(fresh->isVisible());
        EXPECT_EQ(fresh->returnCode(), 0);
        EXPECT_EQ(existing->trait()->bezierPath(), before);
        EXPECT_EQ(row->trait(), nullptr);
        EXPECT_EQ(row->gestureType(), 0);
    }
    EXPECT_EQ(neighbours.saves, 0);
    EXPECT_EQ(alerts().size(), 3);

    sheet->cancel();
    EXPECT_EQ(sheet->returnCode(), PVLMouseGestureRecorder::kCancelled);
    EXPECT_FALSE(sheet->isVisible());
}
