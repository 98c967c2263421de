#pragma once

class Gesture;

// Counts the use of trigger rows (usage log and daily statistics).
class PVLUsageLog
{
public:
    virtual ~PVLUsageLog() = default;
    virtual void logGesture(Gesture* row) = 0;
};
