// The "pvl" URL scheme: the parameter parser, the dispatch of URLs, the permission and
// secret cases of the scripting path, preset import by payload and by link (against an
// HTTPS server of the test's own), and the image-host return.

#include "ScriptingTestSupport.h"

#include "../common/PvlWaitUntil.h"

#include "actions/PVLHudWC.h"
#include "app/ui/DBOverlayWindowBkgrnd.h"
#include "model/Preset.h"
#include "platform/core/UserDefaults.h"
#include "presets/PVLPresetGzip.h"
#include "scripting/PVLScriptingSecrets.h"
#include "scripting/PVLURLScheme.h"

#include <QApplication>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QSslKey>
#include <QTemporaryDir>

using namespace PVLScriptingSecrets;

namespace {

// A valid QVariant that holds a null pointer. parseParams gives it to a key whose value cannot be
// decoded, which keeps that case apart from a missing key and from an empty value such as "d=".
const QVariant kNull = QVariant::fromValue(nullptr);

// A minimal preset for the import tests: a name and an empty content list. The name is what
// presetNames() is searched for afterwards.
QByteArray presetJson(const QString& name)
{
    return QJsonDocument(QJsonObject{{"PVLPresetName", name}, {"PVLPresetContent", QJsonArray()}}).toJson();
}

} // namespace

TEST(URLSchemeParams, QueriesDecodeAsTheSchemeSays)
{
    struct Case
    {
        const char* query;
        QVariantMap expected;
    };
    // Bad keys and bad values are treated differently. In "%zz=1&=x&novalue&&b=%C3%A4" the
    // undecodable key, the empty key, the piece without "=" and the empty piece are all dropped,
    // leaving only b. An undecodable value keeps its key and gets the null marker.
    const Case cases[] = {
        {"a=b", {{"a", "b"}}},
        {"a=b+c", {{"a", "b+c"}}}, // "+" stays a "+"
        {"to=b%26c", {{"to", "b&c"}}}, // decoded once here
        {"to=b%2526c", {{"to", "b%26c"}}}, // the second decoding is the URL's
        {"a=b=c&d=", {{"a", "b=c"}, {"d", ""}}}, // further "=" belong to the value
        {"a=1&a=2", {{"a", "2"}}}, // later pieces win
        {"k%3D=v", {{"k=", "v"}}}, // keys are decoded too
        {"a=%zz&b=%E0%A4&c=%4", {{"a", kNull}, {"b", kNull}, {"c", kNull}}}, // the null marker
        {"%zz=1&=x&novalue&&b=%C3%A4", {{"b", QString::fromUtf8("\xC3\xA4")}}}, // skipped pieces
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PVLURLScheme::parseParams(QString::fromUtf8(c.query)), c.expected) << c.query;

    // A null URL gives no result at all, while a URL without a query gives an empty map, so
    // callers can tell the two apart.
    EXPECT_FALSE(PVLURLScheme::paramtersFromURL(QString()));
    EXPECT_EQ(PVLURLScheme::paramtersFromURL("pvl://x/"), QVariantMap());
    // Only the first "?" starts the query; a later one is part of the value.
    EXPECT_EQ(PVLURLScheme::paramtersFromURL("pvl://x/?a=1?b"), (QVariantMap{{"a", "1?b"}}));
}

TEST(URLSchemeParams, ScriptingPathTableInOrder)
{
    const std::pair<const char*, const char*> rows[] = {
        {"pvl://delete_trigger/?uuid=1", "delete_trigger"},
        {"pvl://refresh_widget/?uuid=1", "refresh_widget"},
        {"pvl://update_touch_bar_widget/?", "update_touch_bar_widget"},
        {"pvl://update_trigger/?", "update_trigger"},
        {"pvl://execute_assigned_actions_for_trigger/?", "execute_assigned_actions_for_trigger"},
        {"pvl://add_new_trigger/?", "add_new_trigger"},
        {"pvl://trigger_action/?", "trigger_action"},
        {"pvl://trigger_named/?trigger_name=x", "trigger_named_async_without_response"},
        {"pvl://trigger_named_async_without_response/?", "trigger_named_async_without_response"},
        {"pvl://set_number_variable/?", "set_number_variable"},
        {"pvl://set_string_variable/?", "set_string_variable"},
        {"pvl://set_persistent_number_variable/?", "set_persistent_number_variable"},
        {"pvl://set_persistent_string_variable/?", "set_persistent_string_variable"},
        // No URL form: the rest names a trigger.
        {"pvl://get_string_variable/?variableName=a", ""},
        {"pvl://trigger_named?trigger_name=x", ""},
        {"pvl://12", ""},
    };
    for (const auto& [url, command] : rows)
        EXPECT_EQ(PVLURLScheme::scriptingCommandForURL(url), QString(command)) << url;

    // Arguments with an accepted scheme are kept in their order; the program name, the file path
    // and the http address fall out.
    EXPECT_EQ(PVLURLScheme::urlsFromArguments(
                  {"pivolan", "pvl://a", "/tmp/x.pvlpreset", "pvlfeedback:x", "http://a", "db-k7rpw2ufx9bqna4://auth"}),
              (QStringList{"pvl://a", "pvlfeedback:x", "db-k7rpw2ufx9bqna4://auth"}));
}

// Sends whole URLs through PVLURLScheme::handleURL and reads the effects where they land: the
// delegate's temporary variables, the recorded actions, the alerts, the keychain and the stored
// presets. The keychain starts without the lasting permission, so tests of other things call
// allowForGood() first.
class URLSchemeTest : public ScriptingTest
{
protected:
    // Stores the same text that the "Yes, don't ask again" button writes, so the permission
    // question does not come up.
    void allowForGood() { keychain.writeGenericPassword(kURLScriptingPermissionService, kAccount, "GRN5"); }
    void setSecret(const QString& s) { keychain.writeGenericPassword(kScriptingSecretService, kAccount, s); }

    // Handles the URL and lets the thread pool and the main queue finish its work.
    void handle(const QString& url)
    {
        PVLURLScheme::handleURL(url);
        settle();
    }
    void settle()
    {
        // Work can pass from the pool to the main queue and back, so a single wait is not enough.
        // Each round drains the pool and then moves the virtual clock by 0.05 s. The 20 rounds add
        // up to one virtual second, and anything due later than that is not reached.
        for (int i = 0; i < 20; ++i) {
            QThreadPool::globalInstance()->waitForDone();
            advance(0.05);
        }
    }
    // A name that was never set gives an invalid QVariant, which the tests take as the sign that
    // the command did not run.
    QVariant variable(const QString& name) { return delegate->tempVariables().value(name); }
    QStringList alertTitles(qsizetype from = 0)
    {
        QStringList titles;
        for (const pvl::AlertRequest& a : desktop.alertsShown().mid(from))
            titles << a.messageText;
        return titles;
    }
    QStringList presetNames()
    {
        QStringList names;
        for (Preset* p : context()->fetch<Preset>(Preset::fetchRequest()))
            names << p->name();
        // Sorted, so that a comparison does not depend on the order of the fetch. The "Master"
        // preset from SetUp is in the list too.
        names.sort();
        return names;
    }
};

TEST_F(URLSchemeTest, DoubleEncodedValuesReachTheCommandTable)
{
    allowForGood();
    // Two decodings happen on the way: the URL's turns "b%2526c" into "b%26c", and the parser's,
    // after splitting at "&", turns that into "b&c". A sender therefore has to encode values
    // twice.
    handle("pvl://set_string_variable/?variableName=a&to=b%2526c");
    EXPECT_EQ(variable("a"), QVariant("b&c"));
    // Encoded once, the ampersand splits the query: the rest has no "=" and is skipped.
    handle("pvl://set_string_variable/?variableName=a&to=b%26c");
    EXPECT_EQ(variable("a"), QVariant("b"));
    EXPECT_TRUE(desktop.alertsShown().isEmpty());
}

TEST_F(URLSchemeTest, BadURLsRunNothingAndAskNothing)
{
    // With the permission in place, it is the value or the length that stops the command, not a
    // missing permission.
    allowForGood();
    // The 65536 x's come on top of the prefix, so the URL is longer than 64 KiB. It must be
    // dropped whole, not cut to size.
    const QString tooLong = "pvl://set_string_variable/?variableName=a&to=" + QString(64 * 1024, 'x');
    // Three ways for a value to fail decoding: "%zz" is no hex pair, "%E0%A4%" stops inside an
    // escape, and "%C3" starts a two-byte UTF-8 character that has no second byte.
    for (const QString& url : {QString("pvl://set_string_variable/?variableName=a&to=%zz"),
                               QString("pvl://set_string_variable/?variableName=a&to=%E0%A4%"),
                               QString("pvl://set_string_variable/?variableName=a&to=%C3"), tooLong}) {
        handle(url);
        // Only the first 80 characters go into the failure message, as one of the URLs is over 64
        // KiB long.
        EXPECT_FALSE(variable("a").isValid()) << url.left(80).toStdString();
    }
    EXPECT_TRUE(desktop.alertsShown().isEmpty());
}

// The permission and the secret: what is asked, and whether the command runs.
TEST_F(URLSchemeTest, PermissionAndSecretCases)
{
    struct Case
    {
        const char* name;
        bool allowedForGood;
        QString secret;
        QString url;
        // The index depends on the alert: 0 is "Yes" in the permission question and submits the
        // text in the secret prompt; 1 is "No" or cancel.
        QList<int> answers; // buttons pressed, in order
        QStringList asked; // alert titles shown
        bool runs;
    };
    const QString set = "pvl://set_string_variable/?variableName=v&to=ran";
    const Case cases[] = {
        {"allowed for good, no secret", true, "", set, {}, {}, true},
        {"not yet allowed: Yes", false, "", set, {0}, {"Allow URL Scripting?"}, true},
        {"not yet allowed: No", false, "", set, {1}, {"Allow URL Scripting?"}, false},
        {"secret set, none given: Cancel", true, "s3", set, {1}, {"Shared Secret"}, false},
        {"secret set, typed in", true, "s3", set, {0}, {"Shared Secret"}, true},
        {"secret given", true, "s3", set + "&shared_secret=s3", {}, {}, true},
        {"wrong secret given", true, "s3", set + "&shared_secret=s4", {1}, {"Shared Secret"}, false},
        // Without a secret, the configuration-changing commands ask every time.
        {"trigger_action asks again", true, "", "pvl://trigger_action/?json=x", {1}, {"Allow URL Scripting?"}, false},
        {"add_new_trigger asks again", true, "", "pvl://add_new_trigger/?json=x", {1}, {"Allow URL Scripting?"}, false},
        {"update_trigger asks again", true, "", "pvl://update_trigger/?uuid=x", {1}, {"Allow URL Scripting?"}, false},
        {"with a secret they pass", true, "s3", "pvl://update_trigger/?uuid=x&shared_secret=s3", {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The permission, the stored secret and the delegate's held copy would each outlive a row,
        // so all three are removed before the row sets up its own.
        keychain.deleteGenericPassword(kURLScriptingPermissionService, kAccount);
        keychain.deleteGenericPassword(kScriptingSecretService, kAccount);
        delegate->setScriptingSecret(QString());
        if (c.allowedForGood)
            allowForGood();
        if (!c.secret.isEmpty())
            setSecret(c.secret);
        // Without this, the "ran" left by an earlier row would make a refused command look as if
        // it had run.
        delegate->setTempVariable("v", QVariant());
        const qsizetype before = desktop.alertsShown().size();
        for (int answer : c.answers) {
            pvl::AlertResponse r;
            r.buttonIndex = answer;
            // The right secret is in the response even when button 1 is pressed, so the cancel
            // rows also show that the button decides and not the text.
            r.secureText = c.secret;
            desktop.queueAlertResponse(r);
        }
        ran.clear();
        handle(c.url);
        EXPECT_EQ(alertTitles(before), c.asked);
        // Only these rows leave a trace in v, so runs is compared for them alone; the others are
        // checked by their alerts. The prefix test also takes in the rows that append a
        // shared_secret.
        if (c.url.startsWith(set)) {
            EXPECT_EQ(variable("v") == QVariant("ran"), c.runs);
        }
    }
}

TEST_F(URLSchemeTest, YesDontAskAgainIsKeptForOrdinaryCommands)
{
    pvl::AlertResponse forGood;
    forGood.buttonIndex = 2;
    // One answer for two URLs: the second must run on the stored permission. The value "2" shows
    // that it ran, and the single title that it did not ask.
    desktop.queueAlertResponse(forGood);
    handle("pvl://set_string_variable/?variableName=v&to=1");
    handle("pvl://set_string_variable/?variableName=v&to=2");
    EXPECT_EQ(variable("v"), QVariant("2"));
    EXPECT_EQ(alertTitles(), QStringList{"Allow URL Scripting?"});
    EXPECT_EQ(keychain.item(kURLScriptingPermissionService, kAccount), std::optional<QString>("GRN5"));
}

TEST_F(URLSchemeTest, TriggersByUuidAndFixedAlertsWithoutPermission)
{
    allowForGood();
    namedTrigger("LongerName", {7, 8});
    // The text after the scheme matches no command, so it is looked up as a trigger's identifier,
    // which namedTrigger() builds as "UUID-" plus the name. 7 is the trigger's own action and 8
    // the attached one, hence the order in ran.
    handle("pvl://UUID-LongerName");
    EXPECT_EQ(ran, (QStringList{"7", "8"}));

    // The permission is taken away to show that these three URLs go straight to their fixed
    // alerts, with no permission question before them.
    keychain.deleteGenericPassword(kURLScriptingPermissionService, kAccount);
    handle("pvl://error/x");
    handle("pvl://mouse");
    handle("pvlfeedback://x");
    EXPECT_EQ(alertTitles(),
              (QStringList{"Unexpected Error.", "Unexpected Error.", "Feedback Reporter currently not available."}));
}

TEST_F(URLSchemeTest, PayloadImportAsksAndImportsOnlyPresets)
{
    const QByteArray json = presetJson("FromPayload");
    const QByteArray zipped = PVLPresetGzip::compress(json).value();
    pvl::AlertResponse yes;
    // In the import question, button 1 is the one that imports, unlike the permission question,
    // where "Yes" is 0.
    yes.buttonIndex = 1;
    desktop.queueAlertResponse(yes);
    desktop.queueAlertResponse(yes);
    handle("pvl://jsonimport/" + QString::fromLatin1(json.toBase64()));
    // "uncompress/" says that the bytes from the Base64 text are to be inflated before they are
    // read as JSON.
    handle("pvl://jsonimport/uncompress/" + QString::fromLatin1(zipped.toBase64()));
    // Importing the same name twice gives two presets; the second neither replaces the first nor
    // merges with it.
    EXPECT_EQ(presetNames().count("FromPayload"), 2);
    EXPECT_EQ(alertTitles(), (QStringList{"Import PVL trigger(s) via link", "Import PVL trigger(s) via link"}));

    // Bad Base64, a stream that does not inflate, text that is no preset: nothing asked.
    for (const QString& url :
         QStringList{"pvl://jsonimport/@@@", "pvl://jsonimport/uncompress/" + QString::fromLatin1(json.toBase64()),
                     "pvl://jsonimport/" + QString::fromLatin1(QByteArray("hello").toBase64())})
        handle(url);
    // Still the two questions from the good imports: the payload is checked before the user is
    // asked, so a bad one ends without an alert.
    EXPECT_EQ(desktop.alertsShown().size(), 2);
}

TEST_F(URLSchemeTest, ImageHostReturnIsTakenOnlyWithItsState)
{
    // state comes last and is left empty, so that each call below can append its own.
    const QString tokens = "pvl://imgurauthdone?access_token=A&refresh_token=R&account_username=u&account_id=42"
                           "&expires_in=100&state=";
    // No state has been set yet, so no return can match, whatever it carries.
    handle(tokens + "nobody-asked");
    EXPECT_FALSE(keychain.item("PVLImgurAccessToken", "Pivolan"));

    PVLURLScheme::setPendingImageHostState("s-1");
    // A return with the wrong state stores nothing and does not use up the pending one: "s-1" is
    // still accepted right after it.
    handle(tokens + "s-2");
    EXPECT_FALSE(keychain.item("PVLImgurAccessToken", "Pivolan"));
    handle(tokens + "s-1");
    EXPECT_EQ(keychain.item("PVLImgurAccessToken", "Pivolan"), std::optional<QString>("A"));
    EXPECT_EQ(keychain.item("PVLImgurRefreshToken", "Pivolan"), std::optional<QString>("R"));
    // The account id goes to the user defaults, while the two tokens go to the keychain.
    EXPECT_EQ(defaults->stringForKey("PVLIMGURAccountID"), "42");
    EXPECT_EQ(alertTitles(), QStringList{"Success"});

    // Taken once: the same state again changes nothing.
    keychain.deleteGenericPassword("PVLImgurAccessToken", "Pivolan");
    handle(tokens + "s-1");
    EXPECT_FALSE(keychain.item("PVLImgurAccessToken", "Pivolan"));

    // A return that carries an error shows its alert even though no state is pending any more.
    handle("pvl://imgurauthdone?error=access_denied&state=s-1");
    EXPECT_EQ(alertTitles(), (QStringList{"Success", "IMGUR Access Denied"}));
}

// Import by link against an HTTPS server of the test's own, with a certificate for
// 127.0.0.1 that the download trusts.
class URLImportTest : public URLSchemeTest
{
protected:
    void SetUp() override
    {
        URLSchemeTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        QProcess openssl;
        openssl.start("openssl",
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", folder.filePath("key.pem"), "-out",
                       folder.filePath("cert.pem"), "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                       "subjectAltName=IP:127.0.0.1"});
        ASSERT_TRUE(openssl.waitForFinished(60000));
        ASSERT_EQ(openssl.exitCode(), 0);
        QFile key(folder.filePath("key.pem"));
        QFile cert(folder.filePath("cert.pem"));
        ASSERT_TRUE(key.open(QIODevice::ReadOnly) && cert.open(QIODevice::ReadOnly));
        const QSslCertificate certificate(cert.readAll());
        server.sslSetup(certificate, QSslKey(key.readAll(), QSsl::Rsa));
        const QByteArray json = presetJson("FromLink");
        const QByteArray zipped = PVLPresetGzip::compress(json).value();
        // The handlers run long after SetUp has returned, so they capture the bytes by value.
        server.route("/preset.json", [json] { return QHttpServerResponse("application/json", json); });
        server.route("/preset.gz", [zipped] { return QHttpServerResponse("application/gzip", zipped); });
        // With no port given, the system picks a free one, so parallel runs do not collide; 0
        // means that listening failed.
        port = server.listen(QHostAddress::LocalHost);
        ASSERT_NE(port, 0);
        QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
        // Replaces the whole list of authorities: the self-signed certificate is both the server's
        // own and the only one the download accepts.
        trust.setCaCertificates({certificate});
        PVLURLScheme::setDownloadSslConfiguration(trust);
    }
    void TearDown() override
    {
        // The setting belongs to PVLURLScheme and not to this fixture, so it would otherwise carry
        // over into later tests.
        PVLURLScheme::setDownloadSslConfiguration(std::nullopt);
        URLSchemeTest::TearDown();
    }
    QString link(const char* path) { return QStringLiteral("https://127.0.0.1:%1%2").arg(port).arg(path); }
    // Answers "Yes, import it." and waits for the message after the download.
    QStringList importAndWait(const QString& url)
    {
        pvl::AlertResponse yes;
        yes.buttonIndex = 1;
        desktop.queueAlertResponse(yes);
        const qsizetype before = desktop.alertsShown().size();
        PVLURLScheme::handleURL(url);
        // The download goes over a real socket, so the wait is for an alert and not for a number
        // of clock steps. The first new alert is the question and the second the result, hence
        // before + 2.
        pvlWaitUntil([&] { return desktop.alertsShown().size() >= before + 2; }, 30000);
        settle();
        return alertTitles(before);
    }

    QTemporaryDir folder;
    QHttpServer server;
    quint16 port = 0;
};

// The message of a download by link is on every screen from the download's start until
// the preset is imported or the download failed, and is closed before the result shows.
TEST_F(URLImportTest, ImportByLinkShowsItsMessageUntilDone)
{
    // The test has no handle on the HUDs, so it finds them among the top-level windows by their
    // text. Windows that are no HUD have no controller and are passed over.
    const auto progressHUDs = [] {
        QList<PVLHudWC*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (PVLHudWC* hud = PVLHudWC::controllerOf(w);
                hud && hud->window()->overlayView()->littleText().contains("Downloading & Importing Preset..."))
                out << hud;
        return out;
    };
    const struct
    {
        const char* path;
        const char* result;
    } cases[] = {{"/preset.json", "Import Finished"}, {"/missing", "Import Error."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        pvl::AlertResponse yes;
        yes.buttonIndex = 1;
        desktop.queueAlertResponse(yes);
        const qsizetype before = desktop.alertsShown().size();
        // HUDs of the previous row may still exist while they close. newHUDs() leaves them out;
        // otherwise the count in the second row could exceed the number of screens.
        const QList<PVLHudWC*> earlier = progressHUDs();
        const auto newHUDs = [&] {
            QList<PVLHudWC*> out = progressHUDs();
            out.removeIf([&](PVLHudWC* hud) { return earlier.contains(hud); });
            return out;
        };
        // handleURL() is called without settle(), so that the HUDs can be examined while the
        // download is still under way.
        PVLURLScheme::handleURL("pvl://importviaurl/" + link(c.path));
        const QList<PVLHudWC*> huds = newHUDs();
        ASSERT_EQ(huds.size(), desktop.screens().size());
        // A HUD may be deleted during the wait below. QPointer then turns null, where a plain
        // pointer would dangle.
        QList<QPointer<PVLHudWC>> shown;
        for (PVLHudWC* hud : huds) {
            shown << hud;
            EXPECT_TRUE(hud->window()->isVisible());
            EXPECT_FALSE(hud->isClosing());
            EXPECT_TRUE(hud->window()->overlayView()->littleText().contains("This may take\na moment"));
        }
        ASSERT_TRUE(pvlWaitUntil([&] { return desktop.alertsShown().size() >= before + 2; }, 30000));
        // Index 0 is the question and 1 the result. value() gives an empty string if there is no
        // second title, so the comparison fails without an out-of-range access.
        EXPECT_EQ(alertTitles(before).value(1), c.result);
        // Checked before settle(), which would give a late HUD time to close. Being deleted
        // already counts as closed.
        for (const QPointer<PVLHudWC>& hud : shown)
            EXPECT_TRUE(!hud || hud->isClosing()) << "closed once done";
        settle();
    }
}

TEST_F(URLImportTest, LinksImportOverHttpsOnly)
{
    EXPECT_EQ(importAndWait("pvl://importviaurl/unzip/" + link("/preset.gz")),
              (QStringList{"Import PVL trigger(s) via link", "Import Finished"}));
    EXPECT_EQ(importAndWait("pvl://importviaurl/" + link("/preset.json")),
              (QStringList{"Import PVL trigger(s) via link", "Import Finished"}));
    // One preset from the compressed link and one from the plain link, both under the same name.
    EXPECT_EQ(presetNames().count("FromLink"), 2);

    // Compressed bytes without "unzip/" are no preset: an error, not "Import Finished".
    EXPECT_EQ(importAndWait("pvl://importviaurl/" + link("/preset.gz")),
              (QStringList{"Import PVL trigger(s) via link", "Import Error."}));
    // The server has no route for "/missing" and replies 404, which must end in the error message
    // and not in an empty import.
    EXPECT_EQ(importAndWait("pvl://importviaurl/" + link("/missing")),
              (QStringList{"Import PVL trigger(s) via link", "Import Error."}));
    // Unchanged, so neither of the two failed imports left a preset behind.
    EXPECT_EQ(presetNames().count("FromLink"), 2);

    // Plain HTTP is refused after the question, without a download or a message.
    pvl::AlertResponse yes;
    yes.buttonIndex = 1;
    desktop.queueAlertResponse(yes);
    const qsizetype before = desktop.alertsShown().size();
    // handle() takes the place of importAndWait() here, which would wait its full time for a
    // second alert that does not come.
    handle("pvl://importviaurl/http://127.0.0.1:1/preset.json");
    EXPECT_EQ(alertTitles(before), QStringList{"Import PVL trigger(s) via link"});
}
