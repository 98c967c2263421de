/*
 * Backs the form of a HUD action. Loading parses the row's launch path into plain members, the
 * form then reads and writes those members by field id, and saving serialises them back together
 * with the action number. Nothing here writes to the row before that save. The colour can also
 * change later than the call that asked for it: performAction opens a dialog and returns, and the
 * choice arrives through a signal.
 */
#include "legacyprefs/PVLHUDActionConfigurator.h"

#include "app/PVLLog.h"
#include "legacyprefs/PVLSecondsSheet.h"
#include "model/Gesture.h"
#include "model/vocabulary/PVLLocalization.h"
#include "preferences/forms/PVLFormButton.h"
#include "preferences/forms/PVLFormService.h"

#include <QColorDialog>
#include <QImage>

#include <cmath>

namespace {

constexpr qint64 kShowHUD = 254;

} // namespace

PVLSheetDescription PVLHUDActionConfigurator::description() const
{
    using K = PVLSheetField::Kind;
    const auto t = [](const char* text) { return pvl::localizedString(text); };
    PVLSheetDescription d;
    d.title = t("Show HUD Overlay");
    d.saveTitle = t("OK");
    // Entries with an id are served by fieldValue, setFieldValue or performAction under that same
    // id; titles and separators carry none. The doubled ampersand is Qt's way to show a single
    // one, which would otherwise mark a mnemonic.
    d.fields = {
        {K::Title, {}, t("HUD Title:"), {}},
        {K::TextField, kTitle, {}, {}},
        {K::Title, {}, t("HUD Detail Text:"), {}},
        {K::TextField, kDetail, {}, {}},
        {K::Button, kCharacterPalette, t("Emoji && Symbols"), {}},
        {K::Separator, {}, {}, {}},
        {K::Title, {}, t("Background Color:"), {}},
        {K::Button, kBackground, t("Background Color"), {}},
        {K::Title, {}, t("Duration to show (seconds):"), {}},
        {K::TextField, kDuration, {}, {}},
        {K::Popup,
         kDirection,
         {},
         {{t("No Slide Animation"), 0},
          {t("Slide Up"), 1},
          {t("Slide Down"), 2},
          {t("Slide Left"), 3},
          {t("Slide Right"), 4}}},
    };
    return d;
}

void PVLHUDActionConfigurator::loadFromRow(Gesture* row)
{
    gesture = row;
    // A null row takes the same path with an empty string, so there is no separate set-up for it.
    const PVLHUDSettings s =
        PVLHUDSettings::fromJSON(row ? row->launchPath() : QString(), PVLHUDSettings::sheetDefaults());
    hudTitle = s.title;
    hudDetailText = s.detail;
    // A background text that does not parse leaves all four components at zero, which shows as
    // fully transparent black.
    backgroundColor = PVLColorString::components(s.background).value_or(PVLColorString::RGBA{});
    showDuration = s.duration;
    slideDirection = s.slideDirection;
    // This makes the text null, so fieldValue formats the duration just loaded instead of showing
    // what was typed before.
    m_durationText.clear();
}

PVLHUDSettings PVLHUDActionConfigurator::settings() const
{
    PVLHUDSettings s;
    s.title = hudTitle;
    s.detail = hudDetailText;
    s.background = PVLColorString::fromComponents(backgroundColor);
    s.duration = showDuration;
    s.slideDirection = slideDirection;
    return s;
}

void PVLHUDActionConfigurator::saveIntoRow(Gesture* row) const
{
    if (!row)
        return;
    row->setLaunchPath(settings().toJSON());
    row->setAction(kShowHUD);
}

QColor PVLHUDActionConfigurator::color() const
{
    // Components run from 0 to 255, alpha included: 25.5 becomes 0.1 and 173.4 becomes 0.68. The
    // clamp touches only the QColor handed out; backgroundColor keeps its numbers.
    const auto unit = [](double v) { return std::clamp(v / 255.0, 0.0, 1.0); };
    return QColor::fromRgbF(float(unit(backgroundColor[0])), float(unit(backgroundColor[1])),
                            float(unit(backgroundColor[2])), float(unit(backgroundColor[3])));
}

void PVLHUDActionConfigurator::setColor(const QColor& color)
{
    // An invalid colour leaves the old numbers in place.
    if (color.isValid())
        backgroundColor = {color.redF() * 255.0, color.greenF() * 255.0, color.blueF() * 255.0, color.alphaF() * 255.0};
}

QVariant PVLHUDActionConfigurator::fieldValue(const QString& id) const
{
    if (id == kTitle)
        return hudTitle;
    if (id == kDetail)
        return hudDetailText;
    // Typed text is returned as typed, so a half-finished number is not reformatted under the
    // cursor.
    if (id == kDuration)
        return m_durationText.isNull() ? PVLFormService::formattedValue(showDuration) : m_durationText;
    if (id == kDirection)
        return slideDirection;
    if (id == kBackground) {
        QImage swatch(24, 24, QImage::Format_ARGB32);
        swatch.fill(color());
        return QVariantMap{{PVLFormButton::kDisplay, PVLColorString::fromComponents(backgroundColor)},
                           {PVLFormButton::kIcon, swatch}};
    }
    return {};
}

void PVLHUDActionConfigurator::setFieldValue(const QString& id, const QVariant& value)
{
    if (id == kTitle) {
        hudTitle = value.toString();
    } else if (id == kDetail) {
        hudDetailText = value.toString();
    } else if (id == kDuration) {
        // A text that is no number leaves the duration as it was.
        m_durationText = value.toString();
        showDuration = PVLSecondsSheet::secondsOf(m_durationText).value_or(showDuration);
    } else if (id == kDirection) {
        slideDirection = value.toLongLong();
    }
}

void PVLHUDActionConfigurator::performAction(const QString& id)
{
    if (id == kCharacterPalette) {
        PVLLog("FORM",
               "the character palette is not available on this system; type emoji with the desktop's own input");
        return;
    }
    if (id != kBackground)
        return;
    // The dialog has no parent and nobody keeps the pointer, so deletion on close is what frees
    // it.
    auto* dialog = new QColorDialog(color());
    dialog->setOption(QColorDialog::ShowAlphaChannel);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog can outlive the sheet, because open() returns at once. The lambda therefore holds
    // its own share of the alive flag, which the destructor sets to false, and tests it before
    // touching any member.
    QObject::connect(dialog, &QColorDialog::colorSelected, dialog, [this, alive = m_alive](const QColor& chosen) {
        if (!*alive)
            return;
        setColor(chosen);
        changed();
    });
    dialog->open();
}
