// The remote server's command tables against recording fakes of the action primitives
// and the dispatcher, its lists from a store fixture and a folder fixture, and one
// phone over loopback for the answers.

#include "../../common/PvlTest.h"
#include "../../common/StoreRows.h"
#include "RemoteTestSupport.h"

#include "input/devices/PVLFileBrowser.h"
#include "input/devices/PVLRemoteServer.h"
#include "model/PivolanDataModel.h"
#include "platform/desktop/SystemServices.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

using namespace RemoteTest;

namespace {

// Commands are handed straight to the remote server, and what it asks of its neighbours is
// recorded as lines of text and compared with the expected lines. The action callbacks write to
// one shared list, so the order between triggers, shortcuts and primitives is checked too. App and
// action lists come from rows in an object store, while folder listings are tested on a temporary
// directory without a server. The last test pairs a phone over a TLS socket and reads the frames
// that come back. The server uses the keychain, system services and store, so they are set up
// before it and outlive it.
class RemoteServerCommandsTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        // Builds the static TLS identity now. Building it swaps the shared keychain and puts back
        // the one it found; later calls return the finished configuration.
        serverTls();
        pvl::Keychain::setShared(&keychain);
        pvl::setSystemServices(&system);
        store = std::make_unique<pvl::ObjectContext>(PivolanDataModel::model(), nullptr);
        // The password is stored as its MD5 hex, the form pairing() sends, and the device is
        // listed under the MD5 hex of pairing()'s default identifier.
        defaults->setString(QStringLiteral("PVRPassword"), md5Hex(QStringLiteral("secret")));
        defaults->setObject(QStringLiteral("PVLRemoteDeviceDictionary"), QVariantMap{{md5Hex("device-1"), true}});

        PVLRemoteServerNeighbours n;
        // A call becomes one line: the name, then the arguments separated by spaces. Points are
        // written out by hand because QVariant has no string conversion for QPointF; an offset of
        // (3, -2) is recorded as "{3, -2}".
        n.perform = [this](PVLActionTopicId, const QString& name, const QVariantList& args) {
            QStringList parts{name};
            for (const QVariant& a : args)
                parts.append(a.typeId() == QMetaType::QPointF
                                 ? QStringLiteral("{%1, %2}").arg(a.toPointF().x()).arg(a.toPointF().y())
                                 : a.toString());
            calls.append(parts.join(QLatin1Char(' ')));
            return QVariant();
        };
        // The answer tells the server whether the trigger is configured, which decides if a swipe
        // falls back to its shortcut.
        n.dispatchTrigger = [this](qint64 type) {
            calls.append(QStringLiteral("trigger %1").arg(type));
            return configuredTriggers.contains(type);
        };
        n.performAction = [this](qint64 action) { calls.append(QStringLiteral("action %1").arg(action)); };
        n.performShortcutForBinding = [this](const QString& b) { calls.append(QStringLiteral("shortcut ") + b); };
        n.performActionForGesture = [this](Gesture* row) { calls.append(QStringLiteral("row ") + row->desc()); };
        n.store = [this] { return store.get(); };
        // Held constant, so the signs in the scroll rows depend only on the "scr" command.
        n.naturalScrolling = [] { return true; };
        n.sslConfiguration = [](auto done) { done(serverTls()); };
        n.transport.listenAddress = QHostAddress::LocalHost;
        n.transport.askToAllowDevice = [](const QString&) { return true; };
        server = std::make_unique<PVLRemoteServer>(n);
        // Start-up work runs first and its system calls are thrown away, so a test begins with an
        // empty record.
        advance(0.1);
        system.takeCalls();
    }
    void TearDown() override
    {
        // The server goes first because its callbacks reach into the store and the call list;
        // pending events then run while the store and the services still exist.
        server.reset();
        processEvents();
        store.reset();
        pvl::setSystemServices(nullptr);
        pvl::Keychain::setShared(nullptr);
        PvlTest::TearDown();
    }

    // Clearing first means the result holds only what this command caused, not what timers or
    // earlier commands left behind.
    QStringList text(const QString& command, const QString& string = QString())
    {
        calls.clear();
        server->didReadCommandWithString(command, string, nullptr, true);
        return calls;
    }

    pvl::InMemoryKeychain keychain;
    pvl::SimSystemServices system;
    std::unique_ptr<pvl::ObjectContext> store;
    std::unique_ptr<PVLRemoteServer> server;
    QStringList calls;
    QList<qint64> configuredTriggers;
};

TEST_F(RemoteServerCommandsTest, MovesAreScaledAndTheCursorGrowsWhileMoving)
{
    const QString accelerated = QStringLiteral("moveMouseWithAccelerationAndWithDeltaX:deltaY:");
    // The first six moves of a gesture go out at a third, {9, -6} as 3 -2, and the seventh at
    // double, 18 -12. The half second between moves keeps them clear of the 10 ms rule tested
    // below.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(text("1", "{9, -6}"), QStringList{accelerated + " 3 -2"}) << "move " << i;
        advance(0.5);
    }
    EXPECT_EQ(text("1", "{9, -6}"), QStringList{accelerated + " 18 -12"});
    // Within 10 ms of the previous move the move is taken as sent.
    advance(0.005);
    EXPECT_EQ(text("1", "{9, -6}"), QStringList{accelerated + " 9 -6"});

    // "b" ends the gesture; "f" moves without acceleration, four times from the seventh.
    text("b");
    text("33");
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(text("f", "{3, 3}"), QStringList{"moveMouseRelativeX:andY: 1 1"});
    advance(0.5);
    EXPECT_EQ(text("f", "{3, 3}"), QStringList{"moveMouseRelativeX:andY: 12 12"});
    // takeCalls also empties the record, so the checks that follow see new calls only.
    EXPECT_TRUE(system.takeCalls().contains(QStringLiteral("cursorScale 3")));
    // The cursor shrinks 2.5 s after the last move: nothing has happened at 2.4 s, and the
    // remaining 0.1 s brings the reset.
    advance(2.4);
    EXPECT_EQ(system.takeCalls(), QStringList());
    advance(0.1);
    EXPECT_EQ(system.takeCalls(), QStringList{"cursorScale 1"});
    // Text that doesn't parse as a point is dropped, not taken as a move by zero.
    EXPECT_EQ(text("1", "not a point"), QStringList());
}

TEST_F(RemoteServerCommandsTest, CommandTable)
{
    struct Row
    {
        const char* command;
        const char* string;
        QStringList calls;
    };
    // The rows share one server and depend on their order. "4" opens a drag that mutes "2" and "l"
    // until "5" closes it, "scr" changes the sign of later scrolls, and the display put to sleep
    // by "12" makes "n" wake it while "m" no longer has to.
    const QList<Row> rows = {
        // Scrolling follows the direction setting; more than 100 in one step is dropped.
        {"13", "{150, 0}", {}},
        {"13", "{3, -2}", {"postScrollWheelEventWithOffset: {3, -2}"}},
        {"scr", "2", {}},
        {"13", "{3, -2}", {"postScrollWheelEventWithOffset: {-3, 2}"}},
        {"13", "{0, -101}", {}},
        {"scr", "1", {}},
        {"13", "{3, -2}", {"postScrollWheelEventWithOffset: {3, -2}"}},
        // Clicks are ignored during a drag; "5" without a drag only clears the flags.
        {"4", "", {"startDrag"}},
        {"2", "", {}},
        {"l", "", {}},
        {"5", "", {"stopDrag"}},
        {"5", "", {}},
        {"2", "", {"leftclickRemote"}},
        {"3", "", {"rightclick"}},
        {"l", "", {"leftclickRemote", "leftclickRemote"}},
        {"e", "", {"middleclick"}},
        // Return and backspace as keys, anything else as a binding.
        {"15",
         "36",
         {"postKeyCodeEvent:isKeyDown:isRepeat: 36 true false", "postKeyCodeEvent:isKeyDown:isRepeat: 36 false false"}},
        {"15", "55,36", {"shortcut 55,36"}},
        {"14", "héllo", {"typeString:withDelay:dontWaitForUpping: héllo 0 true"}},
        {"CMD", "", {"enableCMD"}},
        {"NOFN", "", {"disableFN"}},
        // Swipes run their triggers, or go back and forward in the browser.
        {"i", "", {"trigger 302", "shortcut 58,124", "moveMouseRelativeX:andY: 1 1"}},
        {"h", "", {"trigger 301"}},
        {"sright", "", {"shortcut 58,124", "moveMouseRelativeX:andY: 1 1"}},
        {"shaken", "", {"trigger 300"}},
        {"voldown", "", {"trigger 306"}},
        // Sleeping the display: the next text command wakes it first.
        {"12", "13", {"action 13"}},
        {"n", "", {"wakeDisplay", "uaZoomIn"}},
        {"m", "", {"uaZoomOut"}},
        {"9", ".-.pvrfavorites", {}},
        {"unknown", "", {}},
    };
    // With only 301 configured, "h" ends at its trigger. "i" asks for 302, is told no and falls
    // back to the shortcut. 300 and 306 are refused as well but have no fallback.
    configuredTriggers = {301};
    // The strings are decoded as UTF-8 because the "14" row contains an accented letter; the
    // commands are plain ASCII.
    for (const Row& row : rows)
        EXPECT_EQ(text(QLatin1String(row.command), QString::fromUtf8(row.string)), row.calls)
            << row.command << " " << row.string;
}

TEST_F(RemoteServerCommandsTest, AppsAndActionsListGlobalFirstAndOnlyRemoteActions)
{
    Preset* on = PvlRows::addPreset(*store, QStringLiteral("Default"), 1);
    Preset* off = PvlRows::addPreset(*store, QStringLiteral("Off"), 0);
    // The apps are added as zed, Global, Alpha and expected as Global, Alpha, zed, so neither
    // insertion order nor plain name order would pass.
    APP* zed = PvlRows::addApp(*store, QStringLiteral("org.zed"), {on}, QStringLiteral("zed"));
    APP* global = PvlRows::addApp(*store, QStringLiteral("PV.G"), {on}, QStringLiteral("Global"));
    APP* alpha = PvlRows::addApp(*store, QStringLiteral("org.alpha"), {on}, QStringLiteral("Alpha"));
    APP* empty = PvlRows::addApp(*store, QStringLiteral("org.aaa"), {on}, QStringLiteral("aaa"));
    // Type -1 makes the row a remote action, unlike the 300 used for the phone trigger below. The
    // icon is set only when given, so a row can lack both name and icon.
    auto remote = [&](APP* app, Preset* preset, const QString& name, qint64 order, const QByteArray& icon = {}) {
        Gesture* g = PvlRows::addTrigger(*store, app, preset, -1, 7, 12);
        g->setDesc(name);
        g->setOrder(order);
        if (!icon.isEmpty())
            g->setIcondata(icon);
        return g;
    };
    // Added in reverse, so the list has to sort by the order field. The result keys count from
    // "0", while the entry's own "order" keeps the stored value: "Zed 2" sits at "1" with order 2.
    remote(zed, on, QStringLiteral("Zed 2"), 2);
    remote(zed, on, QStringLiteral("Zed 1"), 1);
    Gesture* lights = remote(global, on, QStringLiteral("Lights"), 0);
    remote(global, off, QStringLiteral("Switched off"), 1);
    remote(alpha, on, QString(), 0, QByteArray("icon"));
    remote(empty, on, QString(), 0); // neither name nor icon
    PvlRows::addTrigger(*store, empty, on, 300, 7, 12); // a phone trigger, not an action

    const QVariantMap apps = server->configuredAppsAndActionsDictionaryMTWithIcons(false);
    // Three of the four apps: "aaa" has one action with neither name nor icon and one phone
    // trigger, so nothing is left to show and the app is omitted.
    ASSERT_EQ(apps.size(), 3);
    const QVariantMap first = apps.value("0").toMap();
    EXPECT_EQ(first.value("appName"), QVariant("Global"));
    // Only "Lights" counts; the other action of the global app belongs to the preset that is off.
    EXPECT_EQ(first.value("appDict").toMap().size(), 1);
    EXPECT_FALSE(first.contains("appIcon"));
    EXPECT_EQ(apps.value("1").toMap().value("appName"), QVariant("Alpha"));
    const QVariantMap alphaAction = apps.value("1").toMap().value("appDict").toMap().value("0").toMap();
    // An action without a name stays in the list when it has an icon, and its name is sent as an
    // empty string.
    EXPECT_EQ(alphaAction.value("name"), QVariant(QString("")));
    EXPECT_EQ(alphaAction.value("icondata"), QVariant(QByteArray("icon")));
    const QVariantMap zedActions = apps.value("2").toMap().value("appDict").toMap();
    EXPECT_EQ(zedActions.value("0").toMap().value("name"), QVariant("Zed 1"));
    EXPECT_EQ(zedActions.value("1").toMap().value("order"), QVariant(qint64(2)));
    // The global pseudo-app shows a network picture of 70 x 70 points (pixels twice that on
    // a double-density picture), whatever the icon theme.
    const QImage globalIcon = QImage::fromData(
        server->configuredAppsAndActionsDictionaryMTWithIcons(true).value("0").toMap().value("appIcon").toByteArray());
    EXPECT_FALSE(globalIcon.isNull());
    EXPECT_TRUE(globalIcon.size() == QSize(70, 70) || globalIcon.size() == QSize(140, 140)) << globalIcon.width();

    // The phone runs an action by the archived identifier from the list.
    calls.clear();
    const QByteArray url = first.value("appDict").toMap().value("0").toMap().value("url").toByteArray();
    server->didReadCommandDictionary(QStringLiteral("29"), {{QStringLiteral("url"), url}}, nullptr, true);
    EXPECT_EQ(calls, QStringList{"row Lights"});
    // The list is a snapshot, so the identifier is still at hand after the row is gone. It now
    // leads to no row, and "junk" can't be read at all; both must run nothing.
    store->deleteObject(lights);
    calls.clear();
    server->didReadCommandDictionary(QStringLiteral("29"), {{QStringLiteral("url"), url}}, nullptr, true);
    server->didReadCommandDictionary(QStringLiteral("29"), {{QStringLiteral("url"), QByteArray("junk")}}, nullptr,
                                     true);
    EXPECT_EQ(calls, QStringList());
}

class RemoteFileBrowserTest : public PvlTest
{
protected:
    QTemporaryDir folder;
};

TEST_F(RemoteFileBrowserTest, TenPreviewsInAFolderOf25AndIconWindows)
{
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    // The numbers are padded to two digits so that name order equals number order; unpadded, p10
    // would sort before p2.
    for (int i = 0; i < 25; ++i)
        ASSERT_TRUE(picture.save(folder.filePath(QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0')))));
    QFile(folder.filePath(QStringLiteral(".hidden"))).open(QIODevice::WriteOnly);

    const QVariantMap listing = PVLFileBrowser::contentsOfFolder(folder.path(), 2);
    // 25 pictures plus the "currentFolder" entry make 26; the hidden file is left out.
    EXPECT_EQ(listing.size(), 26);
    EXPECT_EQ(listing.value("currentFolder"), QVariant(folder.path()));
    for (int i = 0; i < 25; ++i) {
        const QVariantMap entry = listing.value(QString::number(i)).toMap();
        EXPECT_EQ(!entry.value("icon").toByteArray().isEmpty(), i < 10) << i;
        EXPECT_EQ(entry.value("isFolder"), QVariant(false));
    }
    // "c" asks from index - 5 and from index: 21 positions each, those that exist.
    auto keys = [&](qint64 from) {
        QList<int> k;
        for (const QString& key : PVLFileBrowser::iconsForFolder(folder.path(), from).keys())
            k.append(key.toInt());
        // The map's keys are text, where "10" comes before "7", so they are turned into numbers
        // and sorted again.
        std::sort(k.begin(), k.end());
        return k;
    };
    // A window of 21 positions from 7 would reach 27, but the folder ends at 24, so 18 entries
    // remain; from 12 there are 13.
    QList<int> sevenOn, twelveOn;
    for (int i = 7; i < 25; ++i)
        sevenOn.append(i);
    for (int i = 12; i < 25; ++i)
        twelveOn.append(i);
    EXPECT_EQ(keys(7), sevenOn);
    EXPECT_EQ(keys(12), twelveOn);
    // A missing folder still gives a listing, with the folder's path and no entries.
    EXPECT_EQ(PVLFileBrowser::contentsOfFolder(folder.filePath("missing"), 2).keys(), QStringList{"currentFolder"});
}

TEST_F(RemoteFileBrowserTest, FileSizesAre64BitAndLargeFilesAreNotSent)
{
    QFile big(folder.filePath(QStringLiteral("big.bin")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // The cast comes before the shift because 5 << 30 doesn't fit in an int. The size is 2^32 +
    // 2^30 bytes, so a size cut to 32 bits would show up as 1 GiB.
    ASSERT_TRUE(big.resize(qint64(5) << 30)); // sparse
    big.close();
    QFile small(folder.filePath(QStringLiteral("a b.txt")));
    ASSERT_TRUE(small.open(QIODevice::WriteOnly));
    small.write("hello");
    // Closing writes out the buffered bytes before contentsOfFile reads the file.
    small.close();

    const QVariantMap listing = PVLFileBrowser::contentsOfFolder(folder.path(), 0);
    // "a b.txt" sorts before "big.bin", which puts the large file at position 1.
    EXPECT_EQ(listing.value("1").toMap().value("size").toLongLong(), qint64(5) << 30);
    EXPECT_FALSE(PVLFileBrowser::contentsOfFile(QUrl::fromLocalFile(big.fileName())));
    const auto contents = PVLFileBrowser::contentsOfFile(QUrl::fromLocalFile(small.fileName()));
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->value("data"), QVariant(QByteArray("hello")));
    // The name travels percent-encoded, so the space becomes %20, while the data is sent as it is.
    EXPECT_EQ(contents->value("name"), QVariant("a%20b.txt"));
    EXPECT_FALSE(PVLFileBrowser::contentsOfFile(QUrl::fromLocalFile(folder.filePath("missing"))));
}

TEST_F(RemoteServerCommandsTest, APairedPhoneGetsItsAnswers)
{
    QTemporaryDir folder;
    QFile(folder.filePath(QStringLiteral("note.txt"))).open(QIODevice::WriteOnly);
    Preset* on = PvlRows::addPreset(*store, QStringLiteral("Default"), 1);
    APP* global = PvlRows::addApp(*store, QStringLiteral("PV.G"), {on}, QStringLiteral("Global"));
    PvlRows::addTrigger(*store, global, on, -1, 7, 12)->setDesc(QStringLiteral("Lights"));

    Phone phone;
    ASSERT_TRUE(phone.connect(server->transport()->tcpPort()));
    // The password and the default device identifier match what SetUp stored, so pairing succeeds
    // and "sx" is the first answer.
    phone.send(phoneArchive(QStringLiteral("pwd"), pairing(QStringLiteral("secret"))));
    auto frame = phone.next();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->command, QStringLiteral("sx"));
    // The list follows 0.15 s after pairing, before the frames of an app switch that came
    // while it waited.
    server->appChanged();
    // This moves the virtual clock past the delay; the frames then still have to cross the socket,
    // which next() waits for.
    advance(0.15);
    QStringList commands;
    // The loop stops at the first frame that fails to arrive, so a failed comparison shows the
    // ones that did. The first "28" is the list owed from pairing; "26" and the second "28" belong
    // to the app switch.
    for (int i = 0; i < 3 && (frame = phone.next()); ++i) {
        commands.append(frame->command);
        if (i == 0) {
            EXPECT_EQ(frame->dictionary.value("0").toMap().value("appName"), QVariant("Global"));
        }
    }
    EXPECT_EQ(commands, (QStringList{"28", "26", "28"}));

    phone.send(phoneText(QStringLiteral("9"), folder.path()));
    frame = phone.next();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->command, QStringLiteral("10"));
    EXPECT_EQ(frame->dictionary.value("0").toMap().value("path"), QVariant(folder.filePath("note.txt")));

    // Beacon identifiers are capped.
    for (int i = 0; i < PVLRemoteServer::kMaxBeaconUUIDs + 5; ++i)
        server->didReadCommandWithString(QStringLiteral("BEACUUID"), QStringLiteral("uuid-%1").arg(i), nullptr, true);
    // The identifiers are all different, so kMaxBeaconUUIDs + 5 of them must leave exactly the cap
    // in the settings.
    EXPECT_EQ(defaults->objectForKey(QStringLiteral("PVRBeaconUUIDs")).toMap().size(),
              PVLRemoteServer::kMaxBeaconUUIDs);

    // A closed connection lets go of the modifiers the phone held.
    calls.clear();
    phone.socket.disconnectFromHost();
    // The server learns of the disconnect through socket events, so the call is waited for.
    // contains() compares whole lines and therefore matches only a call without arguments.
    ASSERT_TRUE(pvlWaitUntil([&] { return calls.contains(QStringLiteral("resetModifierState")); }));
}

} // namespace
