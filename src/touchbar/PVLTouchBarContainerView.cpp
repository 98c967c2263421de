/*
 * Sets the container's geometry, comparing widths first, since width() gives the old value only
 * until setGeometry() runs.
 */
#include "touchbar/PVLTouchBarContainerView.h"

#include "platform/core/NotificationCenter.h"

PVLTouchBarContainerView::PVLTouchBarContainerView(QWidget* parent) : QWidget(parent) { }

void PVLTouchBarContainerView::setFrame(const QRect& frame)
{
    if (frame.width() != width())
        pvl::NotificationCenter::defaultCenter().post(QLatin1String(kForceUpdateTouchBarFrames));
    setGeometry(frame);
}
