#include "FormsTestSupport.h"

#include "app/PivolanAppDelegate.h"
#include "preferences/PVLConfigurationVC.h"
#include "preferences/PVLInterfaceFiles.h"
#include "preferences/PVLPreferencesEnvironment.h"
#include "preferences/PVLPreferencesInstall.h"
#include "preferences/PVLPreferencesNotifications.h"
#include "preferences/PVLRootPreferencesWC.h"
#include "preferences/forms/PVLFormSheets.h"
#include "preferences/forms/PVLWindowFormServiceBridge.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>

// A real preferences window (offscreen) with the form service and configuration column
// the program uses; rows live in the delegate's store.
class FormWindowSeamTest : public FormsTest
{
protected:
    void SetUp() override
    {
        FormsTest::SetUp();
        PVLInterfaceFiles::shared().clear();
        PVLRegisterPreferencesInterfaces();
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

TEST_F(FormWindowSeamTest, TheColumnShowsTheChosenFormAndItsSaveButtonsSaveAndReset)
{
    ASSERT_TRUE(bridge);
    ASSERT_TRUE(column);
    EXPECT_EQ(bridge->rootWC(), root.get());
    Gesture* g = addStoredTrigger();
    g->setDesc("stored");
    selectAndBuild(g);
    // Several requests to show the form within 0.1 s (each load and visibility
    // evaluation asks) build once.
    const int builds = column->buildCount();
    bridge->activeFormChanged(nullptr);
    advance(0.05);
    bridge->service().evaluateFormVisibility();
    advance(0.099);
    EXPECT_EQ(column->buildCount(), builds);
    advance(0.002);
    EXPECT_EQ(column->buildCount(), builds + 1);
    EXPECT_EQ(column->titleLabel()->text(), "Trackpad");
    EXPECT_EQ(column->detailLabel()->text(), "One finger");
    EXPECT_FALSE(column->saveButtonsVisible());

    bridge->service().changeValueForFormElement(bridge->service().formItemWithID("desc"), "typed");
    EXPECT_TRUE(column->saveButtonsVisible());
    EXPECT_EQ(column->currentKeyView(), column->saveButton());
    EXPECT_TRUE(column->titleLabel()->isHidden());
    column->resetChanges();
    EXPECT_FALSE(column->saveButtonsVisible());
    EXPECT_EQ(bridge->service().currentFormValues().value("desc"), "stored");
    EXPECT_EQ(g->desc(), "stored");

    bridge->service().changeValueForFormElement(bridge->service().formItemWithID("desc"), "saved");
    column->saveButton()->click();
    EXPECT_FALSE(column->saveButtonsVisible());
    EXPECT_FALSE(column->titleLabel()->isHidden());
    EXPECT_EQ(g->desc(), "saved");
    // The delegate saved the store.
    EXPECT_FALSE(delegate->managedObjectContext()->hasChanges());

    // An empty description keeps the previous title and drops the detail line.
    selectAndBuild(addStoredTrigger(999));
    EXPECT_EQ(column->titleLabel()->text(), "Trackpad");
    EXPECT_TRUE(column->detailLabel()->isHidden());

    column->moveLeft();
    EXPECT_EQ(root->lastSelectedTableViewLevel(), 3);
}

TEST_F(FormWindowSeamTest, TheDoubleClickRequestWaitsForAnotherTrigger)
{
    Gesture* a = addStoredTrigger();
    Gesture* b = addStoredTrigger();
    column->setTriggerDoubleClickActionAfterLoading(true);
    column->setDoNotTriggerDoubleClickActionAfterLoadingForUUID(a->uniqueIdentifier());
    selectAndBuild(a);
    EXPECT_TRUE(column->triggerDoubleClickActionAfterLoading());
    EXPECT_EQ(column->doNotTriggerDoubleClickActionAfterLoadingForUUID(), a->uniqueIdentifier());
    selectAndBuild(b);
    EXPECT_FALSE(column->triggerDoubleClickActionAfterLoading());
    EXPECT_TRUE(column->doNotTriggerDoubleClickActionAfterLoadingForUUID().isEmpty());
}

TEST_F(FormWindowSeamTest, SheetsAreMadeByClassNameAndEndIntoTheForm)
{
    Gesture* g = addStoredTrigger();
    selectAndBuild(g);
    Gesture* madeFor = nullptr;
    PVLFormSheets::shared().registerSheet("PVLTogglePresetWC", [&madeFor](Gesture* gesture) {
        madeFor = gesture;
        return new QDialog;
    });
    EXPECT_FALSE(PVLFormSheets::shared().showSheet("MoveMouseToPositionWindowController", bridge->service(),
                                                   root->window()));
    EXPECT_FALSE(bridge->service().currentCWC());

    PVLFormSheet* sheet = PVLFormSheets::shared().showSheet("PVLTogglePresetWC", bridge->service(), root->window());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(madeFor, g);
    EXPECT_EQ(bridge->service().currentCWC(), sheet);
    EXPECT_EQ(sheet->dialog()->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(sheet->dialog()->isVisible());
    const int builds = column->buildCount();
    sheet->dialog()->done(1);
    EXPECT_TRUE(sheet->hasEnded());
    EXPECT_EQ(sheet->endCode(), 1);
    advance(PVLConfigurationVC::kRebuildDelay);
    EXPECT_EQ(column->buildCount(), builds + 1);
    PVLFormSheets::shared().unregisterSheet("PVLTogglePresetWC");
}

TEST_F(FormWindowSeamTest, AMouseDownInATableSavesThePendingForm)
{
    Gesture* g = addStoredTrigger();
    selectAndBuild(g);
    bridge->service().changeValueForFormElement(bridge->service().formItemWithID("desc"), "pending");
    center.post(PVLPreferencesNotifications::kSaveFormIfNecessary);
    EXPECT_EQ(g->desc(), "pending");
    EXPECT_FALSE(delegate->managedObjectContext()->hasChanges());
}
