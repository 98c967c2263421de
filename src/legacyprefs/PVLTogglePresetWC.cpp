/*
 * Lets the user mark presets in a table and keeps the marks in enabledPresets, a map from preset
 * identifier to true or false. Loading fills the map from the row's launchPath and then fetches
 * the presets, the table methods turn a row index into a preset to read or flip its mark, and
 * saving writes the marks back to the row.
 */
#include "legacyprefs/PVLTogglePresetWC.h"

#include "app/ui/PVLActionSettingsCodecs.h"
#include "model/Gesture.h"
#include "model/Preset.h"
#include "model/vocabulary/PVLLocalization.h"

namespace {

constexpr qint64 kTogglePresets = 258;
constexpr qint64 kMasterState = 2;

} // namespace

PVLSheetDescription PVLTogglePresetWC::description() const
{
    using K = PVLSheetField::Kind;
    PVLSheetDescription d;
    d.title = pvl::localizedString("Toggle Presets Enabled/Disabled");
    d.saveTitle = pvl::localizedString("OK");
    d.fields = {
        {K::Title, {}, pvl::localizedString("Select the presets to toggle:"), {}},
        {K::Table, kTable, {}, {}},
    };
    return d;
}

void PVLTogglePresetWC::loadFromRow(Gesture* row)
{
    gesture = row;
    enabledPresets.clear();
    // Only entries with a non-zero value become marks; a preset stored as false starts out absent
    // from the map, which reads the same as unmarked.
    if (row && !row->launchPath().isNull())
        for (const auto& [identifier, value] : PVLPresetChoice::entries(row->launchPath()))
            if (value != 0)
                enabledPresets.insert(identifier, true);
    fetchPresets();
}

QVariant PVLTogglePresetWC::objectValueForColumn(const QString& column, int row) const
{
    Preset* preset = presetAt(row);
    if (!preset)
        return {};
    if (column == kMasterColumn)
        return preset->activated() == kMasterState ? pvl::localizedString("Master") : QString(QLatin1String(""));
    if (column == kToggleColumn)
        return enabledPresets.value(preset->uniqueIdentifier()).toBool();
    return {};
}

void PVLTogglePresetWC::additionalPresetEnabledToggled(int row)
{
    Preset* preset = presetAt(row);
    if (!preset)
        return;
    const QString identifier = preset->uniqueIdentifier();
    // A missing identifier reads as false, so the first click inserts true and the second sets
    // false without removing the key.
    enabledPresets.insert(identifier, !enabledPresets.value(identifier).toBool());
    reloadTable();
    updateMasterPresetAndSave(false, true);
}

void PVLTogglePresetWC::saveIntoRow(Gesture* row) const
{
    if (!row)
        return;
    row->setLaunchPath(enabledPresetsJSON());
    row->setAction(kTogglePresets);
    row->setShortcut(QString(QLatin1String("")));
}
