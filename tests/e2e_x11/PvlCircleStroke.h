#pragma once

// The points of a circle as xdotool moves the pointer through them when a test draws it.

#include <QList>
#include <QPoint>

#include <cmath>

// A circle drawn clockwise (on the screen) from its top, in steps; the last point is
// the first again.
inline QList<QPoint> pvlCircleStroke(QPoint centre, int radius, int steps)
{
    QList<QPoint> pts;
    for (int i = 0; i <= steps; ++i) {
        const double a = -M_PI / 2 + 2 * M_PI * i / steps;
        pts.append(centre + QPoint(int(std::lround(radius * std::cos(a))), int(std::lround(radius * std::sin(a)))));
    }
    return pts;
}
