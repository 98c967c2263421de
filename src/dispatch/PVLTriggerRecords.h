#pragma once

#include <QVariantMap>

class APP;
class Gesture;
class Preset;

// The trigger records of the preset format (one trigger with its actions and settings
// as a dictionary), written and read by the preset exchange, which installs itself on
// the dispatcher. The dispatcher copies rows through them.
class PVLTriggerRecords
{
public:
    virtual ~PVLTriggerRecords() = default;
    // The row's trigger record.
    virtual QVariantMap convertGestureToJSON(Gesture* row) = 0;
    // A new row of the main store made from the record, in the preset (null: the
    // master preset) for the app; null when the record cannot be read. Nothing is saved.
    virtual Gesture* importTrigger(const QVariantMap& record, Preset* preset, APP* app) = 0;
};
