// The stand-in configuration column: its debounced load, its form and its save.

#include "PreferencesTestSupport.h"

#include "model/PVLModifierFlags.h"
#include "preferences/PVLPreferencesEnvironment.h"
#include "preferences/PVLPreferencesNotifications.h"
#include "preferences/standin/PVLStandInConfigurationVC.h"
#include "preferences/standin/PVLStandInFormService.h"
#include "preferences/standin/PVLStandInKeyField.h"
#include "platform/x11/X11KeyCodes.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Exercises the configuration form in a preferences window, from the delayed load of the selected
// trigger to the save that writes edits back to its row. A recorder stands in for the hot key
// engine and logs the calls made on it, so a test can check what a save does to the registered
// keys. The fixture supplies one trigger that shows the key field and one that does not, and
// installs key translation functions in the shared environment, which TearDown clears again.
class RecordingHotKeys : public PVLHotKeyRegistration
{
public:
    // One list for the three calls keeps their order, which separate counters would lose.
    QStringList calls;
    void unregisterAll() override { calls << "unregisterAll"; }
    void registerAllHotKeys() override { calls << "registerAllHotKeys"; }
    void unregisterAllNotNeeded() override { calls << "unregisterAllNotNeeded"; }
};

class StandInFormTest : public PreferencesTest
{
protected:
    void SetUp() override
    {
        PreferencesTest::SetUp();
        using namespace PvlRows;
        Preset* preset = addPreset(*store, "Default", 2);
        APP* app = addApp(*store, "com.a", {preset});
        // Class 9 is the keyboard shortcuts, and the last argument is the action number that the
        // form's popup should show, here 5.
        shortcut = addTrigger(*store, app, preset, 0, 9, 5);
        // -1 means that no key has been recorded; 0 would be a real key.
        shortcut->setKeycode(-1);
        shortcut->setDesc("old notes");
        mouse = addTrigger(*store, app, preset, 3, 2, 7);
        // The X server's key tables, as the program installs them on X11.
        PVLPreferencesEnvironment& env = PVLPreferencesEnvironment::shared();
        env.virtualKeyForNativeScanCode = [](quint32 code) { return pvl::X11KeyCodes::virtualForXKeyCode(int(code)); };
        env.modifierFlagsForNativeModifiers = [](quint32 mask) { return pvl::X11KeyCodes::flagsFromXModifiers(quint16(mask)); };
        // The engine holds a plain pointer to a member of this fixture, so TearDown has to take it
        // back before the member goes away.
        delegate->storeEngines().hotKeys = &hotKeys;
    }
    void TearDown() override
    {
        // The environment is shared by the whole process; without this reset the translation
        // functions would stay in place for later tests.
        PVLPreferencesEnvironment::shared() = {};
        delegate->storeEngines().hotKeys = nullptr;
        PreferencesTest::TearDown();
    }
    PVLStandInFormService& service(PVLRootPreferencesWC& root)
    {
        return *static_cast<PVLStandInFormService*>(root.windowFormService());
    }
    PVLStandInConfigurationVC& column(PVLRootPreferencesWC& root)
    {
        return *qobject_cast<PVLStandInConfigurationVC*>(root.configurationVC());
    }

    Gesture* shortcut = nullptr;
    Gesture* mouse = nullptr;
    RecordingHotKeys hotKeys;
};

TEST_F(StandInFormTest, LoadsAreDebouncedAndTheShownRowIsNotBuiltAgain)
{
    PVLRootPreferencesWC& root = openWindow();
    PVLStandInFormService& s = service(root);
    // Opening the window may already have loaded something, so the counts below are relative to
    // this one.
    const int before = s.loadCount();
    root.setSelectedOverallTrigger(mouse);
    for (int i = 0; i < 3; ++i) {
        s.loadConfigurationForCurrentSelection();
        advance(0.02);
    }
    // Three requests over 0.06 seconds have loaded nothing yet. Once kLoadDelay has passed after
    // them, they yield one load together.
    EXPECT_EQ(s.loadCount(), before);
    advance(PVLStandInFormService::kLoadDelay);
    EXPECT_EQ(s.loadCount(), before + 1);
    EXPECT_EQ(column(root).shownTrigger(), mouse);
    // The same row again: skipped unless forced.
    s.loadConfigurationForCurrentSelection();
    advance(0.1);
    EXPECT_EQ(s.loadCount(), before + 1);
    // The plain request after the forced one must not take the force away: both fall into one
    // delay, and the row is still loaded again, giving before + 2.
    s.loadConfigurationForCurrentSelectionForceReload(true);
    s.loadConfigurationForCurrentSelection();
    advance(0.1);
    EXPECT_EQ(s.loadCount(), before + 2);
    // Several rows: the multi-selection form.
    root.setSelectedOverallTrigger(nullptr);
    root.setMultiSelectedOverallTriggers({mouse, shortcut});
    // Loads at once, so the checks that follow need no advance of the clock.
    s.forceReoadConfigurationForCurrentSelectionWithoutDebounce();
    EXPECT_EQ(column(root).titleLabel()->text(), "2 triggers selected");
    EXPECT_EQ(column(root).shownTrigger(), nullptr);
}

TEST_F(StandInFormTest, SaveWritesTheRowAndRegistersTheHotKeysAgain)
{
    PVLRootPreferencesWC& root = openWindow();
    PVLStandInConfigurationVC& form = column(root);
    root.setSelectedOverallTrigger(shortcut);
    service(root).forceReoadConfigurationForCurrentSelectionWithoutDebounce();
    EXPECT_EQ(form.notesField()->text(), "old notes");
    EXPECT_TRUE(form.keyField()->isVisibleTo(&form));
    EXPECT_EQ(form.actionPopup()->currentData().toLongLong(), 5);

    form.notesField()->setText("new notes");
    // QLineEdit emits textEdited only for the user's own edits, not for setText, so the signal is
    // sent by hand to make the form notice the change.
    emit form.notesField()->textEdited("new notes");
    // Another action of the catalogue.
    const int action = form.actionPopup()->itemData(1).toLongLong() == 5 ? 2 : 1;
    // Entry 1 is used unless it is action 5, the one already stored; then entry 2 is. Either way
    // the save has a new value to write.
    const qint64 chosen = form.actionPopup()->itemData(action).toLongLong();
    ASSERT_GE(chosen, 0);
    ASSERT_NE(chosen, 5);
    form.actionPopup()->setCurrentIndex(action);
    // Control+Shift+A on the X server: key code 38, state Shift|Control.
    form.keyField()->startRecording();
    // Shift alone, with native key code 50 and state 1, must leave the recorder waiting for a real
    // key.
    QKeyEvent lone(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, 50, 0, 1);
    QApplication::sendEvent(form.keyField(), &lone);
    EXPECT_TRUE(form.keyField()->isRecording());
    // State 1 | 4 is Shift with Control. The translation turns key code 38 into key 0, and the
    // Control bit into the Command flag checked after the save.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, 38, 0, 1 | 4);
    QApplication::sendEvent(form.keyField(), &press);
    EXPECT_FALSE(form.keyField()->isRecording());
    EXPECT_TRUE(form.hasPendingChanges());

    form.saveButton()->click();
    EXPECT_EQ(shortcut->desc(), "new notes");
    EXPECT_EQ(shortcut->action(), chosen);
    EXPECT_EQ(shortcut->keycode(), 0); // the key in the place of A
    EXPECT_EQ(shortcut->modifierKeys(), PVLModifierFlags::kCommand | PVLModifierFlags::kShift);
    // The old registrations have to go before the new ones are made, and each call is expected
    // exactly once.
    EXPECT_EQ(hotKeys.calls, (QStringList{"unregisterAll", "registerAllHotKeys"}));
    EXPECT_FALSE(form.hasPendingChanges());
}

TEST_F(StandInFormTest, AMouseDownSavesAPendingFormAndLeavingTheWindowEndsRecording)
{
    PVLRootPreferencesWC& root = openWindow();
    PVLStandInConfigurationVC& form = column(root);
    root.setSelectedOverallTrigger(mouse);
    service(root).forceReoadConfigurationForCurrentSelectionWithoutDebounce();
    EXPECT_FALSE(form.keyField()->isVisibleTo(&form));
    form.notesField()->setText("typed");
    emit form.notesField()->textEdited("typed");
    // The row is checked right after the post, so the save has to happen within the notification
    // and not on a later turn.
    center.post(PVLPreferencesNotifications::kSaveFormIfNecessary);
    EXPECT_EQ(mouse->desc(), "typed");
    // False means there was nothing left to save, as the notification has already written the
    // edit.
    EXPECT_FALSE(service(root).saveIfNecessary());

    form.keyField()->startRecording();
    center.post(PVLPreferencesNotifications::kResignMainWindow);
    EXPECT_FALSE(form.keyField()->isRecording());
}

} // namespace
