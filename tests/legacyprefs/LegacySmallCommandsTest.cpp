// The legacy window's small commands: adding apps and startup applications, trigger
// links, the snap-area reset, colours, the remote password and the buttons' addresses.

#include "LegacyPrefsTestSupport.h"

#include "input/devices/PVLRemotePassword.h"
#include "legacyprefs/PVLLegacySmallCommands.h"
#include "legacyprefs/PVLLegacyTriggerTables.h"
#include "model/APP.h"
#include "model/Gesture.h"
#include "model/HLVDragPoint.h"
#include "model/HLVDragPointApp.h"
#include "platform/archive/Archive.h"
#include "platform/core/UserDefaults.h"
#include "platform/pasteboard/Pasteboard.h"
#include "preferences/settings/PVLSettingsInstall.h"
#include "preferences/settings/PVLSettingsRemoteVCs.h"
#include "preferences/settings/PVLSettingsServices.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTreeView>
#include <QUrl>

#include <gmock/gmock.h>

namespace {

// Runs the commands against the test's own context, desktop, pasteboard, defaults and keychain,
// then checks what they left there. The commands are reached through the window controller, so a
// test calls open(), directly or through selectOtherTrigger, before it uses commands().
class LegacySmallCommandsTest : public LoggingLegacyPrefsTest
{
protected:
    void TearDown() override
    {
        // Tests put lambdas into these shared services that capture their local variables by
        // reference. The services are emptied before the base class tears down, so that nothing
        // can call into variables that are gone, or carry over to the next test.
        PVLSettingsServices::shared() = PVLSettingsServices();
        LoggingLegacyPrefsTest::TearDown();
    }
    PVLLegacySmallCommands& commands() { return wc->smallCommands(); }
    void write(const QString& path, const QByteArray& text)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        // A fatal assertion needs a function returning void, and it leaves only this helper. The
        // calling test would go on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    int rowsOf(const char* entity)
    {
        // Counting by entity name also covers HLVCDisplay, which is inserted below by name only.
        return int(context->executeFetchRequest(pvl::FetchRequest(QLatin1String(entity))).size());
    }
    // A row of the other-triggers tab of the global app, selected in the open window.
    Gesture* selectOtherTrigger(qint64 type, const QString& config)
    {
        Gesture* row = PvlRows::addTrigger(*context, global, master, type, 11);
        row->setGestureConfig(config);
        row->setUniqueIdentifier("5F0C8E7A-0000-4000-8000-00000000AB12");
        // The row has to be in the store before the window opens and fills its tables. Selecting
        // the first row of the tab must then yield this very row, which the last check confirms.
        EXPECT_TRUE(context->save());
        open();
        settle();
        EXPECT_EQ(selectFirstRowOfGlobalTab(7), row);
        return row;
    }
};

// ---- adding apps

TEST_F(LegacySmallCommandsTest, AppsAddedFromEachSourceGetTheirNameIdentifierAndMatching)
{
    const QString apps = homePath() + "/.local/share/applications";
    write(apps + "/org.example.Viewer.desktop", "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer\n");
    write(homePath() + "/Apps/My.Tool.app/Contents/Info.plist",
          "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
          "<string>org.example.tool</string></dict></plist>");
    // An existing file that is no application, used at the end to show that a confirmed panel
    // alone isn't enough to add a row.
    write(homePath() + "/notes.txt", "not an app");
    open();
    settle();

    // Says which command a case goes through. A running app is handed over directly, while the
    // other two sources answer an open panel with the case's path.
    enum Source
    {
        Running,
        Chooser,
        Startup
    };
    const struct
    {
        const char* what;
        Source source;
        pvl::RunningApplication running;
        QString path;
        // Names taken from a file lose the extension and have their dots replaced:
        // "org.example.Viewer.desktop" becomes "org_example_Viewer", although the entry itself
        // says Viewer. A running app keeps its own name, and without an identifier it gets the
        // text "error_no_bundle_identifier" instead of an empty one.
        QString name, bundleIdentifier, processName;
        // Running apps are stored with a process name and mode 2, apps chosen as files without a
        // process name and with mode 0.
        qint64 matchMode;
        // Only a startup application carries a custom value, "Plugin"; for the others it stays
        // empty.
        QString customValue;
        QStringList launched;
    } cases[] = {
        {"running app", Running, {"org.example.mail", "Mail", 41}, {}, "Mail", "org.example.mail", "Mail", 2, {}, {}},
        {"running app without identifier",
         Running,
         {"", "helper", 42},
         {},
         "helper",
         "error_no_bundle_identifier",
         "helper",
         2,
         {},
         {}},
        {"bundle with a dot in its name",
         Chooser,
         {},
         homePath() + "/Apps/My.Tool.app",
         "My_Tool",
         "org.example.tool",
         {},
         0,
         {},
         {}},
        {"startup application",
         Startup,
         {},
         apps + "/org.example.Viewer.desktop",
         "org_example_Viewer",
         apps + "/org.example.Viewer.desktop",
         {},
         0,
         "Plugin",
         {"org.example.Viewer"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one context and one desktop, so rows and launches pile up. Each case is
        // therefore measured against the state just before it.
        const int before = rowsOf("APP");
        const QStringList launchesBefore = desktop.launchRequests();
        if (c.source == Running) {
            commands().chooseAppFromRunningApps(QVariant::fromValue(c.running));
        } else {
            // The answer is queued first, because the command asks the panel for it. The advance
            // below gives the answer time to be handled before the rows are counted.
            desktop.queueOpenPanelResponse({true, {c.path}});
            if (c.source == Chooser)
                commands().chooseNewApp();
            else
                commands().selectStartupApplication();
            advance(0.1);
        }
        ASSERT_EQ(rowsOf("APP"), before + 1);
        const QList<APP*> named =
            context->fetch<APP>(pvl::FetchRequest("APP", pvl::Predicate::fromFormat("name == %@", {c.name})));
        // Each case has a name of its own, so exactly one match proves that the row was added once
        // and under the expected name.
        ASSERT_EQ(named.size(), 1);
        APP* app = named.first();
        EXPECT_EQ(app->bundleIdentifier(), c.bundleIdentifier);
        EXPECT_EQ(app->processName(), c.processName);
        EXPECT_EQ(app->processMatchMode(), c.matchMode);
        EXPECT_EQ(app->customValue(), c.customValue);
        EXPECT_TRUE(app->belongsToPresets().contains(master));
        EXPECT_FALSE(context->hasChanges()); // saved
        // Cuts off the launches of earlier cases. Only the startup application is started right
        // after it is added, by its desktop entry's name without the extension.
        EXPECT_EQ(desktop.launchRequests().mid(launchesBefore.size()), c.launched);
    }
    // Four apps were added, but the startup list holds only the one added by the startup command.
    EXPECT_EQ(commands().startupController().size(), 1);

    // Nothing without a represented object, a cancelled panel or a file that is no app.
    const int before = rowsOf("APP");
    EXPECT_EQ(commands().chooseAppFromRunningApps(QVariant()), nullptr);
    desktop.queueOpenPanelResponse({false, {}});
    commands().selectStartupApplication();
    desktop.queueOpenPanelResponse({true, {homePath() + "/notes.txt"}});
    commands().selectStartupApplication();
    advance(0.1);
    // One check covers all three refusals, as none of them may add a row.
    EXPECT_EQ(rowsOf("APP"), before);
}

// ---- trigger links

TEST_F(LegacySmallCommandsTest, LinksCarryTheEncodedNameOrIdentifier)
{
    // The name holds the characters that would break a link: an ampersand, a hash, a space and a
    // percent sign.
    Gesture* named = PvlRows::addNamedTrigger(*context, global, master, 643, "a&b#c d%", 1);
    named->setUniqueIdentifier("N-1");
    Gesture* other = PvlRows::addTrigger(*context, global, master, 101);
    other->setUniqueIdentifier("5F0C8E7A-0000-4000-8000-00000000AB12");
    // Tag 0 gives a named trigger a link by name and other triggers a link by identifier. Tag 1 is
    // the widget refresh link and tag 2 the bare identifier; 3, 4 and a null row give empty text.
    // Encoding twice takes "&" to "%26" and then to "%2526", and a space to "%20" and then
    // "%2520".
    const struct
    {
        int tag;
        Gesture* row;
        QString text;
    } cases[] = {
        // The link handler decodes the link once and each value again: values are
        // encoded twice.
        {0, named, "pvl://trigger_named/?trigger_name=a%2526b%2523c%2520d%2525"},
        {7, named, "pvl://trigger_named/?trigger_name=a%2526b%2523c%2520d%2525"},
        {0, other, "pvl://execute_assigned_actions_for_trigger/?uuid=5F0C8E7A-0000-4000-8000-00000000AB12"},
        {2, named, "N-1"},
        {1, other, "pvl://widgetrefresh/5F0C8E7A-0000-4000-8000-00000000AB12"},
        {3, other, ""},
        {4, other, ""},
        {0, nullptr, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PVLLegacySmallCommands::linkTextForTag(c.tag, c.row), c.text) << c.tag;
}

TEST_F(LegacySmallCommandsTest, CopyingALinkReplacesThePasteboardOnTheMainQueue)
{
    selectOtherTrigger(643, "a&b#c");
    // A known old value makes it visible that the copy hasn't happened yet when the command
    // returns.
    pvl::generalPasteboard().setString("old");
    commands().copyLinkToTrigger(0);
    EXPECT_EQ(pvl::generalPasteboard().string(), "old"); // later, on the main queue
    processEvents();
    EXPECT_EQ(pvl::generalPasteboard().string(), "pvl://trigger_named/?trigger_name=a%2526b%2523c");
    // The command works on the selected row, the same one as before. Tag 2 copies its bare
    // identifier without any link around it.
    commands().copyLinkToTrigger(2);
    processEvents();
    EXPECT_EQ(pvl::generalPasteboard().string(), "5F0C8E7A-0000-4000-8000-00000000AB12");
}

// ---- snap areas

TEST_F(LegacySmallCommandsTest, ResettingSnapAreasDeletesThemRebuildsSavesAndTells)
{
    QStringList calls;
    PVLSettingsServices::shared().rebuildSnapAreaWindows = [&] {
        // The rows are counted at the moment of the call, so "rebuild 0" proves the deletion came
        // before the rebuild. Rebuilding earlier would report the five rows set up below.
        calls << QString("rebuild %1").arg(rowsOf("HLVDragPoint") + rowsOf("HLVDragPointApp") + rowsOf("HLVCDisplay"));
    };
    // Two areas with one app row each and one display make five rows across the three entities
    // that the reset has to clear.
    for (int i = 0; i < 2; ++i) {
        auto* area = context->insert<HLVDragPoint>();
        area->setUuid(QString("AREA-%1").arg(i));
        area->addBelongsToAppsObject(context->insert<HLVDragPointApp>());
    }
    context->insertNewObject("HLVCDisplay");
    ASSERT_TRUE(context->save());
    // An ordinary trigger that must survive, so a reset that deletes too much is noticed.
    Gesture* keep = PvlRows::addTrigger(*context, global, master, 101);
    ASSERT_TRUE(context->save());
    open();
    settle();

    commands().resetSnapAreas();
    EXPECT_EQ(calls, QStringList{"rebuild 0"});
    EXPECT_EQ(rowsOf("HLVDragPoint") + rowsOf("HLVDragPointApp") + rowsOf("HLVCDisplay"), 0);
    EXPECT_FALSE(keep->isDeleted());
    EXPECT_FALSE(context->hasChanges());
    // This has to stop the test when no alert was shown, since last() may not be called on an
    // empty list.
    ASSERT_FALSE(desktop.alertsShown().isEmpty());
    EXPECT_EQ(desktop.alertsShown().last().messageText, "Snap Areas Reset");
    EXPECT_EQ(desktop.alertsShown().last().informativeText, "All Snap Areas have been deleted.");
    EXPECT_EQ(desktop.alertsShown().last().buttons, QStringList{"OK"});
}

TEST_F(LegacySmallCommandsTest, APickedSnapAreaBecomesTheSelectedRowsAction)
{
    Gesture* row = selectOtherTrigger(101, "");
    auto* area = context->insert<HLVDragPoint>();
    area->setUuid("AREA-1");
    area->setPreviewFrame("{{10, 20}, {300, 200}}");
    commands().saveSelectedDragPoint(area);
    // Picking an area rewrites the selected row: action 168, the area's identifier in the launch
    // path and its preview frame in the additional string. The command also saves, so no change is
    // left pending.
    EXPECT_EQ(row->action(), 168);
    EXPECT_EQ(row->launchPath(), "AREA-1");
    EXPECT_EQ(row->additionalString(), "{{10, 20}, {300, 200}}");
    EXPECT_FALSE(context->hasChanges());
    commands().saveSelectedDragPoint(nullptr); // nothing picked: nothing changes
    EXPECT_EQ(row->launchPath(), "AREA-1");
}

// ---- colours

TEST_F(LegacySmallCommandsTest, ColourWellsStoreArchivesByTag)
{
    QStringList calls;
    PVLSettingsServices::shared().updateStrokeColor = [&] { calls << "stroke"; };
    PVLSettingsServices::shared().updateBackgroundColor = [&] { calls << "background"; };
    open();
    const struct
    {
        // Tags 1 and 2 only store a colour. Tags 3 and 4 also tell a service, one for the stroke
        // and one for the background.
        int tag;
        const char* key;
        QStringList calls;
    } cases[] = {
        {1, "previewWindowBackgroundColor", {}},
        {2, "previewWindowBorderColor", {}},
        {3, "PVLDrawingStrokeColor", {"stroke"}},
        {4, "PVLDrawingBackgroundColor", {"background"}},
    };
    for (const auto& c : cases) {
        calls.clear();
        // The alpha depends on the tag, 0.125 for tag 1 up to 0.5 for tag 4, so a colour stored
        // under the wrong key can't pass, and neither can one that lost its alpha.
        const QColor colour = QColor::fromRgbF(0.25f, 0.5f, 0.75f, 0.5f * c.tag / 4);
        commands().setColor(c.tag, colour);
        // The defaults hold archived bytes, not a colour, so the value has to be unarchived before
        // it can be compared.
        const QVariant stored =
            pvl::Archive::unarchiveObjectWithData(pvl::UserDefaults::standard().objectForKey(c.key).toByteArray());
        EXPECT_EQ(stored.value<QColor>(), colour) << c.key;
        EXPECT_EQ(calls, c.calls) << c.key;
    }
    calls.clear();
    // Tags on either side of the range 1 to 4 must reach no service.
    commands().setColor(5, Qt::red);
    commands().setColor(0, Qt::red);
    EXPECT_TRUE(calls.isEmpty());
}

// ---- remote password

TEST_F(LegacySmallCommandsTest, TheRemotePasswordGoesToTheKeychainAsAHashNeverToTheDefaults)
{
    PVLInstallSettings(*delegate);
    open();
    const QString digest = PVLSettingsPVLRemoteVC::passwordDigest("s3cret");
    commands().changedPassword("s3cret");
    // The keychain is read only after time has been advanced, here and after the later change, so
    // that the write has been carried out.
    advance(0.1);
    const std::optional<QString> record =
        keychain.item(PVLRemotePassword::kKeychainService, PVLRemotePassword::kKeychainAccount);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->startsWith("pbkdf2-sha256:")) << record->toStdString();
    // The record must not contain the plain digest either, whatever its letter case, only what was
    // derived from it.
    EXPECT_FALSE(record->contains(digest, Qt::CaseInsensitive));
    EXPECT_FALSE(pvl::UserDefaults::standard().objectForKey("PVRPassword").isValid());
    // A fresh object knows nothing of the password set above, so a match shows that the keychain
    // record alone is enough. The upper-case digest shows that letter case doesn't matter in the
    // comparison.
    PVLRemotePassword stored;
    stored.load({});
    advance(0.1);
    EXPECT_TRUE(stored.matches(digest.toUpper()));

    // An empty password removes it.
    commands().changedPassword("");
    advance(0.1);
    EXPECT_FALSE(keychain.item(PVLRemotePassword::kKeychainService, PVLRemotePassword::kKeychainAccount));
    EXPECT_FALSE(pvl::UserDefaults::standard().objectForKey("PVRPassword").isValid());
}

// ---- buttons' addresses

TEST_F(LegacySmallCommandsTest, ButtonsOpenOnlyWebAddresses)
{
    open();
    const struct
    {
        // The button carries its address in the "alternateTitle" property, and the command reads
        // it from there.
        QString title;
        // Compared in encoded form: the space becomes "%20" and "ß" its two UTF-8 bytes, "%C3%9F".
        // Only http and https addresses open; other schemes, a bare path and an empty title are
        // refused.
        QByteArray opened; // empty: refused
        bool marksNowAvailable;
    } cases[] = {
        {"https://example.org/help page#Straße", "https://example.org/help%20page#Stra%C3%9Fe", false},
        {"http://example.org/a", "http://example.org/a", false},
        {PVLLegacySmallCommands::kRemoteAppPageURL, PVLLegacySmallCommands::kRemoteAppPageURL, true},
        {"file:///etc/passwd", "", false},
        {"javascript:alert(1)", "", false},
        {"smb://host/share", "", false},
        {"/usr/bin/xterm", "", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        // The remote app page sets this mark. Without clearing it for every case, the cases after
        // that one would find it already set.
        pvl::UserDefaults::standard().removeObjectForKey(PVLLegacySmallCommands::kClickedOnNowAvailableImageKey);
        QPushButton button;
        button.setProperty("alternateTitle", c.title);
        const qsizetype before = desktop.openedURLs().size();
        // The return value says whether an address was opened, so it must agree with the desktop's
        // list checked next.
        EXPECT_EQ(commands().openButtonURL(&button), !c.opened.isEmpty());
        if (c.opened.isEmpty()) {
            EXPECT_EQ(desktop.openedURLs().size(), before);
        } else {
            ASSERT_EQ(desktop.openedURLs().size(), before + 1);
            EXPECT_EQ(desktop.openedURLs().last().toEncoded(), c.opened);
        }
        EXPECT_EQ(pvl::UserDefaults::standard().boolForKey(PVLLegacySmallCommands::kClickedOnNowAvailableImageKey),
                  c.marksNowAvailable);
    }
    // A null button is refused like an empty address.
    EXPECT_FALSE(commands().openButtonURL(nullptr));
}

// ---- the rest: services, pages and commands without effect

TEST_F(LegacySmallCommandsTest, CommandsReachTheirServicesAndPages)
{
    // One shared list records the service calls with their arguments, so the comparisons below
    // check their order as well as their number.
    QStringList calls;
    PVLSettingsServices& s = PVLSettingsServices::shared();
    s.enableSync = [&](bool on) { calls << QString("sync %1").arg(on); };
    s.removeCloudData = [&] { calls << "removeCloudData"; };
    s.resetSync = [&] { calls << "reset"; };
    s.synchronizeLoginItem = [&] { calls << "loginItem"; };
    s.setUpdateURL = [&] { calls << "updateURL"; };
    s.enableRemoteServer = [&](bool on) { calls << QString("remote %1").arg(on); };
    s.importSnapAreas = [&] { calls << "import"; };
    open();
    PVLActionTable& ops = wc->operations();
    const struct
    {
        // Commands are performed by selector through the window's action table, as text, so a
        // misspelt or unregistered name shows up only when it runs.
        const char* selector;
        QStringList calls;
        QString page; // the end of the address opened, if any
    } cases[] = {
        {"deleteCloudData:", {"removeCloudData"}, {}},
        {"resetSyncState:", {"reset", "sync 0", "sync 1"}, {}},
        {"synchronizeLoginItem", {"loginItem"}, {}},
        {"setUpdateURL:", {"updateURL"}, {}},
        {"importSnapAreas:", {"import"}, {}},
        {"showDrawingInstructions:", {}, "/docs/drawings.html"},
        {"showMouseButtonInstructions:", {}, "/docs/normal_mice_problems.html"},
        {"openSiriRemoteDocumentation:", {}, "/docs/siri_remote.html"},
        {"showSnapAreaHelpy:", {}, "/pivolan-snap-areas/"},
        {"openCommunity:", {}, "/community"},
        {"chooseURL:", {}, {}},
        {"removePreset:", {}, {}},
        {"lockSelected:", {}, {}},
        {"userDefaultsChanged", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selector);
        calls.clear();
        const qsizetype before = desktop.openedURLs().size();
        // Commands without effect must still be answered by the table. Otherwise an unknown
        // selector would look the same as one that does nothing.
        ASSERT_TRUE(ops.answersAction(c.selector));
        ops.performAction(c.selector);
        // The list must match exactly. Resetting the sync state, for example, has to reset first
        // and then turn sync off and on again, in that order.
        EXPECT_EQ(calls, c.calls);
        if (c.page.isEmpty()) {
            EXPECT_EQ(desktop.openedURLs().size(), before);
        } else {
            ASSERT_EQ(desktop.openedURLs().size(), before + 1);
            // Only the end of the address is compared, so the host can change without touching
            // this test.
            EXPECT_TRUE(desktop.openedURLs().last().toString().endsWith(c.page))
                << desktop.openedURLs().last().toString().toStdString();
        }
    }
    calls.clear();
    ops.performAction("setlaunchOnStartup:");
    EXPECT_TRUE(calls.isEmpty()); // later, on the main queue
    processEvents();
    EXPECT_EQ(calls, QStringList{"loginItem"});
    calls.clear();
    commands().enableSync(true);
    // The argument is passed on as the server's enabled state and isn't inverted, despite the
    // command's name: false arrives as "remote 0".
    commands().disablePVLRemote(false);
    EXPECT_EQ(calls, (QStringList{"sync 1", "remote 0"}));

    // Here too the argument is the value stored: false turns the automatic check off and true
    // turns it on.
    commands().disableAutoUpdates(false);
    EXPECT_FALSE(pvl::UserDefaults::standard().boolForKey("PVLAutomaticallyChecksForUpdates"));
    commands().disableAutoUpdates(true);
    EXPECT_TRUE(pvl::UserDefaults::standard().boolForKey("PVLAutomaticallyChecksForUpdates"));

    ops.performAction("showCMDClickWarning:");
    ASSERT_FALSE(desktop.alertsShown().isEmpty());
    EXPECT_EQ(desktop.alertsShown().last().messageText, "CMD Click");
    EXPECT_THAT(desktop.alertsShown().last().informativeText.toStdString(),
                ::testing::HasSubstr("try activating the alternate CMD Click mode."));
    EXPECT_FALSE(PVLLegacySmallCommands::importPresetFromFolder());
    const QString uuid = PVLLegacySmallCommands::stringByGeneratingUUID();
    // The pattern must match the whole text, so upper-case digits are required and braces around
    // the identifier would fail.
    EXPECT_THAT(uuid.toStdString(),
                ::testing::MatchesRegex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"));
}

} // namespace
