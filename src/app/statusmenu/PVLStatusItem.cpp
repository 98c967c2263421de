/*
 * Wraps one QSystemTrayIcon as a status item: its activation becomes the clicked signal, and
 * picture, tool tip and visibility are passed on to it. The length is only stored and does not
 * change what is drawn. The constructor sets a picture before showing the tray icon, so that it
 * does not appear empty.
 */
#include "app/statusmenu/PVLStatusItem.h"

#include "app/statusmenu/PVLStatusMenuImages.h"
#include "model/PVLData.h"

#include <QSystemTrayIcon>

namespace {
// The icon's size in the status area, in points.
constexpr int kIconPoints = 22;
} // namespace

PVLStatusItem::PVLStatusItem(double length, QObject* parent)
    : QObject(parent), m_tray(new QSystemTrayIcon(this)), m_length(length)
{
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Left and context clicks count alike; a double or middle click has a reason of its own
        // and is ignored.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context)
            emit clicked();
    });
    setImage(PVLStatusIconImage::normal());
    m_tray->show();
}

PVLStatusItem::~PVLStatusItem()
{
    m_tray->hide();
}

void PVLStatusItem::setImage(const PVLStatusIconImage& image)
{
    m_image = image;
    // Template pictures follow the appearance, as the status area of a light or dark
    // desktop shows them.
    const QColor templateColour = pvl::PVLData::isDarkMode() ? Qt::white : Qt::black;
    QIcon icon =
        PVLStatusMenuImages::icon(image.name, QSize(kIconPoints, kIconPoints), image.isTemplate, templateColour);
    m_tray->setIcon(icon);
}

void PVLStatusItem::setButtonHidden(bool hidden)
{
    m_buttonHidden = hidden;
    m_tray->setVisible(!hidden);
}

QString PVLStatusItem::toolTip() const
{
    return m_tray->toolTip();
}

void PVLStatusItem::setToolTip(const QString& toolTip)
{
    m_tray->setToolTip(toolTip);
}

QRect PVLStatusItem::geometry() const
{
    return m_tray->geometry();
}
