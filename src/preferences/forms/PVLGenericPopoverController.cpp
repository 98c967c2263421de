/*
 * Shows one wrapped label that tells the user how to record a shortcut, with the modifier key
 * names joined by commas and put into the translated sentence.
 */
#include "preferences/forms/PVLGenericPopoverController.h"

#include "model/vocabulary/PVLLocalization.h"
#include "platform/events/KeyLabels.h"

#include <QLabel>
#include <QVBoxLayout>

PVLGenericPopoverController::PVLGenericPopoverController(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PVLGenericPopoverController"));
    auto* layout = new QVBoxLayout(this);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("instructionText"));
    m_text->setWordWrap(true);
    // Plain text keeps Qt from taking markup characters in a key name or translation for rich
    // text.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setText(pvl::localizedString("Press the keyboard shortcut you want to record now: any number of modifier "
                                         "keys (%1) together with one normal key. Escape cancels.")
                        .arg(pvl::KeyLabels::modifierNames(pvl::KeyLabels::kRoles).join(QLatin1String(", "))));
    layout->addWidget(m_text);
}
