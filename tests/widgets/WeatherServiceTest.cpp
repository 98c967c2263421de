// The weather service against a recording network on the virtual clock: the request's
// URL and headers, the reuse window, nearby positions, parked replies, failures, answers
// that are no JSON object, and the bound on cached positions.

#include "WeatherTestSupport.h"
#include "WidgetTestSupport.h"

#include "model/PVLData.h"

#include <QLocale>

namespace {

const QVariantMap kForecast{{"timezone", "Europe/Berlin"}, {"currently", QVariantMap{{"temperature", 3.5}}}};

class WeatherServiceTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        defaults->setObject(PVLWeatherService::kServiceURLKey, "https://forecast.test/api/");
        service().setHTTPClient(&http);
    }
    void TearDown() override
    {
        PVLWeatherService::resetSharedInstance();
        QLocale::setDefault(QLocale::c());
        WidgetTest::TearDown();
    }
    static PVLWeatherService& service() { return *PVLWeatherService::sharedInstance(); }
    // Asks and notes the answer under the name: "doc" (the forecast), "{}" (empty), "none".
    void ask(const QString& name, const QString& location, qint64 unit = 0)
    {
        service().currentWeatherForLocation(
            location, unit,
            [this, name](const std::optional<QVariantMap>& f) {
                answers << name + "=" + (!f ? "none" : f->isEmpty() ? "{}" : f->value("timezone").toString());
            },
            0);
    }
    FakeWeatherHTTP http;
    QStringList answers;
};

TEST_F(WeatherServiceTest, TheRequest)
{
    defaults->setObject(PVLWeatherService::kServiceKeyKey, "s3cret-key");
    ask("a", "12.5,45.25", 1);
    ASSERT_EQ(http.calls.size(), 1);
    EXPECT_EQ(http.calls[0].url.toString(QUrl::FullyEncoded),
              "https://forecast.test/api/forecast/12.5,45.25?units=us&exclude=minutely,hourly,alerts");
    ASSERT_EQ(http.calls[0].headers.size(), 1);
    EXPECT_EQ(http.calls[0].headers[0].first, "Authorization");
    EXPECT_EQ(http.calls[0].headers[0].second, "Bearer s3cret-key");
    EXPECT_FALSE(http.calls[0].url.toString().contains("s3cret"));
    // Presets carry only the settings on their list, and the key is none of them.
    EXPECT_FALSE(pvl::PVLData::allowedExportImportKeys().contains(PVLWeatherService::kServiceKeyKey));

    // Whatever the location holds, it stays one path segment.
    ask("b", "1/../../x?y#z,2");
    ASSERT_EQ(http.calls.size(), 2);
    EXPECT_EQ(http.calls[1].url.path(QUrl::FullyEncoded), "/api/forecast/1%2F..%2F..%2Fx%3Fy%23z,2");
    EXPECT_EQ(http.calls[1].url.query(), "units=si&exclude=minutely,hourly,alerts");
    EXPECT_EQ(http.calls[1].headers.size(), 1);
}

TEST_F(WeatherServiceTest, WithoutAnHttpsServiceEveryRequestIsEmpty)
{
    for (const char* base : {"", "http://forecast.test", "ftp://forecast.test", "https://", "not a url"}) {
        SCOPED_TRACE(base);
        defaults->setObject(PVLWeatherService::kServiceURLKey, base);
        answers.clear();
        ask("a", "12.5,45.25");
        EXPECT_EQ(answers, QStringList({"a={}"}));
    }
    ask("empty", "");
    EXPECT_EQ(answers.last(), "empty={}");
    EXPECT_TRUE(http.calls.isEmpty());
}

TEST_F(WeatherServiceTest, ReuseWindowNearbyPositionsAndParkedReplies)
{
    ask("first", "12.5,45.25");
    ask("parked", "12.5,45.25");
    ASSERT_EQ(http.calls.size(), 1) << "one request for both";
    EXPECT_TRUE(answers.isEmpty());
    http.answer(0, 200, jsonText(kForecast));
    EXPECT_EQ(answers, QStringList({"first=Europe/Berlin", "parked=Europe/Berlin"}));

    // 600 m north: the cached position's key, answered at once (the "12.5,45.25" text of
    // that key, not a reformatted one, which would miss the cache).
    answers.clear();
    ask("near", "12.5054,45.25");
    EXPECT_EQ(answers, QStringList({"near=Europe/Berlin"}));
    // 1200 m north: a request of its own.
    ask("far", "12.5108,45.25");
    EXPECT_EQ(http.calls.size(), 2);
    EXPECT_TRUE(http.calls[1].url.path().endsWith("12.5108,45.25"));

    // Unit selectors 0 and 2 on a metric locale: two keys, both in "si".
    ask("locale", "12.5,45.25", 2);
    ASSERT_EQ(http.calls.size(), 3);
    EXPECT_TRUE(http.calls[2].url.path().endsWith("/12.5,45.25"));
    EXPECT_EQ(http.calls[2].url.query(), "units=si&exclude=minutely,hourly,alerts");

    // 10 s later: from the cache; 2000 s after the request: a new one, meanwhile the
    // old document at once.
    answers.clear();
    advance(10);
    ask("cached", "12.5,45.25");
    EXPECT_EQ(answers, QStringList({"cached=Europe/Berlin"}));
    advance(1990);
    ask("renew", "12.5,45.25");
    EXPECT_EQ(http.calls.size(), 4);
    ask("meanwhile", "12.5,45.25");
    EXPECT_EQ(answers, QStringList({"cached=Europe/Berlin", "meanwhile=Europe/Berlin"}));
    http.answer(3, 200, jsonText({{"timezone", "Asia/Tokyo"}, {"daily", QVariantMap()}}));
    EXPECT_EQ(answers.last(), "renew=Asia/Tokyo");
}

TEST_F(WeatherServiceTest, FailuresAnswerEveryoneAndAreRetriedAtOnce)
{
    struct FailureCase
    {
        const char* name;
        int status;
        QByteArray body;
        QString answer;
    };
    const FailureCase cases[] = {
        {"server error", 500, "{}", "{}"},
        {"no response", 0, "", "{}"},
        {"not JSON", 200, "<html>", "none"},
        {"JSON, not an object", 200, "[1, 2]", "none"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        PVLWeatherService::resetSharedInstance();
        service().setHTTPClient(&http);
        http.calls.clear();
        answers.clear();
        ask("a", "1,2");
        ask("b", "1,2");
        http.answer(0, c.status, c.body);
        EXPECT_EQ(answers, QStringList({"a=" + c.answer, "b=" + c.answer}));
        ask("again", "1,2");
        EXPECT_EQ(http.calls.size(), 2) << "the next call goes to the network";
    }
}

TEST_F(WeatherServiceTest, KeepsAtMost64Positions)
{
    for (int i = 0; i < 70; ++i) {
        ask("p", QStringLiteral("%1,10").arg(i));
        http.answerLast(200, jsonText(kForecast));
    }
    EXPECT_EQ(service().requestResults().size(), PVLWeatherService::kMaxCachedPositions);
    EXPECT_FALSE(service().requestResults().contains("0,10,0")) << "the oldest went first";
    EXPECT_TRUE(service().requestResults().contains("69,10,0"));
    // An evicted position is asked again.
    const qsizetype before = http.calls.size();
    ask("p", "0,10");
    EXPECT_EQ(http.calls.size(), before + 1);
}

} // namespace
