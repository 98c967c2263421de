#pragma once

#include "FormsTestSupport.h"

#include "app/PivolanAppDelegate.h"
#include "preferences/PVLConfigurationVC.h"
#include "preferences/PVLInterfaceFiles.h"
#include "preferences/PVLLevel1VC.h"
#include "preferences/PVLPreferencesEnvironment.h"
#include "preferences/PVLPreferencesInstall.h"
#include "preferences/PVLRootPreferencesWC.h"
#include "preferences/PVLTopMenuVC.h"
#include "preferences/PVLTriggerListModel.h"
#include "preferences/forms/PVLFormsInstall.h"
#include "preferences/forms/PVLWindowFormServiceBridge.h"

// A real preferences window (offscreen) with the form service and configuration column
// the program uses (the column with form rows); rows live in the delegate's store. The
// trackpad family shows a form titled "Trackpad" with one text field on desc.
class FormWindowTest : public FormsTest
{
protected:
    void SetUp() override
    {
        FormsTest::SetUp();
        PVLInterfaceFiles::shared().clear();
        PVLRegisterPreferencesInterfaces();
        PVLRegisterFormInterfaces();
        PVLPreferencesEnvironment::shared().makeFormService = [] {
            return std::make_unique<PVLWindowFormServiceBridge>();
        };
        delegate = std::make_unique<PivolanAppDelegate>();
        // The window lists the triggers of the selected app and class in active presets;
        // the fixture's triggers are listed ones (the global app of a master preset, the
        // trackpad class), since an empty list hides the configuration column.
        pvl::ObjectContext& store = *delegate->managedObjectContext();
        master = PvlRows::addPreset(store, "Default", 2);
        global = PvlRows::addApp(store, "PV.G", {master}, "Global");
        delegate->setMasterPreset(master);
        ASSERT_TRUE(store.save());
        root = std::make_unique<PVLRootPreferencesWC>();
        root->createMainMenu();
        root->showWindow();
        advance(1.5);
        auto* menu = dynamic_cast<PVLTopMenuVC*>(root->topMenu());
        ASSERT_TRUE(menu);
        menu->activateTriggerWithTag(kTrackpadClass);
        advance(1.5);
        bridge = dynamic_cast<PVLWindowFormServiceBridge*>(root->windowFormService());
        column = root->configurationVC();
        PVLFormBuilders::shared().setBuilder(PVLFormBuilderSlot::Trackpad, [](pvl::ManagedObject* row, bool) {
            auto form = std::make_shared<PVLFormDictionary>();
            if (row->valueForKey("gestureType").toLongLong() == 999)
                return PVLFormDescription(form); // an empty description
            form->header.insert(PVLFormTypeTitleField, "Trackpad");
            form->header.insert(PVLFormTypeDetailTitleField, "One finger");
            form->items = {field("desc", "desc")};
            return PVLFormDescription(form);
        });
    }
    void TearDown() override
    {
        root.reset();
        processEvents();
        delegate.reset();
        PVLPreferencesEnvironment::shared().makeFormService = nullptr;
        PVLInterfaceFiles::shared().clear();
        FormsTest::TearDown();
    }

    Gesture* addStoredTrigger(qint64 type = 101)
    {
        Gesture* g = PvlRows::addTrigger(*delegate->managedObjectContext(), global, master, type, kTrackpadClass);
        g->setModifierKeys(0);
        return g;
    }
    void selectAndBuild(Gesture* g)
    {
        root->setLastSelectedTableViewLevel(1);
        // Selected in the list as a user selects it, so that the columns beside it show.
        auto* list = dynamic_cast<PVLLevel1VC*>(root->level1());
        ASSERT_TRUE(list);
        list->updateCurrentTriggers();
        advance(0);
        for (int row = 0; row < list->tableModel()->rowCount(); ++row)
            if (list->tableModel()->triggerAt(row) == g)
                list->tableView()->selectRow(row);
        // The list's own debounced selection and load come first, so that nothing of
        // the selection is left pending when a test starts timing.
        advance(PVLLevel1VC::kArrowDebounce + PVLFormService::kLoadDelay + PVLConfigurationVC::kRebuildDelay);
        build(g);
    }
    // Makes the trigger the window's selection and builds its form, the list aside.
    void build(Gesture* g)
    {
        root->setSelectedOverallTrigger(g);
        root->windowFormService()->loadConfigurationForCurrentSelection();
        advance(PVLFormService::kLoadDelay + PVLConfigurationVC::kRebuildDelay);
    }

    static constexpr qint64 kTrackpadClass = 1;
    std::unique_ptr<PivolanAppDelegate> delegate;
    Preset* master = nullptr;
    APP* global = nullptr;
    std::unique_ptr<PVLRootPreferencesWC> root;
    PVLWindowFormServiceBridge* bridge = nullptr;
    PVLConfigurationVC* column = nullptr;
};
