#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class Gesture;
class Trait;

// What both Touch Bar item editors (the current window's form and the legacy editor
// sheet) share when they write an item: the modifier rule, the weather widget's icon
// archive, the date widget's time zone and the item's settings object, written and
// announced in one order.
namespace PVLTouchBarItemWriting {

// The weather widget's custom icons: the archive key and the form field of each, in order.
struct WeatherIcon
{
    const char* archiveKey;
    const char* fieldID;
};
const QList<WeatherIcon>& weatherIcons();

// Modifier-based visibility. A mode below 0 stores mode 0 with no keys (-1); mode 0 keeps
// the keys in `modifierKeys`; modes 1 and above keep them in `modifierKeysAlternate` with
// `modifierKeys` -1. Without keys (nullopt) the mode is stored and, for modes 0 and above,
// the keys are left as they are.
void writeModifiers(Gesture* row, qint64 mode, const std::optional<QVariant>& keys);

// The icons of the row's first attached file when it is a weather icon archive: archive
// key -> image data. Empty when there is none, when it does not decode to a dictionary
// (logged), and entries that are no image data are skipped.
QVariantMap readWeatherIcons(const Gesture* row);

enum class WeatherIconsResult
{
    Incomplete, // not all ten icons given: nothing changed
    Unchanged, // the attached archive already holds these icons: nothing written
    Written, // a new archive replaced the attached files
    Failed, // the new archive could not be written or read back: nothing changed
};
// Stores the ten icons (archive key -> image data) as the row's only attached file: a new
// "PersistentSavedFile" with a new UUID name in the "Files" folder, written atomically
// and read back before the previous attached files are deleted.
WeatherIconsResult writeWeatherIcons(Gesture* row, const QVariantMap& icons);

// The date widget's stored time zone: hours east of GMT plus 1000 (fractions kept, so a
// half-hour zone stays one).
double storedTimeZone(double hoursEastOfGMT);
// The system time zone's offset from GMT in whole hours (truncated toward zero).
qint64 systemOffsetHours();
// The time-zone choice at the index, or nothing outside the list.
std::optional<QString> timeZoneName(qint64 index);
// The index of a stored time-zone name in the list; nothing when it is not there.
std::optional<qint64> timeZoneIndex(const QString& name);

// The row's trait, made when it has none; null when the row has no context.
Trait* ensureTrait(Gesture* row);

// The settings object stored in the row's trait (created when missing), then the item
// announced ("PVLTouchBarItemShouldUpdateJSON" with the row's uniqueIdentifier), so that
// whoever rebuilds it reads the new settings.
void storeSettings(Gesture* row, const QVariantMap& json);

// The Touch Bar rebuilt after delaySeconds on the program's clock (reset, then shown for
// the current app, forced), through the application delegate's Touch Bar controller at
// that time; nothing when there is none.
void scheduleTouchBarRebuild(double delaySeconds);
inline constexpr double kRebuildDelay = 0.3;

} // namespace PVLTouchBarItemWriting
