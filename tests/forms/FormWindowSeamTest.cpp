#include "FormWindowTestSupport.h"

#include "preferences/PVLPreferencesNotifications.h"
#include "preferences/forms/PVLFormSheets.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>

using FormWindowSeamTest = FormWindowTest;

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
    // The title names what the unsaved edits belong to while the buttons show.
    EXPECT_FALSE(column->titleLabel()->isHidden());
    EXPECT_EQ(column->titleLabel()->text(), "Trackpad");
    EXPECT_TRUE(column->detailLabel()->isHidden());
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

// A request for one row (an action just added, while the form of the row selected before
// is still to be built after a save) is left to that row's form: opened in the other
// form, the selector would close as the row's own form replaced it.
TEST_F(FormWindowSeamTest, TheDoubleClickRequestForARowWaitsForItsForm)
{
    Gesture* before = addStoredTrigger();
    Gesture* added = addStoredTrigger();
    column->setTriggerDoubleClickActionAfterLoadingForRow(added->uniqueIdentifier());
    selectAndBuild(before);
    EXPECT_TRUE(column->triggerDoubleClickActionAfterLoading());
    selectAndBuild(added);
    EXPECT_FALSE(column->triggerDoubleClickActionAfterLoading());
    // A plain request afterwards is for whichever form comes next again.
    column->setTriggerDoubleClickActionAfterLoading(true);
    selectAndBuild(before);
    EXPECT_FALSE(column->triggerDoubleClickActionAfterLoading());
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
    EXPECT_FALSE(PVLFormSheets::shared().showSheet("PVLSheetNobodyRegistered", bridge->service(), root->window()));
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
