/*
 * Shows a picture of the desktop, dimmed, and lets the user choose a rectangle or a window from
 * it. Mouse positions are turned into device pixels on arrival and kept that way; onWidget
 * converts back for drawing, and the desktop's origin is added only when a choice is made.
 * Release, Escape and closing all end in finish, which reports through m_done; the destructor
 * reports a cancel if nothing has been reported by then.
 */
#include "capture/PVLCaptureOverlay.h"

#include "platform/desktop/Desktop.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

// A press that moves less than this is a click.
constexpr int kClickSlop = 3;

} // namespace

PVLCaptureOverlay::PVLCaptureOverlay(const QImage& picture, const QRect& desktop, bool onlyWindows,
                                     bool startWithWindows, Done done)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint),
      m_picture(picture),
      m_desktop(desktop),
      m_onlyWindows(onlyWindows),
      m_windowMode(onlyWindows || startWithWindows),
      m_done(std::move(done))
{
    setWindowTitle(QLatin1String(kTitle));
    setAttribute(Qt::WA_DeleteOnClose);
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // The picture and the desktop count device pixels; the widget counts units of the
    // scale factor.
    m_ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1;
    // With the ratio set, the picture draws at widget size: at ratio 2, 3840 pixels cover 1920
    // units.
    m_picture.setDevicePixelRatio(m_ratio);
    setGeometry(onWidget(desktop).toAlignedRect());
}

QPoint PVLCaptureOverlay::devicePoint(const QPointF& widgetPoint) const
{
    return (widgetPoint * m_ratio).toPoint();
}

QRectF PVLCaptureOverlay::onWidget(const QRect& device) const
{
    return QRectF(QPointF(device.topLeft()) / m_ratio, QSizeF(device.size()) / m_ratio);
}

PVLCaptureOverlay::~PVLCaptureOverlay()
{
    // Gone without a choice (the program quits): the capture ends as cancelled.
    if (m_done) {
        const Done done = std::move(m_done);
        m_done = nullptr;
        done(std::nullopt);
    }
}

// Accepts the corners in either order: from (30, 50) to (10, 20) gives origin (10, 20) and size 20
// x 30.
QRect PVLCaptureOverlay::dragRectangle(const QPoint& from, const QPoint& to)
{
    return QRect(QPoint(qMin(from.x(), to.x()), qMin(from.y(), to.y())),
                 QSize(qAbs(to.x() - from.x()), qAbs(to.y() - from.y())));
}

// The first match wins, so the order of windowList decides between overlapping windows. The
// overlay itself lies over the desktop and has to be left out; 0 means no window was hit.
qint64 PVLCaptureOverlay::windowAt(const QPoint& desktopPoint, qint64 ownWindow)
{
    for (const pvl::WindowInfo& w : pvl::desktop().windowList())
        if (w.windowNumber != ownWindow && w.layer == 0 && w.bounds.contains(desktopPoint))
            return w.windowNumber;
    return 0;
}

void PVLCaptureOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, m_picture);
    p.fillRect(rect(), QColor(0, 0, 0, 60));
    if (m_pressed && !m_windowMode) {
        const QRect chosen = dragRectangle(*m_pressed, m_current);
        // Draws the chosen part of the picture again over the dimming, so it shows at full
        // brightness.
        p.drawImage(onWidget(chosen), m_picture, QRectF(chosen));
        // A dashed frame one device pixel wide on the rectangle's edge pixels.
        QPen pen(Qt::white, 0, Qt::DashLine);
        pen.setCosmetic(true);
        p.setPen(pen);
        p.drawRect(onWidget(chosen.adjusted(0, 0, -1, -1)));
    }
}

void PVLCaptureOverlay::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = devicePoint(event->position());
    m_current = *m_pressed;
}

void PVLCaptureOverlay::mouseMoveEvent(QMouseEvent* event)
{
    m_current = devicePoint(event->position());
    if (m_pressed)
        update();
}

void PVLCaptureOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_current = devicePoint(event->position());
    const QPoint start = *m_pressed;
    m_pressed.reset();
    // The distance is the sum of both axes: a move of (1, 1) gives 2 and is a click, (2, 1) gives
    // 3 and is a drag.
    const bool click = (m_current - start).manhattanLength() < kClickSlop;
    if (!click && !m_windowMode) {
        const QRect chosen = dragRectangle(start, m_current).translated(m_desktop.topLeft());
        finish(Choice{chosen, 0});
        return;
    }
    // A drag in window mode does nothing. A click picks a window in either mode, and over no
    // window it leaves the overlay open.
    if (!click)
        return;
    const qint64 window = windowAt(m_current + m_desktop.topLeft(), qint64(winId()));
    if (window)
        finish(Choice{QRect(), window});
}

void PVLCaptureOverlay::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        finish(std::nullopt);
        return;
    }
    if (event->key() == Qt::Key_Space && !m_onlyWindows) {
        m_windowMode = !m_windowMode;
        // Drops a press already made, so its release neither selects an area nor picks a window in
        // the new mode.
        m_pressed.reset();
        update();
    }
}

void PVLCaptureOverlay::closeEvent(QCloseEvent* event)
{
    finish(std::nullopt);
    QWidget::closeEvent(event);
}

// Reports at most once: m_done is emptied before the callback, so a later close or the destructor
// finds nothing to report. The overlay is hidden first, and deletion is deferred because this runs
// inside its own event handlers.
void PVLCaptureOverlay::finish(const std::optional<Choice>& choice)
{
    if (!m_done)
        return;
    const Done done = std::move(m_done);
    m_done = nullptr;
    hide();
    deleteLater();
    done(choice);
}
