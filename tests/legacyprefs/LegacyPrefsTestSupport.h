#pragma once

#include "PvlLogLines.h"
#include "PvlTest.h"
#include "StoreRows.h"

#include "app/PivolanAppDelegate.h"
#include "legacyprefs/PVLPreferencesAppsController.h"
#include "legacyprefs/WindowController.h"
#include "platform/keychain/Keychain.h"
#include "platform/store/ObjectContext.h"
#include "presets/PVLMasterPresetSelection.h"

#include <QCoreApplication>
#include <QEvent>
#include <QItemSelectionModel>
#include <QTreeView>

#include <memory>

// A test with a delegate and its store: a master preset "Default" holding the global
// pseudo-app, as the program keeps it. The legacy window it opens is gone afterwards.
class LegacyPrefsTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        delegate = std::make_unique<PivolanAppDelegate>();
        context = delegate->managedObjectContext();
        ASSERT_TRUE(context);
        PVLInstallMasterPresetSelection(*delegate);
        if (withDefaultRows) {
            master = PvlRows::addPreset(*context, "Default", 2);
            global = PvlRows::addApp(*context, "PV.G", {master}, "Global");
            delegate->setMasterPreset(master);
        }
        ASSERT_TRUE(context->save());
    }
    void TearDown() override
    {
        wc.reset();
        processEvents();
        // Windows closed with deleteLater go now, while the test's notification center
        // their views observe still exists; outside an event loop processEvents leaves them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The delegate may hold the last reference to the window controller, whose window
        // then goes with deleteLater too.
        delegate.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PvlTest::TearDown();
    }

    // The controller with its window loaded and shown, the first page switched to and the
    // global app selected.
    WindowController& open()
    {
        wc = WindowController::sharedPrefsWindowController();
        wc->showWindow();
        advance(0.5);
        return *wc;
    }
    // Lets queued refreshes and the store-change reactions run.
    void settle()
    {
        processEvents();
        advance(0.2);
        processEvents();
    }
    // The global app chosen in the open window and the first row of the tab selected;
    // answers the row the window then takes as selected.
    Gesture* selectFirstRowOfGlobalTab(int tab)
    {
        wc->pvlAppController()->selectApp(global);
        wc->appSelectionChanged();
        wc->selectTabWithIdentifier(tab);
        QTreeView* table = wc->tableView(tab);
        table->selectionModel()->select(table->model()->index(0, 0),
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        return wc->currentlySelectedObject();
    }

    bool withDefaultRows = true;
    std::unique_ptr<PivolanAppDelegate> delegate;
    pvl::ObjectContext* context = nullptr;
    Preset* master = nullptr;
    APP* global = nullptr;
    std::shared_ptr<WindowController> wc;
};

// A legacy window test whose log goes to a file under the test's home and whose keychain
// is an in-memory one.
class LoggingLegacyPrefsTest : public LegacyPrefsTest
{
protected:
    void SetUp() override
    {
        LegacyPrefsTest::SetUp();
        logger = std::make_shared<PVLLogger>(homePath() + "/Logs");
        PVLLogAddLogger(logger);
        pvl::Keychain::setShared(&keychain);
    }
    void TearDown() override
    {
        pvl::Keychain::setShared(nullptr);
        PVLLogRemoveLogger(logger);
        LegacyPrefsTest::TearDown();
    }

    std::shared_ptr<PVLLogger> logger;
    pvl::InMemoryKeychain keychain;
};
