#include "preferences/PVLBasicFormElements.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

template <class Cell>
void build(Cell& cell, bool withTitle)
{
    auto* layout = new QHBoxLayout(&cell);
    cell.addActionButton = new QPushButton(QStringLiteral("+"), &cell);
    cell.addActionButton->setObjectName(QStringLiteral("addActionButton"));
    layout->addWidget(cell.addActionButton);
    if (withTitle) {
        cell.addTitleLabel = new QLabel(&cell);
        cell.addTitleLabel->setObjectName(QStringLiteral("addTitleLabel"));
        layout->addWidget(cell.addTitleLabel, 1);
    }
}

} // namespace

PVLFormNoActionCell::PVLFormNoActionCell(bool withTitle, QWidget* parent) : QWidget(parent)
{
    build(*this, withTitle);
}

PVLFormNoTriggerCell::PVLFormNoTriggerCell(QWidget* parent) : QWidget(parent)
{
    build(*this, true);
}
