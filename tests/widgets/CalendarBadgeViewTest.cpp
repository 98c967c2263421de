/*
 * Checks the calendar badge overlay both by its computed geometry and by the pixels it paints. A
 * view is drawn into an off-screen image, and the tests then search that image for colours: red at
 * the bottom for the badge's capsule, white or green at the top for the weekday. The first test
 * compares the computed capsule with the drawn one, and the second covers the text colour and the
 * passing of clicks to the widget beneath.
 */
#include "PvlTest.h"
#include "widgets/PVLTouchBarCalendarBadgeView.h"

#include <QImage>
#include <QPushButton>
#include <QTest>

namespace {

// The view drawn on a black background, 2 pixels per point.
QImage render(PVLTouchBarCalendarBadgeView& view)
{
    // A 40 x 30 view gives an 80 x 60 image. The tests count in these pixels and halve them to get
    // back to points.
    QImage image(view.size() * 2, QImage::Format_ARGB32);
    image.setDevicePixelRatio(2);
    image.fill(Qt::black);
    // Passing DrawChildren alone leaves out the widget's own window background, so the black fill
    // stays wherever the view paints nothing.
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

bool reddish(QRgb c)
{
    // White has high green and blue as well, so the count's text inside the capsule is not taken
    // for red.
    return qRed(c) > 180 && qGreen(c) < 120 && qBlue(c) < 120;
}

// The red pixels' horizontal extent in points on the bottom 8 points, or {-1, -1}.
std::pair<double, double> redSpan(const QImage& image)
{
    int left = -1, right = -1;
    // 16 pixel rows are 8 points, the full height of the capsule, which sits on the bottom edge.
    for (int y = image.height() - 16; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (reddish(image.pixel(x, y))) {
                left = left < 0 ? x : std::min(left, x);
                right = std::max(right, x);
            }
    // right is the last red column itself, so 1 is added to reach its far edge: columns 32 to 47
    // give 16 and 24, a width of 8. With no red at all the result is {-0.5, 0}.
    return {left / 2.0, (right + 1) / 2.0};
}

} // namespace

TEST(CalendarBadgeViewTest, CapsulesWidenWithTheCountUpToFourCharacters)
{
    const QSizeF size(40, 30);
    struct Row
    {
        QString badge;
        double width;
    };
    // Each further character adds 5 points to the first one's 8, so four give 8 + 3 * 5 = 23. Five
    // characters fall back to 8.
    const Row rows[] = {{"1", 8}, {"12", 13}, {"123", 18}, {"1234", 23}, {"12345", 8}};
    for (const Row& row : rows) {
        const QRectF capsule = PVLTouchBarCalendarBadgeView::capsuleRect(row.badge, size);
        EXPECT_DOUBLE_EQ(capsule.width(), row.width) << row.badge.toStdString();
        EXPECT_DOUBLE_EQ(capsule.center().x(), 20) << row.badge.toStdString();
        EXPECT_DOUBLE_EQ(capsule.bottom(), 30);
        EXPECT_DOUBLE_EQ(capsule.height(), 8);
    }

    // Drawn: the capsule where it is computed, in red; nothing red without a badge.
    PVLTouchBarCalendarBadgeView view;
    view.resize(40, 30);
    view.setDay("Mo");
    for (const Row& row : rows) {
        view.setBadge(row.badge);
        const auto [left, right] = redSpan(render(view));
        // (the white count may cover the capsule's rim)
        EXPECT_NEAR(right - left, row.width, 2.01) << row.badge.toStdString();
        // Half of the 40 points is 20. The tolerance is small because a capsule that grew to one
        // side only would keep its width but move its centre.
        EXPECT_NEAR((left + right) / 2, 20, 0.6) << row.badge.toStdString();
    }
    view.setBadge(QString());
    // The -1 for "nothing found" is halved along with the other results.
    EXPECT_EQ(redSpan(render(view)).first, -0.5);
}

TEST(CalendarBadgeViewTest, TheWeekdayIsWhiteUnlessColouredAndClicksPassThrough)
{
    QWidget container;
    container.resize(40, 30);
    QPushButton button(&container);
    button.setGeometry(0, 0, 40, 30);
    // Made after the button with the same geometry, the view lies on top of it, so a hit test
    // would return the view if it took mouse events.
    PVLTouchBarCalendarBadgeView view(&container);
    view.setGeometry(0, 0, 40, 30);
    view.setDay("Mo");
    view.setBadge("3");
    // Hit testing finds the button beneath, not the overlay.
    EXPECT_EQ(container.childAt(QPoint(20, 15)), &button);

    // Counts near-white and near-green pixels in the top 16 rows, which are 8 points. The capsule
    // begins at point 22, so its white count cannot be mistaken for the weekday.
    auto topColours = [&](PVLTouchBarCalendarBadgeView& v) {
        const QImage image = render(v);
        int white = 0, green = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = image.pixel(x, y);
                white += qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200;
                green += qGreen(c) > 150 && qRed(c) < 80;
            }
        return std::pair<int, int>(white, green);
    };
    PVLTouchBarCalendarBadgeView plain;
    plain.resize(40, 30);
    plain.setDay("Mo");
    EXPECT_GT(topColours(plain).first, 0);
    EXPECT_EQ(topColours(plain).second, 0);
    // The colour changes on a view that has already been drawn, so the next drawing must use the
    // new one and leave no white behind.
    plain.setTextColor(Qt::green);
    EXPECT_EQ(topColours(plain).first, 0);
    EXPECT_GT(topColours(plain).second, 0);
}
