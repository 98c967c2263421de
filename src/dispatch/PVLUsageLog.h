#pragma once

#include <QVariantMap>

class Gesture;

// Counts the use of trigger rows (usage log and daily statistics).
class PVLUsageLog
{
public:
    virtual ~PVLUsageLog() = default;
    virtual void logGesture(Gesture* row) = 0;
    // Merges today's counters into the stored usage data.
    virtual void saveUsageData() { }
    // Replaces today's counters (an empty map clears them).
    virtual void setTodaysUsage(const QVariantMap&) { }
};
