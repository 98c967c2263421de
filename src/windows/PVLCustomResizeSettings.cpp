/*
 * Converts the custom resize settings between the struct and compact JSON text. Reading takes
 * every known key and falls back to default settings when the text is not a JSON object. Writing
 * is selective: some keys are always present, while sizes, positions and texts appear only when
 * they are in use. A round trip therefore keeps what is active but drops values the user typed for
 * a mode or group that is switched off.
 */
#include "windows/PVLCustomResizeSettings.h"

#include "windows/PVLSettingsValues.h"

#include <QJsonDocument>
#include <QJsonObject>

using PVLSettingsValues::integer;
using PVLSettingsValues::real;
using PVLSettingsValues::text;

// Empty text, broken JSON and a top-level array all return the defaults. Otherwise every field is
// assigned from its key, so what the value helpers return replaces the struct's defaults. On/off
// fields count any non-zero number as on.
PVLCustomResizeSettings PVLCustomResizeSettings::fromJSON(const QString& json)
{
    PVLCustomResizeSettings s;
    if (json.isEmpty())
        return s;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    if (!doc.isObject())
        return s;
    const QVariantMap m = doc.object().toVariantMap();
    s.changeWindowWidth = integer(m, "PVLChangeWindowWidth") != 0;
    s.changeWindowHeight = integer(m, "PVLChangeWindowHeight") != 0;
    s.useVisibleFrame = integer(m, "PVLUseVisibleFrame") != 0;
    s.fillRemainingSpaceToBottom = integer(m, "PVLFillBottom") != 0;
    s.fillRemainingSpaceToRight = integer(m, "PVLFillRight") != 0;
    // The next three fields are 32 bits wide, unlike the other whole numbers here, so they are
    // narrowed on reading and widened to qint64 again in dictionary().
    s.directionToMove = qint32(integer(m, "PVLDirectionToMove"));
    s.useAsOrigin = qint32(integer(m, "PVLOriginToUse"));
    s.screenOrigin = qint32(integer(m, "PVLScreenOrigin"));
    s.activeOrHoveredWindow = integer(m, "PVLActiveOrHoveredWindow");
    s.screensToMove = integer(m, "PVLScreensToMove");
    s.changeWindowWidthRelative = integer(m, "PVLChangeWidthRelative");
    s.changeWindowHeightRelative = integer(m, "PVLChangeHeightRelative");
    s.newWindowWidthRelative = real(m, "PVLNewWindowWidthRelative");
    s.newWindowHeightRelative = real(m, "PVLNewWindowHeightRelative");
    s.newWindowWidthAbsolute = real(m, "PVLNewWindowWidthAbsolute");
    s.newWindowHeightAbsolute = real(m, "PVLNewWindowHeightAbsolute");
    s.changeXOrigin = integer(m, "PVLChangeXOrigin");
    s.changeYOrigin = integer(m, "PVLChangeYOrigin");
    s.originDisplay = integer(m, "PVLOriginDisplay");
    s.changeXOriginRelative = integer(m, "PVLChangeXOriginRelative");
    s.changeYOriginRelative = integer(m, "PVLChangeYOriginRelative");
    s.newWindowXRelative = real(m, "PVLNewXRelative");
    s.newWindowYRelative = real(m, "PVLNewYRelative");
    s.newWindowXAbsolute = real(m, "PVLNewXAbsolute");
    s.newWindowYAbsolute = real(m, "PVLNewYAbsolute");
    s.windowTitleToMatch = text(m, "PVLTitleToMatch");
    // The keys speak of width and height where the fields say X and Y: addX is added to the width,
    // addY to the height.
    s.addX = real(m, "PVLAddToWidth");
    s.addY = real(m, "PVLAddToHeight");
    s.specificScreenRect = text(m, "PVLSpecificScreenFrame");
    return s;
}

QVariantMap PVLCustomResizeSettings::dictionary() const
{
    // These keys are written whatever their values, including the two relative flags of the
    // position, which stay even when that axis is not changed.
    QVariantMap d{
        {QStringLiteral("PVLActiveOrHoveredWindow"), activeOrHoveredWindow},
        {QStringLiteral("PVLScreensToMove"), screensToMove},
        {QStringLiteral("PVLDirectionToMove"), qint64(directionToMove)},
        {QStringLiteral("PVLOriginToUse"), qint64(useAsOrigin)},
        {QStringLiteral("PVLChangeXOriginRelative"), changeXOriginRelative},
        {QStringLiteral("PVLChangeYOriginRelative"), changeYOriginRelative},
        {QStringLiteral("PVLScreenOrigin"), qint64(screenOrigin)},
        {QStringLiteral("PVLUseVisibleFrame"), useVisibleFrame},
        {QStringLiteral("PVLOriginDisplay"), originDisplay},
    };
    // One group of size keys: the mode, then only the value that mode reads.
    const auto sizeGroup = [&d](const char* change, const char* mode, qint64 m, const char* absolute, double a,
                                const char* percent, double p, const char* fill, bool f, const char* add, double plus) {
        // For a width in mode 1 with 50 percent, this writes the change flag, the mode 1 and
        // PVLNewWindowWidthRelative 50; points, fill and added points are left out. A mode outside
        // 0 to 3 is written without a value.
        d.insert(QLatin1String(change), true);
        d.insert(QLatin1String(mode), m);
        if (m == 0)
            d.insert(QLatin1String(absolute), a);
        else if (m == 1)
            d.insert(QLatin1String(percent), p);
        else if (m == 2)
            d.insert(QLatin1String(fill), f);
        else if (m == 3)
            d.insert(QLatin1String(add), plus);
    };
    if (changeWindowWidth)
        sizeGroup("PVLChangeWindowWidth", "PVLChangeWidthRelative", changeWindowWidthRelative,
                  "PVLNewWindowWidthAbsolute", newWindowWidthAbsolute, "PVLNewWindowWidthRelative",
                  newWindowWidthRelative, "PVLFillRight", fillRemainingSpaceToRight, "PVLAddToWidth", addX);
    if (changeWindowHeight)
        sizeGroup("PVLChangeWindowHeight", "PVLChangeHeightRelative", changeWindowHeightRelative,
                  "PVLNewWindowHeightAbsolute", newWindowHeightAbsolute, "PVLNewWindowHeightRelative",
                  newWindowHeightRelative, "PVLFillBottom", fillRemainingSpaceToBottom, "PVLAddToHeight", addY);
    // Unlike the sizes, a changed position stores both offsets, in percent and in points, so
    // switching between them later still finds the other number. With the flag at 0 neither is
    // written.
    if (changeXOrigin != 0) {
        d.insert(QStringLiteral("PVLChangeXOrigin"), changeXOrigin);
        d.insert(QStringLiteral("PVLNewXRelative"), newWindowXRelative);
        d.insert(QStringLiteral("PVLNewXAbsolute"), newWindowXAbsolute);
    }
    if (changeYOrigin != 0) {
        d.insert(QStringLiteral("PVLChangeYOrigin"), changeYOrigin);
        d.insert(QStringLiteral("PVLNewYRelative"), newWindowYRelative);
        d.insert(QStringLiteral("PVLNewYAbsolute"), newWindowYAbsolute);
    }
    // An absent text and an empty one are treated alike, so no key is spent on an empty string.
    if (!windowTitleToMatch.isEmpty())
        d.insert(QStringLiteral("PVLTitleToMatch"), windowTitleToMatch);
    if (!specificScreenRect.isEmpty())
        d.insert(QStringLiteral("PVLSpecificScreenFrame"), specificScreenRect);
    return d;
}

// Keys come out in sorted order, since the map and the JSON object both sort them, so equal
// settings give equal text. The result is what fromJSON() reads and what the configurator stores
// as the row's launch path.
QString PVLCustomResizeSettings::json() const
{
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(dictionary())).toJson(QJsonDocument::Compact));
}
