#pragma once

// What the X tools say about the server: the pointer position (`xdotool
// getmouselocation`) and the caps-lock lock (`xset q`).

#include "PvlXDisplayFixture.h"

#include <QPointF>
#include <QRegularExpression>

#include <optional>

// (-1, -1) when xdotool gives no position.
inline QPointF pointerAsXdotoolSeesIt(PvlXDisplay& display)
{
    const auto out = display.run("xdotool", {"getmouselocation"});
    static const QRegularExpression re(R"(x:(-?\d+) y:(-?\d+))");
    const auto m = re.match(out.value_or(QString()));
    return m.hasMatch() ? QPointF(m.captured(1).toInt(), m.captured(2).toInt()) : QPointF(-1, -1);
}

inline std::optional<bool> capsLockAsXsetSeesIt(PvlXDisplay& display)
{
    const auto out = display.run("xset", {"q"});
    static const QRegularExpression re(R"(Caps Lock:\s+(on|off))");
    const auto m = re.match(out.value_or(QString()));
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1) == QLatin1String("on");
}
