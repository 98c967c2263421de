// The presets popover: choosing the master, creating, deleting and importing presets.

#include "ChoosersTestSupport.h"

#include "app/ui/PVLModalWithOneTextfieldWC.h"
#include "preferences/PVLPopover.h"
#include "preferences/PVLPresetConfigViewController.h"

#include <QLineEdit>
#include <QTableWidget>

namespace {

// Drives the preset list controller inside a popover against the base fixture's store, and checks
// what ends up stored, which alerts appear, how the popover behaves and how often the change
// callback runs. Alerts and open panels are answered by replies queued on the desktop fake, so a
// reply has to be queued before the call that asks for it. The popover is expected to be Transient
// again after each prompt, alert or panel, whether it was confirmed or cancelled.
class PresetPopoverTest : public ChoosersTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes up first and comes down last, so the popover exists only while the
        // store and the fakes do.
        ChoosersTest::SetUp();
        popover = new PVLPopover;
        controller = new PVLPresetConfigViewController(popover);
        popover->setContentViewController(controller, {411, 295});
        // Counts the callback, which the tests expect once for a change of master and not at all
        // for creating a preset or deleting an ordinary one.
        controller->setPresetsChangedBlock([this] { ++changed; });
        advance(0.1);
    }
    void TearDown() override
    {
        delete popover;
        ChoosersTest::TearDown();
    }
    // Answers the name prompt: a text confirmed with OK, or Cancel without one.
    void answerName(const std::optional<QString>& name)
    {
        controller->createNewPreset();
        auto* sheet = controller->findChild<PVLModalWithOneTextfieldWC*>();
        // A failed ASSERT returns from this helper only; the calling test carries on.
        ASSERT_TRUE(sheet);
        EXPECT_EQ(popover->behavior(), PVLPopover::Behavior::ApplicationDefined);
        // An empty name and no name are different answers: QString() is confirmed with OK and
        // creates a preset named "", while nullopt presses Cancel.
        if (name) {
            sheet->textField()->setText(*name);
            sheet->save();
        } else {
            sheet->cancel();
        }
        processEvents();
        EXPECT_EQ(popover->behavior(), PVLPopover::Behavior::Transient);
    }

    PVLPopover* popover = nullptr;
    PVLPresetConfigViewController* controller = nullptr;
    int changed = 0;
};

TEST_F(PresetPopoverTest, TheMasterIsSelectedAtLoadAndANewMasterSwitchesTheOldOneOff)
{
    EXPECT_EQ(controller->selectedMasterPreset(), master);
    EXPECT_EQ(controller->selectedObjects(), QList<Preset*>({master}));
    Preset* work = PvlRows::addPreset(*context, "Work", 1);
    controller->reloadData();

    // The choice has to be set before masterPresetChanged, the step that is expected to apply and
    // save it.
    controller->setSelectedMasterPreset(work);
    controller->masterPresetChanged();
    // The new master goes from 1 to 2. The old one drops from 2 to 0, not to 1, so it ends up
    // switched off and not merely enabled.
    EXPECT_EQ(work->activated(), 2);
    EXPECT_EQ(master->activated(), 0);
    EXPECT_EQ(delegate->masterPreset(), work);
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(changed, 1);
}

TEST_F(PresetPopoverTest, ANewPresetIsEnabledWithTheGlobalAppAndFinder)
{
    // One preset from the fixture plus "Work" plus the empty name makes three; the third call is
    // the cancel.
    answerName(QStringLiteral("Work"));
    answerName(QString());
    answerName(std::nullopt);

    const QList<Preset*> all = presets();
    ASSERT_EQ(all.size(), 3); // the cancel added nothing
    // Index 0 is the preset that was there before. The indexes rely on presets() listing new
    // presets after it, in the order they were made.
    for (Preset* p : {all[1], all[2]}) {
        EXPECT_EQ(p->activated(), 1);
        EXPECT_FALSE(p->color().isEmpty());
        QStringList apps;
        for (APP* a : p->presetApps())
            apps << a->name() + "/" + a->bundleIdentifier();
        // Sorted so that the comparison does not depend on the order in which presetApps gives the
        // apps.
        apps.sort();
        EXPECT_EQ(apps, QStringList({"Finder/com.apple.finder", "Global/PV.G"}));
    }
    EXPECT_EQ(all[1]->name(), "Work");
    EXPECT_EQ(all[2]->name(), "");
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(changed, 0);
}

TEST_F(PresetPopoverTest, TheLastPresetCannotBeDeleted)
{
    // The fixture holds a single preset, so this one is the last. No reply is queued, because an
    // error is expected in place of the "Delete?" question.
    controller->setSelectedObjects({master});
    controller->deletePreset();
    ASSERT_EQ(desktop.alertsShown().size(), 1);
    EXPECT_EQ(desktop.alertsShown().last().messageText, "Delete Error");
    EXPECT_FALSE(master->isDeleted());
    EXPECT_EQ(popover->behavior(), PVLPopover::Behavior::Transient);
}

TEST_F(PresetPopoverTest, DeletingTheMasterHandsOverToTheNextPresetAndCancelKeepsIt)
{
    Preset* second = PvlRows::addPreset(*context, "Second", 0);
    Preset* third = PvlRows::addPreset(*context, "Third", 1);
    // Saved up front, so that the hasChanges check at the end speaks only of the deletions.
    ASSERT_TRUE(context->save());
    controller->reloadData();
    controller->setSelectedObjects({master});

    // The number is the index of the pressed button: 1 cancels and 0 confirms.
    desktop.queueAlertResponse({1}); // Cancel
    controller->deletePreset();
    EXPECT_EQ(desktop.alertsShown().last().messageText, "Delete?");
    EXPECT_FALSE(master->isDeleted());

    // A non-master preset goes without touching the master or the callback.
    controller->setSelectedObjects({third});
    desktop.queueAlertResponse({0});
    controller->deletePreset();
    EXPECT_TRUE(third->isDeleted());
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(master->activated(), 2);

    controller->setSelectedObjects({master});
    desktop.queueAlertResponse({0});
    controller->deletePreset();
    EXPECT_TRUE(master->isDeleted());
    // "Third" is gone by now, so "Second" is the only one left to take over. It was switched off,
    // and becoming master lifts it from 0 straight to 2.
    EXPECT_EQ(second->activated(), 2);
    EXPECT_EQ(delegate->masterPreset(), second);
    EXPECT_EQ(changed, 1);
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(popover->behavior(), PVLPopover::Behavior::Transient);
}

TEST_F(PresetPopoverTest, CancellingTheImportImportsNothing)
{
    const QString file = QDir::homePath() + "/some.pvlpreset";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file holds a readable preset, so the cancelled steps are what keeps it from being
    // imported.
    f.write(R"({"PVLPresetName":"Imported","PVLApps":[]})");
    f.close();

    desktop.queueOpenPanelResponse({false, {}});
    controller->importPreset();
    advance(0.01); // the panel answers on the next turn
    EXPECT_EQ(desktop.alertsShown().size(), 0);
    EXPECT_EQ(popover->behavior(), PVLPopover::Behavior::Transient);

    // This time the panel returns the file and the question that follows is declined, which tests
    // the second place where the import can stop.
    desktop.queueOpenPanelResponse({true, {file}});
    desktop.queueAlertResponse({1});
    controller->importPreset();
    advance(0.01); // the panel answers on the next turn
    ASSERT_EQ(desktop.alertsShown().size(), 1);
    EXPECT_EQ(desktop.alertsShown().last().messageText, "Import Preset?");
    EXPECT_EQ(presets().size(), 1);
    EXPECT_EQ(popover->behavior(), PVLPopover::Behavior::Transient);
}

} // namespace
