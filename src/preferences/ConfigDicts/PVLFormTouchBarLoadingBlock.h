#pragma once

#include "preferences/forms/PVLFormDictionary.h"

#include <limits>

// The form-level loading rule of the Touch Bar form: fills the form values, by field id,
// from the trigger row and from its item settings (the JSON object in its trait). The
// settings come from presets, so a value of the wrong kind reads as absent and the
// field takes its default.
class PVLFormTouchBarLoadingBlock
{
public:
    // A repeat rate up to this counts as no repeat.
    static constexpr double kNoRepeatRate = 0.001;
    // The position a stored time-zone name that is not in the list loads as (no choice).
    static constexpr qint64 kNotFound = std::numeric_limits<qint64>::max();

    // The same rule on every call; it writes nothing without a trigger.
    static PVLFormLoadingRule loadingBlock();
    // Whether a stored repeat rate (any value) means that the action repeats.
    static bool repeats(const QVariant& repeatRate);
};
