/*
 * Turns the values of a Touch Bar item editor into stored attributes of a Gesture row, its Trait
 * and its attached file. The weather icons take the longest path: they are checked, compared with
 * the stored archive, written to a new file, read back, and attached to the row before the result
 * is reported. Settings go into the trait first and are announced afterwards. The functions change
 * the row in its own context and leave saving that context to the caller.
 */
#include "preferences/ConfigDicts/PVLTouchBarItemWriting.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/PVLFile.h"
#include "model/Trait.h"
#include "model/lifecycle/PVLStoreEngines.h"
#include "platform/archive/Archive.h"
#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Paths.h"
#include "platform/store/ObjectContext.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTimeZone>
#include <QUuid>

namespace PVLTouchBarItemWriting {

const QList<WeatherIcon>& weatherIcons()
{
    // Both the reader and the writer walk this table, so an entry added here also becomes an icon
    // that writeWeatherIcons demands.
    static const QList<WeatherIcon> kIcons = {
        {"clear-day", "clearDayIcon"},
        {"clear-night", "clearNightIcon"},
        {"partly-cloudy-day", "partlyCloudyDayIcon"},
        {"partly-cloudy-night", "partlyCloudyNightIcon"},
        {"cloudy", "cloudyIcon"},
        {"rain", "rainIcon"},
        {"sleet", "sleetIcon"},
        {"fog", "fogIcon"},
        {"wind", "windIcon"},
        {"snow", "snowIcon"},
    };
    return kIcons;
}

void writeModifiers(Gesture* row, qint64 mode, const std::optional<QVariant>& keys)
{
    // A mode of -1 is stored as mode 0, with modifierKeys -1 and the alternate keys cleared.
    row->setModifierMode(mode < 0 ? 0 : mode);
    if (mode < 0) {
        row->setModifierKeys(-1);
        row->setValueForKey(QStringLiteral("modifierKeysAlternate"), QVariant());
        return;
    }
    if (!keys)
        return;
    // One of the two key attributes holds the keys and the other is reset, so a switch from mode 0
    // to mode 1 leaves no old keys behind in modifierKeys.
    if (mode == 0) {
        row->setValueForKey(QStringLiteral("modifierKeys"), *keys);
        row->setValueForKey(QStringLiteral("modifierKeysAlternate"), QVariant());
    } else {
        row->setValueForKey(QStringLiteral("modifierKeysAlternate"), *keys);
        row->setModifierKeys(-1);
    }
}

namespace {

QVariantMap decodeIcons(const QByteArray& data, bool* ok)
{
    bool decoded = false;
    const QVariant root = pvl::Archive::unarchiveObjectWithData(data, &decoded);
    *ok = decoded && root.typeId() == QMetaType::QVariantMap;
    QVariantMap icons;
    if (!*ok)
        return icons;
    const QVariantMap stored = root.toMap();
    for (const WeatherIcon& icon : weatherIcons()) {
        // An entry of another type is left out without clearing ok, so a dictionary with gaps
        // still counts as decoded.
        const QVariant v = stored.value(QLatin1String(icon.archiveKey));
        if (v.typeId() == QMetaType::QByteArray)
            icons.insert(QLatin1String(icon.archiveKey), v);
    }
    return icons;
}

} // namespace

QVariantMap readWeatherIcons(const Gesture* row)
{
    const QList<PVLFile*> files = row ? row->files() : QList<PVLFile*>();
    if (files.isEmpty() || !files.first())
        return {};
    const QByteArray archive = files.first()->persistentFileContents();
    if (archive.isEmpty())
        return {};
    bool ok = false;
    const QVariantMap icons = decodeIcons(archive, &ok);
    if (!ok)
        PVLLog("FORM", "the weather icons of %1 do not decode", row->uniqueIdentifier());
    return icons;
}

WeatherIconsResult writeWeatherIcons(Gesture* row, const QVariantMap& icons)
{
    QVariantMap archived;
    for (const WeatherIcon& icon : weatherIcons()) {
        const QVariant v = icons.value(QLatin1String(icon.archiveKey));
        // The whole set is checked before anything is touched, so one missing icon leaves the row
        // and the disk as they were.
        if (v.typeId() != QMetaType::QByteArray)
            return WeatherIconsResult::Incomplete;
        archived.insert(QLatin1String(icon.archiveKey), v);
    }
    // A stored archive that lacks an icon compares unequal to the full set and is therefore
    // replaced.
    if (readWeatherIcons(row) == archived)
        return WeatherIconsResult::Unchanged;
    pvl::ObjectContext* context = row->managedObjectContext();
    if (!context)
        return WeatherIconsResult::Failed;

    QString error;
    const QByteArray data = pvl::Archive::archivedDataWithRootObject(archived, &error);
    // The new name keeps the previous archive's file untouched while this one is written and
    // checked.
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString folder = pvl::Paths::applicationSupportDirectory() + QStringLiteral("/Files");
    const QString path = folder + QLatin1Char('/') + name;
    bool written = error.isEmpty() && !data.isEmpty() && QDir().mkpath(folder);
    if (written) {
        QSaveFile out(path);
        // QSaveFile writes to a temporary file and puts it at the path on commit, so a failed
        // write leaves no half-written archive there.
        written = out.open(QIODevice::WriteOnly) && out.write(data) == data.size() && out.commit();
        if (!written)
            error = out.errorString();
    }
    // What the widget will read must be what was meant, before the old icons go.
    if (written) {
        QFile back(path);
        bool ok = false;
        // The comparison runs before ok is read, because decodeIcons sets ok on the way; swapping
        // the two operands would test the initial false.
        written = back.open(QIODevice::ReadOnly) && decodeIcons(back.readAll(), &ok) == archived && ok;
        if (!written) {
            error = QStringLiteral("the written archive does not read back");
            QFile::remove(path);
        }
    }
    if (!written) {
        PVLLog("FORM", "could not write the weather icons to %1: %2", path, error);
        return WeatherIconsResult::Failed;
    }

    auto* file = context->insert<PVLFile>();
    file->setOther(PVLFile::persistentSavedFileMarker());
    file->setName(name);
    // The old files are gathered before the deletions, so the loop does not depend on how the
    // relationship changes meanwhile.
    const QList<PVLFile*> old = row->files();
    for (PVLFile* f : old)
        context->deleteObject(f);
    row->setFiles({file});
    return WeatherIconsResult::Written;
}

double storedTimeZone(double hoursEastOfGMT)
{
    // Examples: -5 is stored as 995 and 5.5 as 1005.5.
    return hoursEastOfGMT + 1000;
}

qint64 systemOffsetHours()
{
    const QDateTime now = pvl::clock().currentDateTime();
    // Integer division drops the part hour: 19800 seconds give 5, and -12600 seconds give -3.
    return qint64(QTimeZone::systemTimeZone().offsetFromUtc(now) / 3600);
}

std::optional<QString> timeZoneName(qint64 index)
{
    const QStringList names = pvl::PVLData::timeZoneStrings();
    if (index < 0 || index >= names.size())
        return std::nullopt;
    return names.at(index);
}

std::optional<qint64> timeZoneIndex(const QString& name)
{
    const qsizetype at = pvl::PVLData::timeZoneStrings().indexOf(name);
    return at < 0 ? std::nullopt : std::optional<qint64>(at);
}

Trait* ensureTrait(Gesture* row)
{
    // An existing trait is returned as it is, so its other attributes survive a settings write.
    if (Trait* trait = row->trait())
        return trait;
    pvl::ObjectContext* context = row->managedObjectContext();
    if (!context)
        return nullptr;
    auto* trait = context->insert<Trait>();
    row->setTrait(trait);
    return trait;
}

void storeSettings(Gesture* row, const QVariantMap& json)
{
    Trait* trait = ensureTrait(row);
    if (!trait)
        return;
    // The settings are kept as compact JSON in the trait's bezierPath attribute, replacing
    // whatever it held.
    trait->setBezierPath(QJsonDocument(QJsonObject::fromVariantMap(json)).toJson(QJsonDocument::Compact));
    // Told after the data is stored: whoever rebuilds the item reads it from the trait.
    pvl::NotificationCenter::defaultCenter().post(QStringLiteral("PVLTouchBarItemShouldUpdateJSON"), nullptr,
                                                  {{QStringLiteral("object"), row->uniqueIdentifier()}});
}

void scheduleTouchBarRebuild(double delaySeconds)
{
    // The delegate and its controller are looked up when the timer fires, so nothing is captured
    // that could go away during the delay.
    pvl::clock().callAfter(delaySeconds, [] {
        PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
        PVLTouchBarRefresh* bar = delegate ? delegate->storeEngines().touchBar : nullptr;
        if (!bar)
            return;
        bar->resetTouchBar();
        bar->showTouchbarForCurrentAppForceUpdate(true);
    });
}

} // namespace PVLTouchBarItemWriting
