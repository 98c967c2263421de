#include "preferences/forms/PVLGenericPopoverController.h"

#include <QLabel>
#include <QVBoxLayout>

PVLGenericPopoverController::PVLGenericPopoverController(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PVLGenericPopoverController"));
    auto* layout = new QVBoxLayout(this);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("instructionText"));
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    layout->addWidget(m_text);
}
