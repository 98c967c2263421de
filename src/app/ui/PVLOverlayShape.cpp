/*
 * Masks overlay windows down to the region that must be seen while no compositor runs, and removes
 * the mask when one does. A Keeper filters the events of its window and the widgets below it,
 * folds a burst of changes into one queued apply(), and asks its callback for the region there.
 * refreshShapeOf() reaches the keeper through a private event sent to the window.
 */
#include "app/ui/PVLOverlayShape.h"

#include "platform/displays/Compositing.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QWidget>

namespace PVLOverlayShape {

bool needed()
{
    return !pvl::compositingProbe().compositorRunning();
}

QRegion outline(const QRect& rect, int width)
{
    if (rect.isEmpty())
        return {};
    // With width 4, a 100 x 50 rectangle gets a 92 x 42 hole; one only 8 high has no inside left
    // and stays whole.
    const QRect inner = rect.adjusted(width, width, -width, -width);
    return inner.isEmpty() ? QRegion(rect) : QRegion(rect).subtracted(QRegion(inner));
}

QRegion strokeRegion(const QPainterPath& path, qreal width)
{
    if (path.isEmpty())
        return {};
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    QRegion region;
    // One polygon per sub-path keeps the scan conversion of a long stroke local.
    for (const QPolygonF& polygon : stroker.createStroke(path).toFillPolygons())
        region += QRegion(polygon.toPolygon(), Qt::WindingFill);
    return region;
}

void setShape(QWidget* window, const QRegion& region)
{
    if (!window)
        return;
    window->setMask(region.isEmpty() ? QRegion(0, 0, 1, 1) : region);
}

QRegion outlinesOfWidgets(const QWidget* window, const QWidget* root, int width)
{
    QRegion region;
    for (const QWidget* child : root->findChildren<QWidget*>()) {
        // isVisibleTo() ignores whether the window itself is shown yet. The second test drops
        // children that are windows of their own, which findChildren() also returns.
        if (!child->isVisibleTo(window) || child->window() != window)
            continue;
        const QRect r(child->mapTo(window, QPoint(0, 0)), child->size());
        if (r.contains(window->rect()))
            continue;
        region += outline(r, width);
    }
    return region;
}

namespace {

// The event refreshShapeOf() sends to a window; its keeper takes it.
QEvent::Type overlayShapeRefreshEvent()
{
    // Each registration reserves a new number, so the static keeps sender and filter on the same
    // one.
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

} // namespace

void refreshShapeOf(QWidget* window)
{
    if (!window)
        return;
    QEvent event(overlayShapeRefreshEvent());
    QCoreApplication::sendEvent(window, &event);
}

// The window owns the keeper as its child, so m_window stays valid for the keeper's life.
Keeper::Keeper(QWidget* window, std::function<QRegion()> shape)
    : QObject(window), m_window(window), m_shape(std::move(shape))
{
    watch(window);
}

void Keeper::watch(QObject* object)
{
    if (!object->isWidgetType())
        return;
    // Qt keeps one registration per filter and object, so watching a re-added child again does not
    // double its events.
    object->installEventFilter(this);
    for (QObject* child : object->children())
        watch(child);
}

bool Keeper::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == overlayShapeRefreshEvent()) {
        refresh();
        return true;
    }
    switch (event->type()) {
    case QEvent::ChildAdded:
        watch(static_cast<QChildEvent*>(event)->child());
        refresh();
        break;
    case QEvent::ChildRemoved:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
        // The window's own moves change nothing inside it.
        if (watched != m_window || event->type() != QEvent::Move)
            refresh();
        break;
    default:
        break;
    }
    return false;
}

void Keeper::refresh()
{
    if (m_pending)
        return;
    // Further changes are absorbed until apply() runs. Passing this as context drops the queued
    // call if the keeper is destroyed first.
    m_pending = true;
    QMetaObject::invokeMethod(
        this, [this] { apply(); }, Qt::QueuedConnection);
}

void Keeper::apply()
{
    m_pending = false;
    // Nothing is lost by skipping a hidden window, since its next Show event queues another pass.
    if (!m_window->isVisible())
        return;
    if (needed())
        setShape(m_window, m_shape());
    else if (!m_window->mask().isEmpty())
        m_window->clearMask();
}

} // namespace PVLOverlayShape
