/*
 * Shows an icon set's name beside two flat buttons that open its web addresses. setupIconset()
 * stores each address in its button as a dynamic property, and a click reads it back from there
 * and passes it to the desktop. The header can therefore be set up again at any time without
 * touching the connections.
 */
#include "preferences/forms/PVLIconPickerHeaderView.h"

#include "platform/desktop/Desktop.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

PVLIconPickerHeaderView::PVLIconPickerHeaderView(QWidget* parent) : QWidget(parent)
{
    // A plain child widget does not paint its own background by default, so the grey set below
    // would not show without this.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f));
    p.setColor(QPalette::WindowText, Qt::white);
    setPalette(p);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    m_iconsetNameField = new QLabel(this);
    m_iconsetNameField->setProperty("tag", 1);
    QFont bold = m_iconsetNameField->font();
    bold.setBold(true);
    m_iconsetNameField->setFont(bold);
    // The stretch gives the name all spare width and pushes the buttons to the right edge.
    layout->addWidget(m_iconsetNameField, 1);
    m_linkButton = new QPushButton(tr("Website"), this);
    m_linkButton->setProperty("tag", 2);
    m_licenseLinkButton = new QPushButton(tr("License"), this);
    m_licenseLinkButton->setProperty("tag", 3);
    for (QPushButton* button : {m_linkButton, m_licenseLinkButton}) {
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        layout->addWidget(button);
    }
    connect(m_linkButton, &QPushButton::clicked, this, &PVLIconPickerHeaderView::openLink);
    connect(m_licenseLinkButton, &QPushButton::clicked, this, &PVLIconPickerHeaderView::openLicenseLink);
}

void PVLIconPickerHeaderView::setupIconset(const QString& name, const QString& link, const QString& licenseLink)
{
    m_iconsetNameField->setText(name);
    m_linkButton->setProperty("representedObject", link);
    m_licenseLinkButton->setProperty("representedObject", licenseLink);
}

void PVLIconPickerHeaderView::openLink()
{
    openAddress(m_linkButton);
}

void PVLIconPickerHeaderView::openLicenseLink()
{
    openAddress(m_licenseLinkButton);
}

void PVLIconPickerHeaderView::openAddress(const QPushButton* button)
{
    const QUrl url(button->property("representedObject").toString());
    // A set whose address is missing stores an empty string, as does a header not set up yet in
    // effect; the click then does nothing.
    if (url.isValid() && !url.isEmpty())
        pvl::desktop().openURL(url);
}
