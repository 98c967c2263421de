/*
 * Drives the delegate's one-shot start-up methods directly and checks the settings, recorded calls
 * and log lines they leave. Statistics requests are caught in a list instead of being sent, so a
 * test finishes each one itself by calling its completed or failed callback. Timed work is moved
 * on with advance, queued work with processEvents. A test that needs a start without settings
 * calls freshStart, which replaces the delegate, so anything set on the old one is gone.
 */
#include "StartupTestSupport.h"

#include <QCryptographicHash>
#include <QUrlQuery>

// The one-shot start-up tasks.
class StartupOneShotTest : public StartupTest
{
protected:
    // A request as the delegate handed it over. Nothing answers it until the test calls completed
    // or failed, so both the outcome and its moment are the test's choice.
    struct Request
    {
        QUrl url;
        std::function<void()> completed;
        std::function<void(const QString&)> failed;
    };
    // Set on the current delegate only; after freshStart it has to be called again before requests
    // are caught.
    void recordStatisticsRequests()
    {
        delegate->setStatisticsRequester(
            [this](const QUrl& url, std::function<void()> completed, std::function<void(const QString&)> failed) {
                requests.push_back({url, std::move(completed), std::move(failed)});
            });
    }
    // Hashes the UTF-8 bytes into 32 lower-case hex digits, the form expected for the machine UUID
    // in the query and for the keys of converted devices.
    static QString md5(const QString& s)
    {
        return QString::fromLatin1(QCryptographicHash::hash(s.toUtf8(), QCryptographicHash::Md5).toHex());
    }
    std::vector<Request> requests;
};

TEST_F(StartupOneShotTest, NoStatisticsHostSendsNothing)
{
    recordStatisticsRequests();
    // Differs from the running version 4.2 set by the fixture, so this is an update. The new
    // version is stored even though no request goes out.
    defaults->setString("version", "3.5");
    delegate->doNewVersionStuff();
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(defaults->stringForKey("version"), "4.2");
    EXPECT_FALSE(defaults->hasKey("PVLDidRegisterForUpdateStats"));
}

TEST_F(StartupOneShotTest, StatisticsGoToTheConfiguredHostOncePerVersion)
{
    recordStatisticsRequests();
    defaults->setString("PVLUpdateStatisticsHost", "stats.example.org");
    defaults->setString("version", "3.5");
    delegate->doNewVersionStuff();
    ASSERT_EQ(requests.size(), 1u);
    const QUrl url = requests[0].url;
    EXPECT_EQ(url.scheme(), "https");
    EXPECT_EQ(url.host(), "stats.example.org");
    EXPECT_EQ(url.path(), "/update.php");
    const QUrlQuery q(url);
    const QString uuid = PivolanAppDelegate::getMachineUUID();
    // Depends on the machine that runs the test: without a UUID the literal text "(null)" is
    // expected, otherwise the hash and not the UUID itself.
    EXPECT_EQ(q.queryItemValue("installed"), uuid.isEmpty() ? QString("(null)") : md5(uuid));
    EXPECT_EQ(q.queryItemValue("version"), "4.2");
    EXPECT_EQ(q.queryItemValue("macos"), PivolanAppDelegate::systemVersionString());
    // The old version is sent as a number with six decimals, so "3.5" becomes 3.500000. By the
    // next start the stored version is 4.2, which gives 4.200000.
    EXPECT_EQ(q.queryItemValue("updatedFrom"), "3.500000");
    EXPECT_EQ(defaults->stringForKey("version"), "4.2");

    // A failure is logged and the next start tries again.
    requests[0].failed("host unreachable");
    // Compares whole entries, so the message must match exactly, without the tag that
    // logLinesTagged cuts off.
    EXPECT_TRUE(logLinesTagged("xw").contains("update rror host unreachable"));
    requests.clear();
    delegate->doNewVersionStuff();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(QUrlQuery(requests[0].url).queryItemValue("updatedFrom"), "4.200000");

    // Success is stored on the main thread; the same version never reports again.
    requests[0].completed();
    processEvents();
    EXPECT_EQ(defaults->stringForKey("PVLDidRegisterForUpdateStats"), "4.2");
    requests.clear();
    delegate->doNewVersionStuff();
    EXPECT_TRUE(requests.empty());
}

TEST_F(StartupOneShotTest, StatisticsHostMustBeAHostName)
{
    // Hosts that must give an invalid URL: blank text, a path with a query, an inner space, user
    // information, and a port above 65535.
    for (const char* host : {"", "  ", "evil.org/path?x=1", "a b", "user@evil.org", "evil.org:99999"}) {
        SCOPED_TRACE(host);
        EXPECT_FALSE(PivolanAppDelegate::updateStatisticsURL(host, "i", "1", "6.1.0", 1).isValid());
    }
    // Without encoding, "a&b=c" would fall apart into installed=a and b=c, so the values are read
    // back in full.
    const QUrl ok = PivolanAppDelegate::updateStatisticsURL("stats.example.org", "a&b=c", "1 2", "6.1.0", 0);
    EXPECT_EQ(QUrlQuery(ok).queryItemValue("installed", QUrl::FullyDecoded), "a&b=c");
    EXPECT_EQ(QUrlQuery(ok).queryItemValue("version", QUrl::FullyDecoded), "1 2");
}

TEST_F(StartupOneShotTest, FirstRunQuestionThenAccessibilityPrompt)
{
    // The question about initial settings comes first even though the process lacks the
    // permission. The second call goes on to the accessibility prompt, and the third, with the
    // permission granted, does nothing.
    permissions->setProcessTrusted(false);
    delegate->showInitialSetupScreenAndAccessibilityIfNecessary();
    EXPECT_EQ(takeCalls(), QStringList{"askForInitialSettings"});
    delegate->showInitialSetupScreenAndAccessibilityIfNecessary();
    EXPECT_EQ(takeCalls(), QStringList{"showAccessibilityConfiguration"});
    permissions->setProcessTrusted(true);
    delegate->showInitialSetupScreenAndAccessibilityIfNecessary();
    EXPECT_EQ(takeCalls(), QStringList{});
}

TEST_F(StartupOneShotTest, RemoteDevicesAreReKeyedOnce)
{
    // One plain value and one nested map: only the top-level keys are hashed, while the key "n"
    // inside the value stays.
    defaults->setObject("PVLRemoteDeviceDictionary", QVariantMap{{"phone-1", "A"}, {"phone-2", QVariantMap{{"n", 1}}}});
    delegate->convertPVLRemoteDeviceStructureIfNecessary();
    const QVariantMap converted{{md5("phone-1"), "A"}, {md5("phone-2"), QVariantMap{{"n", 1}}}};
    EXPECT_EQ(defaults->dictionaryForKey("PVLRemoteDeviceDictionary"), converted);
    EXPECT_TRUE(defaults->boolForKey("PVLConvertedDevices"));
    // A second run must not hash the keys again, which would turn them into md5(md5("phone-1"))
    // and so on.
    delegate->convertPVLRemoteDeviceStructureIfNecessary();
    EXPECT_EQ(defaults->dictionaryForKey("PVLRemoteDeviceDictionary"), converted);

    freshStart();
    delegate->convertPVLRemoteDeviceStructureIfNecessary();
    // An empty dictionary alone would not show that the key was written when nothing was stored
    // before.
    EXPECT_TRUE(defaults->hasKey("PVLRemoteDeviceDictionary"));
    EXPECT_TRUE(defaults->dictionaryForKey("PVLRemoteDeviceDictionary").isEmpty());
}

TEST_F(StartupOneShotTest, IdentifierAndAdminMode)
{
    const QString id = PivolanAppDelegate::machineIdentifier();
    EXPECT_EQ(id.size(), 32);
    EXPECT_EQ(id, PivolanAppDelegate::machineIdentifier());

    struct Case
    {
        bool admin;
        QString token;
        QString expected;
    };
    // The token counts only when admin mode is on and the token is not empty. The last case also
    // has to replace the identifier stored by the two before it.
    const Case cases[] = {{false, "tok", id}, {true, "", id}, {true, "tok", "tok"}};
    for (const Case& c : cases) {
        defaults->setBool("PVLAdminModeActive", c.admin);
        defaults->setString("PVLAdminToken", c.token);
        delegate->checkAndSetIdentifierUUIDsAndAdminMode();
        EXPECT_EQ(defaults->stringForKey("PVLIdentifierX"), c.expected);
        EXPECT_TRUE(defaults->boolForKey("PVLUpdatedToPVRCapable"));
    }
}

TEST_F(StartupOneShotTest, StartCounterPreferencesAndDisabledState)
{
    for (int i = 0; i < 3; ++i)
        delegate->forcedUpdateCheckAfterManyStarts();
    EXPECT_EQ(defaults->integerForKey("PVLNumberOfStarts"), 3);

    delegate->showPreferencesOnNextLaunchIfNecessary();
    defaults->setBool("showPrefsAtNextLaunch", true);
    delegate->showPreferencesOnNextLaunchIfNecessary();
    EXPECT_FALSE(defaults->boolForKey("showPrefsAtNextLaunch"));
    delegate->disableIfPVLWasDisabledBeforeSleep();
    defaults->setBool("PVLWasDisabledBeforeSleep", true);
    delegate->disableIfPVLWasDisabledBeforeSleep();
    EXPECT_FALSE(defaults->boolForKey("PVLWasDisabledBeforeSleep"));
    delegate->disableIfPVLWasDisabledBeforeSleep();
    // Taken once for the whole test: a single showWindow and a single disable show that the calls
    // without a flag, and the one after the flag was cleared, did nothing.
    EXPECT_EQ(takeCalls(), (QStringList{"showWindow", "disable"}));
}

TEST_F(StartupOneShotTest, SnapAreasAreCreatedOnceOrRetriedAtSixSeconds)
{
    defaults->setBool("HLVDisableSnapAreas", true);
    delegate->enableSnapAreasIfNecessary();
    advance(10);
    EXPECT_FALSE(delegate->dragPointsEnabled());
    EXPECT_EQ(delegate->dragPointWC(), nullptr);

    freshStart();
    delegate->enableSnapAreasIfNecessary();
    // The flag is up as soon as the call returns, before the clock is moved.
    EXPECT_TRUE(delegate->dragPointsEnabled());
    advance(1);
    EXPECT_EQ(takeCalls(), QStringList{"create dragPointCenter"});
    advance(10);
    EXPECT_EQ(takeCalls(), QStringList{});

    // A first attempt that made nothing is repeated once.
    freshStart();
    int attempts = 0;
    // Replaces the fixture's recording slot, so attempts does the counting. The first run gives
    // null, the second an engine.
    delegate->engineRegistry().dragPointCenter = [&]() -> std::shared_ptr<PVLEngine> {
        return ++attempts == 1 ? nullptr : std::make_shared<RecordingEngine>("snap");
    };
    delegate->enableSnapAreasIfNecessary();
    // 5.9 seconds stop just short of the retry and 0.1 more reach six, so the two steps pin the
    // delay.
    advance(5.9);
    EXPECT_EQ(delegate->dragPointWC(), nullptr);
    advance(0.1);
    EXPECT_NE(delegate->dragPointWC(), nullptr);
    EXPECT_EQ(attempts, 2);
}

TEST_F(StartupOneShotTest, SyncStartsAfterFiveSecondsWhenActive)
{
    delegate->enableSynchronizationIfNecessary();
    advance(10);
    EXPECT_EQ(takeCalls(), QStringList{});
    defaults->setBool("PVLDropboxSyncActive", true);
    delegate->enableSynchronizationIfNecessary();
    advance(4.9);
    EXPECT_EQ(takeCalls(), QStringList{});
    advance(0.1);
    EXPECT_EQ(takeCalls(), QStringList{"enableSync 1"});
}

TEST_F(StartupOneShotTest, HalvoraIsFoundByItsDesktopEntry)
{
    delegate->checkIfHalvoraIsInstalled();
    EXPECT_FALSE(defaults->boolForKey("PVLHLVInstalled"));
    // QFile does not create missing folders, so the per-user applications folder is made first.
    QDir(homePath()).mkpath(".local/share/applications");
    QFile f(homePath() + "/.local/share/applications/com.diduzuro.Halvora.desktop");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Desktop Entry]\nType=Application\nName=Halvora\nExec=halvora\n");
    // Puts the buffered text on disk before the delegate looks for the entry.
    f.close();
    delegate->checkIfHalvoraIsInstalled();
    EXPECT_TRUE(defaults->boolForKey("PVLHLVInstalled"));
}
