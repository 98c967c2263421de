// The usage view on the real web engine (offscreen): the page asks for the report
// through its bridge and shows it, the bridge's three handlers with good and bad data,
// and the page that may go nowhere else.

#include "../common/PvlWaitUntil.h"
#include "../common/PvlWebPage.h"
#include "PvlTest.h"

#include "dispatch/PVLShortcutter.h"
#include "dispatch/PVLUsageLog.h"
#include "preferences/PVLInterfaceFiles.h"
#include "preferences/PVLRootPreferencesWC.h"
#include "preferences/PVLUsageReport.h"
#include "preferences/usage/PVLUsageBridge.h"
#include "preferences/usage/PVLUsageViewcontroller.h"

#include <QCoreApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

const bool kSharedContexts = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

// Today's counters as the dispatcher's usage log keeps them.
struct RecordingUsageLog : PVLUsageLog
{
    void logGesture(Gesture*) override { }
    void saveUsageData() override { ++saved; }
    void setTodaysUsage(const QVariantMap& usage) override
    {
        today = usage;
        ++replaced;
    }
    int saved = 0, replaced = 0;
    QVariantMap today{{"0::1::1::::", 1}};
};

const QVariantMap kFixture{
    {"2020-1-1", QVariantMap{{"0::1::5::::", 3}, {"9::1::1::cmd-A::", 5}}},
    {"2020-1-2", QVariantMap{{"0::1::5::::", 8}, {"0::2", 2}}},
};

class UsageViewTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        PVLShortcutter::sharedInstance()->setUsageLog(&log);
        defaults->setObject("PVLUsageData", kFixture);
        defaults->setBool("PVLEnableUsageLogging", true);
    }
    void TearDown() override
    {
        PVLShortcutter::sharedInstance()->setUsageLog(nullptr);
        PVLInterfaceFiles::shared().clear();
        PvlTest::TearDown();
    }
    RecordingUsageLog log;
};

TEST_F(UsageViewTest, ThePageShowsTheReportOfTheStoredData)
{
    PVLUsageViewcontroller::registerInterface();
    std::unique_ptr<QObject> window(PVLInterfaceFiles::shared().instantiateControllerWithIdentifier(
        PVLRootPreferencesWC::kUsageFile, PVLRootPreferencesWC::kUsageScene));
    auto* widget = qobject_cast<QWidget*>(window.get());
    ASSERT_TRUE(widget);
    auto* view = widget->findChild<PVLUsageViewcontroller*>();
    ASSERT_TRUE(view);
    widget->show();
    advance(0.01);
    QWebEnginePage& page = *view->webview()->page();
    ASSERT_TRUE(pvlWaitUntil([&] { return page.title() == "Usage loaded"; })) << page.title().toStdString();

    // The page got what the report function gives, and today's counters were merged first.
    const QVariant shown = pvlEvaluate(page, "JSON.stringify(window.usageReport)");
    const QJsonObject expected = QJsonObject::fromVariantMap(usageReport(kFixture, true));
    EXPECT_EQ(QJsonDocument::fromJson(shown.toString().toUtf8()).object(), expected);
    EXPECT_EQ(log.saved, 1);
    EXPECT_EQ(pvlEvaluate(page, "document.querySelectorAll('#mostUsed tbody tr').length").toInt(), 3);
    EXPECT_EQ(pvlEvaluate(page, "document.querySelectorAll('#legend li').length").toInt(), 3);

    // The chart is drawn: the first series' colour is on the canvas.
    const QVariant red = pvlEvaluate(page, R"(
(function () {
  var c = document.getElementById('chart'), d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data, n = 0;
  for (var i = 0; i < d.length; i += 4) if (d[i] > 200 && d[i + 1] < 60 && d[i + 2] < 100) ++n;
  return n;
})())");
    EXPECT_GT(red.toInt(), 100);

    // The switch and the clear button of the page go through the bridge.
    pvlEvaluate(page, "document.getElementById('logging').click()");
    EXPECT_TRUE(pvlWaitUntil([&] { return !defaults->boolForKey("PVLEnableUsageLogging"); }));
    pvlEvaluate(page, "document.getElementById('clear').click()");
    EXPECT_TRUE(pvlWaitUntil([&] { return pvlEvaluate(page, "window.usageReport.total").toInt() == 0; }));
    EXPECT_EQ(defaults->objectForKey("PVLUsageData"), QVariant(QVariantMap()));
    EXPECT_TRUE(log.today.isEmpty());

    // Navigation away from the usage page is refused; the page stays and keeps working.
    pvlEvaluate(page, "location.href = 'file:///etc/hostname'");
    pvlEvaluate(page, "document.title = 'still here'");
    EXPECT_TRUE(pvlWaitUntil([&] { return page.title() == "still here"; }));
    EXPECT_TRUE(PVLUsageBridge::isUsagePage(page.url())) << page.url().toString().toStdString();
}

TEST_F(UsageViewTest, BridgeAnswersOnlyTheUsagePageAndRightKinds)
{
    QUrl from = PVLUsageBridge::usagePageURL();
    PVLUsageBridge bridge([&from] { return from; });

    // Wrong kinds change nothing.
    for (const QVariant& bad :
         {QVariant("yes"), QVariant(QVariantMap{{"enabled", "no"}}), QVariant(QVariantList{false})})
        bridge.setUsageLoggingEnabled(bad);
    EXPECT_TRUE(defaults->boolForKey("PVLEnableUsageLogging"));
    EXPECT_EQ(bridge.setUsageLoggingEnabled(QVariantMap{{"enabled", false}}), "");
    EXPECT_FALSE(defaults->boolForKey("PVLEnableUsageLogging"));

    // Clear, then get: an empty report, logging as stored.
    bridge.clearUsageData();
    const QVariantMap cleared = bridge.getUsageData();
    EXPECT_TRUE(cleared["dates"].toList().isEmpty());
    EXPECT_TRUE(cleared["mostUsed"].toList().isEmpty());
    EXPECT_EQ(cleared["total"], 0);
    EXPECT_EQ(cleared["loggingEnabled"], false);
    EXPECT_EQ(log.replaced, 1);

    // Another page gets nothing and changes nothing.
    defaults->setObject("PVLUsageData", kFixture);
    for (const QUrl& other : {QUrl("https://example.org/usage-view/index.html"), QUrl("file:///usage-view/index.html"),
                              QUrl("qrc:/usage-view/../other.html"), QUrl("qrc:/other/index.html")}) {
        SCOPED_TRACE(other.toString().toStdString());
        from = other;
        EXPECT_TRUE(bridge.getUsageData().isEmpty());
        bridge.clearUsageData();
        bridge.setUsageLoggingEnabled(QVariantMap{{"enabled", true}});
        EXPECT_EQ(defaults->objectForKey("PVLUsageData"), QVariant(kFixture));
        EXPECT_FALSE(defaults->boolForKey("PVLEnableUsageLogging"));
    }
}

} // namespace
