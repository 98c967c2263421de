// The usage report as a table of stored usage data and the report parts expected: the
// chart's days and series, the most used triggers, the total, and data that a user's
// edit of the defaults file broke.

#include "PvlTest.h"

#include "model/PVLData.h"
#include "preferences/PVLUsageReport.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

namespace {

using UsageReportTest = PvlTest;

// Builds the table of one day, from usage key to count. Keys are parts joined by "::":
// "0::2::5::::" is class 0, gesture 2 and action 5, with further text parts that may be empty. The
// two-part key "0::3" is a window snap to position 3.
QVariantMap day(std::initializer_list<std::pair<const char*, QVariant>> uses)
{
    QVariantMap m;
    for (const auto& [k, v] : uses)
        m.insert(QString::fromUtf8(k), v);
    return m;
}

// The map sorts by name, so the comparison ignores the order of the series. seriesNames() is there
// for tests where the order matters.
QMap<QString, QVariantList> seriesOf(const QVariantMap& report)
{
    QMap<QString, QVariantList> out;
    for (const QVariant& s : report["chartData"].toList())
        out.insert(s.toMap()["name"].toString(), s.toMap()["y"].toList());
    return out;
}

QStringList seriesNames(const QVariantMap& report)
{
    QStringList out;
    for (const QVariant& s : report["chartData"].toList())
        out << s.toMap()["name"].toString();
    return out;
}

TEST_F(UsageReportTest, SeriesDaysAndTotals)
{
    // The total adds up only what the chart shows. In the key sequence case it is 2 + 5 + 1 = 8,
    // and a day without uses of a series gives 0 there. In the snap case "7::1" and "1::2::3"
    // count nowhere, so 2 + 1 = 3. As text "2020-1-10" would come before "2020-1-9", so the days
    // must be compared as dates.
    struct Case
    {
        const char* name;
        QVariantMap data;
        QStringList dates;
        QMap<QString, QVariantList> series;
        qint64 total;
    } cases[] = {
        {"one day is drawn from a start point",
         {{"2019-3-7", day({{"0::1::5::::", 4}})}},
         {"Start", "2019-3-7"},
         {{"Magic Mouse Gestures", {0, 4}}},
         4},
        {"classes 3 and 11 count in no series",
         {{"2020-1-1", day({{"3::1::5::::", 2}, {"11::1::5::::", 3}})}},
         {"Start", "2020-1-1"},
         {},
         0},
        {"type 624 of class 9 is a key sequence",
         {{"2020-1-1", day({{"9::624::1::a b::", 2}, {"9::1::1::cmd-A::", 5}})},
          {"2020-1-2", day({{"9::1::1::cmd-A::", 1}})}},
         {"2020-1-1", "2020-1-2"},
         {{"Key Sequences", {2, 0}}, {"Keyboard Shortcuts", {5, 1}}},
         8},
        {"window snaps and days in date order",
         {{"2020-1-10", day({{"0::3", 1}})}, {"2020-1-9", day({{"0::2", 2}, {"7::1", 9}, {"1::2::3", 9}})}},
         {"2020-1-9", "2020-1-10"},
         {{"Windows Snapped", {2, 1}}},
         3},
        {"empty data", {}, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QVariantMap report = usageReport(c.data, true);
        // keys() of the map is sorted and complete, so this fixes the exact set of report entries,
        // also for empty data.
        EXPECT_EQ(report.keys(), (QStringList{"chartData", "dates", "loggingEnabled", "mostUsed", "total"}));
        EXPECT_EQ(report["dates"].toStringList(), c.dates);
        EXPECT_EQ(seriesOf(report), c.series);
        EXPECT_EQ(report["total"].toLongLong(), c.total);
        EXPECT_EQ(report["loggingEnabled"], QVariant(true));
        for (const QVariant& s : report["chartData"].toList())
            EXPECT_EQ(s.toMap()["dashType"], "line");
    }
}

TEST_F(UsageReportTest, SeriesKeepTheirFixedOrder)
{
    // One use for each of five series. The map keeps these keys sorted as text, and the expected
    // order follows neither that nor the order written here, so it must come from the report.
    const QVariantMap data{{"2021-5-1",
                            day({{"12::629::1::bar::", 1},
                                 {"0::3", 1},
                                 {"1000::1::1::zigzag::", 1},
                                 {"0::1::1::::", 1},
                                 {"8::1::1::::", 1}})}};
    EXPECT_EQ(seriesNames(usageReport(data, false)),
              (QStringList{"Magic Mouse Gestures", "Siri Remote Actions", "Windows Snapped", "Drawings", "Touch Bar"}));
}

TEST_F(UsageReportTest, MostUsedEntries)
{
    // The counts all differ, which makes the descending order unambiguous. Classes 3 and 11 are in
    // no chart series but do appear here, with an empty device. "x::1" has no usable class and is
    // listed with empty names.
    const QVariantMap data{{"2020-2-2",
                            day({{"3::1::5::::", 2},
                                 {"11::7::5::::", 3},
                                 {"0::3", 4},
                                 {"9::1::1::cmd-A::Paste", 6},
                                 {"0::2::5::::", 1},
                                 {"x::1", 7}})}};
    const QVariantList mostUsed = usageReport(data, true)["mostUsed"].toList();
    using E = QVariantMap;
    // For class 9 the names come from the key's own text: "cmd-A" is its fourth part and "Paste"
    // its fifth. The other rows get theirs from the lookups by number.
    const QVariantList expected{
        E{{"device", ""}, {"gestureName", ""}, {"actionName", ""}, {"count", 7}},
        E{{"device", "Keyboard Shortcut"}, {"gestureName", "cmd-A"}, {"actionName", "Paste"}, {"count", 6}},
        E{{"device", "Window Snap"},
          {"gestureName", ""},
          {"actionName", pvl::PVLData::getNameForWindowSnappingPosition(3)},
          {"count", 4}},
        E{{"device", ""}, {"gestureName", ""}, {"actionName", pvl::PVLData::getActionNameForID(5)}, {"count", 3}},
        E{{"device", ""}, {"gestureName", ""}, {"actionName", pvl::PVLData::getActionNameForID(5)}, {"count", 2}},
        E{{"device", "Magic Mouse"},
          {"gestureName", pvl::PVLData::getGestureNameForID(2)},
          {"actionName", pvl::PVLData::getActionNameForID(5)},
          {"count", 1}},
    };
    EXPECT_EQ(mostUsed, expected);
}

TEST_F(UsageReportTest, MostUsedKeepsTheLargestOfAllKeys)
{
    // 60 keys over two days; the counts of the second day make the small keys of the
    // first day large.
    QVariantMap first, second;
    // k00 to k59 get 1 on the first day, and k09 to k59 get 100 + i more on the second. The sum
    // for k59 is 1 + 159 = 160 and for k09 it is 1 + 109 = 110, while k00 to k08 stay at 1.
    for (int i = 0; i < 60; ++i) {
        first.insert(QString("9::1::1::k%1::").arg(i, 2, 10, QChar('0')), 1);
        if (i >= 9)
            second.insert(QString("9::1::1::k%1::").arg(i, 2, 10, QChar('0')), 100 + i);
    }
    const QVariantList mostUsed = usageReport({{"2020-1-1", first}, {"2020-1-2", second}}, true)["mostUsed"].toList();
    // The list ends at 51 entries, so the nine keys with a count of 1 drop out. Cutting before the
    // days are added up could lose keys that are equal on the first day.
    ASSERT_EQ(mostUsed.size(), 51);
    EXPECT_EQ(mostUsed.front().toMap()["gestureName"], "k59");
    EXPECT_EQ(mostUsed.front().toMap()["count"], 160);
    EXPECT_EQ(mostUsed.back().toMap()["gestureName"], "k09");
    EXPECT_EQ(mostUsed.back().toMap()["count"], 110);
}

TEST_F(UsageReportTest, BrokenDataIsSkipped)
{
    // On the first day only the count 2 is usable: text and a truth value are no counts, and
    // "a::b" has no numeric class. Two of the day names are no dates, so their 50 uses are dropped
    // with them.
    const QVariantMap data{
        {"2019-3-7", day({{"0::1::5::::", 2}, {"0::1::5::::x", "many"}, {"a::b::5::::", 3}, {"2::1::5::::", true}})},
        {"2019-03-10", day({{"0::1::5::::", 1}})},
        {"yesterday", day({{"0::1::5::::", 50}})},
        {"2019-2-31", day({{"0::1::5::::", 50}})},
        {"2019-3-8", QVariant("not a table")},
    };
    // The logging flag is an invalid QVariant here, as when the setting is missing; the report
    // must still be built.
    const QVariantMap report = usageReport(data, QVariant());
    // A valid date whose value is no table stays as a day with 0 uses. "2019-03-10" keeps its own
    // spelling and is still sorted as a date.
    EXPECT_EQ(report["dates"].toStringList(), (QStringList{"2019-3-7", "2019-3-8", "2019-03-10"}));
    EXPECT_EQ(seriesOf(report), (QMap<QString, QVariantList>{{"Magic Mouse Gestures", {2, 0, 1}}}));
    EXPECT_EQ(report["total"], 3);
    ASSERT_EQ(report["mostUsed"].toList().size(), 1);
    // The uses of the same key on two days, 2 + 1, form a single row.
    EXPECT_EQ(report["mostUsed"].toList().front().toMap()["count"], 3);
}

TEST_F(UsageReportTest, WindowSnapsSumOverDaysAndOddKeysAndCountsAreHandled)
{
    // A window snapped three times on each of two days: one row of 6.
    const QVariantMap snaps{{"2022-4-1", day({{"0::5", 3}})}, {"2022-4-2", day({{"0::5", 3}})}};
    const QVariantMap report = usageReport(snaps, true);
    ASSERT_EQ(report["mostUsed"].toList().size(), 1);
    const QVariantMap row = report["mostUsed"].toList().front().toMap();
    EXPECT_EQ(row["device"], "Window Snap");
    EXPECT_EQ(row["count"], 6);
    EXPECT_EQ(row["actionName"], pvl::PVLData::getNameForWindowSnappingPosition(5));
    EXPECT_EQ(seriesOf(report), (QMap<QString, QVariantList>{{"Windows Snapped", {3, 3}}}));

    // Keys of any number of parts, counts of every kind and size, days of the wrong kind.
    const QVariantMap odd{
        {"2022-4-3",
         day({{"", 1},
              {"::", 1},
              {"0::1::5::a::b::c::d::e", 2},
              {"0::1::5::::x::y", 1},
              {"1::2::3", 9},
              {"5::7::1::::", 1e300},
              {"5::7::1::::q", std::numeric_limits<double>::quiet_NaN()},
              {"5::7::1::::r", QVariantList{1}},
              {"2::1::1::::", 4.4}})},
        {"2022-4-4", QVariantList{1, 2}},
    };
    const QVariantMap r = usageReport(odd, false);
    // The second day holds a list instead of a table, so it stays on the axis with zeros.
    EXPECT_EQ(r["dates"].toStringList(), (QStringList{"2022-4-3", "2022-4-4"}));
    EXPECT_EQ(seriesOf(r),
              (QMap<QString, QVariantList>{{"Magic Mouse Gestures", {3, 0}}, {"Normal Mouse Actions", {4, 0}}}));
    // 2 + 1 from the two long keys of class 0, plus 4.4 cut to 4. The key "::" is listed among the
    // most used but belongs to no series, so it is missing from this total.
    EXPECT_EQ(r["total"], 7);
    qint64 listed = 0;
    for (const QVariant& e : r["mostUsed"].toList())
        listed += e.toMap()["count"].toLongLong();
    // The four rows are "::", both long keys of class 0 and the 4.4 entry. A count too large for
    // an integer, one that is not a number and one that is a list give no row.
    EXPECT_EQ(r["mostUsed"].toList().size(), 4);
    EXPECT_EQ(listed, 1 + 2 + 1 + 4) << "two-part and long keys are listed; one- and three-part keys are not";
}

TEST_F(UsageReportTest, KeysOfOneDayCompareEqual)
{
    // Two spellings of one day stay in their order among themselves, both ways round.
    EXPECT_EQ(sortedUsageDays({{"2019-03-07", 1}, {"2019-3-7", 1}, {"2019-1-1", 1}}),
              (QStringList{"2019-1-1", "2019-03-07", "2019-3-7"}));
}

} // namespace
