/*
 * Checks a slider painted from pictures and a bar of picture buttons, by computed rectangles, by
 * grabbed pixels and by simulated mouse input. The slider tests build a cell through its factory,
 * place the knob, and compare the rectangles derived from it. The bar tests share a fixture
 * holding two buttons, so positions such as x 20, 42 and 60 mean first button, gap and second
 * button throughout. Click behaviour is checked as one running sequence in which each step starts
 * from the state the previous one left.
 */
#include "PvlTest.h"
#include "UiTestSupport.h"

#include "app/ui/MIRSliderCell.h"
#include "app/ui/PVLImageHelpers.h"
#include "app/ui/ThinButtonBar.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using UiTestSupport::countColour;
using UiTestSupport::filled;

class UiSlider : public PvlTest
{ };

TEST_F(UiSlider, KnobPictureGeometry)
{
    // The factory returns a raw pointer that the test takes over, and null when a picture is
    // missing, hence the assertion before the first use.
    std::unique_ptr<MIRSliderCell> cell(MIRSliderCell::initWithKnobImage(filled(16, 16, Qt::red)));
    ASSERT_TRUE(cell);
    const QRectF k(10, 5, 30, 20);
    // The knob rectangle has its centre at (25, 15). Half of the 16-point picture is 8, so the
    // corner lands at (17, 7).
    EXPECT_EQ(cell->knobImageRect(k), QRectF(17, 7, 16, 16)); // own size, centred
    cell->setDoNotDrawKnobWithPadding(true);
    EXPECT_EQ(cell->knobImageRect(k), k); // stretched to the knob
}

TEST_F(UiSlider, BarPicturesMeetTheKnobCentre)
{
    std::unique_ptr<MIRSliderCell> cell(
        MIRSliderCell::initWithKnobImage(filled(10, 10, Qt::red), filled(4, 6, Qt::green), filled(4, 8, Qt::blue)));
    ASSERT_TRUE(cell);
    cell->setCurrentKnobRect(QRectF(30, 0, 20, 20)); // centre x 40, y 10
    const QRectF track(2, 7, 100, 6);
    // Along the track the picture runs from x 2 to the knob centre at 40, a width of 38. Across it
    // the picture keeps its own height of 6, so it starts at 10 - 3 = 7. The maximum picture is 8
    // high and so starts at 6.
    EXPECT_EQ(cell->beforeKnobRect(track), QRectF(2, 7, 38, 6));
    // The maximum picture reaches the end of the track (x 102), wherever the track starts.
    EXPECT_EQ(cell->afterKnobRect(track), QRectF(40, 6, 62, 8));

    cell->setOrientation(Qt::Vertical);
    const QRectF column(7, 2, 6, 100);
    cell->setCurrentKnobRect(QRectF(0, 30, 20, 20)); // centre y 40
    // Minimum at the bottom: from the knob centre down to the end; maximum above it.
    EXPECT_EQ(cell->beforeKnobRect(column), QRectF(8, 40, 4, 62));
    // When vertical, the picture's own width of 4 is kept, centred on x 10, and the maximum part
    // covers y 2 to 40.
    EXPECT_EQ(cell->afterKnobRect(column), QRectF(8, 2, 4, 38));
}

TEST_F(UiSlider, MissingPicturesGiveNoSlider)
{
    EXPECT_EQ(MIRSliderCell::initWithKnobImage(QImage()), nullptr);
    // Passing a null bar picture is refused, while leaving both bar pictures out is a valid
    // request for a slider with only a knob picture.
    EXPECT_EQ(MIRSliderCell::initWithKnobImage(filled(4, 4, Qt::red), filled(4, 4, Qt::red), QImage()), nullptr);
    EXPECT_EQ(MIRSliderCell::initWithKnobImage(QImage(), filled(4, 4, Qt::red), filled(4, 4, Qt::red)), nullptr);
}

// Offscreen drawing: with all three pictures the bar is the pictures (no system bar),
// meeting the knob drawn in the same pass; with the knob only the system bar shows.
TEST_F(UiSlider, DrawsPicturesInsteadOfTheSystemBar)
{
    const QColor minColour(0, 200, 0), maxColour(0, 0, 200), knobColour(200, 0, 0);
    std::unique_ptr<MIRSliderCell> full(
        MIRSliderCell::initWithKnobImage(filled(12, 12, knobColour), filled(4, 6, minColour), filled(4, 6, maxColour)));
    full->setRange(0, 100);
    full->setValue(25);
    full->resize(200, 30);
    const QImage drawn = full->grab().toImage();
    // Drawing the knob records its rectangle, so it is read after the grab and matches the pixels
    // in that image.
    const QRectF knob = full->currentKnobRect();
    EXPECT_GT(countColour(drawn, minColour), 0);
    EXPECT_GT(countColour(drawn, maxColour), 0);
    // The knob has 12 x 12 = 144 pixels. Asking for more than 100 leaves room for blended edges.
    EXPECT_GT(countColour(drawn, knobColour), 100);
    const int y = int(knob.center().y());
    // Sampling three pixels outside each knob edge, on its centre row, shows that the bar pictures
    // reach the knob on both sides.
    EXPECT_EQ(drawn.pixelColor(int(knob.left()) - 3, y), minColour);
    EXPECT_EQ(drawn.pixelColor(int(knob.right()) + 3, y), maxColour);

    std::unique_ptr<MIRSliderCell> knobOnly(MIRSliderCell::initWithKnobImage(filled(12, 12, knobColour)));
    knobOnly->resize(200, 30);
    const QImage plain = knobOnly->grab().toImage();
    EXPECT_EQ(countColour(plain, minColour), 0);
    EXPECT_GT(countColour(plain, knobColour), 100);
}

TEST_F(UiSlider, TemplateKnobTurnsWhiteOnce)
{
    QImage shape(8, 8, QImage::Format_ARGB32);
    shape.fill(Qt::transparent);
    // The temporary painter is destroyed at the end of this statement, so the picture is no longer
    // being painted on when the cell receives it.
    QPainter(&shape).fillRect(2, 2, 4, 4, Qt::black);
    std::unique_ptr<MIRSliderCell> cell(MIRSliderCell::initWithKnobImage(shape));
    cell->setKnobImageIsTemplate(true);
    QImage canvas(40, 40, QImage::Format_ARGB32);
    QPainter p(&canvas);
    // Only the state left in the cell matters here. The canvas is never filled or examined.
    cell->drawKnob(p, QRectF(0, 0, 20, 20));
    p.end();
    // Drawing recolours the stored picture itself and clears the flag, so later draws use the
    // white picture as it is. Alpha is kept: the square at (3, 3) turns white and the margin at
    // (0, 0) stays transparent.
    EXPECT_FALSE(cell->knobImageIsTemplate());
    EXPECT_EQ(cell->knobImage().pixelColor(3, 3), QColor(Qt::white));
    EXPECT_EQ(cell->knobImage().pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(cell->currentKnobRect(), QRectF(6, 6, 8, 8));
}

class UiButtonBar : public PvlTest
{
protected:
    // A bar of two 32 x 32 named pictures, as the snap-area editor builds it.
    void addTwo()
    {
        // The numbers 7 and 9 identify the buttons and come back as the second argument of the
        // click signal.
        bar.addButtonWithImageResource(QStringLiteral("questionmark"), QStringLiteral("questionmark"), 7,
                                       QStringLiteral("Settings"));
        bar.addButtonWithImageResource(QStringLiteral("dummypic.png"), QStringLiteral("dummypic.png"), 9,
                                       QStringLiteral("Delete"));
    }
    ThinButtonBar bar;
};

TEST_F(UiButtonBar, ButtonsAreFortyOnePointsAndTwoApart)
{
    // The named pictures are square, so each scales to 40 x 40.
    addTwo();
    ASSERT_EQ(bar.buttons().size(), 2);
    EXPECT_EQ(bar.buttons().at(0).frame(), QRectF(0, 0, 41, 41));
    // A button is its 40-point picture plus 1, so the second starts at 41 + 2 = 43. The bar's
    // width of 86 is 2 x 43, which counts a gap after the last button too.
    EXPECT_EQ(bar.buttons().at(1).frame(), QRectF(43, 0, 41, 41));
    EXPECT_EQ(bar.size(), QSize(86, 41));
    EXPECT_EQ(PVLImageHelpers::pointSize(bar.buttons().at(0).image()), QSizeF(40, 40));
}

TEST_F(UiButtonBar, ImageResizeKeepsTheAspect)
{
    // The height decides the scale and the requested width of 999 has no effect: 64 x 40 / 32 =
    // 80.
    const QImage wide = ThinButtonBar::imageResize(filled(64, 32, Qt::red), QSizeF(999, 40));
    EXPECT_EQ(PVLImageHelpers::pointSize(wide), QSizeF(80, 40));
    EXPECT_TRUE(ThinButtonBar::imageResize(QImage(), QSizeF(0, 40)).isNull());

    // An unknown picture name gives a button without pictures.
    bar.addButtonWithImageResource(QStringLiteral("no-such-picture"), QStringLiteral("no-such-picture"), 1, {});
    EXPECT_TRUE(bar.buttons().at(0).image().isNull());
    // Without a picture only the extra point remains of the frame, so the button still exists but
    // is 1 x 1.
    EXPECT_EQ(bar.buttons().at(0).frame(), QRectF(0, 0, 1, 1));
}

TEST_F(UiButtonBar, ClickRules)
{
    addTwo();
    bar.show();
    QSignalSpy clicks(&bar, &ThinButtonBar::clickedAtButton);
    const QPoint first(20, 20), second(60, 20), gap(42, 20);

    // The states are listed per button, with 0 for normal, 1 for hovered and 2 for pressed. The
    // click count is the running total since the start, not the clicks of that step.
    struct Step
    {
        const char* what;
        std::function<void()> act;
        QList<quint32> states;
        int clicks;
    };
    // The order of the steps matters. A click needs press and release on the same button, and
    // leaving the bar resets the states only when no button is held.
    const Step steps[] = {
        {"hover the first", [&] { QTest::mouseMove(&bar, first); }, {1, 0}, 0},
        {"press the first", [&] { QTest::mousePress(&bar, Qt::LeftButton, {}, first); }, {2, 0}, 0},
        {"release on the second: no click", [&] { QTest::mouseRelease(&bar, Qt::LeftButton, {}, second); }, {0, 1}, 0},
        {"press and release the second", [&] { QTest::mouseClick(&bar, Qt::LeftButton, {}, second); }, {0, 1}, 1},
        {"press in the gap", [&] { QTest::mousePress(&bar, Qt::LeftButton, {}, gap); }, {0, 0}, 1},
        {"release on the first: no click", [&] { QTest::mouseRelease(&bar, Qt::LeftButton, {}, first); }, {1, 0}, 1},
        {"press the first again", [&] { QTest::mousePress(&bar, Qt::LeftButton, {}, first); }, {2, 0}, 1},
        {"leave while pressed: unchanged",
         [&] {
             QEvent leave(QEvent::Leave);
             QCoreApplication::sendEvent(&bar, &leave);
         },
         {2, 0},
         1},
        {"release on the first: one click", [&] { QTest::mouseRelease(&bar, Qt::LeftButton, {}, first); }, {1, 0}, 2},
        {"leave: all normal",
         [&] {
             QEvent leave(QEvent::Leave);
             QCoreApplication::sendEvent(&bar, &leave);
         },
         {0, 0},
         2},
    };
    for (const Step& s : steps) {
        s.act();
        QList<quint32> states;
        for (const ThinButton& b : bar.buttons())
            states.append(b.state());
        EXPECT_EQ(states, s.states) << s.what;
        EXPECT_EQ(clicks.size(), s.clicks) << s.what;
    }
    ASSERT_EQ(clicks.size(), 2);
    // The first counted click was on the second button, number 9, and the later one on the first
    // button, number 7.
    EXPECT_EQ(clicks.at(0).at(1).toUInt(), 9u);
    EXPECT_EQ(clicks.at(1).at(1).toUInt(), 7u);
}

TEST_F(UiButtonBar, TooltipsOriginAndDrawing)
{
    addTwo();
    EXPECT_EQ(bar.viewStringForToolTip(QPointF(50, 10)), QStringLiteral("Delete"));
    // Between the buttons there is no tooltip to give, and the answer is the text "non" rather
    // than an empty string.
    EXPECT_EQ(bar.viewStringForToolTip(QPointF(42, 10)), QStringLiteral("non"));
    bar.setFrameOrigin(QPointF(10.7, 20.2));
    // Fractions are cut off, not rounded: 10.7 becomes 10.
    EXPECT_EQ(bar.pos(), QPoint(10, 20));

    // Normal buttons show their alter picture at full strength; a hovered one is paler.
    const QImage normal = bar.grab().toImage();
    // The point picks the button that changes, so the pixel at x 60 in the second button must stay
    // the same.
    bar.changeState(ThinButton::PointerOver, QPointF(20, 20));
    const QImage hovered = bar.grab().toImage();
    EXPECT_NE(normal.pixelColor(20, 30), hovered.pixelColor(20, 30));
    EXPECT_EQ(normal.pixelColor(60, 30), hovered.pixelColor(60, 30));
}
