#pragma once

#include <QByteArray>
#include <QRectF>
#include <QSizeF>
#include <QString>

// The window-snapping settings of one app: the screen fractions its windows take when
// snapped to a half or a quarter and a minimum size. The context tracker rebuilds the
// frontmost app's record on every app change; window management and the edge previews
// read it. The record is written to and read from the program's keyed archive.
class HLVApp
{
public:
    HLVApp() = default;
    // A record for the app with every fraction zero.
    HLVApp(const QString& bundleIdentifier, bool windowSnappingEnabled)
        : appIdentifier(bundleIdentifier), windowSnappingDisabled(!windowSnappingEnabled)
    { }

    void setLeftSnapSize(double v) { leftSnapSize = v; }
    void setRightSnapSize(double v) { rightSnapSize = v; }
    void setTopLeftSnapSize(double v) { topLeftSnapSize = v; }
    void setTopRightSnapSize(double v) { topRightSnapSize = v; }
    void setBottomLeftSnapSize(double v) { bottomLeftSnapSize = v; }
    void setBottomRightSnapSize(double v) { bottomRightSnapSize = v; }

    // The keyed archive (the fractions pass through single precision, as stored).
    QByteArray encodeWithCoder() const;
    // The record of the archive; data that does not decode gives the defaults (and a
    // log line), a missing key NO, 0, a zero rectangle or size, or an empty string.
    static HLVApp initWithCoder(const QByteArray& data);

    bool operator==(const HLVApp&) const = default;

    QString appIdentifier;
    double leftSnapSize = 0;
    double rightSnapSize = 0;
    // Stored and archived only.
    QRectF topSnapSize{};
    double topLeftSnapSize = 0;
    double topRightSnapSize = 0;
    // Stored and archived only: the bottom quarters take the top quarters' fractions.
    double bottomRightSnapSize = 0;
    double bottomLeftSnapSize = 0;
    bool specificSnapsUsed = false;
    bool windowSnappingDisabled = false;
    // The smallest size the window mover's frame calculation allows; zero when unset.
    QSizeF minSize{0, 0};
};
