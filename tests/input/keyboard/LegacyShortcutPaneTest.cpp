// The keyboard tab of the legacy preferences window driving the legacy hot keys: the
// recorder's combination, the enabled box, the action menu and deletion.

#include "KeyboardFixture.h"

namespace {

class RecordingPane : public PVLLegacyShortcutPane
{
public:
    Gesture* selectedRow() const override { return selected; }
    void removeSelectedRow() override { log << "remove:" + selected->desc(); }
    void reloadOutline() override { log << "reload"; }
    void showCombination(quint64 modifiers, qint64 keyCode) override
    {
        log << QStringLiteral("show:%1/%2").arg(keyCode).arg(modifiers, 0, 16);
    }
    void setCanCaptureGlobalHotKeys(bool can) override { log << QStringLiteral("capture:%1").arg(can); }
    void saveAction() override { log << "save"; }

    Gesture* selected = nullptr;
    QStringList log;
};

class LegacyShortcutPaneTest : public KeyboardFixture
{
protected:
    RecordingPane pane;
};

TEST_F(LegacyShortcutPaneTest, TheTabChangesRowsAndTheirSystemHotKeys)
{
    env.legacy = true;
    Gesture* row = add({.desc = "G", .keyCode = kK});
    start();
    input->oldRegistrator.setRecorderControl(&pane);
    pane.selected = row;
    ASSERT_EQ(legacyHotKeys(), QStringList({"40/100000"}));

    input->oldRegistrator.selectionDidChange();
    EXPECT_EQ(pane.log, QStringList({"capture:1", "show:40/100000"}));

    // A new combination for a global row moves its hot key and is stored on the row.
    input->oldRegistrator.shortcutRecorderDidChange(kShiftFlag | 0x2, kJ);
    EXPECT_EQ(legacyHotKeys(), QStringList({"38/20000"}));
    EXPECT_EQ(row->keycode(), kJ);
    EXPECT_EQ(quint64(row->modifierKeys()), kShiftFlag);
    EXPECT_EQ(row->notes(), "J");
    EXPECT_EQ(defaults->integerForKey("PVLSelectedKeyboardTabIndex"), 0);

    // The enabled box.
    row->setIsEnabled(false);
    input->oldRegistrator.enableShortcut();
    EXPECT_TRUE(legacyHotKeys().isEmpty());
    row->setIsEnabled(true);
    input->oldRegistrator.enableShortcut();
    EXPECT_EQ(legacyHotKeys(), QStringList({"38/20000"}));

    pane.log.clear();
    input->oldRegistrator.setAction(7);
    EXPECT_EQ(row->action(), 7);
    EXPECT_EQ(pane.log, QStringList({"save", "reload"}));

    pane.log.clear();
    input->oldRegistrator.deleteShortcut();
    EXPECT_TRUE(legacyHotKeys().isEmpty());
    EXPECT_EQ(pane.log, QStringList({"remove:G", "reload"}));
    input->oldRegistrator.setRecorderControl(nullptr);
}

} // namespace
