#pragma once

#include "platform/events/SystemInformation.h"

#include <QStringList>

#include <array>

class PivolanAppDelegate;

// The system-version rule: which version flags of the application delegate a system
// version sets, and which recorded gesture events (by their key in the application's
// information list) the action primitives load for it. Versions compare as (major,
// minor) pairs, so a system numbered 11 or later counts as newer than every 10.x.
namespace PVLSystemVersion {

// The gesture event templates, in this order.
enum Template
{
    ZoomIn,
    ZoomOut,
    Lookup1,
    Lookup2,
    SmartZoom,
    SmartZoom2,
    Begin,
    End,
    SwipeLeft,
    SwipeRight,
    SwipeUp,
    SwipeDown,
    TemplateCount
};
extern const std::array<const char*, TemplateCount> kTemplateNames;

// One version flag each; `Flag::...` bits of Rule::flags.
enum Flag : unsigned
{
    Lion = 1u << 0,
    MountainLion = 1u << 1,
    Mavericks = 1u << 2,
    Yosemite = 1u << 3,
    Yosemite10103 = 1u << 4,
    ElCapitan = 1u << 5,
    Sierra = 1u << 6,
    HighSierra = 1u << 7,
    HighSierra10132 = 1u << 8,
    Mojave = 1u << 9,
    Catalina = 1u << 10,
};

struct Rule
{
    unsigned flags = 0;
    // The key of each template; null where the template is not loaded.
    std::array<const char*, TemplateCount> templateKeys{};
};

Rule ruleForVersion(const pvl::SystemVersion& version);
// The names of the flags ("runningOnCatalina", ...), in declaration order.
QStringList flagNames(unsigned flags);
// Sets the rule's flags on the delegate. Flags are only ever switched on here, except
// runningOnHighSierra10132, which every system this rule knows switches off.
void applyFlags(PivolanAppDelegate& delegate, const Rule& rule);

} // namespace PVLSystemVersion
