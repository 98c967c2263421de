/*
 * Edits a custom click action as three values: click type, modifier flags and up/down mode.
 * loadFromRow unpacks them from the row's launch path and additional action string, the field
 * methods exchange them with the sheet by id, and saveIntoRow packs them back the same way.
 */
#include "legacyprefs/PVLCustomClickWindowController.h"

#include "app/ui/PVLActionSettingsCodecs.h"
#include "app/ui/PVLValueStrings.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/vocabulary/PVLLocalization.h"

namespace {

constexpr qint64 kCustomClick = 119;

} // namespace

PVLSheetDescription PVLCustomClickWindowController::description() const
{
    using K = PVLSheetField::Kind;
    const auto t = [](const char* text) { return pvl::localizedString(text); };
    PVLSheetDescription d;
    d.title = pvl::PVLData::getActionNameForID(kCustomClick);
    d.cancelTitle.clear();
    // The numbers beside the popup titles are the values stored in the row, so renumbering them
    // would change the meaning of rows already saved.
    d.fields = {
        {K::Title, {}, t("Click Type:"), {}},
        {K::Popup,
         kClickType,
         {},
         {{t("Left Mouse Button"), 0},
          {t("Middle Mouse Button"), 1},
          {t("Right Mouse Button"), 2},
          {t("Left Double Click"), 3},
          {t("Left Triple Click"), 4}}},
        {K::Title, {}, t("Modifier flags:"), {}},
        {K::TextField, kModifiers, {}, {}},
        {K::Title, {}, t("Trigger Down & Up?"), {}},
        {K::Popup,
         kUpDown,
         {},
         {{t("Trigger Mouse Down & Mouse Up"), 0}, {t("Trigger Only Mouse Down"), 1}, {t("Trigger Only Mouse Up"), 2}}},
    };
    return d;
}

void PVLCustomClickWindowController::loadFromRow(Gesture* row)
{
    if (!row)
        return;
    const QString launchPath = row->launchPath();
    // One launch path carries both the click type and the modifiers, so it is decoded twice. The
    // modifiers stay text while edited and become a number only in saveIntoRow.
    selectedMouseClickIndex = PVLCustomClick::fromString(launchPath).clickType;
    modifierBitmask = PVLCustomClick::modifierText(launchPath);
    customClickUpDownMode = PVLValueStrings::integerValue(row->additionalActionString());
}

void PVLCustomClickWindowController::saveIntoRow(Gesture* row) const
{
    if (!row)
        return;
    row->setLaunchPath(
        PVLCustomClick::toString(int(selectedMouseClickIndex), PVLValueStrings::integerValue(modifierBitmask)));
    // The mode is stored as decimal text: "Trigger Only Mouse Up" is written as "2" and read back
    // by integerValue.
    row->setAdditionalActionString(QString::number(customClickUpDownMode));
    // Sets the action as well, so a row that held another action becomes a custom click.
    row->setAction(kCustomClick);
}

QVariant PVLCustomClickWindowController::fieldValue(const QString& id) const
{
    if (id == kClickType)
        return selectedMouseClickIndex;
    if (id == kModifiers)
        return modifierBitmask;
    if (id == kUpDown)
        return customClickUpDownMode;
    return {};
}

void PVLCustomClickWindowController::setFieldValue(const QString& id, const QVariant& value)
{
    // Values go through integerValue because they come as variants; an id that matches no field is
    // ignored.
    if (id == kClickType)
        selectedMouseClickIndex = PVLValueStrings::integerValue(value);
    else if (id == kModifiers)
        modifierBitmask = value.toString();
    else if (id == kUpDown)
        customClickUpDownMode = PVLValueStrings::integerValue(value);
}
