// The composition the program runs, built by the same constructor main() calls, on a
// private X display with openbox: every engine slot and service hook of the start-up is
// filled, the real desktop's back ends are installed, the mouse links reach the X
// server, and the links that have no way on this system are exactly the ones the README
// lists.

#include "PvlLogLines.h"
#include "PvlTest.h"
#include "PvlWaitUntil.h"
#include "PvlXDisplaySuite.h"

#include "app/PVLLogger.h"
#include "app/PVLNotAvailable.h"
#include "app/PivolanAppDelegate.h"
#include "dispatch/PVLShortcutter.h"
#include "legacyprefs/PVLLegacySelectorPopover.h"
#include "legacyprefs/PVLLegacySheetDispatch.h"
#include "model/Gesture.h"
#include "model/PVLDatabaseMigrationAndMaintenance.h"
#include "model/Preset.h"
#include "pivolan/PVLComposition.h"
#include "platform/desktop/Desktop.h"
#include "platform/events/EventPoster.h"
#include "platform/store/ObjectContext.h"
#include "platform/x11/X11Desktop.h"
#include "preferences/forms/PVLFormSheets.h"
#include "windows/VXMacWinHandler.h"

#include <QDialog>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

class CompositionTest : public PvlXDisplaySuite<PvlTest>
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        logger = std::make_unique<PvlTestLogger>(homePath());
        PVLNotAvailableForgetLogged();
    }
    void TearDown() override
    {
        composition.reset();
        logger.reset();
        PvlTest::TearDown();
    }

    // The X server's pointer acceleration as `xset q` shows it ("2/1").
    QString acceleration() const
    {
        const QString out = display->run("xset", {"q"}).value_or(QString());
        const QRegularExpressionMatch m = QRegularExpression("acceleration:\\s+(\\S+)").match(out);
        return m.hasMatch() ? m.captured(1) : QString();
    }

    std::unique_ptr<PvlTestLogger> logger;
    std::unique_ptr<PVLComposition> composition;
};

TEST_F(CompositionTest, EveryEngineSlotAndServiceHookIsFilled)
{
    composition = std::make_unique<PVLComposition>(display->name());
    const PVLEngineRegistry& r = composition->delegate().engineRegistry();
    const PVLEngineRegistry::Services& s = r.services;
    const std::pair<const char*, bool> filled[] = {
        {"dispatcher", bool(r.dispatcher)},
        {"pluginHandler", bool(r.pluginHandler)},
        {"updater", bool(r.updater)},
        {"touch", bool(r.touch)},
        {"eventHandler", bool(r.eventHandler)},
        {"keyboardShortcutHandler", bool(r.keyboardShortcutHandler)},
        {"switchObserver", bool(r.switchObserver)},
        {"otherTriggersObserver", bool(r.otherTriggersObserver)},
        {"touchBarCenter", bool(r.touchBarCenter)},
        {"bluetoothScanner", bool(r.bluetoothScanner)},
        {"dragPointCenter", bool(r.dragPointCenter)},
        {"clipboardManager", bool(r.clipboardManager)},
        {"webServer", bool(r.webServer)},
        {"remoteServer", bool(r.remoteServer)},
        {"brightnessSynchronizer", bool(r.brightnessSynchronizer)},
        {"legacyPreferences", bool(r.legacyPreferences)},
        {"newPreferences", bool(r.newPreferences)},
        {"liveView", bool(r.liveView)},
        {"updateMasterPreset", bool(s.updateMasterPreset)},
        {"autoloadConfig", bool(s.autoloadConfig)},
        {"addDefaultApps", bool(s.addDefaultApps)},
        {"enableSync", bool(s.enableSync)},
        {"registerURLScheme", bool(s.registerURLScheme)},
        {"setUpdateURL", bool(s.setUpdateURL)},
        {"checkForUpdatesInBackground", bool(s.checkForUpdatesInBackground)},
        {"askForInitialSettings", bool(s.askForInitialSettings)},
        {"showAccessibilityConfiguration", bool(s.showAccessibilityConfiguration)},
        {"disable", bool(s.disable)},
        {"sessionBegin", bool(s.sessionBegin)},
        {"sessionEnd", bool(s.sessionEnd)},
        {"workspaceWillSleep", bool(s.workspaceWillSleep)},
        {"workspaceDidWake", bool(s.workspaceDidWake)},
        {"accessibilityChanged", bool(s.accessibilityChanged)},
        {"enableRemoteServer", bool(s.enableRemoteServer)},
        {"getCurrentBatteryState", bool(s.getCurrentBatteryState)},
        {"registerKeyCodeTransformer", bool(s.registerKeyCodeTransformer)},
        {"startReachabilityMonitor", bool(s.startReachabilityMonitor)},
        {"remoteControllerStartListening", bool(s.remoteControllerStartListening)},
        {"remoteControllerStopListening", bool(s.remoteControllerStopListening)},
        {"saveWindowList", bool(s.saveWindowList)},
        {"processPendingSyncChanges", bool(s.processPendingSyncChanges)},
        {"clipboardWindowVisible", bool(s.clipboardWindowVisible)},
    };
    QStringList empty;
    for (const auto& [name, set] : filled)
        if (!set)
            empty << QLatin1String(name);
    EXPECT_EQ(empty, QStringList());
    // The real desktop's back ends, not the simulated ones.
    EXPECT_NE(dynamic_cast<pvl::X11Desktop*>(&pvl::desktop()), nullptr);
    EXPECT_TRUE(pvl::eventPoster().isReal());
}

// After the launch the window manager reaches the action engine, the event taps, the
// trackpad's modes, the usage log and the legacy window's frame; the one slot left empty
// is what the system has no counterpart of (minimise on double click, which says so).
TEST_F(CompositionTest, TheWindowManagersNeighboursAreFilledAtLaunch)
{
    composition = std::make_unique<PVLComposition>(display->name());
    composition->delegate().applicationDidFinishLaunching();
    ASSERT_NE(VXMacWinHandler::sharedInstance(), nullptr);
    const VXWindowNeighbours& n = VXMacWinHandler::sharedInstance()->neighbours();
    const std::pair<const char*, bool> filled[] = {
        {"logUsage", bool(n.logUsage)},
        {"currentAppSnapSizes", bool(n.currentAppSnapSizes)},
        {"checkUbar", bool(n.checkUbar)},
        {"frontmostApp", bool(n.frontmostApp)},
        {"showAccessibilityConfiguration", bool(n.showAccessibilityConfiguration)},
        {"resizeWindowToOldSizeIfNecessary", bool(n.resizeWindowToOldSizeIfNecessary)},
        {"showOverviewMenu", bool(n.showOverviewMenu)},
        {"splitScreenForWindow", bool(n.splitScreenForWindow)},
        {"moveWindowToSpace", bool(n.moveWindowToSpace)},
        {"performAction", bool(n.performAction)},
        {"performShortcutOrActionForGestureID", bool(n.performShortcutOrActionForGestureID)},
        {"windowSnappingDisabled", bool(n.windowSnappingDisabled)},
        {"frontmostAppPath", bool(n.frontmostAppPath)},
        {"setDisableUpping", bool(n.setDisableUpping)},
        {"trackpad.isTrackpad", bool(n.trackpad.isTrackpad)},
        {"trackpad.getMoving", bool(n.trackpad.getMoving)},
        {"trackpad.setMoving", bool(n.trackpad.setMoving)},
        {"trackpad.getResizing", bool(n.trackpad.getResizing)},
        {"trackpad.setResizing", bool(n.trackpad.setResizing)},
        {"trackpad.moveStartedByGesture", bool(n.trackpad.moveStartedByGesture)},
        {"trackpad.getLastTap", bool(n.trackpad.getLastTap)},
        {"pauseEventTaps", bool(n.pauseEventTaps)},
        {"resumeEventTaps", bool(n.resumeEventTaps)},
        {"leftMouseDownForSpaceSwitch", bool(n.leftMouseDownForSpaceSwitch)},
        {"leftMouseUp", bool(n.leftMouseUp)},
        {"upThemAll", bool(n.upThemAll)},
        {"moveMouseALittle", bool(n.moveMouseALittle)},
        {"customMoveAndResize", bool(n.customMoveAndResize)},
        {"legacyPreferencesWindowFrame", bool(n.legacyPreferencesWindowFrame)},
    };
    QStringList empty;
    for (const auto& [name, set] : filled)
        if (!set)
            empty << QLatin1String(name);
    EXPECT_EQ(empty, QStringList());
}

// The legacy window's selector popover is the form engine's selector in a popover, set by
// the legacy window's installer that the composition runs.
TEST_F(CompositionTest, TheLegacyWindowHasItsSelectorPopover)
{
    composition = std::make_unique<PVLComposition>(display->name());
    ASSERT_TRUE(bool(PVLLegacySelectorPopover::factory()));
    EXPECT_NE(PVLLegacySelectorPopover::factory()(), nullptr);
}

// The sheets of the window-layout, move/resize and screen-capture actions open in the
// program for a row, as the legacy window's configure buttons and the action form's sheet
// buttons ask for them by name.
TEST_F(CompositionTest, TheActionSheetsAreMadeForARow)
{
    composition = std::make_unique<PVLComposition>(display->name());
    pvl::ObjectContext* context = composition->delegate().managedObjectContext();
    ASSERT_TRUE(context);
    auto* row = context->insert<Gesture>();
    ASSERT_TRUE(row);
    for (const char* opener :
         {"showSaveWindowLayoutSheet:", "showCustomMoveResizeConfigurator:", "showScreenshotConfigurator:"}) {
        SCOPED_TRACE(opener);
        QString className;
        for (const PVLLegacySheetDispatch::ClassSheet& sheet : PVLLegacySheetDispatch::classSheets())
            if (QLatin1String(sheet.opener) == QLatin1String(opener))
                className = QLatin1String(sheet.className);
        ASSERT_FALSE(className.isEmpty());
        std::unique_ptr<QDialog> dialog(PVLFormSheets::shared().makeSheet(className, row));
        ASSERT_TRUE(dialog) << className.toStdString();
        EXPECT_EQ(dialog->metaObject()->className(), className.toStdString());
    }
}

// A preset file chosen for import that is no old preset store is read as a preset file:
// its preset and trigger are in the store afterwards.
TEST_F(CompositionTest, APresetFileThatIsNoOldStoreIsImportedAsAPresetFile)
{
    composition = std::make_unique<PVLComposition>(display->name());
    pvl::ObjectContext* context = composition->delegate().managedObjectContext();
    ASSERT_TRUE(context);
    const QJsonObject trigger{{"PVLTriggerClass", "PVLTriggerTypeKeyboardShortcut"},
                              {"PVLTriggerType", 0},
                              {"PVLUUID", "E0000000-0000-4000-8000-0000000000A1"},
                              {"PVLGestureNotes", "from the single file"},
                              {"PVLShortcutKeyCode", 0},
                              {"PVLShortcutModifierKeys", 1048576}};
    const QJsonObject preset{
        {"PVLPresetName", "Single File"},
        {"PVLPresetContent",
         QJsonArray{QJsonObject{
             {"PVLAppBundleIdentifier", "PV.G"}, {"PVLAppName", "Global"}, {"PVLTriggers", QJsonArray{trigger}}}}}};
    const QString path = homePath() + "/Single File.pvlpreset";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(preset).toJson());
    file.close();

    PVLDatabaseMigrationAndMaintenance().importPresetWithFilePath(path);
    QStringList names;
    for (const Preset* p : context->fetch<Preset>(Preset::fetchRequest()))
        names << p->name();
    EXPECT_TRUE(names.contains("Single File")) << names.join(", ").toStdString();
    QString notes;
    for (const Gesture* g : context->fetch<Gesture>(Gesture::fetchRequest()))
        notes += g->desc();
    EXPECT_TRUE(notes.contains("from the single file")) << notes.toStdString();
}

// Action 126 slows the pointer through the X server's acceleration; it comes back when
// the slow mouse is toggled off, and when the program ends with it on.
TEST_F(CompositionTest, TheSlowMouseChangesTheServersAccelerationAndGivesItBack)
{
    ASSERT_TRUE(display->run("xset", {"m", "3/1", "4"}).has_value());
    ASSERT_EQ(acceleration(), "3/1");
    composition = std::make_unique<PVLComposition>(display->name());
    composition->delegate().applicationDidFinishLaunching();
    PVLShortcutter* dispatcher = PVLShortcutter::sharedInstance();

    dispatcher->performAction(126, nullptr);
    EXPECT_TRUE(pvlWaitUntil([&] {
        processEvents();
        return acceleration() != "3/1";
    })) << acceleration().toStdString();
    dispatcher->performAction(126, nullptr);
    EXPECT_TRUE(pvlWaitUntil([&] {
        processEvents();
        return acceleration() == "3/1";
    })) << acceleration().toStdString();

    dispatcher->performAction(126, nullptr);
    EXPECT_TRUE(pvlWaitUntil([&] {
        processEvents();
        return acceleration() != "3/1";
    })) << acceleration().toStdString();
    composition.reset();
    EXPECT_EQ(acceleration(), "3/1");
}

// The README's list of what is not available on this system, one "- " line each.
static QStringList readmeNotAvailable()
{
    QFile f(QStringLiteral(PVL_SOURCE_DIR "/README.md"));
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("README.md not readable")};
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    QStringList out;
    bool inList = false;
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("#")))
            inList = line.contains(QLatin1String("Not available on this system"));
        else if (inList && line.startsWith(QLatin1String("- ")))
            out << line.mid(2).trimmed();
    }
    return out;
}

TEST_F(CompositionTest, TheLinksThatSayNotAvailableAreTheOnesTheReadmeLists)
{
    QStringList table;
    for (const PVLUnavailableEntry& e : PVLUnavailableEntries())
        table << QString::fromUtf8(e.what);
    EXPECT_EQ(readmeNotAvailable(), table);

    // Each says so through the table, in one log line a run.
    composition = std::make_unique<PVLComposition>(display->name());
    composition->delegate().applicationDidFinishLaunching();
    PVLShortcutter::sharedInstance()->performAction(255, nullptr);
    PVLShortcutter::sharedInstance()->performAction(255, nullptr);
    EXPECT_EQ(logger->messages("LINK"), QStringList{PVLUnavailableText(PVLUnavailable::HapticFeedback)});
}
