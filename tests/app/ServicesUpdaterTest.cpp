/*
 * Runs PVLUpdater from reading a feed to replacing the program file, in a home folder that belongs
 * to the test. FakeFetcher supplies feed and download, openssl makes a real Ed25519 key and real
 * signatures, and the delegate and the settings show what the updater reported. A check ends with
 * checkFinished and either stages the new file or shows an alert; installStagedUpdate is a
 * separate, later step. One test fetches over a loopback server instead, and the last one
 * exercises the feed parser alone.
 */
#include "PvlTest.h"
#include "QtPrinters.h"

#include "app/PivolanAppDelegate.h"
#include "app/update/PVLUpdateFeed.h"
#include "app/update/PVLUpdateSignature.h"
#include "app/update/PVLUpdater.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>

namespace {

// Upper limit in milliseconds for one openssl run and for one whole update check.
constexpr int kProcessTimeoutMs = 30000;

// Runs openssl with these arguments and waits for it.
bool openssl(const QStringList& arguments)
{
    // False stands for every way this can fail: the program could not be started, did not end in
    // time or returned a non-zero code. Callers do not learn which.
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("openssl", arguments);
    return p.waitForFinished(kProcessTimeoutMs) && p.exitCode() == 0;
}

QByteArray readAll(const QString& path)
{
    // A file that cannot be opened reads as empty, so it shows up as a failed comparison or size
    // check in the test.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Answers from a table of addresses (without their query); records what was asked.
class FakeFetcher : public PVLFeedFetcher
{
public:
    // Calls done before it returns, so a check can reach its end while it is still being started;
    // runCheck has to allow for that. The query is removed only for the lookup, and requested
    // keeps the full address. An address missing from the table gives an empty body and an error.
    void fetch(const QUrl& url, Completion done) override
    {
        requested << url;
        QUrl plain = url;
        plain.setQuery(QString());
        auto it = answers.constFind(plain.toString());
        done(it != answers.constEnd() ? *it : PVLFetchResult{{}, url, "not found"});
    }
    QHash<QString, PVLFetchResult> answers;
    QList<QUrl> requested;
};

// Writes a feed with two items: a fixed older one, version 400, and the one described by the
// arguments. The older item has no short version, which the parser test uses. An empty signature
// leaves the attribute out altogether, it is not written as an empty value.
QByteArray feedDocument(const QString& version, const QString& fileURL, const QByteArray& signature, qint64 length)
{
    QString sig = signature.isEmpty()
        ? QString()
        : QStringLiteral(" pvl:edSignature=\"%1\"").arg(QString::fromLatin1(signature.toBase64()));
    // The four texts go through one arg call, which fills all places in a single pass. Chained
    // calls would also replace a percent sign and digit inside an inserted address.
    return QStringLiteral(R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:pvl="https://pivolan.app/xml/update">
 <channel>
  <title>Pivolan</title>
  <item>
   <title>An older one</title>
   <pvl:version>400</pvl:version>
   <enclosure url="https://updates.example/old" length="1"/>
  </item>
  <item>
   <title>Pivolan %1</title>
   <pvl:version>%1</pvl:version>
   <pvl:shortVersionString>4.3</pvl:shortVersionString>
   <enclosure url="%2" length="%3"%4/>
  </item>
 </channel>
</rss>)")
        .arg(version, fileURL, QString::number(length), sig)
        .toUtf8();
}

} // namespace

// The update service: what it reads, what it installs and what it only offers.
class ServicesUpdaterTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        ASSERT_TRUE(keys.isValid());
        // A key pair of the test's own; the updater knows the public half.
        const QString priv = keys.filePath("key.pem");
        ASSERT_TRUE(openssl({"genpkey", "-algorithm", "ed25519", "-out", priv}));
        ASSERT_TRUE(openssl({"pkey", "-in", priv, "-pubout", "-outform", "DER", "-out", keys.filePath("pub.der")}));
        // In this DER form the raw key comes last, after a header that names the algorithm. Only
        // those last bytes are what the updater expects, and the size check catches an output that
        // was too short.
        publicKey = readAll(keys.filePath("pub.der")).right(PVLUpdateSignature::kPublicKeySize);
        ASSERT_EQ(publicKey.size(), PVLUpdateSignature::kPublicKeySize);

        installed = homePath() + "/bin/pivolan";
        // QFile does not create missing folders, so the folder has to exist before the program
        // file is opened.
        QDir().mkpath(homePath() + "/bin");
        QFile program(installed);
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write("old program");
        program.close();

        delegate = std::make_unique<PivolanAppDelegate>();
        delegate->setBundleVersion("4.2", 420);
        fetcher = std::make_shared<FakeFetcher>();
        // Comes after the key, the program file and the delegate, because makeUpdater passes all
        // three on.
        updater = makeUpdater(fetcher);
        defaults->setBool(PVLUpdater::kAutomaticallyDownloadsUpdatesKey, true);
    }
    void TearDown() override
    {
        // The updater holds a plain pointer to the delegate and therefore goes first.
        updater.reset();
        delegate.reset();
        PvlTest::TearDown();
    }

    // Builds an updater that believes it is build 420 and points it at the usual test feed. A test
    // that needs another address sets it afterwards.
    std::unique_ptr<PVLUpdater> makeUpdater(std::shared_ptr<PVLFeedFetcher> f)
    {
        auto u = std::make_unique<PVLUpdater>(
            std::move(f), PVLUpdater::Options{"420", publicKey, homePath() + "/Updates", installed});
        u->setDelegate(delegate.get());
        u->setFeedURL(QUrl("https://updates.example/feed.xml"));
        return u;
    }

    // Signs with the private key whose public half the updater knows. Each call overwrites the
    // same two files, so the result is read back before returning. The data file is closed before
    // openssl reads it, and -rawin makes openssl sign the content itself. The failure check is an
    // EXPECT because a fatal assertion cannot be used in a function that returns a value.
    QByteArray sign(const QByteArray& data)
    {
        const QString in = keys.filePath("data");
        QFile f(in);
        f.open(QIODevice::WriteOnly);
        f.write(data);
        f.close();
        const QString sig = keys.filePath("sig");
        EXPECT_TRUE(
            openssl({"pkeyutl", "-sign", "-inkey", keys.filePath("key.pem"), "-rawin", "-in", in, "-out", sig}));
        return readAll(sig);
    }

    // Runs a check and waits until it has come to its end (a signature check is a process).
    void runCheck(const std::function<void()>& start)
    {
        // The spy exists before the check starts, because with FakeFetcher the signal can come
        // during start(). Waiting after that would look for a second signal and run into the time
        // limit.
        QSignalSpy finished(updater.get(), &PVLUpdater::checkFinished);
        start();
        if (finished.isEmpty()) {
            ASSERT_TRUE(finished.wait(kProcessTimeoutMs));
        }
    }

    QTemporaryDir keys;
    QByteArray publicKey;
    QString installed;
    std::unique_ptr<PivolanAppDelegate> delegate;
    std::shared_ptr<FakeFetcher> fetcher;
    std::unique_ptr<PVLUpdater> updater;
    const QByteArray newProgram = "new program, build 430";
};

TEST_F(ServicesUpdaterTest, InstalledOnlyWhenItCameOverHttpsAndItsSignatureChecksOut)
{
    struct Case
    {
        const char* name;
        const char* feedFrom; // where the feed finally came from
        const char* file; // the enclosure
        const char* fileFrom; // where the file finally came from
        bool signature; // the feed carries one
        bool signatureOfThisFile; // ...made over this very file
        qint64 lengthDelta; // added to the true length in the feed
        bool installs;
    };
    // The first row meets all conditions and each other row breaks one, so a refusal can be traced
    // to its cause. In the redirected row the feed names an HTTPS address, but the address the
    // file finally came from decides. In the last row the 22 bytes are signed correctly, but the
    // feed claims 27.
    const Case cases[] = {
        {"HTTPS and signed", "https://updates.example/feed.xml", "https://updates.example/p",
         "https://updates.example/p", true, true, 0, true},
        {"feed over HTTP", "http://updates.example/feed.xml", "https://updates.example/p", "https://updates.example/p",
         true, true, 0, false},
        {"file over HTTP", "https://updates.example/feed.xml", "http://updates.example/p", "http://updates.example/p",
         true, true, 0, false},
        {"file redirected to HTTP", "https://updates.example/feed.xml", "https://updates.example/p",
         "http://mirror.example/p", true, true, 0, false},
        {"no signature", "https://updates.example/feed.xml", "https://updates.example/p", "https://updates.example/p",
         false, false, 0, false},
        {"signature of another file", "https://updates.example/feed.xml", "https://updates.example/p",
         "https://updates.example/p", true, false, 0, false},
        {"wrong length", "https://updates.example/feed.xml", "https://updates.example/p", "https://updates.example/p",
         true, true, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new updater for each case, so that nothing staged earlier can be installed. The
        // setting is reset as well, since the installing case leaves it true.
        updater = makeUpdater(fetcher);
        defaults->setBool("PVLWillInstallUpdateInBackground", false);
        const QByteArray signature = !c.signature ? QByteArray() : sign(c.signatureOfThisFile ? newProgram : "other");
        fetcher->answers = {
            {"https://updates.example/feed.xml",
             {feedDocument("430", c.file, signature, newProgram.size() + c.lengthDelta), QUrl(c.feedFrom), {}}},
            {QString(c.file), {newProgram, QUrl(c.fileFrom), {}}},
        };
        desktop.queueAlertResponse({1}); // an offered download: "Remind Me Later"
        const auto alertsBefore = desktop.alertsShown().size();

        runCheck([&] { updater->checkForUpdatesInBackground(); });

        EXPECT_EQ(updater->stagedUpdate().has_value(), c.installs);
        EXPECT_EQ(defaults->boolForKey("PVLWillInstallUpdateInBackground"), c.installs);
        EXPECT_EQ(desktop.alertsShown().size() - alertsBefore, c.installs ? 0 : 1); // the download offer
        // With nothing staged this returns false and must leave the program file as it was.
        EXPECT_EQ(updater->installStagedUpdate(), c.installs);
        EXPECT_EQ(readAll(installed), c.installs ? newProgram : QByteArray("old program"));
        if (c.installs) {
            // The file written by SetUp was never made executable, so the permission has to come
            // from the installation.
            EXPECT_TRUE(QFileInfo(installed).isExecutable());
        }
        // Puts the old content back, so the next case starts from a known program file.
        QFile f(installed);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("old program");
    }
}

TEST_F(ServicesUpdaterTest, OfferedDownloadOpensTheFileAddress)
{
    fetcher->answers = {
        {"https://updates.example/feed.xml",
         {feedDocument("430", "http://updates.example/p", {}, 3), QUrl("https://updates.example/feed.xml"), {}}}};
    // The number is the position of the button in the alert. The choice opens the enclosure's
    // address on the desktop; the updater does not fetch the file itself.
    desktop.queueAlertResponse({0}); // "Download"
    runCheck([&] { updater->checkForUpdatesInBackground(); });
    ASSERT_EQ(desktop.alertsShown().size(), 1);
    EXPECT_EQ(desktop.alertsShown()[0].buttons, (QStringList{"Download", "Remind Me Later"}));
    EXPECT_EQ(desktop.openedURLs(), QList<QUrl>{QUrl("http://updates.example/p")});
}

TEST_F(ServicesUpdaterTest, StagedFileChangedBeforeTheQuitIsNotInstalled)
{
    fetcher->answers = {
        {"https://updates.example/feed.xml",
         {feedDocument("430", "https://updates.example/p", sign(newProgram), newProgram.size()),
          QUrl("https://updates.example/feed.xml"),
          {}}},
        {"https://updates.example/p", {newProgram, QUrl("https://updates.example/p"), {}}},
    };
    runCheck([&] { updater->checkForUpdatesInBackground(); });
    ASSERT_TRUE(updater->stagedUpdate());
    // The staged file lies in a folder named after its version. Changing it after the check has
    // passed shows that installStagedUpdate verifies the file again and does not rely on the
    // earlier result.
    QFile staged(homePath() + "/Updates/430/update");
    ASSERT_TRUE(staged.open(QIODevice::WriteOnly));
    staged.write("something else");
    staged.close();
    EXPECT_FALSE(updater->installStagedUpdate());
    EXPECT_EQ(readAll(installed), "old program");
    // A refused installation also takes back the announcement that an update is waiting for the
    // quit.
    EXPECT_FALSE(defaults->boolForKey("PVLWillInstallUpdateInBackground"));
}

TEST_F(ServicesUpdaterTest, WhatEachKindOfCheckShows)
{
    // Nothing newer than the running build.
    fetcher->answers = {
        {"https://updates.example/feed.xml",
         {feedDocument("420", "https://updates.example/p", {}, 3), QUrl("https://updates.example/feed.xml"), {}}}};
    // The feed offers 420 and the running build is 420, so nothing is newer. The background check
    // keeps quiet about that, while a check the user asked for answers with an alert.
    runCheck([&] { updater->checkForUpdatesInBackground(); });
    EXPECT_TRUE(desktop.alertsShown().isEmpty());
    runCheck([&] { updater->checkForUpdates(); });
    ASSERT_EQ(desktop.alertsShown().size(), 1);
    EXPECT_EQ(desktop.alertsShown()[0].messageText, "You're up-to-date!");

    // A feed that cannot be read: said only when the user asked.
    fetcher->answers.clear();
    runCheck([&] { updater->checkForUpdatesInBackground(); });
    EXPECT_EQ(desktop.alertsShown().size(), 1);
    runCheck([&] { updater->checkForUpdates(); });
    ASSERT_EQ(desktop.alertsShown().size(), 2);
    EXPECT_EQ(desktop.alertsShown()[1].messageText, "Update Error!");

    // Information only: the delegate hears of the update, nothing is offered or fetched.
    fetcher->answers = {
        {"https://updates.example/feed.xml",
         {feedDocument("430", "https://updates.example/p", {}, 3), QUrl("https://updates.example/feed.xml"), {}}}};
    // Emptied so that the one request counted below is this check's own. A size of 1 means that
    // only the feed was fetched and not the file it offers.
    fetcher->requested.clear();
    PivolanAppDelegate::setCurrentlySilentUpdateChecking(true);
    runCheck([&] { updater->checkForUpdateInformation(); });
    EXPECT_EQ(desktop.alertsShown().size(), 2);
    EXPECT_EQ(fetcher->requested.size(), 1);
    EXPECT_FALSE(PivolanAppDelegate::currentlySilentUpdateChecking());
    EXPECT_EQ(desktop.activationCount(), 0);

    // The feed is asked with the program's parameters.
    const QUrlQuery query(fetcher->requested[0]);
    EXPECT_EQ(query.queryItemValue("pvlversion"), "420");
    EXPECT_EQ(query.queryItemValue("manualUpdate"), "0");
    EXPECT_FALSE(query.queryItemValue("macosVersion").isEmpty());
}

TEST_F(ServicesUpdaterTest, FeedOverTheNetworkFromALoopbackServer)
{
    // A plain-HTTP server on the loopback interface: the update is found, and since it
    // did not come over HTTPS it is only offered.
    QTcpServer server;
    // Without a port number the system picks a free one; the feed address below asks the server
    // for it.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QByteArray feed = feedDocument("430", "https://updates.example/p", sign(newProgram), newProgram.size());
    QByteArray requestLine;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        // The socket is captured by value, because the variable is gone once the outer handler
        // returns. The rest is captured by reference and outlives the check.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
            requestLine = socket->readLine().trimmed();
            socket->write(
                "HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\nConnection: close\r\nContent-Length: " +
                QByteArray::number(feed.size()) + "\r\n\r\n" + feed);
            socket->disconnectFromHost();
        });
    });
    // The real fetcher answers only later, through the event loop, so here runCheck really waits.
    // The update is signed and its file has an HTTPS address, which leaves the feed's plain HTTP
    // as the reason it is only offered.
    updater = makeUpdater(std::make_shared<PVLNetworkFeedFetcher>());
    updater->setFeedURL(QUrl(QStringLiteral("http://127.0.0.1:%1/keldora_new.xml").arg(server.serverPort())));
    desktop.queueAlertResponse({1});
    runCheck([&] { updater->checkForUpdates(); });
    EXPECT_TRUE(requestLine.startsWith("GET /keldora_new.xml?pvlversion=420&"));
    EXPECT_FALSE(updater->stagedUpdate());
    ASSERT_EQ(desktop.alertsShown().size(), 1);
    EXPECT_EQ(desktop.alertsShown()[0].buttons.first(), "Download");
}

TEST(ServicesUpdateFeed, ParsesItemsAndComparesVersions)
{
    // These ten bytes are the raw signature. feedDocument encodes them as Base64, so finding them
    // unchanged below shows that the parser decodes them.
    const auto items = PVLUpdateFeed::parse(feedDocument("430", "https://u.example/p", "0123456789", 12));
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2);
    EXPECT_EQ((*items)[1].title, "Pivolan 430");
    EXPECT_EQ((*items)[1].displayVersionString, "4.3");
    EXPECT_EQ((*items)[1].signature, "0123456789");
    EXPECT_EQ((*items)[1].length, 12);
    EXPECT_EQ((*items)[0].displayVersionString, "400"); // the version stands in for a missing one
    // A document cut short and one with the wrong root element both give no list at all, which
    // callers can tell apart from a feed without items.
    EXPECT_FALSE(PVLUpdateFeed::parse("<rss><channel><item>"));
    EXPECT_FALSE(PVLUpdateFeed::parse("<html/>"));
    EXPECT_EQ(PVLUpdateFeed::newestUpdate(*items, "420")->versionString, "430");
    // An update has to be newer than the running build; the same version does not count.
    EXPECT_FALSE(PVLUpdateFeed::newestUpdate(*items, "430"));

    // Versions are compared part by part as numbers: 4.10 is above 4.9 and 999 below 1000, where a
    // comparison as text would say the opposite. Missing parts count as zero, so 4.3 equals 4.3.0.
    const struct
    {
        const char* a;
        const char* b;
        int order;
    } versions[] = {
        {"430", "420", 1}, {"999", "1000", -1}, {"4.3", "4.3.0", 0}, {"4.3.1", "4.3", 1}, {"4.10", "4.9", 1}};
    for (const auto& v : versions)
        EXPECT_EQ(PVLUpdateFeed::compareVersions(v.a, v.b), v.order) << v.a << " " << v.b;
}
