/*
 * Lets the user edit two values of a trigger row by way of copies: loadFromRow() reads them from
 * the row, the field accessors change only the copies, and saveIntoRow() writes them back. The
 * typed delay stays raw text until confirm() turns it into a number, so that step has to come
 * before the save.
 */
#include "legacyprefs/PVLMoveMouseToCornerWC.h"

#include "legacyprefs/PVLSecondsSheet.h"
#include "model/Gesture.h"
#include "model/vocabulary/PVLLocalization.h"
#include "preferences/forms/PVLFormService.h"

#include <cmath>

PVLSheetDescription PVLMoveMouseToCornerWC::description() const
{
    using K = PVLSheetField::Kind;
    const auto t = [](const char* text) { return pvl::localizedString(text); };
    PVLSheetDescription d;
    d.title = t("Move Mouse To Corner");
    d.saveTitle = t("OK");
    d.fields = {
        {K::Checkbox, kAllowDragging, t("Also trigger while a mouse button is pressed (dragging)"), {}},
        {K::Title, {}, t("Delay before triggering (seconds):"), {}},
        {K::TextField, kDelay, {}, {}},
    };
    return d;
}

void PVLMoveMouseToCornerWC::loadFromRow(Gesture* row)
{
    gesture = row;
    if (!row)
        return;
    allowDragging = row->triggerOnDown() != 0;
    const double delay = row->repeatDelay();
    // A NaN or infinite stored delay is shown, and later saved, as 0.
    delayBeforeTriggering = std::isfinite(delay) ? delay : 0;
    // clear() makes the string null, which fieldValue() and confirm() take as "not edited".
    m_delayText.clear();
}

void PVLMoveMouseToCornerWC::saveIntoRow(Gesture* row) const
{
    if (!row)
        return;
    row->setTriggerOnDown(allowDragging ? 1 : 0);
    row->setRepeatDelay(delayBeforeTriggering);
}

QVariant PVLMoveMouseToCornerWC::fieldValue(const QString& id) const
{
    if (id == kAllowDragging)
        return allowDragging;
    if (id == kDelay)
        return m_delayText.isNull() ? PVLFormService::formattedValue(delayBeforeTriggering) : m_delayText;
    return {};
}

void PVLMoveMouseToCornerWC::setFieldValue(const QString& id, const QVariant& value)
{
    if (id == kAllowDragging)
        allowDragging = value.toBool();
    else if (id == kDelay)
        m_delayText = value.toString();
}

void PVLMoveMouseToCornerWC::confirm()
{
    if (!m_delayText.isNull()) {
        // Text that gives no number keeps the delay loaded before.
        delayBeforeTriggering = PVLSecondsSheet::secondsOf(m_delayText).value_or(delayBeforeTriggering);
        // Back to null, so the field shows the formatted number again.
        m_delayText = QString();
    }
    save();
}
