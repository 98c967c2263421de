/*
 * Swaps a button's icon between two stored pictures as the pointer enters and leaves.
 */
#include "app/ui/PVLMenuHoverButton.h"

PVLMenuHoverButton::PVLMenuHoverButton(const QIcon& image, const QIcon& alternateImage, QWidget* parent)
    : QPushButton(parent)
{
    setFlat(true);
    setIcon(image);
    // The icon must be set before this call, because setup() reads the main picture back from
    // icon().
    setup(alternateImage);
}

void PVLMenuHoverButton::setup(const QIcon& alternateImage)
{
    setAttribute(Qt::WA_Hover);
    m_hoverImage = alternateImage;
    m_mainImage = icon();
}

void PVLMenuHoverButton::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    setIcon(m_hoverImage);
    update();
}

void PVLMenuHoverButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    setIcon(m_mainImage);
    update();
}
