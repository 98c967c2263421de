// The tap-sequence recorder, the key sequence configurator and the Bluetooth LE sheet:
// each driven through its model as a case table, and each built from its description in
// a window whose controls are clicked, saved, and read back from the store.

#include "LegacyPrefsTestSupport.h"

#include "../input/keyboard/QuietKeyboardEnvironment.h"
#include "input/keyboard/PVLKeyboardInput.h"
#include "legacyprefs/PVLBluetoothLEConfigurator.h"
#include "legacyprefs/PVLCustomFourFingerGestureWC.h"
#include "legacyprefs/PVLKeySequenceConfigurator.h"
#include "legacyprefs/PVLSheet.h"
#include "model/Key.h"
#include "model/KeySequence.h"
#include "model/PVLData.h"
#include "model/Trait.h"
#include "platform/core/DistributedNotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/events/EventFlags.h"
#include "platform/events/KeyState.h"
#include "platform/events/SimEventTapSource.h"
#include "platform/events/SystemHotKeys.h"
#include "platform/sim/SimDesktop.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>

namespace {

using Recorder = PVLCustomFourFingerGestureWC;
using Configurator = PVLKeySequenceConfigurator;
using Bluetooth = PVLBluetoothLEConfigurator;

// Builds the event in memory, so tests can pass it straight to a configurator or inject it into
// the simulated source. With the default flags of 0 no modifier is held.
pvl::TapEvent keyEvent(pvl::TapEventType type, qint64 code, quint64 flags = 0)
{
    pvl::TapEvent e(type);
    e.setFlags(flags);
    e.setIntegerValueField(pvl::TapEventField::KeyboardEventKeycode, code);
    return e;
}

// The table of the configurator as text: one "code state required/order" per row.
QStringList rows(const Configurator& c)
{
    // The state column tells a press from a release, and the two marks are a letter or a dash. A
    // press that is required and order-relevant ends in "ro", while a release that is only
    // required ends in "r-".
    QStringList out;
    for (int r = 0; r < c.tableRowCount(Configurator::kTableView); ++r)
        out << QStringLiteral("%1 %2 %3%4")
                   .arg(c.tableValue(Configurator::kTableView, r, "keyCode").toString(),
                        c.tableValue(Configurator::kTableView, r, "keyState").toString(),
                        c.tableValue(Configurator::kTableView, r, "required").toBool() ? "r" : "-",
                        c.tableValue(Configurator::kTableView, r, "order").toBool() ? "o" : "-");
    return out;
}

} // namespace

// Adds two shortcuts to the shared preferences fixture: one makes a trigger row, the other types a
// key into a configurator. Both leave the context unsaved, so a test that checks hasChanges() has
// to save at the right moment itself.
class LegacyTriggerSheetsTest : public LegacyPrefsTest
{
protected:
    // The row goes to the global pseudo-app and the master preset. Its type and class come from
    // the caller, and nothing is stored until the context is saved.
    Gesture* row(qint64 type, qint64 triggerClass = 1)
    {
        return PvlRows::addTrigger(*context, global, master, type, triggerClass);
    }
    // A typed key: its press and release with the characters it types.
    static void type(Configurator& c, qint64 code, const QString& characters, quint64 flags = 0)
    {
        // One typed character makes two table rows, a press and a release, but counts as one
        // character to delete. Typing a and b therefore gives four rows and a count of 2.
        c.addKeyToSequence(PVLKey(keyEvent(pvl::TapEventType::KeyDown, code, flags), 1), false, characters);
        c.addKeyToSequence(PVLKey(keyEvent(pvl::TapEventType::KeyUp, code, flags), 1), false, characters);
    }
};

// ---- the tap-sequence recorder

TEST_F(LegacyTriggerSheetsTest, TapSequencesReadAsTheirSlotsOrNotAtAll)
{
    // A sequence is four pairs of digits: the number of the tap, then the position it lands on.
    // The text has one slot per position, holding its tap number. In 14223143 tap 1 lands on
    // position 4, tap 2 on 2, tap 3 on 1 and tap 4 on 3, so the slots read 3, 2, 4, 1.
    const std::pair<const char*, const char*> cases[] = {
        {"11223344", "Tap Sequence: ⎡1⎤⎡2⎤⎡3⎤⎡4⎤"},
        {"14223143", "Tap Sequence: ⎡3⎤⎡2⎤⎡4⎤⎡1⎤"},
        // A position above 4 fills no slot.
        {"15223344", "Tap Sequence: ⎡x1⎤⎡2⎤⎡3⎤⎡4⎤"},
        {"1122334", ""},
        {"112233441", ""},
        {"11203344", ""},
        {"1a223344", ""},
        {"", ""},
    };
    // The last five inputs are refused as a whole and give empty text: 7 and 9 digits miss the
    // length of 8, 11203344 names position 0, 1a223344 holds a letter, and the last is empty. An x
    // before a number marks a slot that no tap filled, as for position 1 in 15223344.
    for (const auto& [sequence, readable] : cases)
        EXPECT_EQ(Recorder::createUserReadableStringFromTapSequence(QString::fromUtf8(sequence)),
                  QString::fromUtf8(readable))
            << sequence;
}

TEST_F(LegacyTriggerSheetsTest, TheRecorderFillsTheLastPositionAndShowsStoredOrders)
{
    struct Case
    {
        const char* stored;
        QStringList titles; // after loading
        bool enabled; // the position buttons
    };
    // Before the first click each button offers the next tap number, which is 1, so an untouched
    // recorder shows the same title four times.
    const QStringList first{"1st Touch", "1st Touch", "1st Touch", "1st Touch"};
    // A stored text of the wrong length counts as nothing recorded, and the buttons stay
    // clickable. 11203344 has the right length but cannot be read: the titles stay at the start,
    // yet the buttons are locked as for a complete order, until a reset.
    const Case cases[] = {
        {"", first, true},          {"14223143", {"3rd Touch", "2nd Touch", "4th Touch", "1st Touch"}, false},
        {"1122334", first, true},   {"112233445", first, true},
        {"11203344", first, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Gesture* g = row(164);
        g->setGestureConfig(c.stored);
        Recorder r;
        r.loadFromRow(g);
        QStringList titles;
        for (int p = 0; p < 4; ++p) {
            titles << r.buttonTitle(p);
            EXPECT_EQ(r.buttonEnabled(p), c.enabled);
        }
        EXPECT_EQ(titles, c.titles);
        // Loading does not switch OK on, even for a complete stored order; it takes a newly
        // recorded pass.
        EXPECT_FALSE(r.isSaveEnabled());
    }

    // Left to right: after three clicks the last position taps fourth and OK is on.
    Recorder r;
    r.loadFromRow(row(164));
    r.sequenceButtonClicked(0);
    // A click gives the position its tap number and moves the buttons not yet clicked on to the
    // next one, so after one click this button offers 2.
    EXPECT_EQ(r.buttonTitle(1), "2nd Touch");
    r.sequenceButtonClicked(1);
    EXPECT_FALSE(r.isSaveEnabled());
    r.sequenceButtonClicked(2);
    EXPECT_TRUE(r.isSaveEnabled());
    EXPECT_EQ(r.buttonTitle(3), "4th Touch");
    // The tag holds the tap number, not the position. The two happen to agree here because the
    // clicks ran from left to right.
    EXPECT_EQ(r.buttonTag(3), 4);
    EXPECT_EQ(r.customTapSequence(), "11223344");
    // A reset in the middle of a pass discards it.
    r.resetClicked();
    r.sequenceButtonClicked(3);
    r.resetClicked();
    EXPECT_FALSE(r.isSaveEnabled());
    for (int p : {2, 0, 3})
        r.sequenceButtonClicked(p);
    // Buttons 2, 0 and 3 are positions 3, 1 and 4, tapped first, second and third. Position 2 is
    // left for the fourth tap, so the pairs are 13, 21, 34 and 42. A leftover from the discarded
    // pass would shift these numbers.
    EXPECT_EQ(r.customTapSequence(), "13213442");
}

TEST_F(LegacyTriggerSheetsTest, TheRecorderWindowRecordsTheClickedOrderIntoTheRow)
{
    // The row starts with type 101, so that the change to 164 on saving can be seen below.
    Gesture* g = row(101);
    ASSERT_TRUE(context->save());
    auto model = std::make_unique<Recorder>();
    model->loadFromRow(g);
    auto* sheet = new PVLSheetWindow(std::move(model));
    int ended = 0;
    // A code above 0 means OK. The model writes only into the row; the save action then stores the
    // context, and without it the last check of this test would find unsaved changes.
    sheet->beginSheet(nullptr, [&](PVLSheetModel& m, int code) {
        ended = code;
        if (code > 0)
            m.saveIntoRow(g);
        delegate->saveAction();
    });
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    for (const char* id : {"thirdButton", "firstButton", "fourthButton"})
        qobject_cast<QPushButton*>(sheet->fieldWidget(id))->click();
    EXPECT_EQ(qobject_cast<QPushButton*>(sheet->fieldWidget("secondButton"))->text(), "4th Touch");
    // This button was never clicked: the third click settled the last position, which fills and
    // locks it and makes OK available.
    EXPECT_FALSE(sheet->fieldWidget("secondButton")->isEnabled());
    sheet->saveButton()->click();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(g->gestureConfig(), "13213442");
    // Saving writes the row's type as well as the recorded order, so a row that came in as 101
    // becomes a tap-sequence trigger.
    EXPECT_EQ(g->gestureType(), 164);
    EXPECT_FALSE(context->hasChanges());
}

// ---- the key sequence configurator

TEST_F(LegacyTriggerSheetsTest, TheConfiguratorRecordsKeysAndCountsTypedCharacters)
{
    // Expected state after the keys went in: the table rows, the number of characters to delete
    // afterwards and whether the delete box switched itself on.
    struct Case
    {
        const char* name;
        std::function<void(Configurator&)> keys;
        QStringList table;
        qint64 count;
        bool box;
        qint64 recount; // after toggling the delete box
    };
    // The box goes on by itself when text was typed. Switching it off leaves the count of a and b
    // at 2. A press with Command held is not counted at first, but switching the box on by hand
    // counts it, giving 1. Arrows and a lone modifier stay at 0 either way.
    const Case cases[] = {
        {"a b",
         [](Configurator& c) {
             type(c, 0, "a");
             type(c, 11, "b");
         },
         {"0 Key Down ro", "0 Key UP r-", "11 Key Down ro", "11 Key UP r-"},
         2,
         true,
         2},
        {"command-c",
         [](Configurator& c) { type(c, 8, "c", pvl::EventFlags::kCommand); },
         {"8 Key Down ro", "8 Key UP r-"},
         0,
         false,
         1},
        {"arrows",
         [](Configurator& c) {
             // The arrows are passed with the character "x" on purpose: the key code decides that
             // they are not counted, not the missing text.
             for (qint64 code : {123, 124, 125, 126})
                 c.addKeyToSequence(PVLKey(keyEvent(pvl::TapEventType::KeyDown, code), 1), false, "x");
         },
         {"123 Key Down ro", "124 Key Down ro", "125 Key Down ro", "126 Key Down ro"},
         0,
         false,
         0},
        {"a lone modifier",
         [](Configurator& c) {
             // A flags-changed event does not say whether the key went down or up; the flags do.
             // With the shift flag and its left-side bit set, code 56 reads as Modifier Down, and
             // with flags of 0 as Modifier Up.
             c.addKeyToSequence(PVLKey(
                 keyEvent(pvl::TapEventType::FlagsChanged, 56, pvl::EventFlags::kShift | pvl::KeyState::kLeftShiftBit),
                 1));
             c.addKeyToSequence(PVLKey(keyEvent(pvl::TapEventType::FlagsChanged, 56, 0), 1));
         },
         {"56 Modifier Down ro", "56 Modifier Up r-"},
         0,
         false,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh configurator for each case keeps the keys and the count of the case before out
        // of this one.
        Configurator configurator;
        configurator.loadFromRow(row(624, 13));
        c.keys(configurator);
        EXPECT_EQ(rows(configurator), c.table);
        EXPECT_EQ(configurator.numberToDelete(), c.count);
        EXPECT_EQ(configurator.deleteTyped, c.box);
        EXPECT_EQ(configurator.deleteTypedText, QString::number(c.count));
        // Goes through the field setter, as a click on the box would, because the count is worked
        // out anew on that path.
        configurator.setFieldValue(Configurator::kDeleteTypedCheckbox, !configurator.deleteTyped);
        EXPECT_EQ(configurator.numberToDelete(), c.recount);
    }
    // The text lists the pressed keys, each followed by a dot; an unknown code has no name.
    Configurator c;
    c.loadFromRow(row(624, 13));
    type(c, 0, "a");
    type(c, 11, "b");
    c.addKeyToSequence(PVLKey(keyEvent(pvl::TapEventType::KeyDown, 0x7FF0), 1), false, QString());
    // Five keys are recorded but three names appear, since the two releases are left out. The last
    // name has its dot too.
    EXPECT_EQ(c.keySequenceText(),
              Configurator::keyName(0) + "\u2219" + Configurator::keyName(11) + "\u2219" +
                  Configurator::keyName(0x7FF0) + "\u2219");
    // Rows 0 to 3 belong to the two typed letters, so the unknown key is row 4.
    EXPECT_EQ(c.tableValue(Configurator::kTableView, 4, "character"), Configurator::keyName(0x7FF0));
    // Stopped, keys are not added; started again, they are.
    c.startStopRecording();
    EXPECT_EQ(c.startStopTitle(), "\u25B6 Start Recording");
    type(c, 2, "d");
    // Still the five keys from before the stop. After the restart the same typing adds a press and
    // a release, which makes seven.
    EXPECT_EQ(c.keys().size(), 5);
    c.startStopRecording();
    type(c, 2, "d");
    EXPECT_EQ(c.keys().size(), 7);
    // Marking a pressed key only tells why not.
    c.setSelectedRow(0);
    c.markRequired();
    EXPECT_TRUE(c.keys().at(0).key.required);
    // Row 1 is the release of the first letter. It starts required and not order-relevant, and
    // each call flips one of the two marks.
    c.setSelectedRow(1);
    c.markRequired();
    c.markOrderRelevant();
    EXPECT_FALSE(c.keys().at(1).key.required);
    EXPECT_TRUE(c.keys().at(1).key.orderRelevant);
}

TEST_F(LegacyTriggerSheetsTest, SavingTheConfiguratorReplacesTheSequenceWithItsKeys)
{
    Gesture* g = row(624, 13);
    // An ordinary shortcut is set first, to show that saving a key sequence clears both of its
    // parts to -1. The row then carries one kind of trigger and not both.
    g->setModifierKeys(256);
    g->setKeycode(4);
    {
        Configurator first;
        first.loadFromRow(g);
        type(first, 0, "a");
        first.saveIntoRow(g);
    }
    ASSERT_TRUE(context->save());
    // Kept to compare by pointer later: cancelling must leave this very object on the row, and a
    // save must put another one in its place.
    KeySequence* old = g->keySequence();
    ASSERT_TRUE(old);
    EXPECT_EQ(g->modifierKeys(), -1);
    EXPECT_EQ(g->keycode(), -1);
    EXPECT_EQ(old->keyCount(), 2);
    EXPECT_EQ(old->numberOfRequired(), 2);
    // One character was typed, although the sequence holds two keys. The 0.3 below is what the
    // sheet saves when the time between keys was not touched.
    EXPECT_EQ(old->deleteAfterwards(), 1);
    EXPECT_DOUBLE_EQ(old->betweenTime(), 0.3);
    EXPECT_EQ(old->downKeys().size(), 1);
    EXPECT_EQ(old->upKeys().size(), 1);
    EXPECT_EQ(old->mixedKeys().first()->character(), Configurator::keyName(0));
    EXPECT_EQ(pvl::UserDefaults::standard().integerForKey("PVLSelectedKeyboardTabIndex"), 1);

    // Reopened: the stored keys, pressed ones required and order-relevant whatever was stored.
    old->upKeys().first()->setRequired(false);
    // Both marks are stored the opposite way from how they were recorded. On loading, the release
    // keeps its cleared mark and reads "--", while the press is forced back to "ro".
    old->downKeys().first()->setOrderRelevant(false);
    // Saved here so that the hasChanges() check after the cancel reports only what the second
    // configurator did.
    ASSERT_TRUE(context->save());
    Configurator second;
    second.loadFromRow(g);
    EXPECT_EQ(rows(second), (QStringList{"0 Key Down ro", "0 Key UP --"}));
    EXPECT_EQ(second.keySequenceText(), Configurator::keyName(0) + "\u2219");
    EXPECT_TRUE(second.deleteTyped);
    // Cancelled: nothing changes.
    type(second, 11, "b");
    second.cancel();
    EXPECT_EQ(g->keySequence(), old);
    EXPECT_FALSE(context->hasChanges());

    // Saved with the delete box off and a lone modifier: 0 to delete, no character; the
    // replaced sequence goes with its keys.
    Configurator third;
    third.loadFromRow(g);
    third.clearSequence();
    third.addKeyToSequence(PVLKey(
        keyEvent(pvl::TapEventType::FlagsChanged, 56, pvl::EventFlags::kShift | pvl::KeyState::kLeftShiftBit), 1));
    third.deleteTyped = false;
    // The text still says 7, but with the box off the stored number is 0: the box wins over the
    // field.
    third.deleteTypedText = "7";
    third.saveIntoRow(g);
    ASSERT_TRUE(context->save());
    EXPECT_NE(g->keySequence(), old);
    EXPECT_EQ(g->keySequence()->deleteAfterwards(), 0);
    EXPECT_EQ(g->keySequence()->mixedKeys().first()->character(), QString());
    // One sequence with one key is left. Had the replaced sequence stayed, there would be two
    // sequences and three keys, as the old one held a press and a release.
    EXPECT_EQ(context->fetch<KeySequence>(KeySequence::fetchRequest()).size(), 1);
    EXPECT_EQ(context->fetch<Key>(Key::fetchRequest()).size(), 1);

    // An empty sequence: no keys, counts 0.
    Configurator empty;
    empty.loadFromRow(g);
    // Loading brings in the stored modifier key, so the list has to be cleared before the save can
    // write a sequence without keys.
    empty.clearSequence();
    empty.saveIntoRow(g);
    EXPECT_EQ(g->keySequence()->keyCount(), 0);
    EXPECT_EQ(g->keySequence()->numberOfRequired(), 0);
}

TEST_F(LegacyTriggerSheetsTest, WhileOpenTheConfiguratorGetsTheRecognisersKeys)
{
    struct : QuietKeyboardEnvironment
    {
        bool processTrusted() const override { return true; }
    } environment;
    // Declared before the source, the hot keys and the input that are built on it, so that it is
    // destroyed after them.
    pvl::EventTapChain chain;
    pvl::SimEventTapSource source{chain};
    pvl::TapChainHotKeys hotKeys{chain};
    PVLKeyboardInput input(environment, chain, hotKeys);
    Gesture* g = row(624, 13);

    auto* sheet = new PVLSheetWindow(std::make_unique<Configurator>(&input));
    // The window owns the model from here on, and the reference is valid as long as the window
    // keeps it. The cast holds because a Configurator was passed in the line above.
    auto& configurator = static_cast<Configurator&>(sheet->model());
    configurator.loadFromRow(g);
    // An open sheet is the delegate of the key recogniser, and the app is flagged as recording. OK
    // has to undo both, which is checked after the click on save.
    EXPECT_EQ(input.recognizer.delegate(), &configurator);
    EXPECT_TRUE(delegate->currentlyRecordingKeySequence());
    configurator.windowDidBecomeKey();
    // Until the keyboard tap is up, a key typed is not seen, and the sheet says that it is
    // still getting the keyboard; then it asks for the keys.
    auto* prompt = qobject_cast<QLabel*>(sheet->fieldWidget(Configurator::kKeySequenceTextField));
    ASSERT_TRUE(prompt);
    sheet->refresh();
    EXPECT_EQ(prompt->text(), "Getting the keyboard\u2026");
    EXPECT_FALSE(configurator.keyboardTaken());
    source.inject(keyEvent(pvl::TapEventType::KeyDown, 11));
    // Half the delay passes first and then a whole one, one and a half in total, so the two checks
    // lie clearly before and after the moment the keyboard is taken.
    advance(PVLKeyboardShortcutHandler::kSourceDelay / 2);
    EXPECT_EQ(prompt->text(), "Getting the keyboard\u2026");
    advance(PVLKeyboardShortcutHandler::kSourceDelay);
    EXPECT_TRUE(configurator.keyboardTaken());
    EXPECT_EQ(prompt->text(), "Type the keys of the sequence");
    // The key with code 11, injected during the wait, must not turn up in the sequence.
    EXPECT_TRUE(configurator.keys().isEmpty());
    for (auto type : {pvl::TapEventType::KeyDown, pvl::TapEventType::KeyUp}) {
        pvl::TapEvent e = keyEvent(type, 0);
        // The keyboard type travels with the event. The sheet takes it over, and it ends up in the
        // stored sequence as 40.
        e.setIntegerValueField(pvl::TapEventField::KeyboardEventKeyboardType, 40);
        source.inject(e);
        advance(0);
    }
    // The widgets are brought up to date from the model before the table is read. Row 1 is the
    // release, and column 4 shows the state.
    sheet->refresh();
    auto* table = qobject_cast<QTableWidget*>(sheet->fieldWidget(Configurator::kTableView));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(1, 4)->text(), "Key UP");
    EXPECT_EQ(configurator.usedKeyboardType(), 40);
    sheet->beginSheet(nullptr, [&](PVLSheetModel& m, int code) {
        if (code > 0)
            m.saveIntoRow(g);
    });
    qobject_cast<QCheckBox*>(sheet->fieldWidget(Configurator::kUndoCheckbox))->click();
    sheet->saveButton()->click();
    EXPECT_EQ(input.recognizer.delegate(), nullptr);
    EXPECT_FALSE(delegate->currentlyRecordingKeySequence());
    ASSERT_TRUE(g->keySequence());
    EXPECT_EQ(g->keySequence()->keyboardType(), 40);
    EXPECT_TRUE(g->keySequence()->undoAfterwards());
    EXPECT_EQ(g->keySequence()->mixedKeys().size(), 2);
    // Pending events run while the input, the chain and the environment above still exist.
    processEvents();
}

// ---- the Bluetooth LE sheet

class LegacyBluetoothSheetTest : public LegacyTriggerSheetsTest
{
protected:
    void SetUp() override
    {
        LegacyTriggerSheetsTest::SetUp();
        pvl::DistributedNotificationCenter::setShared(&center);
    }
    void TearDown() override
    {
        // The centre is a member of this fixture, so the shared pointer has to be cleared before
        // the fixture goes; otherwise it would point to a destroyed object.
        pvl::DistributedNotificationCenter::setShared(nullptr);
        LegacyTriggerSheetsTest::TearDown();
    }
    // A sheet on a fake estimator: attached while open.
    std::unique_ptr<Bluetooth> sheetFor(Gesture* g)
    {
        // The sheet hands itself to this callback when it starts to listen, and null when it
        // stops. The pointer kept here is what report() talks to, and a null one shows that the
        // sheet let go.
        auto sheet = std::make_unique<Bluetooth>([this](PVLBluetothRSSIEstimatorDelegate* d) { attached = d; });
        sheet->loadFromRow(g);
        return sheet;
    }
    void report(const QList<PVLBluetoothDeviceSnapshot>& devices)
    {
        // Guards the call below against a sheet that is not listening. The assertion leaves only
        // this helper, and the calling test goes on as failed.
        ASSERT_TRUE(attached);
        attached->bluetoothEstimatorDidUpdateDevices(nullptr, devices);
        processEvents();
    }
    QStringList posted() const
    {
        QStringList out;
        for (const auto& p : bus.log())
            out << p.name + " " + p.object;
        return out;
    }
    // The message of a Trait holds the identifier of the device it belongs to, and that is how a
    // row finds the Trait of a chosen device.
    Trait* sharedTrait(const QString& uuid, const QString& come)
    {
        auto* t = context->insert<Trait>();
        t->setMessage(uuid);
        t->setComeRSSI(come);
        return t;
    }

    // Declared before the centre, which gets its address, so the bus is destroyed last.
    pvl::InMemoryNotificationBus bus;
    pvl::InMemoryDistributedCenter center{&bus};
    PVLBluetothRSSIEstimatorDelegate* attached = nullptr;
    const QList<PVLBluetoothDeviceSnapshot> devices{{"AA-1", "Watch", 2.5, 1.4}, {"BB-2", "Phone", 7, 30}};
};

TEST_F(LegacyBluetoothSheetTest, TheSheetShowsTheTypeAndPreselectsTheStoredDeviceOnce)
{
    struct Case
    {
        qint64 type;
        const char* stored; // the shared Trait's threshold of the type; null: no Trait
        double slider;
        const char* caption;
        const char* defaultText;
    };
    // The default depends on the type: 35, 70, 15 and 0 for 616 to 619. A stored threshold moves
    // the slider but not the default text, and a stored "0" counts as a value rather than as none.
    const Case cases[] = {
        {616, nullptr, 35, "Trigger at distance value:", "(Default: 35)"},
        {616, "12.000000", 12, "Trigger at distance value:", "(Default: 35)"},
        {617, "0", 0, "Trigger at distance value:", "(Default: 70)"},
        {618, nullptr, 15, "Trigger after device was not seen for x seconds:", "(Default: 15)"},
        {619, nullptr, 0, "Trigger at distance value:", "(Default: 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Gesture* g = row(c.type, 11);
        if (c.stored) {
            Trait* t = sharedTrait("BB-2", {});
            // Type 617 keeps its threshold in a field of its own, so a Trait shared by a 616 row
            // and a 617 row can hold both values.
            if (c.type == 617)
                t->setLeaveRSSI(c.stored);
            else
                t->setComeRSSI(c.stored);
            g->setTrait(t);
        }
        auto sheet = sheetFor(g);
        PVLSheetWindow window(std::move(sheet));
        auto& model = static_cast<Bluetooth&>(window.model());
        EXPECT_EQ(model.sliderValue(), c.slider);
        EXPECT_EQ(qobject_cast<QLabel*>(window.fieldWidget(Bluetooth::kDistanceLabel))->text(), c.caption);
        EXPECT_EQ(model.defaultText(), c.defaultText);
        EXPECT_EQ(model.configureActionText(), "Configure Action: " + pvl::PVLData::getGestureNameForID(c.type));
        // OK needs a device in range.
        EXPECT_FALSE(window.saveButton()->isEnabled());
        report({});
        EXPECT_FALSE(window.saveButton()->isEnabled());
        report(devices);
        EXPECT_TRUE(window.saveButton()->isEnabled());
        advance(Bluetooth::kRefreshInterval);
        // The stored device BB-2 is the second in the report, hence row 1. The selection appears
        // with the timed refresh, not with the report itself, which is why an interval has to pass
        // first.
        EXPECT_EQ(model.selectedRow(), c.stored ? 1 : -1);
        // Preselected once: the user's choice stays afterwards.
        model.setSelectedRow(0);
        advance(Bluetooth::kRefreshInterval);
        EXPECT_EQ(model.selectedRow(), 0);
        auto* table = qobject_cast<QTableWidget*>(window.fieldWidget(Bluetooth::kTableView));
        EXPECT_EQ(table->rowCount(), 2);
        EXPECT_EQ(table->item(1, 3)->text(), "30 seconds ago");
        model.cancel();
        EXPECT_EQ(attached, nullptr);
        const int reloads = model.reloads();
        // Three intervals without a reload show that cancelling also stopped the timer.
        advance(3 * Bluetooth::kRefreshInterval);
        EXPECT_EQ(model.reloads(), reloads);
    }
}

TEST_F(LegacyBluetoothSheetTest, OKStoresTheThresholdInTheDevicesTraitAndTellsTheDevices)
{
    // A new row for a device with rows shares their Trait; the threshold is "%f".
    Trait* watch = sharedTrait("AA-1", "35.000000");
    Gesture* other = row(617, 11);
    other->setTrait(watch);
    Gesture* g = row(616, 11);
    ASSERT_TRUE(context->save());
    auto sheet = sheetFor(g);
    report(devices);
    // Row 0 is AA-1. The row has no Trait yet and gets the existing one of that device, whose
    // 35.000000 is overwritten by the new threshold.
    sheet->setSelectedRow(0);
    sheet->setFieldValue(Bluetooth::kDistanceSlider, 4.25);
    EXPECT_EQ(sheet->distanceValueText(), "4.25");
    sheet->confirm();
    EXPECT_EQ(sheet->endCode(), 1);
    EXPECT_EQ(g->trait(), watch);
    EXPECT_EQ(watch->comeRSSI(), "4.250000");
    EXPECT_EQ(g->gestureConfig(), "AA-1");
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(posted(), QStringList{"PVLChangedBTLE AA-1"});

    // A row alone on its Trait takes the other device along (the Part's rule) ...
    Gesture* alone = row(618, 11);
    Trait* own = sharedTrait("CC-3", {});
    alone->setTrait(own);
    sheet = sheetFor(alone);
    report(devices);
    sheet->setSelectedRow(1);
    sheet->setFieldValue(Bluetooth::kDistanceSlider, 20);
    sheet->confirm();
    EXPECT_EQ(alone->trait(), own);
    // The Trait object stays and is renamed from CC-3 to BB-2. Type 618 keeps its seconds in yet
    // another field, checked in the next line.
    EXPECT_EQ(own->message(), "BB-2");
    EXPECT_EQ(own->trait(), "20.000000");

    // ... but a Trait other rows share stays theirs: the row gets the device's own Trait.
    sheet = sheetFor(other);
    report(devices);
    sheet->setSelectedRow(1);
    sheet->confirm();
    // BB-2 already has a Trait from the step before, so the row moves over to it. Renaming the
    // shared one instead would have taken the other row along to the wrong device.
    EXPECT_EQ(other->trait(), own);
    EXPECT_EQ(watch->message(), "AA-1");
    EXPECT_EQ(g->trait(), watch);
    // With no Trait of that device yet, a new one is made.
    Gesture* shared = row(617, 11);
    shared->setTrait(watch);
    sheet = sheetFor(shared);
    report({{"DD-4", "Keys", 1, 0}});
    sheet->setSelectedRow(0);
    sheet->confirm();
    ASSERT_TRUE(shared->trait());
    EXPECT_NE(shared->trait(), watch);
    EXPECT_EQ(shared->trait()->message(), "DD-4");
    EXPECT_EQ(watch->message(), "AA-1");

    // 619 stores only the device; OK without a selected row writes nothing but still
    // saves and tells the row's device.
    Gesture* back = row(619, 11);
    sheet = sheetFor(back);
    report(devices);
    sheet->setSelectedRow(0);
    // The slider value is set only to show that it is dropped: the threshold of the shared Trait
    // is still 4.250000 afterwards.
    sheet->setFieldValue(Bluetooth::kDistanceSlider, 9);
    sheet->confirm();
    EXPECT_EQ(back->trait(), watch);
    EXPECT_EQ(watch->comeRSSI(), "4.250000");
    EXPECT_EQ(back->gestureConfig(), "AA-1");
    sheet = sheetFor(back);
    report(devices);
    sheet->confirm();
    EXPECT_EQ(back->trait(), watch);
    EXPECT_EQ(posted().last(), "PVLChangedBTLE AA-1");
    EXPECT_FALSE(context->hasChanges());
}

// A device name or UUID from the air that looks like a predicate is only a value.
TEST_F(LegacyBluetoothSheetTest, DeviceTextFromTheScannerIsPlainText)
{
    Trait* watch = sharedTrait("AA-1", "35.000000");
    Gesture* other = row(617, 11);
    other->setTrait(watch);
    Gesture* g = row(616, 11);
    // Two rows share this Trait, so it cannot simply be renamed for the other device, and the save
    // has to look for a Trait by the identifier.
    g->setTrait(watch);
    auto sheet = sheetFor(g);
    // Pasted into the text of a predicate, this would become a condition that also matches the
    // Trait of AA-1, and the row would keep it. Passed as a value it matches no Trait, so a new
    // one is made with exactly this message.
    const QString hostile = "x\" OR message != \"";
    report({{hostile, "<b>Name</b> %@", 1, 0}});
    EXPECT_EQ(sheet->tableValue(Bluetooth::kTableView, 0, "name"), "<b>Name</b> %@");
    sheet->setSelectedRow(0);
    sheet->confirm();
    ASSERT_TRUE(g->trait());
    EXPECT_NE(g->trait(), watch);
    EXPECT_EQ(g->trait()->message(), hostile);
    EXPECT_EQ(watch->message(), "AA-1");
}
