/*
 * Tells the delegate about a changed parent once QWidget has handled the event, provided the
 * delegate still exists and implements the interface.
 */
#include "touchbar/PVLTagView.h"

#include <QEvent>

PVLTagView::PVLTagView(QWidget* parent) : QWidget(parent) { }

bool PVLTagView::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange) {
        if (auto* d = dynamic_cast<PVLTagViewDelegate*>(m_delegate.data()))
            d->didMoveToSuperview(this);
    }
    return handled;
}
