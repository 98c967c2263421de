/*
 * Drives the drawing preview and the colour picker offscreen and checks numbers, pixels and signal
 * counts. The preview tests first check the scale and offset a path gets in a rectangle, then
 * count coloured pixels in grabbed images. The picker tests send mouse events to the two-segment
 * control and follow a colour from the shared panel or the palette into the picker and out through
 * its action signal. That panel is one object used by every picker test, so its target and
 * visibility must be reset after each of them.
 */
#include "PvlTest.h"
#include "UiTestSupport.h"

#include "app/PVLColor.h"
#include "app/ui/PVLColorPanel.h"
#include "app/ui/PVLScalingBezierPathView.h"
#include "app/ui/PVLTransparencyView.h"
#include "app/ui/VQColorControllerPopove.h"
#include "app/ui/VQColorPicker.h"
#include "app/ui/VQColorPickerSegmentedControl.h"
#include "platform/archive/Archive.h"

#include <QColorDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

using UiTestSupport::countColour;

namespace {

// Spans 200 x 100 and starts at the origin, so the expected scale can be worked out by hand.
QPainterPath zigzag()
{
    QPainterPath p;
    p.moveTo(0, 0);
    p.lineTo(200, 50);
    p.lineTo(100, 100);
    return p;
}

} // namespace

class UiDrawingPreview : public PvlTest
{ };

TEST_F(UiDrawingPreview, FittingCentresThePathInTheRectangle)
{
    PVLScalingBezierPathView view;
    view.setBezierPath(zigzag());
    const QRectF r(5, 5, 90, 50);
    // The tighter side decides the scale: 90 / 201 is about 0.448 and 50 / 101 about 0.495, so the
    // width wins. The height then takes about 45.2 of the 50 units, leaving 2.4 above and below.
    const auto fit = view.bezierPathInfoToFitRect(r);
    ASSERT_FALSE(fit.empty);
    EXPECT_EQ(fit.scale, float(90.0 / 201.0)); // B is 201 x 101 with the 1 x 1 squares
    EXPECT_EQ(fit.start, QPointF(0, 0));
    // Mapped with the record, the path's box sits in the middle of the rectangle.
    auto map = [&](QPointF p) { return r.topLeft() + fit.scale * (p + fit.offset); };
    // The offset is added before scaling, so it is in path units. Equal gaps on opposite sides
    // prove the centring without fixing the offset's value.
    EXPECT_NEAR(map(QPointF(0, 0)).x() - r.left(), r.right() - map(QPointF(201, 101)).x(), 1e-4);
    EXPECT_NEAR(map(QPointF(0, 0)).y() - r.top(), r.bottom() - map(QPointF(201, 101)).y(), 1e-4);

    // One point: a 1 x 1 box, the smaller side of the rectangle as scale.
    QPainterPath dot;
    dot.moveTo(30, 40);
    view.setBezierPath(dot);
    const auto single = view.bezierPathInfoToFitRect(r);
    // 90 / 1 and 50 / 1 are the candidates; the smaller one wins.
    EXPECT_EQ(single.scale, 50.f);
    EXPECT_EQ(single.start, QPointF(30, 40));

    // The start is the first point not left of the origin.
    QPainterPath left;
    // The first point has x = -5 and is passed over, so the line's end at (7, 8) becomes the
    // start.
    left.moveTo(-5, 1);
    left.lineTo(7, 8);
    view.setBezierPath(left);
    EXPECT_EQ(view.bezierPathInfoToFitRect(r).start, QPointF(7, 8));
}

TEST_F(UiDrawingPreview, DrawsStrokeDotAndSelectionOffscreen)
{
    // fromRgbF keeps more than 8 bits per channel. Going through rgb() cuts the colour to 8 bits,
    // so it can equal a colour read back from an image.
    const QColor selection(QColor::fromRgbF(0.529f, 0.654f, 0.696f, 1.0f).rgb());
    PVLScalingBezierPathView view;
    view.resize(100, 60);
    view.setBezierPath(zigzag());
    EXPECT_EQ(view.strokeColor(), QColor(Qt::red)); // no stored colour
    const QImage drawn = view.grab().toImage();
    EXPECT_GT(countColour(drawn, Qt::red), 150);
    EXPECT_EQ(countColour(drawn, selection), 0);

    // The empty path draws nothing (and does not divide by zero); selection still fills.
    view.setBezierPath(QPainterPath());
    view.setSelected(true);
    const QImage empty = view.grab().toImage();
    EXPECT_EQ(countColour(empty, Qt::red), 0);
    // Every pixel of the 100 x 60 view is counted, so the selection fill reaches the edges and is
    // not inset like the path. The count relies on a device pixel ratio of 1.
    EXPECT_EQ(countColour(empty, selection), 100 * 60);

    // Too small to inset by 5 points: only the selection.
    view.setBezierPath(zigzag());
    // A width of 10 less 5 on either side leaves 0 to draw in, although the height of 40 would
    // still leave 30. The view is still selected from the step above.
    view.resize(10, 40);
    const QImage tiny = view.grab().toImage();
    EXPECT_EQ(countColour(tiny, selection), 10 * 40);
}

TEST_F(UiDrawingPreview, StrokeColourComesFromTheSettingWhenThePathIsSet)
{
    PVLScalingBezierPathView view;
    defaults->setObject(QStringLiteral("PVLDrawingStrokeColor"),
                        pvl::Archive::archivedDataWithRootObject(QVariant::fromValue(QColor(Qt::blue))));
    // Storing the setting does not touch an existing view; the colour is taken over by the next
    // setBezierPath call.
    EXPECT_EQ(view.strokeColor(), QColor(Qt::red));
    view.setBezierPath(zigzag());
    EXPECT_EQ(view.strokeColor(), QColor(Qt::blue));
    // Bytes that are no archive. The blue read before must survive, not fall back to the red
    // default.
    defaults->setObject(QStringLiteral("PVLDrawingStrokeColor"), QByteArray("junk"));
    view.setBezierPath(zigzag());
    EXPECT_EQ(view.strokeColor(), QColor(Qt::blue)); // unreadable data keeps the colour
}

class UiColorPicker : public PvlTest
{
protected:
    void TearDown() override
    {
        // The panel outlives each test. Left open or with a target, it would carry its state into
        // the next test, whose checks on visibility and target depend on a fresh start.
        PVLColorPanel::sharedColorPanel().close();
        PVLColorPanel::sharedColorPanel().clearTarget();
        PvlTest::TearDown();
    }
    // A colour the user picks in the shared panel.
    static void userPicks(const QColor& c) { PVLColorPanel::sharedColorPanel().dialog()->setCurrentColor(c); }
    // Clicks at x = 10 for segment 0 and x = 40 for any other value, at half the control's height
    // of 24. Both points must stay inside their segments if the segment widths change.
    static void press(VQColorPicker& picker, int segment)
    {
        QTest::mouseClick(picker.control(), Qt::LeftButton, {}, QPoint(segment == 0 ? 10 : 40, 12));
    }
};

TEST_F(UiColorPicker, SettingTheColourSendsTheActionOnce)
{
    VQColorPicker picker;
    QSignalSpy actions(&picker, &VQColorPicker::actionSent);
    picker.setSelectedColor(Qt::green);
    EXPECT_EQ(actions.size(), 1);
    EXPECT_EQ(picker.selectedColor(), QColor(Qt::green));
    EXPECT_EQ(picker.control()->selectedColor(), QColor(Qt::green));

    // Colours from the panel are ignored while it is not attached, though it names the picker.
    EXPECT_EQ(PVLColorPanel::sharedColorPanel().target(), &picker);
    userPicks(Qt::yellow);
    EXPECT_EQ(actions.size(), 1);
}

TEST_F(UiColorPicker, PanelSegmentAttachesAndDetaches)
{
    VQColorPicker picker;
    picker.show();
    QSignalSpy actions(&picker, &VQColorPicker::actionSent);
    PVLColorPanel& panel = PVLColorPanel::sharedColorPanel();

    // The first press on segment 1 attaches the panel and the second detaches it, so the state
    // before a press decides what it does.
    press(picker, 1);
    EXPECT_TRUE(picker.enableColorChoose());
    EXPECT_TRUE(picker.control()->isSelectedForSegment(1));
    EXPECT_TRUE(panel.isVisible());
    userPicks(QColor(10, 20, 30));
    EXPECT_EQ(picker.selectedColor(), QColor(10, 20, 30));
    // One action for the one pick: attaching alone sends none.
    EXPECT_EQ(actions.size(), 1);

    press(picker, 1);
    EXPECT_FALSE(picker.enableColorChoose());
    EXPECT_FALSE(picker.control()->isSelectedForSegment(1));
    EXPECT_FALSE(panel.isVisible());
    // The panel still changes its own colour here, but the detached picker keeps the old one and
    // sends nothing.
    userPicks(QColor(99, 99, 99));
    EXPECT_EQ(picker.selectedColor(), QColor(10, 20, 30));
    EXPECT_EQ(actions.size(), 1);
}

TEST_F(UiColorPicker, PaletteClosesThePanelButKeepsItAttached)
{
    VQColorPicker picker;
    picker.show();
    QSignalSpy actions(&picker, &VQColorPicker::actionSent);
    // The order matters: the panel is attached first, so that opening the palette has a visible
    // panel to hide. Visibility and attachment are separate states, and only the first one
    // changes.
    press(picker, 1);
    press(picker, 0);
    EXPECT_FALSE(PVLColorPanel::sharedColorPanel().isVisible());
    EXPECT_TRUE(picker.enableColorChoose());
    ASSERT_NE(picker.popover(), nullptr);
    EXPECT_TRUE(picker.popover()->isVisible());

    // A swatch click selects its colour, reports it and closes the palette.
    const auto swatches = picker.popover()->swatches();
    ASSERT_FALSE(swatches.isEmpty());
    // The swatch rectangles are in the palette's coordinates, so childAt can find the widget under
    // the centre of the first one.
    QWidget* first = picker.popover()->childAt(swatches.first().second.center());
    ASSERT_NE(first, nullptr);
    QTest::mouseClick(first, Qt::LeftButton);
    EXPECT_EQ(picker.selectedColor(), PVLColor::colorWithIntegerRed(100, 178, 233, 255));
    EXPECT_EQ(actions.size(), 1);
    // The palette goes away by a deferred delete, which waits for an event loop. No loop runs
    // here, so the event is delivered by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(picker.popover(), nullptr);

    // The panel segment now detaches instead of attaching.
    press(picker, 1);
    EXPECT_FALSE(picker.enableColorChoose());
}

TEST_F(UiColorPicker, ShapeIsFixed)
{
    VQColorPicker picker;
    picker.setGeometry(20, 30, 300, 100);
    // The control keeps its place and its 54 x 24 size inside the much larger picker; below, even
    // a direct resize is undone.
    EXPECT_EQ(picker.control()->geometry(), QRect(0, 0, 54, 24));
    picker.control()->resize(100, 50);
    EXPECT_EQ(picker.control()->size(), QSize(54, 24));
    EXPECT_EQ(picker.control()->segmentCount(), 2);
    EXPECT_EQ(VQColorPickerSegmentedControl::segmentFrame(0).width(), 25);
    EXPECT_EQ(VQColorPickerSegmentedControl::segmentFrame(1).width(), 21);
}

// The swatch drawn into an image: a translucent colour over black on the rounded half and
// over white on the other; the hover marker (a grey disc) while the pointer is over it.
TEST_F(UiColorPicker, SwatchShowsTransparencyHalvesAndTheHoverMarker)
{
    VQColorPickerSegmentedControl control;
    // Magenta is none of the expected colours, so a sampled pixel the control left unpainted fails
    // the comparison.
    auto render = [&] {
        QImage image(control.size(), QImage::Format_ARGB32);
        image.fill(Qt::magenta);
        control.render(&image);
        return image;
    };
    // The first three points lie in the swatch segment, one per half and one where the hover disc
    // appears; the last lies on the panel segment's symbol.
    const QPoint roundedHalf(6, 4), otherHalf(25, 19), marker(11, 8), panelIcon(40, 12);

    control.setSelectedColor(Qt::transparent);
    QImage shot = render();
    EXPECT_EQ(shot.pixelColor(roundedHalf), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(otherHalf), QColor(Qt::white));

    // Alpha 128 over black gives red 255 * 128 / 255 = 128 and no green. Over white the red stays
    // 255 and 255 * 127 / 255 = 127 of the green shows through. The tolerance of 2 allows for
    // rounding in the blend.
    control.setSelectedColor(QColor(255, 0, 0, 128));
    shot = render();
    EXPECT_NEAR(shot.pixelColor(roundedHalf).red(), 128, 2); // red halfway to black
    EXPECT_EQ(shot.pixelColor(roundedHalf).green(), 0);
    EXPECT_EQ(shot.pixelColor(otherHalf).red(), 255); // red halfway to white
    EXPECT_NEAR(shot.pixelColor(otherHalf).green(), 127, 2);

    control.setSelectedColor(QColor(255, 0, 0));
    shot = render();
    EXPECT_EQ(shot.pixelColor(roundedHalf), QColor(255, 0, 0)); // opaque: no split
    EXPECT_EQ(shot.pixelColor(otherHalf), QColor(255, 0, 0));
    EXPECT_EQ(shot.pixelColor(marker), QColor(255, 0, 0));
    EXPECT_NE(shot.pixelColor(panelIcon), shot.pixelColor(QPoint(52, 12))) << "the panel symbol at 32,4";

    // The event goes straight to the control, so the result does not depend on where the real
    // pointer is.
    QMouseEvent over(QEvent::MouseMove, QPointF(15, 11), QPointF(15, 11), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&control, &over);
    ASSERT_TRUE(control.mouseInside());
    shot = render();
    // Grey 119 at 119/255 over red.
    EXPECT_NEAR(shot.pixelColor(marker).red(), 191, 3);
    EXPECT_NEAR(shot.pixelColor(marker).green(), 56, 3);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&control, &leave);
    EXPECT_FALSE(control.mouseInside());
    EXPECT_EQ(render().pixelColor(marker), QColor(255, 0, 0));
}

// A press on either segment first lets go of the shared panel and gives it the colour.
TEST_F(UiColorPicker, MouseDownDetachesThePanel)
{
    VQColorPicker picker;
    picker.show();
    picker.setSelectedColor(QColor(7, 8, 9));
    PVLColorPanel& panel = PVLColorPanel::sharedColorPanel();
    QObject other;
    // Stands in for another owner of the panel, so that the press has something to let go of.
    panel.setTarget(&other, [](const QColor&) {});
    // Only the press is sent before the checks, which shows that the hand-over does not wait for
    // the release.
    QTest::mousePress(picker.control(), Qt::LeftButton, {}, QPoint(10, 12));
    EXPECT_NE(panel.target(), &other);
    EXPECT_EQ(panel.color(), QColor(7, 8, 9));
    QTest::mouseRelease(picker.control(), Qt::LeftButton, {}, QPoint(10, 12));
}

TEST_F(UiColorPicker, FocusAttachesThePanelAndLeavingDetachesIt)
{
    VQColorPicker picker;
    picker.setSelectedColor(QColor(1, 2, 3));
    PVLColorPanel& panel = PVLColorPanel::sharedColorPanel();
    // Setting the colour has already made the picker the target. Without clearing it, the next
    // check would hold even if taking the focus did nothing.
    panel.clearTarget();
    picker.becomeFirstResponder();
    EXPECT_EQ(panel.target(), &picker);
    processEvents(); // the panel takes the colour on the next turn of the main queue
    EXPECT_EQ(panel.color(), QColor(1, 2, 3));
    picker.resignFirstResponder();
    EXPECT_EQ(panel.target(), nullptr);
}

TEST_F(UiColorPicker, PaletteLayout)
{
    struct Case
    {
        bool hideDefaults;
        // Counts the readable entries only; the unreadable one added in the loop is extra.
        int recent;
        int height;
        // Top edges of the rows of recent swatches, each listed once. Six swatches fit in a row:
        // the heading starts at 112, the first row 20 below it at 132, and a seventh swatch opens
        // a row 22 further down at 154.
        QList<int> recentRows;
    };
    const Case cases[] = {
        {true, 0, 24, {}},      {false, 0, 112 + 24, {}}, {false, 7, 178, {132, 154}},
        {false, 6, 178, {132}}, {true, 2, 20 + 24, {20}},
    };
    for (const Case& c : cases) {
        defaults->setBool(QStringLiteral("PVLDisableDefaultColors"), c.hideDefaults);
        QVariantList recent;
        for (int i = 0; i < c.recent; ++i)
            recent.append(PVLColor::stringFromColor(QColor(i, 0, 0)));
        // With six recent colours, an entry that took a place would push the last one into a
        // second row at 154 and fail the {132} case.
        recent.insert(0, 42); // unreadable: takes no place
        defaults->setObject(QStringLiteral("VQColorRecentlyUsed"), c.recent ? QVariant(recent) : QVariant());
        // Built after both settings are written, and anew for each case, so every layout comes
        // from its own settings.
        VQColorControllerPopove popover;
        EXPECT_EQ(popover.height(), c.height) << c.recent;
        const QList<QLabel*> labels = popover.findChildren<QLabel*>();
        ASSERT_EQ(labels.size(), c.recent ? 1 : 0);
        if (c.recent) {
            // The heading sits 3 below the top of its section: y = 115 under the default colours,
            // y = 3 without them.
            EXPECT_EQ(labels.first()->geometry(), QRect(3, (c.hideDefaults ? 0 : 112) + 3, 240, 17));
            EXPECT_EQ(labels.first()->text(), QStringLiteral("Recently Used"));
        }
        for (PVLTransparencyView* swatch : popover.findChildren<PVLTransparencyView*>()) {
            EXPECT_EQ(swatch->size(), QSize(40, 20));
            EXPECT_EQ(swatch->toolTip(), PVLColor::stringFromColorX(swatch->backgroundColor()));
        }
        QList<int> rows;
        const auto swatches = popover.swatches();
        // The 30 default swatches come first in the list when shown, so the recent ones start at
        // index 30, or at 0 when the defaults are hidden.
        for (qsizetype i = c.hideDefaults ? 0 : 30; i < swatches.size(); ++i) {
            if (!rows.contains(swatches.at(i).second.y()))
                rows.append(swatches.at(i).second.y());
        }
        EXPECT_EQ(rows, c.recentRows) << c.recent;
        EXPECT_EQ(swatches.size(), (c.hideDefaults ? 0 : 30) + c.recent);
    }
}
