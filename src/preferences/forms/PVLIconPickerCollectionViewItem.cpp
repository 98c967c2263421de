/*
 * Shows one picture scaled into a clickable cell, keeping the unscaled picture so that each resize
 * scales from the original and loses no quality.
 */
#include "preferences/forms/PVLIconPickerCollectionViewItem.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QVBoxLayout>

PVLIconPickerCollectionViewItem::PVLIconPickerCollectionViewItem(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    m_iconView = new QLabel(this);
    m_iconView->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_iconView);
    setCursor(Qt::PointingHandCursor);
}

void PVLIconPickerCollectionViewItem::setImage(const QImage& image)
{
    m_image = image;
    showImage();
}

void PVLIconPickerCollectionViewItem::showImage()
{
    if (m_image.isNull()) {
        m_iconView->clear();
        return;
    }
    // A label without room yet would give an empty target size, and scaling to that yields a null
    // image.
    const QSize room = m_iconView->contentsRect().size().expandedTo(QSize(1, 1));
    m_iconView->setPixmap(QPixmap::fromImage(m_image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void PVLIconPickerCollectionViewItem::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    showImage();
}

void PVLIconPickerCollectionViewItem::mousePressEvent(QMouseEvent* event)
{
    // Fires on the press, not the release. A connected slot must not delete the item on the spot,
    // since the base class handler still runs on it.
    if (event->button() == Qt::LeftButton)
        emit clicked();
    QWidget::mousePressEvent(event);
}
