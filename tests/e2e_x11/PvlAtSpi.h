#pragma once

// Acting on elements of a running program through AT-SPI, as an assistive tool would:
// tests/e2e_x11/atspi_act.py run with Debian's Python, which has the AT-SPI bindings.
// The program must run with its accessibility on (pvlAccessibleProgramEnvironment).

#include "PvlXevWindow.h"

#include <QProcessEnvironment>
#include <QStringList>

#include <optional>

// The environment that turns the program's accessibility on without a desktop asking.
inline QProcessEnvironment pvlAccessibleProgramEnvironment()
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    return env;
}

// Runs atspi_act.py on the process: what it answers after "done" (the centre "x y" for
// "where", else nothing); no value when the element was not found (the script tells on
// standard error what it found instead).
inline std::optional<QString> pvlAtSpi(PvlXDisplay& display, qint64 pid, const QStringList& arguments)
{
    const auto out =
        display.run(QStringLiteral("/usr/bin/python3"),
                    QStringList{QStringLiteral(PVL_E2E_X11_DIR "/atspi_act.py"), QString::number(pid)} + arguments);
    if (!out || !out->startsWith(QLatin1String("done")))
        return std::nullopt;
    return out->mid(4).trimmed();
}
