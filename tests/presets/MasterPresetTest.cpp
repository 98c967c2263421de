// The master preset: none or several masters repaired, enabled presets, and the running
// program brought in line afterwards.

#include "PresetTestSupport.h"

// Runs PVLMasterPresetSelection against a store and checks the repair of the master, the set of
// enabled presets, and the same repair reached through the installed service. A preset's activated
// value carries its state: 0 is off, 1 enabled, 2 master. After a repair exactly one preset holds
// 2, the delegate answers with that preset and its name, and the engines have been told.
TEST_F(PresetTest, MasterPresetIsRepairedAsTheTableSays)
{
    struct Row
    {
        const char* name;
        QList<int> activated; // presets P0, P1, ... in store order
        QList<int> expected; // afterwards (an empty store gets "Default")
        QString master;
        const char* logged;
    };
    // Worked: {0, 1, 1} holds no 2, so the first preset above zero, P1, is raised to 2 and P2
    // keeps its 1. In {2, 2, 2} the first master, P0, stays, and the other two drop to 1 rather
    // than to 0.
    const Row rows[] = {
        {"empty store", {}, {2}, "Default", "error loading master preset"},
        {"first enabled becomes master", {0, 1, 1}, {0, 2, 1}, "P1", "error loading master preset"},
        {"all switched off: the first", {0, 0}, {2, 0}, "P0", "error loading master preset"},
        {"surplus masters stay enabled", {2, 2, 2}, {2, 1, 1}, "P0", "found multiple master presets"},
        {"one master stays", {1, 2, 0}, {1, 2, 0}, "P1", nullptr},
    };
    for (const Row& row : rows) {
        // The rows share one store. Presets left from the row before would count as candidates for
        // master, so they are deleted and the deletion saved first.
        for (Preset* p : presets())
            context()->deleteObject(p);
        delegate->saveAction();
        QList<Preset*> made;
        for (int i = 0; i < row.activated.size(); ++i)
            made << PvlRows::addPreset(*context(), QString("P%1").arg(i), row.activated[i]);
        delegate->saveAction();
        // Cleared only after the save, so that calls caused by the setup are not taken for part of
        // the refresh.
        engines.calls.clear();
        // The log keeps growing over the rows, and three of them expect the same message. The
        // length taken here cuts off what earlier rows wrote.
        const QString logBefore = logText();

        PVLMasterPresetSelection(*delegate).updateMasterPreset();

        QList<int> after;
        for (Preset* p : presets())
            after << int(p->activated());
        EXPECT_EQ(after, row.expected) << row.name;
        ASSERT_TRUE(delegate->masterPreset()) << row.name;
        EXPECT_EQ(delegate->masterPreset()->name(), row.master) << row.name;
        EXPECT_EQ(delegate->masterPresetName(), row.master) << row.name;
        EXPECT_EQ(delegate->masterPreset()->activated(), 2) << row.name;
        // Saved by the store switch.
        EXPECT_FALSE(context()->hasChanges()) << row.name;
        if (row.logged) {
            EXPECT_TRUE(logText().mid(logBefore.size()).contains(row.logged)) << row.name;
        }
        // The open Touch Bar group is closed after the bar's reset, last of the refresh.
        const qsizetype close = engines.calls.lastIndexOf("touchBar.closeGroup");
        ASSERT_GE(close, 0) << row.name;
        EXPECT_EQ(engines.calls.at(close - 1), "touchBar.resetTouchBar") << row.name;
        EXPECT_TRUE(engines.calls.contains("context.changedApp 3")) << row.name;
    }
}

TEST_F(PresetTest, EnabledPresetsAreThoseAboveZero)
{
    Preset* a = PvlRows::addPreset(*context(), "A", 2);
    PvlRows::addPreset(*context(), "B", 0);
    Preset* c = PvlRows::addPreset(*context(), "C", 1);
    PVLMasterPresetSelection selection(*delegate);
    EXPECT_EQ(selection.enabledPresetObjects(), (QSet<Preset*>{a, c}));

    // The same selection object is asked again, so its answer has to follow the presets' current
    // values and not the first result.
    a->setActivated(0);
    c->setActivated(0);
    const QString before = logText();
    EXPECT_TRUE(selection.enabledPresetObjects().isEmpty());
    EXPECT_TRUE(logText().mid(before.size()).contains("error loading presets"));
}

TEST_F(PresetTest, InstalledServiceRepairsTheMasterAtLaunch)
{
    PVLInstallMasterPresetSelection(*delegate);
    PvlRows::addPreset(*context(), "Only", 0);
    // Goes through the registry instead of calling the selection directly. The only preset is at
    // 0, so the rule for "all switched off" raises it to 2.
    delegate->engineRegistry().services.updateMasterPreset();
    ASSERT_TRUE(delegate->masterPreset());
    EXPECT_EQ(delegate->masterPreset()->name(), "Only");
    EXPECT_EQ(delegate->masterPreset()->activated(), 2);
}
