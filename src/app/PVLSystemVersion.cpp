/*
 * Turns a system version into the delegate's version flags and the keys of the gesture templates
 * to load. ruleForVersion adds the flags for 10.13 and later by direct comparison and takes the
 * rest, with the template keys, from one row of a table; applyFlags then calls a delegate setter
 * for each bit set. Flag names and setters are found by bit position, so both arrays must follow
 * the order of the Flag enum.
 */
#include "app/PVLSystemVersion.h"

#include "app/PivolanAppDelegate.h"

#include <utility>

namespace PVLSystemVersion {

// Indexed by Template, so the order is that of the enum; a missing entry would still compile and
// leave a null at the end.
const std::array<const char*, TemplateCount> kTemplateNames = {"zoomIn",    "zoomOut",    "lookup1", "lookup2",
                                                               "smartZoom", "smartZoom2", "begin",   "end",
                                                               "swipeLeft", "swipeRight", "swipeUp", "swipeDown"};

namespace {

using Pair = std::pair<int, int>;

// The template table: the first row whose lowest (major, minor) the system reaches
// applies; `exact` rows only apply to that one version.
struct Row
{
    Pair lowest;
    std::array<const char*, TemplateCount> keys;
    unsigned flags;
};

// Newest first, because the search stops at the first row reached: with {0, 0} on top, no other
// row would ever apply. From 10.8 on each row repeats the flags of the older ones, while Lion
// stands in the 10.7 row alone.
const Row kRows[] = {
    {{10, 12},
     {"sirzoin", "sirzout", "sirlookup1", "sirlookup2", "sirsmartzoom", nullptr, nullptr, nullptr, "sirswileft",
      "sirswiright", "elswiup", "elswidown"},
     Yosemite | MountainLion | Mavericks | Yosemite10103 | ElCapitan | Sierra},
    {{10, 11},
     {"elzoin", "elzout", "ellookup1", "ellookup2", "elsmartzoom", "elsmartzoom2", nullptr, nullptr, "elswileft",
      "elswiright", "elswiup", "elswidown"},
     Yosemite | MountainLion | Mavericks | Yosemite10103 | ElCapitan},
    // 10.10: Yosemite10103 from bug-fix 3 on (added below).
    {{10, 10},
     {"zzzzoomin", "zzzzoomout", "zzzlookup1", "zzzlookup2", "szm", nullptr, "zzzbegindata", "zzzenddata",
      "zzzswipeleft", "zzzswiperight", "zzzswipeup", "zzzswipedown"},
     Yosemite | MountainLion | Mavericks},
    {{10, 9}, {"i", "o", "l1", "l1", "szm", nullptr, "b", "e", "l", "r", "u", "d"}, MountainLion | Mavericks},
    {{10, 8}, {"i", "o", "l1", "l1", "sm", nullptr, "bli", "zoomend", "l", "r", "u", "d"}, MountainLion},
    {{10, 7}, {"ili", "oli", "l1", "l1", "sz", nullptr, "bli", "zoomend", "lli", "rli", "uli", "dli"}, Lion},
    {{0, 0}, {"i", "o", nullptr, nullptr, nullptr, nullptr, "b", "e", "l", "r", "u", "d"}, 0},
};

const char* const kFlagNames[] = {"runningOnLion",     "runningOnMountainLion",  "runningOnMavericks",
                                  "runningOnYosemite", "runningOnYosemite10103", "runningOnElCapitan",
                                  "runningOnSierra",   "runningOnHighSierra",    "runningOnHighSierra10132",
                                  "runningOnMojave",   "runningOnCatalina"};

using Setter = void (PivolanAppDelegate::*)(bool);
// Entry i serves bit 1 << i: setRunningOnSierra is entry 6, as Sierra is 1u << 6.
const Setter kSetters[] = {&PivolanAppDelegate::setRunningOnLion,
                           &PivolanAppDelegate::setRunningOnMountainLion,
                           &PivolanAppDelegate::setRunningOnMavericks,
                           &PivolanAppDelegate::setRunningOnYosemite,
                           &PivolanAppDelegate::setRunningOnYosemite10103,
                           &PivolanAppDelegate::setRunningOnElCapitan,
                           &PivolanAppDelegate::setRunningOnSierra,
                           &PivolanAppDelegate::setRunningOnHighSierra,
                           &PivolanAppDelegate::setRunningOnHighSierra10132,
                           &PivolanAppDelegate::setRunningOnMojave,
                           &PivolanAppDelegate::setRunningOnCatalina};

} // namespace

Rule ruleForVersion(const pvl::SystemVersion& version)
{
    const Pair v{version.major, version.minor};
    Rule rule;
    // Version 10.14.6 fails this test, passes the next two and then matches the 10.12 row: Mojave
    // and HighSierra join that row's flags, and its "sir" keys apply.
    if (v >= Pair{10, 15})
        rule.flags |= Catalina;
    if (v >= Pair{10, 14})
        rule.flags |= Mojave;
    if (v >= Pair{10, 13})
        rule.flags |= HighSierra;
    for (const Row& row : kRows) {
        if (v >= row.lowest) {
            rule.templateKeys = row.keys;
            rule.flags |= row.flags;
            // The pairs leave out the bug-fix number, so it is tested here: 10.10.2 goes without
            // the flag, 10.10.3 gets it.
            if (row.lowest == Pair{10, 10} && version.bugFix >= 3)
                rule.flags |= Yosemite10103;
            break;
        }
    }
    return rule;
}

QStringList flagNames(unsigned flags)
{
    QStringList names;
    // Bits beyond the last name are ignored.
    for (unsigned i = 0; i < std::size(kFlagNames); ++i)
        if (flags & (1u << i))
            names << QString::fromLatin1(kFlagNames[i]);
    return names;
}

void applyFlags(PivolanAppDelegate& delegate, const Rule& rule)
{
    unsigned bit = 1;
    for (const Setter setter : kSetters) {
        if (rule.flags & bit)
            (delegate.*setter)(true);
        bit <<= 1;
    }
    // Comes after the loop, so it wins even over a rule that carries this bit.
    delegate.setRunningOnHighSierra10132(false);
}

} // namespace PVLSystemVersion
