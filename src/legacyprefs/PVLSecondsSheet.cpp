/*
 * Model of a sheet that edits a single number. Typed text collects in fieldText and is parsed into
 * seconds only by confirm(), which has to run before saveIntoRow, since that writes seconds alone.
 * A null fieldText means the field is not being edited, and the formatted number is shown instead.
 */
#include "legacyprefs/PVLSecondsSheet.h"

#include "model/Gesture.h"
#include "preferences/forms/PVLFormService.h"

#include <cmath>

std::optional<double> PVLSecondsSheet::secondsOf(const QString& text)
{
    const QVariant n = PVLFormService::numberFromText(text.trimmed());
    if (!n.isValid() || !std::isfinite(n.toDouble()))
        return std::nullopt;
    return n.toDouble();
}

PVLSecondsSheet::PVLSecondsSheet(QString className, QString title, QString label, double initial, qint64 action)
    : seconds(initial),
      m_className(std::move(className)),
      m_title(std::move(title)),
      m_label(std::move(label)),
      m_action(action)
{ }

PVLSheetDescription PVLSecondsSheet::description() const
{
    using K = PVLSheetField::Kind;
    PVLSheetDescription d;
    d.title = m_title;
    d.fields = {{K::Title, {}, m_label, {}}, {K::TextField, kField, {}, {}}};
    return d;
}

void PVLSecondsSheet::loadFromRow(Gesture* row)
{
    if (row)
        seconds = secondsOf(row->launchPath()).value_or(seconds);
    // clear() makes the string null, not just empty, so fieldValue shows the loaded number.
    fieldText.clear();
}

void PVLSecondsSheet::saveIntoRow(Gesture* row) const
{
    if (!row)
        return;
    row->setLaunchPath(PVLFormService::formattedValue(seconds));
    row->setAction(m_action);
}

QVariant PVLSecondsSheet::fieldValue(const QString& id) const
{
    if (id != kField)
        return {};
    return fieldText.isNull() ? PVLFormService::formattedValue(seconds) : fieldText;
}

void PVLSecondsSheet::setFieldValue(const QString& id, const QVariant& value)
{
    if (id == kField)
        fieldText = value.toString();
}

void PVLSecondsSheet::confirm()
{
    if (!fieldText.isNull()) {
        seconds = secondsOf(fieldText).value_or(seconds);
        fieldText = QString();
    }
    // Comes last: it ends the sheet at once, and the end handler may write the row from seconds.
    save();
}
