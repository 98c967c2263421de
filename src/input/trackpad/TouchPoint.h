#pragma once

#include <QList>

// One contact as the Live View draws it: normalised position (y from the bottom), the
// contact's size, ellipse axes and angle (radians), its pressure and the pressure
// scale of the device it came from (1, or 1.5 for the trackpads that report lower
// pressures).
struct TouchPoint
{
    double x = 0;
    double y = 0;
    double size = 0;
    double majorAxis = 0;
    double minorAxis = 0;
    double angle = 0;
    double force = 0;
    double forceMultiplier = 1.0;
};

using TouchPoints = QList<TouchPoint>;
