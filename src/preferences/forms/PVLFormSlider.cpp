/*
 * Pairs an integer slider with an editable text for one number and reports a change made in
 * either. The slider keeps the number in hundredths, and the text is formatted from what the
 * slider holds, unless the user is typing. Two flags stop the controls from answering each other:
 * m_moving mutes the slider's signal while code moves it, and m_triggeredByInput lets one setValue
 * pass without rewriting the typed text.
 */
#include "preferences/forms/PVLFormSlider.h"

#include "preferences/forms/PVLFormNumberText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include <cmath>
#include <limits>

namespace {

// Rounds to the nearest hundredth, so 12.346 becomes 1235. The clamp comes before the cast because
// converting a double beyond int's range is undefined.
int scaled(double value)
{
    const double s = std::round(value * PVLFormSlider::kScale);
    constexpr double kLimit = std::numeric_limits<int>::max();
    return int(std::clamp(s, -kLimit, kLimit));
}

} // namespace

PVLFormSlider::PVLFormSlider(QWidget* parent) : PVLFormConfigBaseCell(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(9, 2, 2, 2);
    m_label = new QLabel(this);
    m_label->setProperty("tag", 1);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("slider"));
    m_slider->setProperty("tag", 2);
    m_valueText = new QLineEdit(this);
    m_valueText->setObjectName(QStringLiteral("editableValueLabel"));
    m_valueText->setProperty("tag", 3);
    m_valueText->setFixedWidth(70);
    layout->addWidget(m_label);
    layout->addWidget(m_slider, 1);
    layout->addWidget(m_valueText);
    setRange(kDefaultMinimum, kDefaultMaximum);
    m_valueText->setText(formattedValue(sliderValue()));

    // textEdited fires for the user's edits but not for setText, so text written by setValue or
    // sliderChanged does not come back as input.
    connect(m_valueText, &QLineEdit::textEdited, this, [this] { controlTextDidChange(m_valueText); });
    connect(m_valueText, &QLineEdit::returnPressed, this, [this] { controlTextDidChange(m_valueText); });
    connect(m_slider, &QSlider::valueChanged, this, [this] {
        if (!m_moving)
            sliderChanged();
    });
    applyBaseFontSize({m_slider, m_label, m_valueText});
}

void PVLFormSlider::setRange(double minimum, double maximum)
{
    // New bounds can push the slider's value to an end, which emits valueChanged; the flag keeps
    // that from being reported as the user's change.
    m_moving = true;
    m_slider->setRange(scaled(minimum), scaled(maximum));
    m_moving = false;
}

float PVLFormSlider::sliderValue() const
{
    return float(m_slider->value() / kScale);
}

float PVLFormSlider::sliderMinimum() const
{
    return float(m_slider->minimum() / kScale);
}

float PVLFormSlider::sliderMaximum() const
{
    return float(m_slider->maximum() / kScale);
}

void PVLFormSlider::setupWithFieldDictionary()
{
    const PVLFormItemPtr& item = formItem();
    if (!item)
        return;
    m_label->setText(item->formLabel1);
    // A bound the item leaves out keeps the slider's present one, so an item may give just a
    // maximum.
    double minimum = sliderMinimum();
    double maximum = sliderMaximum();
    if (const std::optional<double> max = PVLFormNumberText::numberOfValue(item->maxValue))
        maximum = float(*max);
    if (const std::optional<double> min = PVLFormNumberText::numberOfValue(item->minValue))
        minimum = float(*min);
    setRange(minimum, maximum);
}

void PVLFormSlider::moveSlider(double value)
{
    m_moving = true;
    m_slider->setValue(scaled(float(value)));
    m_moving = false;
}

void PVLFormSlider::setValue(const QVariant& value)
{
    const std::optional<double> number = PVLFormNumberText::numberOfValue(value);
    if (!number) {
        // Nothing (and values of other kinds): the slider and the text show 0.
        moveSlider(0);
        m_valueText->setText(QStringLiteral("0"));
        return;
    }
    moveSlider(*number);
    if (m_triggeredByInput)
        m_triggeredByInput = false;
    else
        m_valueText->setText(formattedValue(sliderValue()));
}

void PVLFormSlider::sliderChanged()
{
    // Read once before the report, so that the reported number and the text agree even if the
    // report moves the slider.
    const double value = sliderValue();
    reportChange(value);
    m_valueText->setText(formattedValue(value));
}

void PVLFormSlider::controlTextDidChange(QObject* sender)
{
    if (sender != m_valueText)
        return;
    // Set before reportChange, so that a setValue made during the report already leaves the typed
    // text alone.
    m_triggeredByInput = true;
    QString text = m_valueText->text();
    const PVLFormItemPtr& item = formItem();
    if (item && !item->formLabel2.isEmpty())
        text.remove(item->formLabel2);
    const double value = PVLFormNumberText::readNumber(text);
    // Reported as typed, before the slider limits it: with a range of 0 to 100, typing 150 reports
    // 150 while the slider stops at 10000 hundredths.
    reportChange(value);
    moveSlider(value);
}

QString PVLFormSlider::formattedValue(double value) const
{
    const QString number = PVLFormNumberText::localeText(value);
    const PVLFormItemPtr& item = formItem();
    return item && !item->formLabel2.isEmpty() ? QStringLiteral("%1 %2").arg(number, item->formLabel2) : number;
}

QWidget* PVLFormSlider::keyView() const
{
    return m_slider;
}

void PVLFormSlider::setDisabled(bool disabled)
{
    PVLFormConfigBaseCell::setDisabled(disabled);
    m_slider->setEnabled(!disabled);
}
