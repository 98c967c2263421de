#pragma once

#include "legacyprefs/PVLPresetTableSheet.h"

// The sheet of "Switch to Preset / Enable Specific Presets" (139): one preset becomes
// the new master, others are enabled in addition. The stored master is selected as soon
// as the sheet is made (the presets are fetched then). OK without a master shows an
// alert and keeps the sheet open; OK writes the choice as JSON into launchPath (the
// master 2, the others 1, true or 0), the master's name into additionalActionString,
// action 139 and an empty shortcut.
class PVLPresetSelectorWindowController : public PVLPresetTableSheet
{
public:
    static inline const QString kClassName = QStringLiteral("PVLPresetSelectorWindowController");
    static inline const QString kEnabledColumn = QStringLiteral("Enabled");
    static inline const QString kMasterChooser = QStringLiteral("selectedMasterPreset");

    // The master chosen (the row's identifier) or none.
    Preset* selectedMasterPreset = nullptr;
    QString masterPresetIdentifier;

    QString className() const override { return kClassName; }
    PVLSheetDescription description() const override;
    // initWithGesture: and windowDidLoad.
    void loadFromRow(Gesture* row) override;
    void saveIntoRow(Gesture* row) const override;
    QVariant fieldValue(const QString& id) const override;
    void setFieldValue(const QString& id, const QVariant& value) override;
    void confirm() override;

    QVariant objectValueForColumn(const QString& column, int row) const override;
    QString checkColumn() const override { return kEnabledColumn; }
    void additionalPresetEnabledToggled(int row) override;
    void masterPresetChanged(Preset* preset);
};
