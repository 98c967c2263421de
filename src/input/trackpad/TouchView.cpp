/*
 * Draws a live picture of the trackpad, with the selected settings area as coloured zones and the
 * contacts as ellipses joined by a line. New frames are stored under a mutex and a redraw is
 * posted to the main thread, where the paint event draws from a copy of them. Settings are cached
 * between paints, and reading them again is put off while the user is idle. A second, simpler view
 * shades just the ignored margins with the same strip-filling helper.
 */
#include "input/trackpad/TouchView.h"

#include "input/trackpad/PVLTouchSettings.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

// Settings are not re-read while the user has been away longer than this (seconds).
constexpr double kIdleSeconds = 20;

const QColor kBackground = QColor::fromRgbF(1.0f, 1.0f, 0.995f, 1.0f);
const QColor kTapSplitLower = QColor::fromRgbF(1.0f, 0.968f, 0.819f, 1.0f);
const QColor kTapSplitUpper = QColor::fromRgbF(1.0f, 0.662f, 0.393f, 1.0f);
const QColor kIgnored = QColor::fromRgbF(0.815f, 0.846f, 0.846f, 1.0f);
const QColor kMiddleZone = QColor::fromRgbF(0.928f, 0.445f, 0.346f, 0.6f);
const QColor kSideZone = QColor::fromRgbF(0.632f, 0.753f, 0.928f, 0.7f);
const QColor kIgnoreViewShade = QColor::fromRgbF(0.91f, 0.675f, 0.0f, 0.7f);

// The picture's y grows upwards, as the trackpad's.
void flip(QPainter& painter, const QSizeF& size)
{
    // The order matters: moving the origin to the bottom edge first and then mirroring keeps the
    // picture inside the view. Mirroring alone would put it above the top.
    painter.translate(0, size.height());
    painter.scale(1, -1);
}

// The strips left of `left`, right of `right`, below `lower` and above `upper`
// (fractions of the width and height).
void fillOutside(QPainter& painter, const QSizeF& size, double left, double right, double upper, double lower,
                 const QColor& colour)
{
    // A width of 200 with left 0.05 and right 0.95 gives strips from 0 to 10 and from 190 to 200.
    // Bounds of 0 and 1 give empty strips. The strips overlap in the corners, where a translucent
    // colour is laid on twice.
    const double W = size.width(), H = size.height();
    painter.fillRect(QRectF(0, 0, left * W, H), colour);
    painter.fillRect(QRectF(right * W, 0, W - right * W, H), colour);
    painter.fillRect(QRectF(0, 0, W, lower * H), colour);
    painter.fillRect(QRectF(0, upper * H, W, H - upper * H), colour);
}

// One edge band of the one-finger edge taps at height y: middle and corner zones, or
// thirds.
void fillEdgeBand(QPainter& painter, double W, double y, double h, bool cornersOnly)
{
    if (cornersOnly) {
        painter.fillRect(QRectF(0.42 * W, y, 0.16 * W, h), kMiddleZone);
        painter.fillRect(QRectF(0, y, 0.08 * W, h), kSideZone);
        painter.fillRect(QRectF(0.92 * W, y, 0.08 * W, h), kSideZone);
    } else {
        painter.fillRect(QRectF(0.33 * W, y, 0.33 * W, h), kMiddleZone);
        painter.fillRect(QRectF(0, y, 0.33 * W, h), kSideZone);
        painter.fillRect(QRectF(0.66 * W, y, 0.34 * W, h), kSideZone);
    }
}

void shadeArea(QPainter& painter, const QSizeF& size, const TouchViewSettings& s)
{
    const double W = size.width(), H = size.height();
    switch (s.selectedAreaTag) {
    case 5: {
        // The range is the height at which the two parts meet: 0.4 colours the lower 40 percent
        // one way and the remaining 60 percent the other.
        const double range = s.tpThreeFingerTapRange2;
        painter.fillRect(QRectF(0, 0, W, range * H), kTapSplitLower);
        painter.fillRect(QRectF(0, range * H, W, (1 - range) * H), kTapSplitUpper);
        break;
    }
    case 4:
        fillOutside(painter, size, s.leftIgnore2, s.rightIgnore2, s.upperIgnore2, s.lowerIgnore2, kIgnored);
        break;
    case 1:
        painter.fillRect(QRectF(s.middleTapLeft * W, 0, (s.middleTapRight - s.middleTapLeft) * W, H), kSideZone);
        break;
    case 0:
        painter.fillRect(QRectF(s.middleClickLeft * W, 0, (s.middleClickRight - s.middleClickLeft) * W, H),
                         kMiddleZone);
        break;
    case 2:
        painter.fillRect(QRectF(0.42 * W, 0, 0.16 * W, 0.16 * H), kMiddleZone);
        break;
    case 3: {
        const double band = 0.08 * H;
        // The painter is already flipped, so y = 0 is the bottom edge and 0.92 of the height is
        // where the top band begins.
        fillEdgeBand(painter, W, 0, band, s.tpBottomCornersOnly2);
        fillEdgeBand(painter, W, 0.92 * H, band, s.tpTopCornersOnly2);
        painter.fillRect(QRectF(0, 0.33 * H, 0.08 * W, 0.33 * H), kSideZone);
        painter.fillRect(QRectF(0.92 * W, 0.33 * H, 0.08 * W, 0.33 * H), kSideZone);
        break;
    }
    default:
        break;
    }
}

bool idle()
{
    return pvl::desktop().secondsSinceLastInputEvent() > kIdleSeconds;
}

} // namespace

TouchViewSettings TouchViewSettings::fromDefaults(int selectedAreaTag)
{
    // Loads the whole set of settings on each call, which is why the view keeps the result rather
    // than calling this for each frame.
    const PVLTouchSettings set = PVLTouchSettings::load(pvl::UserDefaults::standard());
    TouchViewSettings s;
    s.selectedAreaTag = selectedAreaTag;
    s.tpThreeFingerTapRange2 = set.tpThreeFingerTapRange;
    s.leftIgnore2 = set.leftIgnore;
    s.rightIgnore2 = set.rightIgnore;
    s.upperIgnore2 = set.upperIgnore;
    s.lowerIgnore2 = set.lowerIgnore;
    s.tpTopCornersOnly2 = set.tpTopCornersOnly;
    s.tpBottomCornersOnly2 = set.tpBottomCornersOnly;
    s.middleClickLeft = set.singleFingerMiddleLeft;
    // The stored right bounds count from the middle of the trackpad, while drawing needs a
    // fraction of the full width: a stored 0.1 becomes 0.6.
    s.middleClickRight = set.singleFingerMiddleRight + 0.5;
    s.middleTapLeft = set.singleFingerTapLeft;
    s.middleTapRight = set.singleFingerTapRight + 0.5;
    return s;
}

void drawPointWithSize(QPainter& painter, const QSizeF& size, double contactSize, double major, double minor,
                       const QPointF& position, double angle, double lineWidth)
{
    // The logarithm keeps large contacts from swamping the picture. A negative size gives NaN and
    // draws nothing; a size of 0 gives minus infinity, which the floor below turns into 0.1.
    const double logSize = std::log(contactSize * 7);
    if (std::isnan(logSize))
        return;
    const double s = std::max(0.1, logSize);
    // For size 1 and a major axis of 10, log 7 is about 1.95, so the width is about 35.5. The
    // added 0.5 keeps a contact with a zero axis visible. The fill is whatever brush the caller
    // has set.
    const double width = s * major * 1.8 + 0.5;
    const double height = s * minor * 1.8 + 0.5;
    if (std::isnan(width) || std::isnan(height))
        return;
    painter.save();
    painter.translate(position.x() * size.width(), position.y() * size.height());
    // QPainter takes degrees, so the angle is converted from radians. In the flipped picture a
    // positive angle turns counterclockwise on the screen.
    painter.rotate(angle * 180.0 / M_PI);
    QPen pen(Qt::black);
    pen.setWidthF(lineWidth);
    painter.setPen(pen);
    painter.drawEllipse(QRectF(-width / 2, -height / 2, width, height));
    painter.restore();
}

void paint(QPainter& painter, const QSizeF& size, const TouchPoints& points, const TouchViewSettings& settings)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The flip applies to everything drawn below, so positions can be used as the trackpad gives
    // them. The restore at the end undoes it for the caller.
    flip(painter, size);
    painter.fillRect(QRectF(QPointF(0, 0), size), kBackground);
    shadeArea(painter, size, settings);

    const auto valid = [](const TouchPoint& p) { return !std::isnan(p.x) && !std::isnan(p.y); };
    const auto at = [&](const TouchPoint& p) { return QPointF(p.x * size.width(), p.y * size.height()); };
    if (points.size() > 1) {
        QPainterPath path;
        // The first valid contact starts the path even if earlier ones were skipped for a NaN
        // position. The line follows the order of the list.
        bool started = false;
        for (const TouchPoint& p : points) {
            if (!valid(p))
                continue;
            if (started)
                path.lineTo(at(p));
            else
                path.moveTo(at(p));
            started = true;
        }
        QPen pen(Qt::black);
        pen.setWidthF(1);
        painter.setPen(pen);
        // Without this, a brush left on the painter would fill the shape enclosed by the path.
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
    for (const TouchPoint& p : points) {
        if (!valid(p))
            continue;
        const QPointF position(p.x, p.y);
        // A contact pressing harder than its size suggests gets a halo.
        const double f = p.force / 5;
        // The halo is drawn before the contact so that it lies underneath. With size 1, a force of
        // 10 gives 2, which exceeds 1.1 and draws it; a force of 5 gives 1 and does not.
        if (f > p.size * 1.1) {
            painter.setBrush(Qt::white);
            drawPointWithSize(painter, size, f, p.majorAxis * 1.5, p.minorAxis * 1.5, position, p.angle, 0.5);
        }
        // More pressure means a darker fill: a force of 500 with a multiplier of 1.5 gives 1 - 750
        // / 2000 = 0.625. From a scaled force of 2000 upwards the clamp keeps it black.
        const double grey = std::clamp(1 - p.force * p.forceMultiplier / 2000, 0.0, 1.0);
        painter.setBrush(QColor::fromRgbF(float(grey), float(grey), float(grey), 1.0f));
        drawPointWithSize(painter, size, p.size, p.majorAxis, p.minorAxis, position, p.angle, 3);
    }
    painter.restore();
}

// ---- TouchView

std::atomic<bool> TouchView::s_lock{false};

TouchView::TouchView(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(200, 150);
    m_settings = TouchViewSettings::fromDefaults();
    auto& center = pvl::NotificationCenter::defaultCenter();
    m_defaultsObserver =
        pvl::ScopedObserver(center,
                            center.addObserver(QString::fromLatin1(pvl::UserDefaults::didChangeNotification), nullptr,
                                               [this](const pvl::Notification&) { userDefaultsChanged(); }));
}

void TouchView::newPoints(const TouchPoints& points)
{
    {
        // Frames may arrive on another thread than the one that paints, so the points are replaced
        // only under the lock.
        std::lock_guard lock(m_pointsLock);
        // A frame that comes while the view draws is dropped.
        if (s_lock.load())
            return;
        m_points = points;
    }
    // Dropped if the view is gone by then.
    pvl::MainThread::post([view = QPointer<TouchView>(this)] {
        if (view)
            view->redraw();
    });
}

TouchPoints TouchView::points() const
{
    // Returns a copy, so the lock is not held while the picture is drawn.
    std::lock_guard lock(m_pointsLock);
    return m_points;
}

void TouchView::redraw()
{
    // Settings changed while the user was away apply with the first input after.
    if (m_settingsStale) {
        m_settingsStale = false;
        // The selected area is not among the stored settings, so it is carried over by hand; a
        // plain reload would lose the selection.
        m_settings = TouchViewSettings::fromDefaults(m_settings.selectedAreaTag);
    }
    // The handler runs before the repaint is requested and may be unset.
    if (m_frameHandler)
        m_frameHandler();
    update();
}

void TouchView::userDefaultsChanged()
{
    if (idle()) {
        // Only marks the cached settings as old; redraw reads them again when the next frame
        // arrives.
        m_settingsStale = true;
        return;
    }
    m_settingsStale = false;
    m_settings = TouchViewSettings::fromDefaults(m_settings.selectedAreaTag);
    update();
}

void TouchView::setSelectedAreaTag(int tag)
{
    m_settings.selectedAreaTag = tag;
    update();
}

void TouchView::paintEvent(QPaintEvent*)
{
    // The flag is static and so shared by all TouchView objects: while one paints, newPoints drops
    // frames for the others too.
    s_lock = true;
    const TouchPoints current = points();
    QPainter painter(this);
    paint(painter, size(), current, m_settings);
    s_lock = false;
}

// ---- PVLIgnoreView

PVLIgnoreView::PVLIgnoreView(QWidget* parent) : QWidget(parent)
{
    userDefaultsChanged();
}

void PVLIgnoreView::userDefaultsChanged()
{
    // The first read, made by the constructor, happens even while the user is idle, because the
    // bounds have not been loaded yet.
    if (m_read && idle())
        return;
    m_read = true;
    const pvl::UserDefaults& d = pvl::UserDefaults::standard();
    leftIgnore = d.doubleForKey(QStringLiteral("leftIgnore"));
    rightIgnore = d.doubleForKey(QStringLiteral("rightIgnore"));
    upperIgnore = d.doubleForKey(QStringLiteral("upperIgnore"));
    lowerIgnore = d.doubleForKey(QStringLiteral("lowerIgnore"));
}

void PVLIgnoreView::updateView()
{
    // Reads the bounds before asking for the repaint, though an idle user keeps the earlier ones.
    userDefaultsChanged();
    update();
}

void PVLIgnoreView::paintIgnoredAreas(QPainter& painter, const QSizeF& size, double left, double right, double upper,
                                      double lower)
{
    // Saving and restoring confines the flip to this call, so the caller's painter comes back
    // unchanged.
    painter.save();
    flip(painter, size);
    fillOutside(painter, size, left, right, upper, lower, kIgnoreViewShade);
    painter.restore();
}

void PVLIgnoreView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintIgnoredAreas(painter, size(), leftIgnore, rightIgnore, upperIgnore, lowerIgnore);
}
