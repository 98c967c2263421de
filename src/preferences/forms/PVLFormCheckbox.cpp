/*
 * Shows a stored number as the state of a box and sends clicks back as 1 or 0. Values enter
 * through setValue(), which reports nothing, and leave through checkboxChanged(), which runs on
 * user clicks, so showing a value cannot loop back as an edit.
 */
#include "preferences/forms/PVLFormCheckbox.h"

#include "app/ui/PVLWrappingCheckbox.h"
#include "preferences/forms/PVLFormNumberText.h"

#include <QHBoxLayout>

PVLFormCheckbox::PVLFormCheckbox(QWidget* parent) : PVLFormConfigBaseCell(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(9, 2, 2, 2);
    m_checkbox = new PVLWrappingCheckbox(this);
    m_checkbox->setObjectName(QStringLiteral("checkbox"));
    m_checkbox->setProperty("tag", 1);
    layout->addWidget(m_checkbox, 1);
    // Clicks only: a value shown by setValue is no change.
    connect(m_checkbox, &QCheckBox::clicked, this, [this] { checkboxChanged(); });
    applyBaseFontSize({m_checkbox});
}

void PVLFormCheckbox::setupWithFieldDictionary()
{
    if (formItem())
        m_checkbox->setTitle(formItem()->formLabel1);
}

void PVLFormCheckbox::setValue(const QVariant& value)
{
    // Nothing, and values that are no number (or numeric text), untick the box.
    const std::optional<double> number = PVLFormNumberText::numberOfValue(value);
    // The fraction is cut off before the sign is tested: 0.5 unticks the box, 2 ticks it and -1
    // shows the mixed state.
    const qint64 state = number ? qint64(*number) : 0;
    m_checkbox->setCheckState(state == 0 ? Qt::Unchecked : state < 0 ? Qt::PartiallyChecked : Qt::Checked);
}

void PVLFormCheckbox::checkboxChanged()
{
    reportChange(m_checkbox->checkState() == Qt::Checked ? 1 : 0);
}

QWidget* PVLFormCheckbox::keyView() const
{
    return m_checkbox;
}

void PVLFormCheckbox::setDisabled(bool disabled)
{
    // The base class is told as well, so its own disabled handling still runs.
    PVLFormConfigBaseCell::setDisabled(disabled);
    m_checkbox->setEnabled(!disabled);
}
