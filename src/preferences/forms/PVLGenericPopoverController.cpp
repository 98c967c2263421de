#include "preferences/forms/PVLGenericPopoverController.h"

#include "model/vocabulary/PVLLocalization.h"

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
    m_text->setText(pvl::localizedString(
        "Press the keyboard shortcut you want to record now: any number of modifier keys (cmd, ctrl, opt, "
        "shift, fn) together with one normal key. Escape cancels."));
    layout->addWidget(m_text);
}
