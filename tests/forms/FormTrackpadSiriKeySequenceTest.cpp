// The trackpad, Siri Remote and key-sequence forms in the real configuration column: the
// tap-sequence rows and the tabs, the repeat rules (the trackpad's off stores 0/0, the
// remote's off and type change store "no repeat"), the save on a changed gesture, the
// remote's help tab, and the key-sequence form with its configurator sheet.

#include "FormFamilyTestSupport.h"

#include "app/PVLAppServices.h"
#include "input/keyboard/PVLKeyboardEnvironment.h"
#include "input/keyboard/PVLKeyboardInput.h"
#include "legacyprefs/PVLKeySequenceConfigurator.h"
#include "legacyprefs/PVLSheet.h"
#include "model/Key.h"
#include "model/KeySequence.h"
#include "model/PVLData.h"
#include "platform/core/UserDefaults.h"
#include "platform/events/SimEventTapSource.h"
#include "platform/haptics/Haptics.h"
#include "preferences/PVLPreferencesColumns.h"
#include "preferences/forms/PVLFormSegments.h"
#include "preferences/forms/PVLFormSheets.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPushButton>

namespace {

// These numbers are the trigger classes handed to showTrigger. The class lives in the gesture's
// isTouchpad field, which is why a test below can turn a row into a keyboard trigger with
// setIsTouchpad(kKeyboardClass).
constexpr qint64 kTrackpadClass = 1;
constexpr qint64 kSiriClass = 8;
constexpr qint64 kKeyboardClass = 9;
constexpr qint64 kKeySequenceClass = 13;

} // namespace

class FormTrackpadSiriKeySequenceTest : public FormFamilyTest
{
protected:
    // The button is looked up inside its cell because the button cells share the object name
    // theButton, so only the field ID tells them apart. A failed ASSERT leaves this helper but not
    // the calling test, which carries on with its next line.
    void clickButton(const QString& fieldID)
    {
        PVLFormConfigBaseCell* cell = cellFor(fieldID);
        ASSERT_TRUE(cell) << fieldID.toStdString();
        cell->findChild<QPushButton*>("theButton")->click();
    }
    // The button cell whose label is that text.
    QPushButton* buttonLabelled(const QString& label) const
    {
        // The first cell with a matching label wins. With no match the result is null, so a caller
        // has to check it before clicking.
        for (PVLFormConfigBaseCell* cell : cells())
            if (cell->formItem() && cell->formItem()->formLabel1 == label)
                return cell->findChild<QPushButton*>("theButton");
        return nullptr;
    }
    // Advances by the sum of both delays, so that a delayed load and the form rebuild that follows
    // it have both had their time before the next check.
    void settle() { advance(PVLFormService::kLoadDelay + PVLConfigurationVC::kRebuildDelay); }
};

TEST_F(FormTrackpadSiriKeySequenceTest, TrackpadTapSequenceRowsFollowTheStoredSequenceAndTheTab)
{
    struct Case
    {
        qint64 type;
        QString sequence;
        bool readable;
    };
    // The sequence is read as four pairs of tap order and finger, fingers counted from the left.
    // 14223143 gives 14, 22, 31, 43: finger 4 first, finger 2 second, finger 1 third, finger 3
    // last. The readable text lists the order by finger instead, hence 3, 2, 4, 1. 112 is too
    // short, 11203344 names a finger 0, and 11223344 is complete but belongs to type 101, which
    // has no tap sequence.
    const Case cases[] = {
        {164, "14223143", true}, {164, "112", false},      {164, "11203344", false},
        {164, "", false},        {101, "11223344", false},
    };
    for (const Case& c : cases) {
        for (int tab : {0, 1}) {
            SCOPED_TRACE(QStringLiteral("%1 '%2' tab %3").arg(c.type).arg(c.sequence).arg(tab).toStdString());
            // The tab is stored before the form is shown, so that the form is built with that tab
            // selected.
            pvl::UserDefaults::standard().setInteger("MainTab", tab);
            showTrigger(kTrackpadClass, c.type, [&](Gesture* g) { g->setGestureConfig(c.sequence); });
            EXPECT_EQ(shows("CurrentSequence"), c.readable);
            // The record button depends on the type alone. It stays for a missing or unreadable
            // sequence, so that a new one can still be recorded.
            EXPECT_EQ(shows("customMoveResize"), c.type == 164);
            EXPECT_EQ(shown().contains("PVLFormTitleField:Click here record custom tap sequence:"), c.type == 164);
            if (c.readable) {
                EXPECT_EQ(values().value("CurrentSequence"), QString::fromUtf8("Tap Sequence: ⎡3⎤⎡2⎤⎡4⎤⎡1⎤"));
            }
            // The two groups of rows exclude each other and depend only on the tab, so these
            // checks hold for every case, whatever its type or sequence.
            EXPECT_EQ(shows("gestureModifiers"), tab == 0);
            EXPECT_EQ(shows("repeatEnabled"), tab == 0);
            EXPECT_EQ(shows("IsTouchpad"), tab == 1);
            EXPECT_EQ(shows("HapticFeedback"), tab == 1);
            EXPECT_EQ(shows("noTouchTimeout"), tab == 1);
        }
    }
    EXPECT_EQ(header().title, "Trackpad Gesture Configuration");
    EXPECT_EQ(header().imageName, "trackpad_pop");
}

// The haptic choice stays (a stored value is kept and shown) but says so where the
// system has no haptics.
TEST_F(FormTrackpadSiriKeySequenceTest, HapticChoiceSaysWhenTheSystemHasNone)
{
    // Both objects are locals whose addresses go to setHaptics, so they must outlive each form
    // that is built with them.
    pvl::UnavailableHaptics none;
    pvl::RecordingHaptics recording;
    const struct
    {
        pvl::Haptics* haptics;
        const char* title;
    } cases[] = {
        {&none, "PVLFormTitleField:Additional Haptic Feedback (not available on this system):"},
        {&recording, "PVLFormTitleField:Additional Haptic Feedback:"},
    };
    pvl::UserDefaults::standard().setInteger("MainTab", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Set before showTrigger, because the row's title is picked while the form is being built.
        pvl::setHaptics(c.haptics);
        showTrigger(kTrackpadClass, 101, [](Gesture*) {});
        EXPECT_TRUE(shown().contains(c.title)) << shown().join('\n').toStdString();
        EXPECT_TRUE(shows("HapticFeedback"));
    }
    // Clears the pointer before the two locals go out of scope; otherwise a later test would meet
    // a destroyed object. The EXPECT checks above do not end the test, so a failed one still
    // reaches this line.
    pvl::setHaptics(nullptr);
}

TEST_F(FormTrackpadSiriKeySequenceTest, TrackpadRepeatTypeAndTrackpadKindAreStored)
{
    pvl::UserDefaults::standard().setInteger("MainTab", 0);
    // A rate of 0.001 counts as no repeat.
    showTrigger(kTrackpadClass, 101, [](Gesture* g) { g->setRepeatRate(0.001); });
    EXPECT_EQ(values().value("repeatEnabled"), 0);

    // Unchecking a rate of 0.5 stores 0 and 0; checking again shows the rate 0, enabled.
    Gesture* g = showTrigger(kTrackpadClass, 102, [](Gesture* row) {
        row->setRepeatRate(0.5);
        row->setRepeatDelay(0.4);
    });
    EXPECT_EQ(values().value("repeatEnabled"), 1);
    change("repeatEnabled", false);
    save();
    EXPECT_EQ(g->repeatRate(), 0);
    EXPECT_EQ(g->repeatDelay(), 0);
    // The log entry shows that the zeros were written by the form's save and not by some other
    // path.
    EXPECT_TRUE(logged().contains("GESTURE SAVE BLOCK CALLED"));
    EXPECT_EQ(values().value("repeatEnabled"), 0);
    change("repeatEnabled", true);
    // Checking the box changes which cells are enabled, and that shows only once the delayed
    // rebuild has run.
    advance(PVLConfigurationVC::kRebuildDelay);
    EXPECT_FALSE(cellFor("repeatRate")->disabled());
    EXPECT_EQ(values().value("repeatRate").toDouble(), 0);

    // Another gesture for a stored trigger saves at once; for a new one (type 0) it waits.
    change("gestureType", 103);
    // No save() comes before this check, so the type change itself must have written the row.
    EXPECT_EQ(g->gestureType(), 103);
    EXPECT_TRUE(logged().contains("gestureType exists"));
    settle();
    Gesture* fresh = showTrigger(kTrackpadClass, 0);
    change("gestureType", 104);
    // The row still has type 0 while the form already reports an edit: the new type is held in the
    // form until save() writes it.
    EXPECT_EQ(fresh->gestureType(), 0);
    EXPECT_TRUE(edited());
    save();
    EXPECT_EQ(fresh->gestureType(), 104);

    // "Magic Trackpad 2 Only" stores -20 as the trigger class; haptic feedback goes to the trait.
    clickTab("MainTab", 1);
    change("IsTouchpad", -20);
    change("HapticFeedback", 16);
    save();
    // The choice of device overwrites the class in the same field, so this row now holds -20 where
    // it held 1.
    EXPECT_EQ(fresh->isTouchpad(), -20);
    ASSERT_TRUE(fresh->trait());
    EXPECT_EQ(fresh->trait()->triggerPattern(), 16);
}

TEST_F(FormTrackpadSiriKeySequenceTest, TheTapSequenceButtonOpensTheRecorderAndItsOrderIsStored)
{
    PVLSheets::registerLegacySheets();
    Gesture* g = showTrigger(kTrackpadClass, 164, [](Gesture* row) { row->setGestureConfig(QString()); });
    EXPECT_FALSE(shows("CurrentSequence"));
    clickButton("customMoveResize");
    ASSERT_TRUE(bridge->service().currentCWC());
    auto* sheet = qobject_cast<PVLSheetWindow*>(bridge->service().currentCWC()->dialog());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->objectName(), "PVLCustomFourFingerGestureWC");
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    // Rightmost, second from the left, leftmost: the third from the left taps last.
    for (const char* id : {"fourthButton", "secondButton", "firstButton"})
        qobject_cast<QPushButton*>(sheet->fieldWidget(id))->click();
    EXPECT_FALSE(sheet->fieldWidget("thirdButton")->isEnabled());
    EXPECT_EQ(qobject_cast<QPushButton*>(sheet->fieldWidget("thirdButton"))->text(), "4th Touch");
    ASSERT_TRUE(sheet->saveButton()->isEnabled());
    sheet->saveButton()->click();
    settle();
    // Tap order and finger, in the order of the clicks: 1 with 4, 2 with 2, 3 with 1, and the
    // filled-in 4 with 3.
    EXPECT_EQ(g->gestureConfig(), "14223143");
    EXPECT_EQ(g->gestureType(), 164);
    // No save() was called on the form, so a context without changes shows that closing the sheet
    // stored the sequence.
    EXPECT_FALSE(delegate->managedObjectContext()->hasChanges());
    ASSERT_TRUE(shows("CurrentSequence"));
    EXPECT_EQ(values().value("CurrentSequence"), QString::fromUtf8("Tap Sequence: ⎡3⎤⎡2⎤⎡4⎤⎡1⎤"));
    // The trigger list describes the row by its readable order.
    PVLAppServices services(*delegate);
    EXPECT_EQ(pvl::PVLData::gestureDescriptionForGesture(g, true), QString::fromUtf8("Tap Sequence: ⎡3⎤⎡2⎤⎡4⎤⎡1⎤"));
}

TEST_F(FormTrackpadSiriKeySequenceTest, SiriRepeatGroupShowsForLastingGesturesOnly)
{
    pvl::UserDefaults::standard().setInteger("SiriRemoteMainTab", 0);
    for (qint64 type = 320; type <= 350; ++type) {
        SCOPED_TRACE(type);
        showTrigger(kSiriClass, type);
        // Within the loop's range the lasting types are 327 to 331 and 338 to 350. The neighbours
        // 326, 332 and 337 check the edges of both ranges.
        const bool lasting = (type >= 327 && type <= 331) || type >= 338;
        EXPECT_EQ(shows("repeatEnabled"), lasting);
        EXPECT_EQ(shows("RepeatRate"), lasting);
        EXPECT_TRUE(shows("ShowHud"));
        EXPECT_TRUE(shows("Notes"));
    }
    EXPECT_EQ(header().title, "Siri Remote Configuration");
    // From here on the tabs are switched on the last form of the loop, type 350.
    clickTab("SiriRemoteMainTab", 1);
    EXPECT_FALSE(shows("ShowHud"));
    EXPECT_TRUE(shows("whereToTrigger"));
    EXPECT_TRUE(shows("named_trigger"));
    clickTab("SiriRemoteMainTab", 2);
    EXPECT_FALSE(shows("named_trigger"));
    EXPECT_TRUE(buttonLabelled("How to Connect"));
    EXPECT_TRUE(buttonLabelled("Add Example Configuration"));
}

TEST_F(FormTrackpadSiriKeySequenceTest, SiriTypeChangeAndAnUncheckedBoxStoreNoRepeat)
{
    pvl::UserDefaults::standard().setInteger("SiriRemoteMainTab", 0);
    Gesture* g = showTrigger(kSiriClass, 327, [](Gesture* row) {
        row->setRepeatRate(0.5);
        row->setRepeatDelay(0.3);
    });
    EXPECT_EQ(values().value("repeatEnabled"), true);
    EXPECT_FALSE(cellFor("RepeatRate")->disabled());
    // The same type leaves the repeat as it is.
    change("gestureType", 327);
    EXPECT_DOUBLE_EQ(g->repeatRate(), 0.5);
    // Unchecked: the rate stored is "no repeat", the delay stays.
    change("repeatEnabled", false);
    advance(PVLConfigurationVC::kRebuildDelay);
    EXPECT_TRUE(cellFor("RepeatRate")->disabled());
    save();
    // The remote marks no repeat with -1 and keeps the delay of 0.3, whereas the trackpad form
    // writes 0 to both.
    EXPECT_EQ(g->repeatRate(), -1);
    EXPECT_DOUBLE_EQ(g->repeatDelay(), 0.3);
    EXPECT_FALSE(values().value("repeatEnabled").toBool());

    g->setRepeatRate(0.7);
    showTrigger(kSiriClass, 327, [](Gesture*) {});
    // showTrigger has put another row in the form, so g must be pointed at that one; the checks
    // below would otherwise read the earlier row.
    g = static_cast<Gesture*>(bridge->service().currentlyEditingGesture());
    g->setRepeatRate(0.7);
    g->setRepeatDelay(0.2);
    // Another type: no repeat, stored at once with the new type.
    change("gestureType", 328);
    EXPECT_EQ(g->gestureType(), 328);
    // The values 0.7 and 0.2 were set on the row after the form was shown, and the type change
    // must still replace them. Unlike unchecking the box, it also resets the delay.
    EXPECT_EQ(g->repeatRate(), -1);
    EXPECT_EQ(g->repeatDelay(), 0);
    settle();
    EXPECT_FALSE(values().value("repeatEnabled").toBool());
}

TEST_F(FormTrackpadSiriKeySequenceTest, SiriHelpOpensThePairingSheetAndAddsTheExampleForTheSelectedApp)
{
    pvl::UserDefaults::standard().setInteger("SiriRemoteMainTab", 2);
    showTrigger(kSiriClass, 323);
    ASSERT_TRUE(buttonLabelled("How to Connect"));
    buttonLabelled("How to Connect")->click();
    ASSERT_TRUE(bridge->service().currentCWC());
    QDialog* help = bridge->service().currentCWC()->dialog();
    EXPECT_EQ(help->objectName(), "PVLSiriRemotePairingInfo");
    EXPECT_TRUE(help->findChild<QPushButton*>("openBluetoothPrefpane"));
    help->findChild<QPushButton*>("closeButton")->click();
    settle();

    // Without a selected app nothing is added; with the global app eleven rows come.
    const auto count = [&] { return delegate->managedObjectContext()->fetch<Gesture>(Gesture::fetchRequest()).size(); };
    // The count already includes the trigger shown above, so the test compares the difference and
    // not a total.
    const qsizetype before = count();
    APP* selected = root->appList()->selectedApp();
    ASSERT_TRUE(selected);
    buttonLabelled("Add Example Configuration")->click();
    settle();
    EXPECT_EQ(count(), before + 11);
    EXPECT_FALSE(delegate->managedObjectContext()->hasChanges());
}

TEST_F(FormTrackpadSiriKeySequenceTest, KeySequenceFormOpensTheConfiguratorAndItsSaveIsStored)
{
    // A keyboard trigger of type 624 and any key-sequence trigger get the form.
    const PVLFormBuilder& builder = PVLFormBuilders::shared().builder(PVLFormBuilderSlot::KeySequence);
    ASSERT_TRUE(builder);
    Gesture* keyboard624 = addStoredTrigger(624);
    keyboard624->setIsTouchpad(kKeyboardClass);
    EXPECT_EQ(PVLFormConfigBase::slotForTrigger(keyboard624, false), PVLFormBuilderSlot::KeySequence);
    // For the keyboard class the type decides: 624 gets the key-sequence form, while 623 in the
    // same class does not.
    keyboard624->setGestureType(623);
    EXPECT_NE(PVLFormConfigBase::slotForTrigger(keyboard624, false), PVLFormBuilderSlot::KeySequence);

    PVLSheets::registerLegacySheets();
    Gesture* g = showTrigger(kKeySequenceClass, 624);
    EXPECT_EQ(header().title, "Key Sequence Configuration");
    EXPECT_EQ(header().imageName, "typed_pop");
    EXPECT_EQ(values().value("RecordedSequence"), "Recorded Sequence: ");
    EXPECT_EQ(cellFor("customMoveResize")->formItem()->formLabel1, "Record Key Sequence");
    EXPECT_EQ(cellFor("ShowHud")->formItem()->formLabel1, "Show when Key Sequence is triggered");

    clickButton("customMoveResize");
    ASSERT_TRUE(bridge->service().currentCWC());
    auto* sheet = qobject_cast<PVLSheetWindow*>(bridge->service().currentCWC()->dialog());
    ASSERT_TRUE(sheet);
    // The cast is unchecked and relies on the button having opened the key-sequence sheet. The
    // model belongs to the sheet, so the reference is used only before the sheet is saved and
    // closed.
    auto& configurator = static_cast<PVLKeySequenceConfigurator&>(sheet->model());
    EXPECT_TRUE(delegate->currentlyRecordingKeySequence());
    // One keystroke is fed in as two events, down at 1.0 and up at 1.1. Key code 0 is a real key
    // here, not a missing value.
    pvl::TapEvent down(pvl::TapEventType::KeyDown);
    down.setIntegerValueField(pvl::TapEventField::KeyboardEventKeycode, 0);
    configurator.addKeyToSequence(PVLKey(down, 1.0), false, "a");
    pvl::TapEvent up(pvl::TapEventType::KeyUp);
    up.setIntegerValueField(pvl::TapEventField::KeyboardEventKeycode, 0);
    configurator.addKeyToSequence(PVLKey(up, 1.1), false, "a");
    sheet->saveButton()->click();
    EXPECT_FALSE(delegate->currentlyRecordingKeySequence());
    // Stored at once, without the save button.
    settle();
    ASSERT_TRUE(g->keySequence());
    // Down and up are stored as separate entries, so one keystroke counts as 2, though the form
    // shows it as a single key name followed by a dot.
    EXPECT_EQ(g->keySequence()->keyCount(), 2);
    EXPECT_FALSE(delegate->managedObjectContext()->hasChanges());
    // The form is built again from the stored row, which turns the button's label from Record to
    // Change.
    selectAndBuild(g);
    ASSERT_TRUE(shows("customMoveResize")) << shown().join(", ").toStdString();
    EXPECT_EQ(cellFor("customMoveResize")->formItem()->formLabel1, "Change Key Sequence");
    EXPECT_EQ(values().value("RecordedSequence").toString(),
              "Recorded Sequence: " + PVLKeySequenceConfigurator::keyName(0) + "\u2219");

    // The switch saves at once.
    change("isEnabled", false);
    EXPECT_EQ(g->isEnabled(), 0);
    EXPECT_FALSE(delegate->managedObjectContext()->hasChanges());
}
