#pragma once

#include <QString>

// The window-snapping settings of the frontmost app, rebuilt by the context tracker on
// every app change and read by window management and snap areas.
class HLVApp
{
public:
    HLVApp() = default;
    HLVApp(const QString& bundleIdentifier, bool windowSnappingEnabled)
        : appIdentifier(bundleIdentifier), windowSnappingDisabled(!windowSnappingEnabled)
    {
    }

    void setLeftSnapSize(double v) { leftSnapSize = v; }
    void setRightSnapSize(double v) { rightSnapSize = v; }
    void setTopLeftSnapSize(double v) { topLeftSnapSize = v; }
    void setTopRightSnapSize(double v) { topRightSnapSize = v; }
    void setBottomLeftSnapSize(double v) { bottomLeftSnapSize = v; }
    void setBottomRightSnapSize(double v) { bottomRightSnapSize = v; }

    QString appIdentifier;
    bool windowSnappingDisabled = false;
    double leftSnapSize = 0;
    double rightSnapSize = 0;
    double topLeftSnapSize = 0;
    double topRightSnapSize = 0;
    double bottomLeftSnapSize = 0;
    double bottomRightSnapSize = 0;
};
