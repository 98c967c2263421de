#pragma once

#include <QString>
#include <QVariantMap>

// The fields of the custom move-and-resize configurator, one per parameter key (the
// meaning of each is that of VXCustomMove::Parameters). Read from an action row's JSON
// and written back to it; a saved dictionary holds only the groups that are switched on.
struct PVLCustomResizeSettings
{
    bool changeWindowWidth = false; // "PVLChangeWindowWidth"
    bool changeWindowHeight = false; // "PVLChangeWindowHeight"
    bool useVisibleFrame = false; // "PVLUseVisibleFrame"
    bool fillRemainingSpaceToBottom = false; // "PVLFillBottom"
    bool fillRemainingSpaceToRight = false; // "PVLFillRight"
    qint32 directionToMove = 0; // "PVLDirectionToMove"
    qint32 useAsOrigin = 0; // "PVLOriginToUse"
    qint32 screenOrigin = 0; // "PVLScreenOrigin"
    qint64 activeOrHoveredWindow = 0; // "PVLActiveOrHoveredWindow"
    qint64 screensToMove = 0; // "PVLScreensToMove"
    qint64 changeWindowWidthRelative = 0; // "PVLChangeWidthRelative"
    qint64 changeWindowHeightRelative = 0; // "PVLChangeHeightRelative"
    double newWindowWidthRelative = 0; // "PVLNewWindowWidthRelative"
    double newWindowHeightRelative = 0; // "PVLNewWindowHeightRelative"
    double newWindowWidthAbsolute = 0; // "PVLNewWindowWidthAbsolute"
    double newWindowHeightAbsolute = 0; // "PVLNewWindowHeightAbsolute"
    qint64 changeXOrigin = 0; // "PVLChangeXOrigin"
    qint64 changeYOrigin = 0; // "PVLChangeYOrigin"
    qint64 originDisplay = 0; // "PVLOriginDisplay"
    qint64 changeXOriginRelative = 0; // "PVLChangeXOriginRelative"
    qint64 changeYOriginRelative = 0; // "PVLChangeYOriginRelative"
    double newWindowXRelative = 0; // "PVLNewXRelative"
    double newWindowYRelative = 0; // "PVLNewYRelative"
    double newWindowXAbsolute = 0; // "PVLNewXAbsolute"
    double newWindowYAbsolute = 0; // "PVLNewYAbsolute"
    QString windowTitleToMatch; // "PVLTitleToMatch"
    double addX = 0; // "PVLAddToWidth"
    double addY = 0; // "PVLAddToHeight"
    QString specificScreenRect; // "PVLSpecificScreenFrame"

    // The fields of a row's JSON text: missing keys and values of another kind read as
    // 0, off or empty (so does text that is no JSON object).
    static PVLCustomResizeSettings fromJSON(const QString& json);
    // The dictionary the action reads: the choices of window and screen always, each size
    // and position group only when it is switched on, with its mode's value alone.
    QVariantMap dictionary() const;
    // The dictionary as one line of JSON.
    QString json() const;

    bool operator==(const PVLCustomResizeSettings&) const = default;
};
