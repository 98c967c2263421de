// The weather widget against a recording network and a simulated location provider on
// the virtual clock: titles from formats and forecasts, collapsing, fixed and automatic
// positions, the retry, reachability, and the user's condition images.

#include "WeatherTestSupport.h"
#include "WidgetTestSupport.h"
#include "model/PVLFile.h"
#include "platform/archive/Archive.h"
#include "platform/core/Paths.h"
#include "platform/location/LocationProvider.h"
#include "widgets/PVLLocationManager.h"
#include "widgets/PVLWeatherWidget.h"

#include <QDir>
#include <QFile>

namespace {

// Friday 2027-01-01 12:00 UTC.
constexpr double kDay0 = 1798761600.0 + 12 * 3600;

// Builds one entry of a daily list. The low is ten below the high, so 21.5 gives 11.5. Whatever is
// in extra goes in last and replaces a default of the same key, which is how a case puts "hot"
// where the high temperature belongs.
QVariantMap day(int n, double high, const QString& icon = "clear-day", QVariantMap extra = {})
{
    // Only the time moves with n. Sunrise and sunset stay five hours before and four hours after
    // noon of day 0, which read as 7:00 AM and 4:00 PM in UTC.
    QVariantMap d{{"time", kDay0 + n * 86400},
                  {"icon", icon},
                  {"temperatureHigh", high},
                  {"temperatureLow", high - 10},
                  {"sunriseTime", kDay0 - 5 * 3600},
                  {"sunsetTime", kDay0 + 4 * 3600},
                  {"moonPhase", 0.5},
                  {"humidity", 0.63}};
    // insert() overwrites, so the extras must come after the defaults are set.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        d.insert(it.key(), it.value());
    return d;
}

// Wraps the days in the document shape that the tests hand to the widget directly or send as an
// HTTP answer. The zone is UTC because kDay0 is noon there, so weekdays and clock times can be
// written into the expected titles.
QVariantMap forecast(const QVariantList& days, const QString& units = "si", QVariantMap currently = {})
{
    // An empty map means the default conditions, so a document without current conditions cannot
    // be made through this parameter.
    if (currently.isEmpty())
        currently = {{"icon", "rain"}, {"temperature", 7.25}};
    return {{"timezone", "UTC"},
            {"flags", QVariantMap{{"units", units}}},
            {"currently", currently},
            {"daily", QVariantMap{{"data", days}}}};
}

// The highs run from 20 to 27, so the temperature in a title tells which day was taken: index 3
// gives 23.0, and three days after Friday is Monday.
QVariantList eightDays()
{
    QVariantList days;
    for (int i = 0; i < 8; ++i)
        days << day(i, 20 + i);
    return days;
}

QByteArray settings(const QVariantMap& map)
{
    return jsonText(map);
}

// Puts the recording network and the simulated location behind the shared weather service and
// location manager. Both fakes are members handed over by address, so the shared objects must let
// go of them before the fixture is destroyed.
class WeatherWidgetTest : public WidgetTest
{
protected:
    // The base comes first because it prepares the defaults that are written here. The service
    // address must be set before a widget is made, since without one a widget asks for no
    // forecast.
    void SetUp() override
    {
        WidgetTest::SetUp();
        defaults->setObject("PVLLanguageOverride", "en");
        defaults->setObject(PVLWeatherService::kServiceURLKey, "https://forecast.test");
        PVLWeatherService::sharedInstance()->setHTTPClient(&http);
        pvl::setLocationProvider(&location);
    }
    // Runs after the widgets local to a test are gone. The shared objects are dropped while http
    // and location still exist, then the provider pointer is cleared, and the base takes down the
    // store with its rows last.
    void TearDown() override
    {
        PVLLocationManager::resetSharedInstance();
        PVLWeatherService::resetSharedInstance();
        pvl::setLocationProvider(nullptr);
        WidgetTest::TearDown();
    }
    // Each call adds a new trigger row and points row at it. A test that changes settings or files
    // through row therefore reaches the newest widget only; the earlier rows stay in the store.
    std::unique_ptr<PVLWeatherWidget> widget(const QVariantMap& s)
    {
        row = widgetRow(PVLWeatherWidget::kType, "Weather", settings(s));
        return std::make_unique<PVLWeatherWidget>(row);
    }
    // A fixed-position widget with the format and day, shown with the document.
    QString shown(const QVariantMap& document, const QString& format, qint64 dayIndex = 0)
    {
        // The position is valid, so the widget may ask for a forecast when it is made. That
        // request is only recorded and stays unanswered; the document shown is the one passed in
        // below.
        QVariantMap s{{"PVLTouchBarWeatherLatLon", "1,2"}, {"PVLTouchBarWeatherDay", dayIndex}};
        // Without a format the key is left out altogether, which makes the widget use its default
        // title.
        if (!format.isEmpty())
            s.insert("PVLTouchBarWeatherFormat", format);
        auto w = widget(s);
        w->updateWeatherDisplay(document);
        // The widget ends with this function, so its frame is copied for the caller to check.
        last = w->frame();
        // ICU's English short times put a narrow no-break space before AM and PM.
        return w->title().replace(QChar(0x202F), QLatin1Char(' '));
    }

    FakeWeatherHTTP http;
    pvl::SimLocationProvider location;
    Gesture* row = nullptr;
    QRectF last;
};

// The day counts from 0 for the first entry of the daily list; -1 asks for the current conditions
// instead.
struct TitleCase
{
    const char* name;
    QVariantMap document;
    QString format;
    qint64 day;
    QString title;
};

TEST_F(WeatherWidgetTest, Titles)
{
    const auto withDay = [](QVariantMap extra) { return forecast({day(0, 21.5, "clear-day", extra)}); };
    // A required field of the wrong kind reads as 0, but an optional one that is missing or wrong
    // leaves its placeholder in the title. The moon cases sit on or close to the phase limits:
    // 0.75 has a symbol of its own between 0.7 and 0.8, and 0.96 already shows the dark moon while
    // 0.05 no longer does.
    const TitleCase cases[] = {
        {"default title", forecast({day(0, 21.5)}), "", 0, "Fri ☀️ 21.5 °C"},
        {"US units", forecast({day(0, 70.25)}, "us"), "", 0, "Fri ☀️ 70.2 °F"},
        {"21.5 rounds to 22", withDay({}), "{temp_rounded}{unit}", 0, "22°C"},
        {"21.4 rounds to 21", forecast({day(0, 21.4)}), "{temp_rounded}{unit}", 0, "21°C"},
        {"-0.5 rounds to -1", forecast({day(0, -0.5)}), "{temperatureRounded}{unit}", 0, "-1°C"},
        {"humidity", withDay({}), "{humidity}", 0, "63%"},
        {"the fourth of eight days", forecast(eightDays()), "{day} {temp}", 3, "Mon 23.0"},
        {"current conditions", forecast(eightDays()), "{icon} {temperature} {temperatureHigh_rounded}", -1,
         "🌧 7.2 20"},
        {"line breaks", withDay({}), "a\\nb{lineBreak}c", 0, "a\nb\nc"},
        {"low, sunrise, sunset", withDay({}), "{temperatureLow} {temperatureLow_rounded} {sunriseTime}-{sunsetTime}", 0,
         "11.5 12 7:00 AM-4:00 PM"},
        {"optional fields missing stay", withDay({}), "{windSpeed}|{apparentTemperatureHigh}|{apparentTemperatureLow}",
         0, "{windSpeed}|{apparentTemperatureHigh}|{apparentTemperatureLow}"},
        {"optional fields present",
         withDay({{"windSpeed", 3.25}, {"apparentTemperatureHigh", 19}, {"apparentTemperatureLow", -2}}),
         "{windSpeed}|{apparentTemperatureHigh}|{apparentTemperatureLow}", 0, "3.2|19.0|-2.0"},
        {"an unknown condition", forecast({day(0, 1, "tornado")}), "{icon}", 0, "🌑"},
        {"a field of the wrong kind reads 0", withDay({{"temperatureHigh", "hot"}}), "{temp}", 0, "0.0"},
        {"the wrong kind of optional field stays", withDay({{"windSpeed", "fast"}}), "{windSpeed}", 0, "{windSpeed}"},
        {"moon 0.5", withDay({{"moonPhase", 0.5}}), "{moonphase}", 0, "🌕"},
        {"moon 0.45", withDay({{"moonPhase", 0.45}}), "{moonphase}", 0, "🌔"},
        {"moon 0.7", withDay({{"moonPhase", 0.7}}), "{moonphase}", 0, "🌖"},
        {"moon 0.75", withDay({{"moonPhase", 0.75}}), "{moonphase}", 0, "🌗"},
        {"moon 0.8", withDay({{"moonPhase", 0.8}}), "{moonphase}", 0, "🌘"},
        {"moon 0.96", withDay({{"moonPhase", 0.96}}), "{moonphase}", 0, "🌑"},
        {"moon 0.05", withDay({{"moonPhase", 0.05}}), "{moonphase}", 0, "🌒"},
    };
    for (const TitleCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown(c.document, c.format, c.day), c.title);
        // last was filled by the call to shown() above, so this check has to follow it. A width of
        // 0 would mean a collapsed widget.
        EXPECT_GT(last.width(), 0);
    }
}

TEST_F(WeatherWidgetTest, CollapsesWithoutTheDay)
{
    struct Case
    {
        const char* name;
        QVariantMap document;
        qint64 day;
    };
    // Indexes of eight days end at 7, so 8 is one too far. The current conditions collapse as well
    // when the list of days is empty, although the document still carries them.
    const Case cases[] = {
        {"day 8 of 8", forecast(eightDays()), 8},
        {"no days", forecast({}), 0},
        {"current conditions without days", forecast({}), -1},
        {"days of the wrong kind", QVariantMap{{"daily", QVariantMap{{"data", "none"}}}, {"timezone", "UTC"}}, 0},
        {"an empty document", QVariantMap(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = widget({{"PVLTouchBarWeatherLatLon", "1,2"}, {"PVLTouchBarWeatherDay", c.day}});
        // First shown with nine days, so that every day asked for is there.
        QVariantList nine = eightDays();
        nine << day(8, 28);
        w->updateWeatherDisplay(forecast(nine));
        // A widget that was collapsed from the start would pass the width check below without
        // having changed, so the case stops here if nothing is shown.
        ASSERT_GT(w->frame().width(), 0);
        const QString before = w->title();
        w->updateWeatherDisplay(c.document);
        EXPECT_EQ(w->frame().width(), 0);
        EXPECT_EQ(w->title(), before) << "the title stays for later";
    }
}

// The stages build on each other: the indexes into http.calls count on exactly one request from
// each of the three loads that reach the network.
TEST_F(WeatherWidgetTest, FixedPositionsAndTheRetry)
{
    // A blank after the comma is dropped, at creation and after a change.
    auto w = widget({{"PVLTouchBarWeatherLatLon", "48.1, 11.5"}});
    // An assertion rather than an expectation, since the next line reads the first entry.
    ASSERT_EQ(http.calls.size(), 1);
    EXPECT_TRUE(http.calls[0].url.path().endsWith("/forecast/48.1,11.5"));
    EXPECT_EQ(w->locationCoordinates(), "48.1,11.5");

    // An empty answer shows nothing and loads again 6 s later.
    http.answer(0, 500, "");
    // No virtual time passes here, so the retry is still waiting and only the six seconds below
    // bring the second request.
    advance(0);
    EXPECT_TRUE(w->retryPending());
    advance(6);
    ASSERT_EQ(http.calls.size(), 2);
    http.answer(1, 200, jsonText(forecast({day(0, 21.5)})));
    advance(0);
    EXPECT_EQ(w->title(), "Fri ☀️ 21.5 °C");

    // Here the blank stands before the comma and is dropped too. Unit 1 turns up as units=us in
    // the request. Changing the row alone does nothing; updateJSON with the row's own identifier
    // makes the widget read it.
    row->trait()->setBezierPath(settings({{"PVLTouchBarWeatherLatLon", "52.5 ,13.4"}, {"PVLTouchBarWeatherUnit", 1}}));
    EXPECT_TRUE(w->updateJSON(row->uniqueIdentifier()));
    ASSERT_EQ(http.calls.size(), 3);
    EXPECT_TRUE(http.calls[2].url.toString().contains("/forecast/52.5,13.4?units=us"));

    // The network came back: load (from the cache here, within the window).
    http.answer(2, 200, jsonText(forecast({day(0, 70)}, "us")));
    advance(0);
    center.post(PVLWeatherWidget::kReachabilityChanged, nullptr, {{"status", 0}});
    center.post(PVLWeatherWidget::kReachabilityChanged, nullptr, {{"status", 1}});
    advance(0);
    EXPECT_EQ(w->title(), "Fri ☀️ 70.0 °F");

    // Typed positions that are none.
    for (const char* bad : {"48.1", "abc,def", "91,10", "1,2,3", "nan,inf", ""}) {
        SCOPED_TRACE(bad);
        // One number, text, a latitude beyond 90, three parts and values that are not finite are
        // all refused, and the text is there at once, with no time advanced.
        auto b = widget({{"PVLTouchBarWeatherLatLon", bad}});
        EXPECT_EQ(b->title(), "No valid latitude / longitude provided");
    }
    // Still the three requests from above: the returning network was served from the cache, and
    // the refused positions asked for nothing.
    EXPECT_EQ(http.calls.size(), 3);
}

// Without a forecast service (none is set by default) the widget says what to set and
// asks nothing, for a fixed position and for the automatic one.
TEST_F(WeatherWidgetTest, WithoutAServiceTheWidgetSaysWhatToSet)
{
    // With the permission granted, a missing permission cannot be what decides the text of the
    // automatic widget.
    location.setAuthorizationStatus(pvl::LocationProvider::Authorization::Authorized);
    for (const char* base : {"", "http://forecast.test", "not an address"}) {
        SCOPED_TRACE(base);
        defaults->setObject(PVLWeatherService::kServiceURLKey, base);
        for (const QVariantMap& where : {QVariantMap{{"PVLTouchBarWeatherLatLon", "48.1,11.5"}},
                                         QVariantMap{{"PVLTouchBarWeatherAutoLocation", true}}}) {
            auto w = widget(where);
            // Ten seconds is also the wait after which an automatic widget without a position says
            // so in the next test, so the missing service has to win over that text.
            advance(10);
            EXPECT_EQ(w->title(), "No forecast service\nSet PVLWeatherServiceURL to its https address");
        }
    }
    EXPECT_TRUE(http.calls.isEmpty());
}

TEST_F(WeatherWidgetTest, AutomaticLocation)
{
    // No permission and no last position: the permission text, no forecast asked.
    location.setAuthorizationStatus(pvl::LocationProvider::Authorization::Denied);
    auto denied = widget({{"PVLTouchBarWeatherAutoLocation", true}});
    advance(0);
    EXPECT_EQ(denied->title(), "No Permission to access location\nAllow it in the desktop's privacy settings");
    EXPECT_TRUE(http.calls.isEmpty());
    // The widget goes before the shared location manager is reset, so the next stage starts with a
    // new manager and no earlier widget.
    denied.reset();

    // No fix in time and nothing shown yet: the text asking for a position.
    PVLLocationManager::resetSharedInstance();
    location.setAuthorizationStatus(pvl::LocationProvider::Authorization::Authorized);
    auto none = widget({{"PVLTouchBarWeatherAutoLocation", true}});
    advance(10);
    EXPECT_EQ(none->title(), "No weather location available\nProvide latitude & longitude manually.");
    // With this widget gone, the requests counted below come from the next one alone.
    none.reset();

    // A last position from an earlier run is asked first, before the location answers.
    defaults->setObject("PVLLastLoc", "12.5,45.25");
    auto w = widget({{"PVLTouchBarWeatherAutoLocation", true}});
    // The request is made during construction, before any time advances. It is the first one, as
    // the two widgets above had no position to ask for.
    ASSERT_EQ(http.calls.size(), 1);
    EXPECT_TRUE(http.calls[0].url.path().endsWith("/12.5,45.25"));
    http.answer(0, 200, jsonText(forecast({day(0, 21.5)})));
    advance(0);
    EXPECT_EQ(w->title(), "Fri ☀️ 21.5 °C");

    // The position comes: it is kept and asked for.
    pvl::LocationFix fix;
    fix.latitude = 40;
    fix.longitude = -3.5;
    fix.horizontalAccuracy = 50;
    // Stamped with the current virtual time, so the position is not an old one.
    fix.timestamp = clock.now();
    location.deliver(fix);
    advance(0.33);
    // The position is stored with six decimals, and the same text ends the request path: 40
    // becomes 40.000000.
    EXPECT_EQ(defaults->stringForKey("PVLLastLoc"), "40.000000,-3.500000");
    ASSERT_EQ(http.calls.size(), 2);
    EXPECT_TRUE(http.calls[1].url.path().endsWith("/40.000000,-3.500000"));

    // Asleep: no load.
    env.asleep = true;
    w->loadWeatherData();
    // Longer than the six seconds of the retry, so a load skipped during sleep must not come back
    // through it either.
    advance(20);
    EXPECT_EQ(http.calls.size(), 2);
}

TEST_F(WeatherWidgetTest, ConditionImages)
{
    // The names given to the files below are looked up in this folder.
    const QString files = pvl::Paths::applicationSupportDirectory() + "/Files";
    ASSERT_TRUE(QDir().mkpath(files));
    const QImage red = square(40, Qt::red);
    QVariantMap images;
    images.insert("clear-day", png(red));
    images.insert("rain", QVariant());
    images.insert("snow", QByteArray("not an image"));
    QFile archive(files + "/conditions");
    ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
    archive.write(pvl::Archive::archivedDataWithRootObject(images));
    archive.close();
    // Holds the same usable images one level above the folder. If the name "../outside" were
    // followed, an image would appear, so the empty result comes from refusing the name and not
    // from a missing file.
    QFile outside(pvl::Paths::applicationSupportDirectory() + "/outside");
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write(pvl::Archive::archivedDataWithRootObject(images));
    outside.close();

    struct Case
    {
        const char* name;
        QString file;
        QString condition;
        bool icon;
    };
    const Case cases[] = {
        {"an image", "conditions", "clear-day", true},
        {"a null entry", "conditions", "rain", false},
        {"bytes that are no image", "conditions", "snow", false},
        {"no entry", "conditions", "fog", false},
        {"a name with ..", "../outside", "clear-day", false},
        {"a name with /", "x/conditions", "clear-day", false},
        {"no such file", "missing", "clear-day", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = widget({{"PVLTouchBarWeatherLatLon", "1,2"}, {"PVLTouchBarWeatherFormat", "{temp}"}});
        PVLFile* file = store->insert<PVLFile>();
        file->setName(c.file);
        file->setOther(PVLFile::persistentSavedFileMarker());
        // row belongs to the widget just made. The file is attached before the display call, which
        // is when the image is looked up.
        row->setFiles({file});
        w->updateWeatherDisplay(forecast({day(0, 5, c.condition)}));
        EXPECT_EQ(w->image().isNull(), !c.icon);
        if (c.icon) {
            // The 40 pixel square is scaled to the 22 by 22 icon size registered in the defaults.
            // The size is compared independent of the device, so the pixel ratio does not matter.
            EXPECT_EQ(w->image().deviceIndependentSize(), QSizeF(22, 22));
        }
        // The next display without an image takes the old one away.
        w->updateWeatherDisplay(forecast({day(0, 5, "fog")}));
        // The archive has no entry for fog. In the first case this removes a real image; in the
        // others the image simply stays null.
        EXPECT_TRUE(w->image().isNull());
    }
}

} // namespace
