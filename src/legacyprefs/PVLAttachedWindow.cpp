#include "legacyprefs/PVLAttachedWindow.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>

namespace {

constexpr int kPadding = PVLAttachedWindow::kCornerRadius;

} // namespace

QRect PVLAttachedWindow::frameFor(const QSize& viewSize, const QPoint& point, const QSize& windowSize, Side side,
                                  int distance)
{
    const QSize size(viewSize.width() + 2 * kPadding + distance, viewSize.height() + 2 * kPadding);
    const int x = side == Right ? point.x() : point.x() - size.width();
    int y = point.y() - size.height() / 2;
    y = std::clamp(y, 0, std::max(0, windowSize.height() - size.height()));
    const int left = std::clamp(x, 0, std::max(0, windowSize.width() - size.width()));
    return QRect(QPoint(left, y), size);
}

PVLAttachedWindow::PVLAttachedWindow(QWidget* view, const QPoint& point, QWidget* window, Side side, int distance)
    : QWidget(window, Qt::Tool | Qt::FramelessWindowHint),
      m_view(view),
      m_viewParent(view ? view->parentWidget() : nullptr),
      m_window(window),
      m_point(point),
      m_side(side),
      m_distance(std::max(0, distance))
{
    setObjectName(QStringLiteral("PVLAttachedWindow"));
    const QSize viewSize = view ? view->size().expandedTo(QSize(1, 1)) : QSize(1, 1);
    m_frame = frameFor(viewSize, point, window ? window->size() : QSize(), side, m_distance);
    if (view) {
        view->setParent(this);
        view->move(kPadding + (side == Right ? m_distance : 0), kPadding);
        view->resize(viewSize);
        view->show();
        watchTextureChildren(view);
    }
    place();
    // It follows its window as a child window would.
    if (window)
        window->installEventFilter(this);
}

PVLAttachedWindow::~PVLAttachedWindow()
{
    releaseView();
}

void PVLAttachedWindow::place()
{
    if (m_window)
        m_frame = frameFor(m_view ? m_view->size() : QSize(1, 1), m_point, m_window->size(), m_side, m_distance);
    setGeometry(QRect(m_window ? m_window->mapToGlobal(m_frame.topLeft()) : m_frame.topLeft(), m_frame.size()));
    // No compositor is needed for the rounded body and its arrow: the window is shaped to
    // them, outside the shape the desktop shows through.
    QPainterPath shape;
    shape.addRoundedRect(body(), kCornerRadius, kCornerRadius);
    setMask(QRegion(shape.united(outline()).toFillPolygon().toPolygon()));
}

void PVLAttachedWindow::watchTextureChildren(QWidget* widget)
{
    widget->installEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>())
        child->installEventFilter(this);
}

void PVLAttachedWindow::makeKeyAndOrderFront()
{
    show();
    raise();
    activateWindow();
}

void PVLAttachedWindow::releaseView()
{
    if (!m_view)
        return;
    m_view->hide();
    m_view->setParent(m_viewParent);
    m_view = nullptr;
}

void PVLAttachedWindow::setBackgroundColor(const QColor& color)
{
    m_background = color;
    update();
}

void PVLAttachedWindow::setBorderColor(const QColor& color)
{
    m_border = color;
    update();
}

bool PVLAttachedWindow::event(QEvent* event)
{
    if (event->type() == QEvent::WindowDeactivate && isVisible())
        emit didResignKey();
    return QWidget::event(event);
}

bool PVLAttachedWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        place();
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && widget != m_window && m_view && (widget == m_view || m_view->isAncestorOf(widget))) {
        if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished) {
            if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
                watchTextureChildren(child);
        } else if (event->type() == QEvent::Timer && widget->inherits("QQuickWidget")) {
            // The web view draws its page in a quick widget, which renders each frame
            // into a texture of its own on its timer. On X the frames it renders while
            // the panel is shown reach the panel's drawing (a grab) but not the screen,
            // until the panel is laid out again. Marking the view for an update once a
            // frame is rendered brings each frame to the screen.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (m_view)
                        m_view->update();
                },
                Qt::QueuedConnection);
        }
    }
    return QWidget::eventFilter(watched, event);
}

QRectF PVLAttachedWindow::body() const
{
    return QRectF(rect()).adjusted(m_side == Right ? m_distance : 0, 0, m_side == Left ? -m_distance : 0, 0);
}

QPainterPath PVLAttachedWindow::outline() const
{
    const QRectF body =
        this->body().adjusted(kBorderWidth / 2.0, kBorderWidth / 2.0, -kBorderWidth / 2.0, -kBorderWidth / 2.0);
    QPainterPath path;
    path.addRoundedRect(body, kCornerRadius, kCornerRadius);
    // The arrow: its base on the body's edge facing the point, its tip at the point.
    const QPointF tip = QPointF(m_point - m_frame.topLeft());
    const qreal edge = m_side == Right ? body.left() : body.right();
    const qreal mid = std::clamp(tip.y(), body.top() + kCornerRadius + kArrowBase / 2.0,
                                 body.bottom() - kCornerRadius - kArrowBase / 2.0);
    QPainterPath arrow;
    arrow.moveTo(edge, mid - kArrowBase / 2.0);
    arrow.lineTo(QPointF(std::clamp(tip.x(), 0.0, qreal(width())), tip.y()));
    arrow.lineTo(edge, mid + kArrowBase / 2.0);
    arrow.closeSubpath();
    return path.united(arrow);
}

void PVLAttachedWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = outline();
    // The window is opaque: a see-through body colour is laid over the view's base colour.
    p.fillPath(path, palette().color(QPalette::Base));
    p.fillPath(path, m_background);
    p.setPen(QPen(m_border, kBorderWidth));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}
