/*
 * Lets the user choose one master preset and further presets for a gesture row, and writes the
 * choice back as an action. loadFromRow has to come first: it splits the stored JSON into the
 * master and the enabledPresets map, which are kept apart while the sheet is edited. Checkbox
 * clicks change the map and the popup changes the master; confirm puts the two together again
 * before it saves, and saveIntoRow fills the row from the result.
 */
#include "legacyprefs/PVLPresetSelectorWindowController.h"

#include "app/PVLLog.h"
#include "app/ui/PVLActionSettingsCodecs.h"
#include "model/Gesture.h"
#include "model/Preset.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/desktop/Desktop.h"

namespace {

constexpr qint64 kSwitchToPreset = 139;
// The number that marks the master in the stored map, beside 1 for enabled and 0 for switched off.
constexpr int kMaster = 2;

} // namespace

PVLSheetDescription PVLPresetSelectorWindowController::description() const
{
    using K = PVLSheetField::Kind;
    // The first choice carries an empty identifier, which rowOfPreset never finds, so picking it
    // clears the master.
    PVLSheetField chooser{K::Popup, kMasterChooser, {}, {{pvl::localizedString("Select master preset"), QString()}}};
    for (Preset* preset : arrangedPresets())
        chooser.choices.append({preset->name(), preset->uniqueIdentifier()});
    PVLSheetDescription d;
    d.title = pvl::localizedString("Switch to Preset / Enable Specific Presets");
    d.saveTitle = pvl::localizedString("OK");
    d.fields = {
        {K::Title, {}, pvl::localizedString("New master preset:"), {}},
        chooser,
        {K::Title, {}, pvl::localizedString("Presets to enable in addition:"), {}},
        {K::Table, kTable, {}, {}},
    };
    return d;
}

void PVLPresetSelectorWindowController::loadFromRow(Gesture* row)
{
    gesture = row;
    enabledPresets.clear();
    if (row && !row->launchPath().isNull()) {
        const auto entries = PVLPresetChoice::entries(row->launchPath());
        masterPresetIdentifier = PVLPresetChoice::masterIdentifier(entries);
        // Of A=2, B=1, C=0 only B enters the map. The old master stays out, so it does not remain
        // marked as master when another one is chosen.
        for (const auto& [identifier, value] : entries)
            if (value == 1)
                enabledPresets.insert(identifier, true);
    }
    // The presets are there now: the stored master is selected once.
    fetchPresets();
    // This needs the fetched list, since the row is searched there. An identifier that no longer
    // has a preset gives row -1 and so no master.
    selectedMasterPreset = presetAt(rowOfPreset(masterPresetIdentifier));
    reloadTable();
}

QVariant PVLPresetSelectorWindowController::objectValueForColumn(const QString& column, int row) const
{
    Preset* preset = presetAt(row);
    if (!preset)
        return {};
    const bool isMaster =
        selectedMasterPreset && selectedMasterPreset->uniqueIdentifier() == preset->uniqueIdentifier();
    if (column == kMasterColumn)
        return isMaster ? pvl::localizedString("New Master") : QString(QLatin1String(""));
    // The master shows as checked although the map need not hold it.
    if (column == kEnabledColumn)
        return isMaster || enabledPresets.value(preset->uniqueIdentifier()).toBool();
    return {};
}

void PVLPresetSelectorWindowController::additionalPresetEnabledToggled(int row)
{
    Preset* preset = presetAt(row);
    if (!preset)
        return;
    // The master has to stay enabled; the reload makes the checkbox show its checked state again.
    if (preset == selectedMasterPreset) {
        PVLLog("xw", "cant disable master preset");
        reloadTable();
        return;
    }
    const QString identifier = preset->uniqueIdentifier();
    // Switching off stores 0 instead of removing the key. A preset not in the map reads as false,
    // so its first click gives 1 and the next one 0.
    enabledPresets.insert(identifier, enabledPresets.value(identifier).toBool() ? 0 : 1);
    reloadTable();
    updateMasterPresetAndSave(true, true);
}

void PVLPresetSelectorWindowController::masterPresetChanged(Preset* preset)
{
    selectedMasterPreset = preset;
    // Unlike a checkbox click, this asks for the master to be re-read but does not save the store.
    updateMasterPresetAndSave(true, false);
    reloadTable();
}

QVariant PVLPresetSelectorWindowController::fieldValue(const QString& id) const
{
    if (id == kMasterChooser)
        return selectedMasterPreset ? selectedMasterPreset->uniqueIdentifier() : QString();
    return {};
}

void PVLPresetSelectorWindowController::setFieldValue(const QString& id, const QVariant& value)
{
    if (id == kMasterChooser)
        masterPresetChanged(presetAt(rowOfPreset(value.toString())));
}

void PVLPresetSelectorWindowController::confirm()
{
    if (!selectedMasterPreset) {
        pvl::AlertRequest alert;
        alert.messageText = pvl::localizedString("No Preset Selected");
        alert.informativeText = pvl::localizedString("Please select a master preset to activate.");
        alert.buttons = {pvl::localizedString("OK")};
        alert.style = pvl::AlertStyle::Critical;
        pvl::desktop().runModalAlert(alert);
        return;
    }
    // Overwrites a 1 from an earlier checkbox click: a preset that was enabled and then chosen as
    // master is stored as 2.
    enabledPresets.insert(selectedMasterPreset->uniqueIdentifier(), kMaster);
    save();
}

void PVLPresetSelectorWindowController::saveIntoRow(Gesture* row) const
{
    if (!row || !selectedMasterPreset)
        return;
    // The JSON holds the master's mark only because confirm inserted it before saving.
    row->setLaunchPath(enabledPresetsJSON());
    row->setAdditionalActionString(selectedMasterPreset->name());
    row->setAction(kSwitchToPreset);
    row->setShortcut(QString(QLatin1String("")));
}
