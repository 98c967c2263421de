#pragma once

#include "FormsTestSupport.h"

#include "app/PivolanAppDelegate.h"
#include "preferences/PVLConfigurationVC.h"
#include "preferences/PVLInterfaceFiles.h"
#include "preferences/PVLPreferencesEnvironment.h"
#include "preferences/PVLPreferencesInstall.h"
#include "preferences/PVLRootPreferencesWC.h"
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
        root = std::make_unique<PVLRootPreferencesWC>();
        root->createMainMenu();
        root->showWindow();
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
        Gesture* g = delegate->managedObjectContext()->insert<Gesture>();
        g->setGestureType(type);
        g->setIsTouchpad(1);
        return g;
    }
    void selectAndBuild(Gesture* g)
    {
        root->setLastSelectedTableViewLevel(1);
        root->setSelectedOverallTrigger(g);
        root->windowFormService()->loadConfigurationForCurrentSelection();
        advance(PVLFormService::kLoadDelay + PVLConfigurationVC::kRebuildDelay);
    }

    std::unique_ptr<PivolanAppDelegate> delegate;
    std::unique_ptr<PVLRootPreferencesWC> root;
    PVLWindowFormServiceBridge* bridge = nullptr;
    PVLConfigurationVC* column = nullptr;
};
