/*
 * Keeps a row of checkable buttons and one integer of modifier flags in step. The button array
 * follows the order of the flag table, so an index means the same toggle in both. A loaded number
 * is split into checked states by setValue, and a click sends the sum of the checked flags to
 * reportChange.
 */
#include "preferences/forms/PVLFormModifiers.h"

#include "platform/events/EventFlags.h"
#include "platform/events/KeyLabels.h"
#include "preferences/forms/PVLFormNumberText.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace {

// The flag doubles as the button's tag; the name becomes its object name, not its visible text.
struct Toggle
{
    quint64 flag;
    const char* name;
};
// In the order of the row, left to right; each shows the name of the key that carries
// the modifier on this keyboard.
constexpr Toggle kToggles[] = {
    {pvl::EventFlags::kShift, "shift"}, {pvl::EventFlags::kFn, "fn"},       {pvl::EventFlags::kControl, "ctrl"},
    {pvl::EventFlags::kOption, "opt"},  {pvl::EventFlags::kCommand, "cmd"},
};
// Has to follow the cmd entry if the table is reordered, as do the fixed indices in the header's
// accessors.
constexpr int kCommandIndex = 4;

} // namespace

PVLFormModifiers::PVLFormModifiers(QWidget* parent) : PVLFormConfigBaseCell(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(9, 2, 9, 2);
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(kToggles[i].name));
        button->setProperty("tag", qint64(kToggles[i].flag));
        button->setText(pvl::KeyLabels::modifierName(kToggles[i].flag));
        button->setCheckable(true);
        layout->addWidget(button);
        // The clicked signal is not emitted by setChecked, so loading a value reports no change.
        connect(button, &QToolButton::clicked, this, [this] { changeModifierState(); });
        m_buttons[i] = button;
    }
    layout->addStretch(1);

    // The base font size, through one font for all five: the command toggle's.
    const std::optional<double> delta = storedNumberForKey(kBaseFontSizeKey);
    if (delta && !initializedFonts()) {
        setInitializedFonts(true);
        QFont font = m_buttons[kCommandIndex]->font();
        font.setPointSizeF(font.pointSizeF() + *delta);
        for (QToolButton* b : m_buttons) {
            b->setFont(font);
            // Below the normal size the toggles take the small control size too.
            if (*delta < 0)
                b->setAttribute(Qt::WA_MacSmallSize);
        }
    }
}

bool PVLFormModifiers::fnDisabledByOption() const
{
    return formItem() && formItem()->formOption.toMap().value(QStringLiteral("DisableFN")).toBool();
}

void PVLFormModifiers::setupWithFieldDictionary()
{
    if (fnDisabledByOption())
        fn()->setEnabled(false);
}

QToolButton* PVLFormModifiers::buttonWithTag(qint64 tag) const
{
    for (QToolButton* b : m_buttons)
        if (b->property("tag").toLongLong() == tag)
            return b;
    return nullptr;
}

void PVLFormModifiers::setValue(const QVariant& value)
{
    const std::optional<double> number = PVLFormNumberText::numberOfValue(value);
    const qint64 flags = number ? qint64(*number) : 0;
    // In two's complement -1 has every bit set, so without its own test it would turn all toggles
    // on.
    for (size_t i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setChecked(flags != -1 && (quint64(flags) & kToggles[i].flag));
}

void PVLFormModifiers::setDisabled(bool disabled)
{
    PVLFormConfigBaseCell::setDisabled(disabled);
    for (QToolButton* b : m_buttons)
        b->setEnabled(!disabled);
    // The loop above has just enabled fn along with the rest, so the option is applied again.
    if (fnDisabledByOption())
        fn()->setEnabled(false);
}

void PVLFormModifiers::changeModifierState()
{
    qint64 sum = 0;
    // The sum equals the bitwise union because each flag is added at most once and the flags share
    // no bits.
    for (size_t i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i]->isChecked())
            sum += qint64(kToggles[i].flag);
    reportChange(sum);
}
