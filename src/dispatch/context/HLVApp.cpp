/*
 * Converts a record of window-snapping settings to keyed archive bytes and back. Both directions
 * go through a string-keyed QVariantMap and share one set of key constants. The fractions are
 * handled by looping over a table that pairs a key with a member, while the flags, rectangle, size
 * and identifier are handled one by one. Reading starts from a default record and overwrites it
 * field by field, so it yields a usable record even when the data cannot be decoded.
 */
#include "dispatch/context/HLVApp.h"

#include "app/PVLLog.h"
#include "app/ui/HLVRectString.h"
#include "platform/archive/Archive.h"

#include <QVariantMap>

namespace {

// The archive keys; "specificSnapUsed" is the stored spelling.
constexpr auto kSpecific = "specificSnapUsed";
constexpr auto kDisabled = "windowSnappingDisabled";
constexpr auto kLeft = "leftSnapSize";
constexpr auto kRight = "rightSnapSize";
constexpr auto kTop = "topSnapSize";
constexpr auto kTopLeft = "topLeftSnapSize";
constexpr auto kTopRight = "topRightSnapSize";
constexpr auto kBottomRight = "bottomRightSnapSize";
constexpr auto kBottomLeft = "bottomLeftSnapSize";
constexpr auto kMinSize = "minSize";
constexpr auto kIdentifier = "appIdentifier";

// The fractions the archive carries, in their order.
constexpr struct
{
    // A fraction missing from this table is neither written nor read; since both loops use the
    // same rows, a new row extends both directions at once.
    const char* key;
    double HLVApp::*field;
} kFractions[] = {
    {kLeft, &HLVApp::leftSnapSize},
    {kRight, &HLVApp::rightSnapSize},
    {kTopLeft, &HLVApp::topLeftSnapSize},
    {kTopRight, &HLVApp::topRightSnapSize},
    {kBottomRight, &HLVApp::bottomRightSnapSize},
    {kBottomLeft, &HLVApp::bottomLeftSnapSize},
};

} // namespace

QByteArray HLVApp::encodeWithCoder() const
{
    QVariantMap m;
    m.insert(QLatin1String(kSpecific), specificSnapsUsed);
    m.insert(QLatin1String(kDisabled), windowSnappingDisabled);
    // Narrowing to float loses digits: 0.5 comes back exactly, but 0.3 comes back as about
    // 0.3000000119, so a decoded record can compare unequal to the one that was encoded.
    for (const auto& f : kFractions)
        m.insert(QLatin1String(f.key), QVariant::fromValue(float(this->*f.field)));
    // The rectangle is stored as text, which is why it stays out of the fraction table and is
    // parsed again when read.
    m.insert(QLatin1String(kTop), HLVStringFromRect(topSnapSize));
    m.insert(QLatin1String(kMinSize), minSize);
    m.insert(QLatin1String(kIdentifier), appIdentifier);
    return pvl::Archive::archivedDataWithRootObject(m);
}

HLVApp HLVApp::initWithCoder(const QByteArray& data)
{
    bool ok = false;
    QString error;
    const QVariant root = pvl::Archive::unarchiveObjectWithData(data, &ok, &error);
    HLVApp app;
    // An archive can decode without error and still hold something other than a map, so the root
    // type is checked as well; either failure returns the untouched default record.
    if (!ok || root.typeId() != QMetaType::QVariantMap) {
        PVLLog("HLVApp", "snapping settings could not be read, defaults used: %1",
               ok ? QStringLiteral("not a dictionary") : error);
        return app;
    }
    const QVariantMap m = root.toMap();
    // An absent key gives an invalid QVariant, whose conversions yield false, 0 or an empty
    // string, so the reads below need no presence checks.
    const auto get = [&m](const char* key) { return m.value(QLatin1String(key)); };
    app.windowSnappingDisabled = get(kDisabled).toBool();
    app.specificSnapsUsed = get(kSpecific).toBool();
    for (const auto& f : kFractions)
        app.*f.field = double(get(f.key).toFloat());
    app.topSnapSize = HLVRectFromString(get(kTop).toString());
    // A missing size would convert to QSizeF's default of -1 by -1, so it is assigned only when
    // neither dimension is negative; otherwise minSize stays 0 by 0, meaning unset.
    if (const QVariant size = get(kMinSize); size.canConvert<QSizeF>() && size.toSizeF().isValid())
        app.minSize = size.toSizeF();
    app.appIdentifier = get(kIdentifier).toString();
    return app;
}
