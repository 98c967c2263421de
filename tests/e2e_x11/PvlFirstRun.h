#pragma once

// The first-run window of a new user, gone through with its controls as the user does:
// Return on the privacy page and on the crash-report page, then "Start Using Pivolan" on
// the last page, which opens the preferences. It stays in front of the preferences window
// until then. The session's accessibility bus is switched on first (gdbus), so that the
// page that asks for it is left out. Needs the program's accessibility on
// (pvlAccessibleProgramEnvironment).

#include "PvlAtSpi.h"

// Switches the session's accessibility bus on or off through its launcher's switch.
inline bool pvlSetAccessibilityBus(bool on)
{
    return QProcess::execute(QStringLiteral("gdbus"),
                             {"call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
                              "--method", "org.freedesktop.DBus.Properties.Set", "org.a11y.Status", "IsEnabled",
                              on ? "<true>" : "<false>"}) == 0;
}

inline bool pvlFinishFirstRun(PvlXDisplay& display, qint64 pid)
{
    if (!pvlSetAccessibilityBus(true))
        return false;
    const auto firstRun = [&] { return display.run("xdotool", {"search", "--onlyvisible", "--name", "^Pivolan$"}); };
    if (!ProgramUnderTest::waitUntil([&] { return firstRun().has_value(); }))
        return false;
    const QString window = firstRun()->section('\n', 0, 0);
    for (const char* page : {"^Agree & Continue$", "^Continue$"}) {
        if (!pvlAtSpi(display, pid, {"--shown", "push button", page, "where"}) || !display.focusWindow(window) ||
            !display.run("xdotool", {"key", "--clearmodifiers", "Return"}))
            return false;
    }
    return pvlAtSpi(display, pid, {"--shown", "push button", "^Start Using Pivolan$", "press"}) &&
        ProgramUnderTest::waitUntil([&] { return !firstRun().has_value(); });
}
