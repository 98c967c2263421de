#pragma once

#include "legacyprefs/PVLPresetTableSheet.h"

// The sheet of "Toggle Presets Enabled/Disabled" (258): it marks the presets whose
// enabled state the action flips. OK writes the marks as JSON into launchPath (true for
// a marked preset, false for one marked and unmarked again), action 258 and an empty
// shortcut. Its "Master" mark follows the store.
class PVLTogglePresetWC : public PVLPresetTableSheet
{
public:
    static inline const QString kClassName = QStringLiteral("PVLTogglePresetWC");
    static inline const QString kToggleColumn = QStringLiteral("Toggle");

    QString className() const override { return kClassName; }
    PVLSheetDescription description() const override;
    void loadFromRow(Gesture* row) override;
    void saveIntoRow(Gesture* row) const override;

    QVariant objectValueForColumn(const QString& column, int row) const override;
    QString checkColumn() const override { return kToggleColumn; }
    void additionalPresetEnabledToggled(int row) override;
    int numberOfRowsInTableView() const { return int(arrangedPresets().size()); }
};
