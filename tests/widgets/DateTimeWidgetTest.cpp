// The date and time widget: pattern, zone and locale choice, refresh interval and the
// timer aligned to the whole second, on the virtual clock.

#include "WidgetTestSupport.h"
#include "widgets/PVLDateFormatter.h"
#include "widgets/PVLDateTimeWidgetButton.h"
#include "widgets/PVLSystemTimeZone.h"

namespace {

// 2027-01-01 13:25:07.250 UTC.
constexpr double kNow = 1798761600.0 + 13 * 3600 + 25 * 60 + 7.25;

// Pins the clock, the language and the system zone before each test, so the expected titles do not
// depend on the machine that runs them.
class DateTimeWidgetTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        // The quarter second in the start time leaves 0.75 s until the next whole second; the
        // alignment test below counts from there.
        clock.setNow(kNow);
        defaults->setObject("PVLLanguageOverride", "en");
        PVLSystemTimeZone::setName("Etc/UTC");
    }
    // The factory hands back the button's base type. release() and the unchecked static_cast move
    // ownership into a pointer of the derived type, which holds as long as the factory answers
    // kType with this class. The name becomes the widget's description, which can serve as its
    // pattern.
    std::unique_ptr<PVLDateTimeWidgetButton> widget(const QByteArray& settings, const QString& name = "W")
    {
        Gesture* row = widgetRow(PVLDateTimeWidgetButton::kType, name, settings);
        std::unique_ptr<PVLTouchBarButton> b = PVLDateTimeWidgetButton::widgetWithGesture(row);
        return std::unique_ptr<PVLDateTimeWidgetButton>(static_cast<PVLDateTimeWidgetButton*>(b.release()));
    }
};

struct ClockCase
{
    const char* name;
    QByteArray settings;
    QString description;
    QString title;
    double interval;
};

TEST_F(DateTimeWidgetTest, PatternZoneAndInterval)
{
    // Whole-hour zones are coded as 1000 plus the offset: 1005 gives 13 + 5 = 18:25 and 995 gives
    // 13 - 5 = 08:25. A location name overrides the code, so Tokyo, nine hours ahead, shows 22:25.
    // A pattern with seconds or fractions of them asks for an interval of 1, the others stay at 5.
    // Without a format, code 973 takes the description as the pattern, while code 1000 leaves the
    // title empty.
    const ClockCase cases[] = {
        {"HH:mm every 5 s", R"({"PVLTouchBarDateFormat": "HH:mm", "PVLTouchBarDateWidgetTimeZone": 1000})", "W",
         "13:25", 5},
        {"zone 1005 is GMT+5", R"({"PVLTouchBarDateFormat": "HH:mm", "PVLTouchBarDateWidgetTimeZone": 1005})", "W",
         "18:25", 5},
        {"zone 995 is GMT-5", R"({"PVLTouchBarDateFormat": "HH:mm", "PVLTouchBarDateWidgetTimeZone": 995})", "W",
         "08:25", 5},
        {"seconds every second", R"({"PVLTouchBarDateFormat": "HH:mm:ss", "PVLTouchBarDateWidgetTimeZone": 1000})", "W",
         "13:25:07", 1},
        {"fractions every second", R"({"PVLTouchBarDateFormat": "SSS", "PVLTouchBarDateWidgetTimeZone": 1000})", "W",
         "250", 1},
        {"the location wins", R"({"PVLTouchBarDateFormat": "HH:mm", "PVLTouchBarDateWidgetTimeZone": 1005,
                                  "PVLTouchBarTimeZoneLocation": "Asia/Tokyo"})",
         "W", "22:25", 5},
        {"an unknown zone is the system's",
         R"({"PVLTouchBarDateFormat": "HH:mm", "PVLTouchBarTimeZoneLocation": "Nowhere/Atlantis"})", "W", "13:25", 5},
        {"neither: the description as pattern", R"({"PVLTouchBarDateWidgetTimeZone": 973})", "HH 'h'", "13 h", 5},
        {"two lines, the third ignored",
         R"({"PVLTouchBarDateFormat": "HH:mm\nd MMMM\nyyyy", "PVLTouchBarDateWidgetTimeZone": 1000})", "W",
         "13:25\n1 January", 5},
        {"no format: empty", R"({"PVLTouchBarDateWidgetTimeZone": 1000})", "W", "", 5},
        {"an unterminated quote formats",
         R"({"PVLTouchBarDateFormat": "HH 'open", "PVLTouchBarDateWidgetTimeZone": 1000})", "W", "13 open", 5},
    };
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = widget(c.settings, c.description);
        EXPECT_EQ(w->title(), c.title);
        EXPECT_EQ(w->updateInterval(), c.interval);
    }
}

TEST_F(DateTimeWidgetTest, TheLanguageOverrideNamesTheMonths)
{
    // Set before the widget is built, in place of the English override from SetUp; the month then
    // comes out as Januar.
    defaults->setObject("PVLLanguageOverride", "de");
    auto w = widget(R"({"PVLTouchBarDateFormat": "d. MMMM", "PVLTouchBarDateWidgetTimeZone": 1000})");
    EXPECT_EQ(w->title(), "1. Januar");
}

TEST_F(DateTimeWidgetTest, TheFirstTickComesOneIntervalAfterTheNextWholeSecond)
{
    auto w = widget(R"({"PVLTouchBarDateFormat": "HH:mm:ss", "PVLTouchBarDateWidgetTimeZone": 1000})");
    EXPECT_EQ(w->title(), "13:25:07");
    // No timer exists yet at 07.25; it waits for the whole second at 08.0.
    EXPECT_FALSE(w->hasUpdateTimer());
    advance(1.5); // 08.75: the timer started at 08.0, its first tick is at 09.0
    EXPECT_TRUE(w->hasUpdateTimer());
    EXPECT_EQ(w->title(), "13:25:07");
    // 08.75 + 0.3 = 09.05, just past the first tick at 09.0. The title goes from 07 straight to
    // 09, since nothing redraws it at 08.
    advance(0.3);
    EXPECT_EQ(w->title(), "13:25:09");
    advance(3);
    EXPECT_EQ(w->title(), "13:25:12");
}

TEST_F(DateTimeWidgetTest, TheSystemZoneIsFollowedAndATriggerWithoutSettingsStaysEmpty)
{
    auto w = widget(R"({"PVLTouchBarDateFormat": "HH:mm", "PVLTouchBarTimeZoneLocation": "System Time Zone"})");
    EXPECT_EQ(w->title(), "13:25");
    // No time passes between the zone change and the next read, so the title must follow the zone
    // without waiting for a tick.
    PVLSystemTimeZone::setName("Asia/Tokyo");
    EXPECT_EQ(w->title(), "22:25");
    PVLSystemTimeZone::setName("Etc/UTC");
    EXPECT_EQ(w->title(), "13:25");

    // Empty settings, with no JSON at all. Ten seconds cover two intervals of 5 s, so a timer
    // started late would show as well.
    auto bare = widget({});
    EXPECT_EQ(bare->title(), "");
    advance(10);
    EXPECT_FALSE(bare->hasUpdateTimer());
    EXPECT_EQ(bare->title(), "");
}

TEST_F(DateTimeWidgetTest, ZoneNamesFromLocaltimeLinks)
{
    // The zone is what follows zoneinfo/ in the target, whether the link is absolute or relative;
    // a target without that directory gives an empty name.
    EXPECT_EQ(PVLSystemTimeZone::zoneFromLinkTarget("/usr/share/zoneinfo/Asia/Tokyo"), "Asia/Tokyo");
    EXPECT_EQ(PVLSystemTimeZone::zoneFromLinkTarget("../usr/share/zoneinfo/Etc/UTC"), "Etc/UTC");
    EXPECT_EQ(PVLSystemTimeZone::zoneFromLinkTarget("/etc/somewhere"), "");
}

} // namespace

namespace {

// Month and weekday names where the locale has none (the C locale, an unknown language)
// come in English; a language ICU knows keeps its own.
TEST(DateFormatterNamesTest, EnglishWhereTheLocaleHasNoNames)
{
    // Thursday, 2026-12-31 12:00 UTC.
    constexpr double kNewYearsEve = 1798718400.0;
    struct NamesCase
    {
        const char* locale;
        const char* month;
        const char* weekday;
    };
    const NamesCase cases[] = {
        {"C", "December", "Thursday"},     {"POSIX", "December", "Thursday"}, {"", "December", "Thursday"},
        {"xx-YY", "December", "Thursday"}, {"de", "Dezember", "Donnerstag"},  {"en-US", "December", "Thursday"},
    };
    for (const NamesCase& c : cases) {
        SCOPED_TRACE(c.locale);
        PVLDateFormatter month(QStringLiteral("MMMM"), QLatin1String(c.locale));
        PVLDateFormatter weekday(QStringLiteral("EEEE"), QLatin1String(c.locale));
        // Both formatters get a fixed zone: in a zone twelve or more hours ahead of UTC this
        // instant is already Friday, 1 January.
        month.setTimeZoneName(QStringLiteral("Etc/UTC"));
        weekday.setTimeZoneName(QStringLiteral("Etc/UTC"));
        EXPECT_EQ(month.format(kNewYearsEve), QLatin1String(c.month));
        EXPECT_EQ(weekday.format(kNewYearsEve), QLatin1String(c.weekday));
    }
}

} // namespace
