/*
 * Gives a settings test a private keychain and a services table whose callbacks write text instead
 * of acting, so a test can drive a page and compare the strings in the order they were written.
 * SetUp puts references to the fixture into process-wide places, the shared keychain and the
 * shared services table. TearDown has to take both back before the fixture dies, and it begins
 * with the settings window.
 */
#pragma once

#include "PvlTest.h"

#include "app/PVLRegisteredDefaults.h"
#include "app/PivolanAppDelegate.h"
#include "platform/keychain/Keychain.h"
#include "preferences/settings/PVLSettingsServices.h"
#include "preferences/settings/PVLSettingsWC.h"

#include <QStringList>

#include <memory>

// A test with the registered defaults, an in-memory keychain and every settings service
// recorded by name in `calls`.
class SettingsTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        PVLRegisteredDefaults::registerDefaults(true);
        pvl::Keychain::setShared(&keychain);
        delegate = std::make_unique<PivolanAppDelegate>();
        PVLSettingsServices& s = services();
        // A fresh table first, so a callback not assigned below keeps its default instead of one
        // left by an earlier test.
        s = PVLSettingsServices{};
        // The closures hold `this`, so they must not outlive the fixture. They keep just the
        // pointer to the name, which works because the names are string literals.
        const auto record = [this](const char* name) { return [this, name] { calls << QLatin1String(name); }; };
        s.restartApp = record("restartApp");
        s.quitPVL = record("quitPVL");
        s.insertOrRemoveMenubarIcon = record("insertOrRemoveMenubarIcon");
        s.hideDockIconIfNecessary = record("hideDockIconIfNecessary");
        s.synchronizeLoginItem = record("synchronizeLoginItem");
        s.setUpdateURL = record("setUpdateURL");
        // The bool goes through arg() as a number: the entry reads "enableRemoteServer 1" or
        // "enableRemoteServer 0".
        s.enableRemoteServer = [this](bool on) { calls << QStringLiteral("enableRemoteServer %1").arg(on); };
        s.setRemotePassword = [this](const QString& d) { calls << QStringLiteral("setRemotePassword %1").arg(d); };
        s.enableSync = [this](bool on) { calls << (on ? QStringLiteral("start sync") : QStringLiteral("stop sync")); };
        s.removeCloudData = record("removeCloudData");
        s.resetSync = record("resetSync");
        s.stopWebServer = record("stopWebServer");
        s.startWebServer = record("startWebServer");
        s.clearClipboardHistory = record("clearClipboardHistory");
        s.touchBar.showTouchbarForCurrentAppForceUpdate = [this](bool f) {
            calls << QStringLiteral("show %1").arg(f ? "YES" : "NO");
        };
        s.touchBar.resetTouchBar = record("reset");
        s.touchBar.forceUpdate = record("forceUpdate");
        s.touchBar.showControlStrip = record("showControlStrip");
        s.touchBar.hideControlStrip = record("hideControlStrip");
        s.touchBar.showSysTrayIcon = record("showSysTrayIcon");
        s.touchBar.removeControlStripIcon = record("removeControlStripIcon");
        s.updateStrokeColor = record("updateStrokeColor");
        s.updateBackgroundColor = record("updateBackgroundColor");
        s.saveStore = record("saveStore");
        s.rebuildSnapAreaWindows = record("rebuildSnapAreaWindows");
        s.importSnapAreas = record("importSnapAreas");
        s.installProcessPriorityHelper = record("installProcessPriorityHelper");
        s.uninstallProcessPriorityHelper = record("uninstallProcessPriorityHelper");
    }
    void TearDown() override
    {
        // The window controller is reset while the services, delegate and keychain still exist.
        // Events left in the queue then run against an emptied table, before the delegate is
        // freed.
        PVLSettingsWC::resetShared();
        services() = PVLSettingsServices{};
        processEvents();
        delegate.reset();
        pvl::Keychain::setShared(nullptr);
        PvlTest::TearDown();
    }
    static PVLSettingsServices& services() { return PVLSettingsServices::shared(); }

    // Returns the calls so far and empties the list, so each step of a test can be checked by
    // itself.
    QStringList takeCalls() { return std::exchange(calls, {}); }

    pvl::InMemoryKeychain keychain;
    std::unique_ptr<PivolanAppDelegate> delegate;
    QStringList calls;
};
