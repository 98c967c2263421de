/*
 * Scrolls an area horizontally by filtering the whole application's events and acting on those
 * aimed at the area or its descendants. Wheel events move the scroll bar directly. A left press is
 * noted and passed on, and moves are swallowed once it has become a drag. The release that ends a
 * drag is replaced by one far outside the widget.
 */
#include "touchbar/PVLTouchBarScrolling.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <cstdlib>

PVLTouchBarScrolling::PVLTouchBarScrolling(QScrollArea* area) : QObject(area), m_area(area)
{
    // The content's buttons take the presses: the events are seen on their way there.
    qApp->installEventFilter(this);
}

PVLTouchBarScrolling::~PVLTouchBarScrolling()
{
    // The application object may already be gone when the area is destroyed late in shutdown.
    if (qApp)
        qApp->removeEventFilter(this);
}

bool PVLTouchBarScrolling::scrollable() const
{
    return m_area && m_area->horizontalScrollBar()->maximum() > m_area->horizontalScrollBar()->minimum();
}

bool PVLTouchBarScrolling::inArea(QObject* object) const
{
    // The application filter also sees objects that are not widgets, such as windows, and the cast
    // rules them out.
    auto* widget = qobject_cast<QWidget*>(object);
    return widget && m_area && (widget == m_area || m_area->isAncestorOf(widget));
}

bool PVLTouchBarScrolling::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (m_replaying ||
        (type != QEvent::Wheel && type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
         type != QEvent::MouseButtonRelease) ||
        !inArea(watched))
        return false;
    QScrollBar* bar = m_area->horizontalScrollBar();
    if (type == QEvent::Wheel) {
        if (!scrollable())
            return false;
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint pixels = wheel->pixelDelta();
        const QPoint angle = wheel->angleDelta();
        // The larger of the two directions; a mouse wheel turns only the vertical one.
        const auto larger = [](QPoint d) { return std::abs(d.x()) > std::abs(d.y()) ? d.x() : d.y(); };
        // Pixel deltas are used as they are; otherwise 120 units of angle count as one notch. With
        // a single step of 20 and 3 wheel lines, one notch of 120 gives 120 / 120 * 20 * 3 = 60,
        // which is subtracted from the bar's value.
        const int step = !pixels.isNull()
            ? larger(pixels)
            : int(larger(angle) / 120.0 * bar->singleStep() * QApplication::wheelScrollLines());
        bar->setValue(bar->value() - step);
        return true;
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint global = mouse->globalPosition().toPoint();
    switch (type) {
    case QEvent::MouseButtonPress:
        if (mouse->button() == Qt::LeftButton) {
            m_pressed = true;
            m_dragging = false;
            m_pressGlobal = global;
            // The drag is measured from this starting value and not from move to move, so rounding
            // does not add up.
            m_pressValue = bar->value();
        }
        return false;
    case QEvent::MouseMove:
        // A move without the left button held is never treated as a drag, even if the release went
        // unseen.
        if (!m_pressed || !(mouse->buttons() & Qt::LeftButton))
            return false;
        if (!m_dragging && scrollable() &&
            std::abs(global.x() - m_pressGlobal.x()) >= QApplication::startDragDistance())
            m_dragging = true;
        if (!m_dragging)
            return false;
        // Pressed at x = 400 with the bar at 50, a pointer at 370 gives 50 - (-30) = 80. The bar
        // clamps the value to its range.
        bar->setValue(m_pressValue - (global.x() - m_pressGlobal.x()));
        return true;
    default: // release
        if (mouse->button() != Qt::LeftButton)
            return false;
        m_pressed = false;
        // Without a drag the release goes through and the button is clicked as usual.
        if (!m_dragging)
            return false;
        m_dragging = false;
        // The widget pressed gets its release far off itself: a button comes up unclicked.
        QMouseEvent away(QEvent::MouseButtonRelease, QPointF(-100000, -100000), mouse->globalPosition(),
                         mouse->button(), mouse->buttons(), mouse->modifiers());
        // The substitute release passes through this same application filter, and the flag lets it
        // go straight to the widget.
        m_replaying = true;
        QCoreApplication::sendEvent(watched, &away);
        m_replaying = false;
        return true;
    }
}
