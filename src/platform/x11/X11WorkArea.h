#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <optional>

namespace pvl::X11WorkArea {

// The space a panel or dock keeps for itself along the edges of the whole desktop
// (_NET_WM_STRUT_PARTIAL): widths of the left and right strips and heights of the top
// and bottom strips, each over a stretch of its edge (first and last pixel).
struct Strut
{
    double left = 0, right = 0, top = 0, bottom = 0;
    double leftStartY = 0, leftEndY = 0, rightStartY = 0, rightEndY = 0;
    double topStartX = 0, topEndX = 0, bottomStartX = 0, bottomEndX = 0;

    // From the property's twelve values, or from the four of the older _NET_WM_STRUT (the
    // whole of each edge of a desktop of this size); nothing for another count.
    static std::optional<Strut> fromValues(const QList<quint32>& values, const QSizeF& desktopSize);
};

// The part of one monitor that windows may cover. With a single monitor it is the work
// area the window manager publishes, where it lies on the monitor. The work area is one
// rectangle for the whole desktop, so where there are several monitors each keeps its
// frame less the strips of the panels that reach into it (a panel on one monitor does
// not shorten the others); the work area stands in when no panel tells its strut.
// Either way a monitor that nothing leaves of keeps its whole frame.
QRectF visibleFrame(const QRectF& monitor, int monitorCount, const QList<Strut>& struts,
                    const std::optional<QRectF>& workArea, const QSizeF& desktopSize);

} // namespace pvl::X11WorkArea
