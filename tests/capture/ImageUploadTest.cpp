// The image-host client against a loopback HTTPS host on the virtual clock: when the
// token is refreshed and what is kept of the answer, the retry and the one alert, bad
// answers, the link's steps and the notification, and the authorisation's state.

#include "CaptureTest.h"
#include "FakeImageHost.h"
#include "capture/PVLIMGURUploader.h"
#include "scripting/PVLURLScheme.h"

#include <QUrlQuery>

namespace {

// GoogleTest builds a new fixture for each test, so every test starts with its own host, empty
// queues and empty request lists. CaptureTest::TearDown resets the current configuration before
// the host member is destroyed, so no configuration keeps pointing at a closed port.
class ImageUploadTest : public CaptureTest
{
protected:
    void SetUp() override
    {
        CaptureTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so a host that could not
        // listen shows up here and not as a row of failed uploads.
        ASSERT_NE(host.port, 0);
        PVLImageHostConfiguration::setCurrent(host.configuration());
    }

    // What the callbacks reported. An empty error means success, and calls is counted so that a
    // result delivered twice is noticed.
    struct Result
    {
        int calls = 0;
        QVariantMap response;
        QString error;
        QList<double> progress;
    };
    // Uploads and waits for the result callback (and then for queued work to settle).
    Result upload(const QString& name, const QByteArray& bytes = QByteArray("PNGDATA"))
    {
        // Shared with both callbacks by value: if the wait below times out and upload() returns, a
        // late callback still writes into live memory.
        auto result = std::make_shared<Result>();
        // The uploader is a temporary that is gone at the end of this statement, before the wait
        // starts, so the transfer has to carry on without it.
        PVLIMGURUploader().uploadScreenshot(
            bytes, name, [result](double f) { result->progress << f; },
            [result](const QVariantMap& response, const QString& error) {
                ++result->calls;
                result->response = response;
                result->error = error;
            });
        EXPECT_TRUE(pvlWaitUntil([&] { return result->calls > 0; }));
        // Runs events that are still queued, so that a second call of the result callback would be
        // counted before the result is copied out.
        processEvents();
        return *result;
    }
    void storeTokens(const QString& access, const QString& refresh)
    {
        keychain.writeGenericPassword("PVLImgurAccessToken", "Pivolan", access);
        keychain.writeGenericPassword("PVLImgurRefreshToken", "Pivolan", refresh);
    }

    FakeImageHost host;
};

TEST_F(ImageUploadTest, FutureExpiryUploadsWithTheStoredTokenAndFollowsTheLink)
{
    storeTokens("access-stored-1", "refresh-stored-1");
    // The expiry is an absolute time on the virtual clock. At 100 seconds ahead the stored token
    // still counts as valid, so no token answer is queued and none may be asked for.
    defaults->setDouble("PVIMGURExpiry", clock.absoluteTime() + 100);
    // The link holds a raw blank on purpose: the browser and the pasteboard must get it as %20,
    // while the notification shows and carries it as the host sent it.
    host.queueUpload(200, FakeImageHost::linkAnswer("https://i.example/abc def.png"));

    const Result r = upload("Screenshot_2019_01_01 10_00_00.png");
    EXPECT_EQ(r.calls, 1);
    EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_TRUE(host.tokenRequests.isEmpty());
    ASSERT_EQ(host.uploads.size(), 1);
    EXPECT_EQ(host.uploads[0].authorization, "Bearer access-stored-1");
    EXPECT_EQ(host.uploads[0].gatewayKey, "gateway-key-1");
    const QByteArray& body = host.uploads[0].body;
    // The "type" field first, then the file part with the escaped name.
    EXPECT_LT(body.indexOf("name=\"type\""), body.indexOf("name=\"image\""));
    EXPECT_TRUE(body.contains("filename=\"Screenshot_2019_01_01%2010_00_00.png\"")) << body.left(400).toStdString();
    EXPECT_TRUE(body.contains("Content-Type: image/png"));
    EXPECT_TRUE(body.contains("PNGDATA"));
    ASSERT_FALSE(r.progress.isEmpty());
    EXPECT_DOUBLE_EQ(r.progress.last(), 1.0);

    // Opened and copied escaped once; the notification offers "Copy URL" with the link.
    EXPECT_EQ(desktop.openedURLs(), QList<QUrl>{QUrl("https://i.example/abc%20def.png")});
    EXPECT_EQ(pasteboard.string(), "https://i.example/abc%20def.png");
    ASSERT_EQ(desktop.userNotificationsShown().size(), 1);
    const pvl::UserNotification n = desktop.userNotificationsShown().first();
    EXPECT_EQ(n.title, "Upload complete");
    EXPECT_EQ(n.informativeText, "Screenshot was uploaded to https://i.example/abc def.png");
    EXPECT_EQ(n.actionButtonTitle, "Copy URL");
    EXPECT_TRUE(n.playsDefaultSound);
    EXPECT_EQ(n.userInfo.value("link").toString(), "https://i.example/abc def.png");
    EXPECT_TRUE(alertTitles().isEmpty());
}

TEST_F(ImageUploadTest, SettingsSwitchTheStepsAfterTheUploadOff)
{
    // All three steps are switched off first, then copying alone is switched on again, which shows
    // that it does not depend on the other two. The link already contains %20, so escaping it
    // again would turn it into %2520.
    storeTokens("access-stored-1", "refresh-stored-1");
    defaults->setDouble("PVIMGURExpiry", clock.absoluteTime() + 100);
    defaults->setBool("PVLScreenshotOpenImgurInBrowser", false);
    defaults->setBool("PVLCopyImgurURLToClipboard", false);
    defaults->setBool("PVLDisableUploadNotification", true);
    // An escaped link stays as it is.
    host.queueUpload(200, FakeImageHost::linkAnswer("https://i.example/a%20b.png"));
    EXPECT_TRUE(upload("a.png").error.isEmpty());
    EXPECT_TRUE(desktop.openedURLs().isEmpty());
    // Nothing has written to the fixture's pasteboard yet, so a null string means that no copy
    // took place.
    EXPECT_TRUE(pasteboard.string().isNull());
    EXPECT_TRUE(desktop.userNotificationsShown().isEmpty());

    defaults->setBool("PVLCopyImgurURLToClipboard", true);
    host.queueUpload(200, FakeImageHost::linkAnswer("https://i.example/a%20b.png"));
    upload("a.png");
    EXPECT_EQ(pasteboard.string(), "https://i.example/a%20b.png");
}

TEST_F(ImageUploadTest, ExpiredOrMissingExpiryRefreshesFirstAndKeepsWhatTheAnswerLacks)
{
    storeTokens("access-old-2", "refresh-kept-2");
    // The answer carries no refresh token, so the stored one has to survive. The test sets no
    // expiry, which must lead to a refresh just as a past one does.
    host.queueToken(200, R"({"access_token":"access-new-2","expires_in":3600,"token_type":"bearer"})");
    host.queueUpload(200, FakeImageHost::linkAnswer("https://i.example/x.png"));

    // Taken before the upload and compared with the stored expiry afterwards. The sum before +
    // 3600 matches only because the virtual clock stands still while the requests run.
    const double before = clock.absoluteTime();
    EXPECT_TRUE(upload("x.png").error.isEmpty());
    ASSERT_EQ(host.tokenRequests.size(), 1);
    // The request body is form-encoded, which has the syntax of a URL query, so QUrlQuery can take
    // it apart.
    const QUrlQuery form(QString::fromUtf8(host.tokenRequests[0].body));
    EXPECT_EQ(form.queryItemValue("refresh_token"), "refresh-kept-2");
    EXPECT_EQ(form.queryItemValue("client_id"), "0123456789abcde");
    EXPECT_EQ(form.queryItemValue("client_secret"), "secret-of-the-client");
    EXPECT_EQ(form.queryItemValue("grant_type"), "refresh_token");
    EXPECT_EQ(host.tokenRequests[0].gatewayKey, "gateway-key-1");
    ASSERT_EQ(host.uploads.size(), 1);
    EXPECT_EQ(host.uploads[0].authorization, "Bearer access-new-2");
    EXPECT_EQ(item("PVLImgurAccessToken"), std::optional<QString>("access-new-2"));
    EXPECT_EQ(item("PVLImgurRefreshToken"), std::optional<QString>("refresh-kept-2"));
    EXPECT_DOUBLE_EQ(defaults->doubleForKey("PVIMGURExpiry"), before + 3600);

    // An hour later the token has expired: refreshed again, a new refresh token is kept.
    advance(3601);
    // The clock now stands one second past the stored expiry, 3601 against 3600. This time the
    // answer brings a refresh token, which must replace the stored one.
    host.queueToken(200, R"({"access_token":"access-new-3","expires_in":60,"refresh_token":"refresh-new-3"})");
    host.queueUpload(200, FakeImageHost::linkAnswer("https://i.example/y.png"));
    EXPECT_TRUE(upload("y.png").error.isEmpty());
    // The host's list grows over the whole test: one refresh from the first upload and one from
    // this one.
    EXPECT_EQ(host.tokenRequests.size(), 2);
    EXPECT_EQ(item("PVLImgurRefreshToken"), std::optional<QString>("refresh-new-3"));

    // Nothing secret reaches the log; the refresh's status and expiry do.
    const QString text = log();
    // Covers the tokens that were stored at the start, those the host handed out and the client
    // secret. log() flushes the logger first, so late lines are searched as well.
    for (const char* secret :
         {"access-old-2", "access-new-2", "refresh-kept-2", "access-new-3", "refresh-new-3", "secret-of-the-client"})
        EXPECT_FALSE(text.contains(secret)) << secret;
    EXPECT_TRUE(text.contains("refresh token status 200, expires in 3600 s")) << text.toStdString();
}

TEST_F(ImageUploadTest, FailedUploadIsSentOnceMoreWithTheSameNameThenAlertsOnce)
{
    // The expected course is an upload with the stored token answered by 500, a refresh, a second
    // upload with the new token answered by 503, and then the alert. The two error texts differ so
    // that the test can tell which answer reaches the caller.
    storeTokens("access-4", "refresh-4");
    defaults->setDouble("PVIMGURExpiry", clock.absoluteTime() + 100);
    // The retry forces a refresh even though the token has not expired.
    host.queueToken(200, R"({"access_token":"access-5","expires_in":3600})");
    host.queueUpload(500, R"({"data":{"error":"busy"}})");
    host.queueUpload(503, R"({"data":{"error":"still busy"}})");

    const Result r = upload("a b.png");
    // Two requests were sent, but the caller hears once, and the response it gets is that of the
    // last attempt.
    EXPECT_EQ(r.calls, 1);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_EQ(r.response.value("data").toMap().value("error").toString(), "still busy");
    EXPECT_EQ(host.tokenRequests.size(), 1);
    ASSERT_EQ(host.uploads.size(), 2);
    for (const FakeImageHost::Seen& s : host.uploads)
        EXPECT_TRUE(s.body.contains("filename=\"a%20b.png\""));
    EXPECT_EQ(host.uploads[1].authorization, "Bearer access-5");
    EXPECT_EQ(alertTitles(), QStringList{"Imgur Upload Failed"});
    EXPECT_TRUE(desktop.userNotificationsShown().isEmpty());

    // A failure followed by success: no alert, one result.
    host.queueToken(200, R"({"access_token":"access-6","expires_in":3600})");
    host.queueUpload(500, "{}");
    host.queueUpload(200, FakeImageHost::linkAnswer("https://i.example/z.png"));
    const Result ok = upload("z.png");
    EXPECT_EQ(ok.calls, 1);
    EXPECT_TRUE(ok.error.isEmpty());
    // The desktop keeps the alerts of the whole test, so a list that still has one entry means the
    // second upload added none.
    EXPECT_EQ(alertTitles(), QStringList{"Imgur Upload Failed"});
}

TEST_F(ImageUploadTest, BadAnswersTakeTheErrorPathAndStoreNothing)
{
    // Well-formed JSON with a text link of a little over 2 MiB, so only its length can be held
    // against it.
    const QByteArray huge = "{\"data\":{\"link\":\"https://i.example/" + QByteArray(2 * 1024 * 1024, 'a') + "\"}}";
    struct Case
    {
        const char* what;
        QByteArray upload;
    };
    const Case cases[] = {
        {"not JSON", "<html>hello</html>"},
        {"no data", R"({"success":true})"},
        {"no link", R"({"data":{"id":"x"}})"},
        {"link no text", R"({"data":{"link":5}})"},
        {"huge", huge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Stored anew in each round, because the refresh before the retry replaces the access
        // token.
        storeTokens("access-7", "refresh-7");
        defaults->setDouble("PVIMGURExpiry", clock.absoluteTime() + 100);
        host.queueToken(200, R"({"access_token":"access-8","expires_in":3600})");
        // Status 200 with an unusable body counts as a failed upload and is sent again, so each
        // case needs its answer twice. With only one queued, the retry would meet the host's own
        // 500 and test something else.
        host.queueUpload(200, c.upload);
        host.queueUpload(200, c.upload);
        // Earlier rounds have left their alerts on the desktop, so each round measures from its
        // own starting count and expects exactly one more.
        const qsizetype alerts = desktop.alertsShown().size();
        const Result r = upload("a.png");
        EXPECT_EQ(r.calls, 1);
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_EQ(desktop.alertsShown().size(), alerts + 1);
    }
    EXPECT_TRUE(desktop.openedURLs().isEmpty());
    EXPECT_TRUE(pasteboard.string().isNull());
    EXPECT_TRUE(desktop.userNotificationsShown().isEmpty());

    // Token answers that are no JSON, carry no access token or fail: nothing stored, and
    // the upload ends with the error instead of waiting for ever.
    const std::pair<int, QByteArray> tokenAnswers[] = {
        {200, "not json"}, {200, R"({"expires_in":3600})"}, {200, R"({"access_token":7})"}, {400, R"({"error":"x"})"}};
    for (const auto& [status, body] : tokenAnswers) {
        SCOPED_TRACE(body.toStdString());
        storeTokens("access-9", "refresh-9");
        // An expiry of 0 lies in the past, so the upload has to start with a refresh.
        defaults->setDouble("PVIMGURExpiry", 0);
        host.queueToken(status, body);
        // The first loop has already filled this list. An unchanged count shows that no image is
        // sent once the refresh has failed, not even with the old token.
        const qsizetype uploads = host.uploads.size();
        const Result r = upload("a.png");
        EXPECT_EQ(r.calls, 1);
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_EQ(host.uploads.size(), uploads);
        EXPECT_EQ(item("PVLImgurAccessToken"), std::optional<QString>("access-9"));
        EXPECT_EQ(item("PVLImgurRefreshToken"), std::optional<QString>("refresh-9"));
        // The expiry must stay at 0 even where the answer names 3600 seconds but brings no access
        // token; otherwise the old token would pass as valid for another hour.
        EXPECT_EQ(defaults->doubleForKey("PVIMGURExpiry"), 0);
    }
    EXPECT_TRUE(log().contains("refresh token failed"));
}

TEST_F(ImageUploadTest, WithoutConfigurationTheUploadEndsAtOnce)
{
    // A default-made configuration takes the place of the one from SetUp. The host is still
    // listening, so the empty request lists below show that the client gave up before sending
    // anything.
    PVLImageHostConfiguration::setCurrent(PVLImageHostConfiguration{});
    const Result r = upload("a.png");
    EXPECT_EQ(r.calls, 1);
    EXPECT_TRUE(r.error.contains("not configured"));
    EXPECT_TRUE(host.tokenRequests.isEmpty());
    EXPECT_TRUE(host.uploads.isEmpty());
    EXPECT_EQ(alertTitles(), QStringList{"Imgur Upload Failed"});

    // The build's own configuration is empty.
    PVLImageHostConfiguration::setCurrent(std::nullopt);
    EXPECT_FALSE(PVLImageHostConfiguration::current().isConfigured());
}

TEST_F(ImageUploadTest, EachAuthorisationSendsAFreshStateThatTheReturnMustCarry)
{
    // Both uploaders are temporaries that are gone before a return URL is handled, so the expected
    // state has to be kept outside them. The second call replaces the state of the first.
    PVLIMGURUploader().doOauthAuthentication();
    PVLIMGURUploader().doOauthAuthentication();
    ASSERT_EQ(desktop.openedURLs().size(), 2);
    const QUrl first = desktop.openedURLs()[0];
    const QUrl second = desktop.openedURLs()[1];
    EXPECT_EQ(first.path(), "/oauth2/authorize");
    // QUrl::host() leaves out the port, so the address alone is compared.
    EXPECT_EQ(first.host(), "127.0.0.1");
    const QUrlQuery q1(first), q2(second);
    EXPECT_EQ(q1.queryItemValue("client_id"), "0123456789abcde");
    EXPECT_EQ(q1.queryItemValue("response_type"), "token");
    EXPECT_GE(q1.queryItemValue("state").size(), 32);
    EXPECT_NE(q1.queryItemValue("state"), q2.queryItemValue("state"));

    const QString tokens = "pvl://imgurauthdone?access_token=access-10&refresh_token=refresh-10"
                           "&account_id=7&expires_in=100&state=";
    // Only the latest authorisation's state is taken.
    PVLURLScheme::handleURL(tokens + q1.queryItemValue("state"));
    // This test stores no tokens beforehand, so an empty keychain item shows that the return was
    // refused. The two refusals, an outdated state and a missing one, must not use up the latest
    // state, which is still accepted afterwards.
    EXPECT_FALSE(item("PVLImgurAccessToken"));
    PVLURLScheme::handleURL("pvl://imgurauthdone?access_token=access-10&refresh_token=refresh-10&account_id=7");
    EXPECT_FALSE(item("PVLImgurAccessToken"));
    PVLURLScheme::handleURL(tokens + q2.queryItemValue("state"));
    EXPECT_EQ(item("PVLImgurAccessToken"), std::optional<QString>("access-10"));
    // The expires_in value of 100 is added to the current virtual time, which has not moved since
    // the URL was handled.
    EXPECT_DOUBLE_EQ(defaults->doubleForKey("PVIMGURExpiry"), clock.absoluteTime() + 100);
}

} // namespace
