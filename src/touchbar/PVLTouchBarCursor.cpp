/*
 * A plain widget whose constructor makes Qt pass mouse events through to whatever lies beneath.
 */
#include "touchbar/PVLTouchBarCursor.h"

PVLTouchBarCursor::PVLTouchBarCursor(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}
