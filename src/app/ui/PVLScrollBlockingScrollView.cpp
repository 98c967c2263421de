/*
 * Routes each wheel event by keyboard focus and scroll position, sending a copy to the parent
 * widget when the bar is already at the end being scrolled towards.
 */
#include "app/ui/PVLScrollBlockingScrollView.h"

#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>

void PVLScrollBlockingScrollView::wheelEvent(QWheelEvent* event)
{
    QWidget* focus = QApplication::focusWidget();
    if (focus && widget() && widget()->isAncestorOf(focus)) {
        QScrollArea::wheelEvent(event);
        return;
    }
    const QScrollBar* bar = verticalScrollBar();
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->pixelDelta().y();
    // Content that fits has equal minimum and maximum, so both flags hold and either direction is
    // forwarded.
    const bool atEnd = bar->value() >= bar->maximum();
    const bool atStart = bar->value() <= bar->minimum();
    QWidget* next = parentWidget();
    if (next && ((atEnd && delta < 0) || (atStart && delta > 0))) {
        // The copy needs its position in the receiver's coordinates.
        const QPointF position = mapTo(next, event->position().toPoint());
        QWheelEvent forwarded(position, event->globalPosition(), event->pixelDelta(), event->angleDelta(),
                              event->buttons(), event->modifiers(), event->phase(), event->inverted(), event->source());
        QCoreApplication::sendEvent(next, &forwarded);
    }
    QScrollArea::wheelEvent(event);
}
