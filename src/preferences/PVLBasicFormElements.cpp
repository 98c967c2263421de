#include "preferences/PVLBasicFormElements.h"

#include "model/PVLData.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// The normal background of the add button in dark appearance.
const QColor kDarkAddBackground = QColor::fromRgbF(0.423f, 0.424f, 0.42f, 1.0f);

template <class Cell> void build(Cell& cell, bool withTitle)
{
    auto* layout = new QHBoxLayout(&cell);
    cell.addActionButton = new QPushButton(QStringLiteral("+"), &cell);
    cell.addActionButton->setObjectName(QStringLiteral("addActionButton"));
    cell.addActionButton->setProperty("tag", 2);
    layout->addWidget(cell.addActionButton);
    if (withTitle) {
        cell.addTitleLabel = new QLabel(&cell);
        cell.addTitleLabel->setObjectName(QStringLiteral("addTitleLabel"));
        cell.addTitleLabel->setProperty("tag", 1);
        layout->addWidget(cell.addTitleLabel, 1);
    }
}

} // namespace

PVLFormNoActionCell::PVLFormNoActionCell(bool withTitle, QWidget* parent) : QWidget(parent)
{
    build(*this, withTitle);
    colorAddButton();
}

void PVLFormNoActionCell::colorAddButton()
{
    m_coloring = true;
    const QPalette& p = palette();
    const QString accent = p.color(QPalette::Highlight).name();
    if (pvl::PVLData::isDarkMode(&p)) {
        addActionButton->setStyleSheet(
            QStringLiteral("QPushButton { border: 1px solid white; color: white; background: %1; }")
                .arg(kDarkAddBackground.name()));
    } else {
        addActionButton->setStyleSheet(
            QStringLiteral("QPushButton { border: 1px solid %1; color: %1; background: white; }"
                           "QPushButton:pressed { background: %1; color: white; }")
                .arg(accent));
    }
    m_coloring = false;
}

void PVLFormNoActionCell::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The appearance (or the accent colour) changed: recolour at once.
    if (event->type() == QEvent::PaletteChange && !m_coloring && addActionButton)
        colorAddButton();
}

PVLFormNoTriggerCell::PVLFormNoTriggerCell(QWidget* parent) : QWidget(parent)
{
    build(*this, true);
}
