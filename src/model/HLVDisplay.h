#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>

// A plain description of a display (not stored): what the snap-area controller matches
// against its stored display records.
struct HLVDisplay
{
    qint64 displayID = 0;
    qint64 vendorID = 0;
    qint64 modelNumber = 0;
    qint64 unitNumber = 0;
    qint64 serialNumber = 0;
    QSizeF screenSize;
    QSizeF resolution;
    QRectF screenFrame;
    bool isMain = false;
    bool isBuiltIn = false;
    QString importID;
};
