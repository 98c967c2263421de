#pragma once

// The first-run window of a new user, gone through with its controls as the user does:
// Return on the privacy page and on the crash-report page, then "Continue Without Input
// Monitoring" on the last page, which opens the preferences. It stays in front of the
// preferences window until then. Needs the program's accessibility on
// (pvlAccessibleProgramEnvironment).

#include "PvlAtSpi.h"

inline bool pvlFinishFirstRun(PvlXDisplay& display, qint64 pid)
{
    const auto firstRun = [&] { return display.run("xdotool", {"search", "--onlyvisible", "--name", "^Pivolan$"}); };
    if (!ProgramUnderTest::waitUntil([&] { return firstRun().has_value(); }))
        return false;
    const QString window = firstRun()->section('\n', 0, 0);
    for (const char* page : {"^Agree & Continue$", "^Continue$"}) {
        if (!pvlAtSpi(display, pid, {"--shown", "push button", page, "where"}) || !display.focusWindow(window) ||
            !display.run("xdotool", {"key", "--clearmodifiers", "Return"}))
            return false;
    }
    return pvlAtSpi(display, pid, {"--shown", "push button", "^Continue Without Input Monitoring$", "press"}) &&
        ProgramUnderTest::waitUntil([&] { return !firstRun().has_value(); });
}
