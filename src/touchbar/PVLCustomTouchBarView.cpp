/*
 * Passes its own changes of size on to the children marked for it, measuring each change against
 * m_laidOutSize, which is brought up to date whenever it has been used.
 */
#include "touchbar/PVLCustomTouchBarView.h"

#include "app/PVLLog.h"
#include "touchbar/PVLTouchBarContainerView.h"

#include <QResizeEvent>

PVLCustomTouchBarView::PVLCustomTouchBarView(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void PVLCustomTouchBarView::_emojiSelected(QObject* sender)
{
    PVLLog("TB", "selected %1", sender ? sender->objectName() : QStringLiteral("(null)"));
}

void PVLCustomTouchBarView::setAutoresizesSubviews(bool on)
{
    m_autoresizesSubviews = on;
    // Without this starting size, the next resize would add a difference taken from an outdated
    // layout.
    m_laidOutSize = size();
}

void PVLCustomTouchBarView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_autoresizesSubviews || event->size() == m_laidOutSize)
        return;
    const QSize delta = event->size() - m_laidOutSize;
    m_laidOutSize = event->size();
    for (QObject* child : children()) {
        auto* view = qobject_cast<QWidget*>(child);
        // A child without the property reads as 0 and is left alone.
        if (!view || view->property(kAutoresizingMaskProperty).toInt() != kWidthAndHeightSizable)
            continue;
        // Only the size changes: growing from 100 to 140 widens a child of 80 to 120.
        const QRect frame(view->pos(), view->size() + delta);
        if (auto* container = qobject_cast<PVLTouchBarContainerView*>(view))
            container->setFrame(frame);
        else
            view->setGeometry(frame);
    }
}
