#pragma once

#include "dispatch/PVLTriggerRecords.h"

// The dispatcher's copies of rows written and read as trigger records by the preset
// exchange's exporter and importer.
class PVLTriggerRecordsCodec : public PVLTriggerRecords
{
public:
    QVariantMap convertGestureToJSON(Gesture* row) override;
    // A null preset stands for the master preset of the running program.
    Gesture* importTrigger(const QVariantMap& record, Preset* preset, APP* app) override;
};

// Installs one codec on the dispatcher for the life of the program.
void PVLInstallTriggerRecords();
