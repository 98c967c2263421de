#pragma once

#include <QtGlobal>

// The modifier bits of the "registeredHotkeys" dictionary (the Carbon layout: command
// 0x100, shift 0x200, option 0x800, control 0x1000, function 0x20000) and the event-flag
// bits they stand for.
namespace VXCarbonModifiers {

constexpr quint64 kCarbonCmd = 0x100, kCarbonShift = 0x200, kCarbonOption = 0x800, kCarbonControl = 0x1000,
                  kCarbonFn = 0x20000;
constexpr quint64 kFlagShift = 0x20000, kFlagControl = 0x40000, kFlagOption = 0x80000, kFlagCommand = 0x100000,
                  kFlagFn = 0x800000;

struct Pair
{
    quint64 carbon, flag;
};
constexpr Pair kPairs[] = {{kCarbonCmd, kFlagCommand},
                           {kCarbonShift, kFlagShift},
                           {kCarbonOption, kFlagOption},
                           {kCarbonControl, kFlagControl},
                           {kCarbonFn, kFlagFn}};

constexpr quint64 carbonToEventFlags(quint64 carbon)
{
    quint64 flags = 0;
    for (const Pair& p : kPairs)
        if (carbon & p.carbon)
            flags |= p.flag;
    return flags;
}

constexpr quint64 eventFlagsToCarbon(quint64 flags)
{
    quint64 carbon = 0;
    for (const Pair& p : kPairs)
        if (flags & p.flag)
            carbon |= p.carbon;
    return carbon;
}

} // namespace VXCarbonModifiers
