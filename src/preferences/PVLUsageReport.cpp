/*
 * Turns stored use counts, kept per day under keys joined by "::", into the data of a usage chart
 * and a list of the most used entries. sortedUsageDays picks and orders the day keys.
 * calculateeUsageDataWithSortedDates then walks the days, parses each key with readKey, and adds
 * its count both to a sum per key and, where rowFor or a window snap gives one, to a series. The
 * sums per key become the ranked list through entryFor, the series become the chart lines. The
 * last two functions name the page's address and test addresses against its folder.
 */
#include "preferences/PVLUsageReport.h"

#include "app/PVLLog.h"
#include "model/PVLData.h"
#include "model/vocabulary/PVLLocalization.h"

#include <QDate>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace {

// The series of the chart, in the order the chart lists them.
enum Series
{
    // The enumerators index kSeriesNames, the totals and the values per day, so names and
    // enumerators must keep the same order and SeriesCount must stay last.
    MagicMouse,
    Trackpad,
    PVLRemote,
    SiriRemote,
    NormalMouse,
    WindowsSnapped,
    Drawings,
    KeyboardShortcuts,
    KeySequences,
    TouchBar,
    SeriesCount
};
constexpr std::array<const char*, SeriesCount> kSeriesNames{
    "Magic Mouse Gestures", "Trackpad Gestures", "PVL Remote Actions", "Siri Remote Actions", "Normal Mouse Actions",
    "Windows Snapped",      "Drawings",          "Keyboard Shortcuts", "Key Sequences",       "Touch Bar",
};

// Splits class 9: with this type a use counts as a key sequence, with any other as a keyboard
// shortcut.
constexpr qint64 kKeySequenceType = 624;

// What a trigger class counts in and how its uses are listed. The first row that fits
// decides; a class without a row counts in no series and is listed without device.
enum class TypeRule
{
    Any,
    KeySequenceOnly,
    NotKeySequence
};
enum class NameFrom
{
    // TriggerType looks the name up by the type number; Description takes the text in the key's
    // fourth part.
    TriggerType,
    Description
};
struct ClassRow
{
    qint64 triggerClass;
    TypeRule type;
    Series series;
    const char* device; // not localised
    NameFrom name;
};
// Several classes may share a series: 1, 4, 5, 6 and -20 add up as Trackpad. The two rows of class
// 9 exclude each other by type, so their order does not matter.
constexpr ClassRow kClassRows[] = {
    {0, TypeRule::Any, MagicMouse, "Magic Mouse", NameFrom::TriggerType},
    {1, TypeRule::Any, Trackpad, "Trackpad", NameFrom::TriggerType},
    {4, TypeRule::Any, Trackpad, "Trackpad", NameFrom::TriggerType},
    {5, TypeRule::Any, Trackpad, "Trackpad", NameFrom::TriggerType},
    {6, TypeRule::Any, Trackpad, "Trackpad", NameFrom::TriggerType},
    {-20, TypeRule::Any, Trackpad, "Trackpad", NameFrom::TriggerType},
    {2, TypeRule::Any, NormalMouse, "Normal Mouse", NameFrom::TriggerType},
    {7, TypeRule::Any, PVLRemote, "PVL Remote:", NameFrom::TriggerType},
    {8, TypeRule::Any, SiriRemote, "Siri Remote", NameFrom::TriggerType},
    {9, TypeRule::KeySequenceOnly, KeySequences, "Key Sequence", NameFrom::Description},
    {9, TypeRule::NotKeySequence, KeyboardShortcuts, "Keyboard Shortcut", NameFrom::Description},
    {12, TypeRule::Any, TouchBar, "Touch Bar", NameFrom::Description},
    {1000, TypeRule::Any, Drawings, "Drawing", NameFrom::Description},
};

const ClassRow* rowFor(qint64 triggerClass, qint64 triggerType)
{
    for (const ClassRow& row : kClassRows) {
        if (row.triggerClass != triggerClass)
            continue;
        if (row.type == TypeRule::KeySequenceOnly && triggerType != kKeySequenceType)
            continue;
        if (row.type == TypeRule::NotKeySequence && triggerType == kKeySequenceType)
            continue;
        return &row;
    }
    // A class without a row, such as 3, ends here; its uses are still ranked, but with no device
    // or gesture name.
    return nullptr;
}

const QString kSeparator = QStringLiteral("::");

std::optional<qint64> integerPart(const QString& part)
{
    bool ok = false;
    // The whole part has to be a number once trimmed: " 12 " gives 12, while "12a" and an empty
    // part give nothing.
    const qint64 value = part.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// A use count: a number of the stored data (no text, no boolean).
std::optional<qint64> countOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // Up to 9e15, just below 2 to the power of 53, a double holds whole numbers exactly, and
        // the rounding below stays within qint64. A stored 2.6 counts as 3.
        if (!std::isfinite(d) || std::fabs(d) > 9e15)
            return std::nullopt;
        return qint64(std::llround(d));
    }
    default:
        return std::nullopt;
    }
}

// One usage key read: the kind of key and the parts it needs.
struct UsageKey
{
    // Trigger and WindowSnap can feed a series. OtherPair is only ranked, Unlisted is summed but
    // left out of the ranking, and Malformed is dropped.
    enum Kind
    {
        Trigger,
        WindowSnap,
        OtherPair,
        Unlisted,
        Malformed
    } kind = Malformed;
    QStringList parts;
    qint64 first = 0; // trigger class, or 0 of a window snap
    qint64 second = 0; // trigger type, or the window position
};

UsageKey readKey(const QString& key)
{
    UsageKey k;
    k.parts = key.split(kSeparator);
    const qsizetype n = k.parts.size();
    // "1::105::12::Tap" is a Trigger of class 1 and type 105. "0::3" is a WindowSnap at position 3
    // and "4::3" an OtherPair. One or three parts are Unlisted.
    if (n >= 4) {
        const auto c = integerPart(k.parts[0]);
        const auto t = integerPart(k.parts[1]);
        if (!c || !t)
            return k; // a class or type that is no number is no trigger use
        k.kind = UsageKey::Trigger;
        k.first = *c;
        k.second = *t;
    } else if (n == 2) {
        const auto first = integerPart(k.parts[0]);
        const auto position = integerPart(k.parts[1]);
        if (first && *first == 0 && position) {
            k.kind = UsageKey::WindowSnap;
            k.second = *position;
        } else {
            k.kind = UsageKey::OtherPair;
        }
    } else {
        k.kind = UsageKey::Unlisted;
    }
    return k;
}

QVariantMap entryFor(const UsageKey& k, qint64 count)
{
    QString device, gestureName, actionName;
    if (k.kind == UsageKey::Trigger) {
        if (const ClassRow* row = rowFor(k.first, k.second)) {
            device = QLatin1String(row->device);
            // parts[3] and parts[2] below exist because readKey makes a Trigger only from four or
            // more parts.
            gestureName = row->name == NameFrom::TriggerType ? pvl::PVLData::getGestureNameForID(k.second) : k.parts[3];
        }
        // With exactly five parts, a non-empty last one is the action's name. Otherwise the third
        // part is looked up as an action number, with -1 when it is no number.
        if (k.parts.size() == 5 && !k.parts[4].isEmpty()) {
            actionName = k.parts[4];
        } else {
            const auto action = integerPart(k.parts[2]);
            actionName = pvl::PVLData::getActionNameForID(action.value_or(-1));
        }
    } else if (k.kind == UsageKey::WindowSnap) {
        device = QStringLiteral("Window Snap");
        actionName = pvl::PVLData::getNameForWindowSnappingPosition(k.second);
    }
    // An OtherPair arrives here with all three names empty and shows only its count.
    return {{QStringLiteral("device"), device},
            {QStringLiteral("gestureName"), gestureName},
            {QStringLiteral("actionName"), actionName},
            {QStringLiteral("count"), count}};
}

constexpr qsizetype kMostUsedLimit = 51;

std::optional<QDate> dayOfKey(const QString& key)
{
    const QStringList parts = key.split(QLatin1Char('-'));
    if (parts.size() != 3)
        return std::nullopt;
    const auto y = integerPart(parts[0]);
    const auto m = integerPart(parts[1]);
    const auto d = integerPart(parts[2]);
    if (!y || !m || !d)
        return std::nullopt;
    const QDate date{int(*y), int(*m), int(*d)};
    // "2024-2-30" has three numbers but is no date and is left out; "2024-3-5" passes without
    // leading zeros.
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

} // namespace

QStringList sortedUsageDays(const QVariantMap& usageData)
{
    // The original key is kept beside the date because the report looks the day's table up by that
    // spelling. Sorting by date puts "2024-9-30" before "2024-10-1", which sorting by text would
    // not.
    QList<QPair<QDate, QString>> days;
    for (auto it = usageData.cbegin(); it != usageData.cend(); ++it)
        if (const auto date = dayOfKey(it.key()))
            days.append({*date, it.key()});
    // Only the date decides: two keys of one day are equal, never one before the other.
    std::stable_sort(days.begin(), days.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList out;
    for (const auto& day : days)
        out << day.second;
    return out;
}

QVariantMap calculateeUsageDataWithSortedDates(const QVariantMap& usageData, const QStringList& sortedDates,
                                               const QVariant& loggingEnabled)
{
    QStringList dates = sortedDates;
    // One day alone is drawn from a zero point, so that the chart has a line; the point
    // has no table, whatever the data holds under its name.
    const bool startPoint = dates.size() == 1;
    // "Start" also goes out in the report's dates, so the labels match the values in number. A
    // single day with 5 trackpad uses gives the values 0 and 5.
    if (startPoint)
        dates.prepend(QStringLiteral("Start"));

    std::array<qint64, SeriesCount> totals{};
    std::array<QVariantList, SeriesCount> perDay;
    QHash<QString, qint64> aggregate;
    // A key often recurs on other days, so it is parsed once and kept. The ranking reads it here
    // again: each key in aggregate has an entry.
    QHash<QString, UsageKey> keys;

    for (qsizetype d = 0; d < dates.size(); ++d) {
        std::array<qint64, SeriesCount> today{};
        // A date missing from the data gives an invalid value, which is no map, so that day adds
        // zeros.
        const QVariant table = startPoint && d == 0 ? QVariant() : usageData.value(dates[d]);
        if (table.typeId() == QMetaType::QVariantMap) {
            const QVariantMap uses = table.toMap();
            for (auto it = uses.cbegin(); it != uses.cend(); ++it) {
                const auto n = countOf(it.value());
                if (!n)
                    continue;
                auto known = keys.find(it.key());
                if (known == keys.end())
                    known = keys.insert(it.key(), readKey(it.key()));
                // The reference points into keys, so nothing may be inserted there while k is in
                // use.
                const UsageKey& k = known.value();
                if (k.kind == UsageKey::Malformed)
                    continue;
                aggregate[it.key()] += *n;
                std::optional<Series> series;
                if (k.kind == UsageKey::Trigger) {
                    if (const ClassRow* row = rowFor(k.first, k.second))
                        series = row->series;
                } else if (k.kind == UsageKey::WindowSnap) {
                    series = WindowsSnapped;
                }
                // A use without a series stays in aggregate, so the ranked counts can add up to
                // more than the report's total.
                if (series) {
                    today[*series] += *n;
                    totals[*series] += *n;
                }
            }
        }
        // Each series gets a value for each date, zeros included; skipping a day would shift later
        // values onto wrong dates.
        for (int s = 0; s < SeriesCount; ++s)
            perDay[s].append(today[s]);
    }

    QVariantList chartData;
    qint64 total = 0;
    for (int s = 0; s < SeriesCount; ++s) {
        total += totals[s];
        // A series without uses in the whole period gets no line in the chart.
        if (totals[s] <= 0)
            continue;
        chartData.append(QVariantMap{{QStringLiteral("name"), pvl::localizedString(kSeriesNames[s])},
                                     {QStringLiteral("y"), perDay[s]},
                                     {QStringLiteral("dashType"), QStringLiteral("line")}});
    }

    // The largest counts of all keys, not of the first keys met: sort everything, then
    // keep the head. Ties go by key so that the report does not depend on hash order.
    QList<QPair<qint64, QString>> ranked;
    ranked.reserve(aggregate.size());
    for (auto it = aggregate.cbegin(); it != aggregate.cend(); ++it) {
        const UsageKey& k = keys[it.key()];
        if (k.kind == UsageKey::Unlisted) {
            PVLLog("UI", "count %1 ", k.parts.size());
            continue;
        }
        ranked.append({it.value(), it.key()});
    }
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        // Counts of 7 for "b", 7 for "a" and 9 for "c" come out as c, a, b.
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    QVariantList mostUsed;
    // Names are looked up only for the entries that make the list, after the cut.
    for (qsizetype i = 0; i < ranked.size() && i < kMostUsedLimit; ++i)
        mostUsed.append(entryFor(keys[ranked[i].second], ranked[i].first));

    return {{QStringLiteral("loggingEnabled"), loggingEnabled},
            {QStringLiteral("dates"), dates},
            {QStringLiteral("chartData"), chartData},
            {QStringLiteral("mostUsed"), mostUsed},
            {QStringLiteral("total"), total}};
}

QVariantMap usageReport(const QVariantMap& usageData, const QVariant& loggingEnabled)
{
    return calculateeUsageDataWithSortedDates(usageData, sortedUsageDays(usageData), loggingEnabled);
}

QUrl usagePageURL()
{
    return QUrl(QStringLiteral("qrc:/usage-view/index.html"));
}

bool isUsagePageURL(const QUrl& url)
{
    // The prefix's closing slash keeps out neighbours such as "/usage-view2/". A path with ".." is
    // refused wherever the dots stand, since it could lead out of the folder; that also rules out
    // a file named "a..b.js".
    return url.scheme() == QLatin1String("qrc") && url.host().isEmpty() &&
        url.path().startsWith(QLatin1String("/usage-view/")) && !url.path().contains(QLatin1String(".."));
}
