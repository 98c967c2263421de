#pragma once

// A window's frame as the outside tools tell it: the client's place (xwininfo) widened
// by the decorations the window manager says it drew (xprop _NET_FRAME_EXTENTS). Empty
// when the tools cannot tell.

#include "PvlXDisplayFixture.h"

#include <QRectF>

inline QRectF pvlToolFrame(PvlXDisplay& display, qint64 window)
{
    const auto info = display.windowInfo(QString::number(window));
    const auto extents = display.run("xprop", {"-id", QString::number(window), "_NET_FRAME_EXTENTS"});
    if (!info || !extents)
        return {};
    const QStringList e = extents->section('=', 1).split(',');
    if (e.size() != 4)
        return {};
    const int l = e[0].trimmed().toInt(), r = e[1].trimmed().toInt(), t = e[2].trimmed().toInt(),
              b = e[3].trimmed().toInt();
    return QRectF(info->client).adjusted(-l, -t, r, b);
}
