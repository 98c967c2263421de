// The sheets of the pointer, preset, HUD, timing and corner settings: the move-mouse
// sheet's live position (a fake pointer and frame on the program's clock), its space bar
// through the local filter and the listen-only key stream, both gone on every end; the
// two preset sheets over the store's presets; the HUD sheet's defaults and colours; the
// custom-click, delay, recognition-pause and corner sheets; and every sheet built from its
// description offscreen, set through its widgets, saved and read back from the row.

#include "LegacyPrefsTestSupport.h"

#include "app/ui/PVLValueStrings.h"
#include "legacyprefs/MoveMouseToPositionWindowController.h"
#include "legacyprefs/PVLCustomClickWindowController.h"
#include "legacyprefs/PVLDelayWC.h"
#include "legacyprefs/PVLDisableGestureRecognitionConfiguratorWC.h"
#include "legacyprefs/PVLHUDActionConfigurator.h"
#include "legacyprefs/PVLMoveMouseToCornerWC.h"
#include "legacyprefs/PVLPresetSelectorWindowController.h"
#include "legacyprefs/PVLSheet.h"
#include "legacyprefs/PVLTogglePresetWC.h"
#include "model/Gesture.h"
#include "model/Preset.h"
#include "platform/events/EventTapChain.h"
#include "preferences/forms/PVLFormService.h"
#include "preferences/forms/PVLFormSheets.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

using Move = MoveMouseToPositionWindowController;

// Fixture that gives the tests a private event tap chain and a movable pointer and window frame.
// The sheets from moveSheet read the pointer and frame through callbacks, so a test moves the
// mouse by assigning the member and then advancing the clock by a timer interval. Key presses
// reach a sheet by two separate routes: Qt events sent to a widget, and spaceElsewhere, which
// delivers into the chain. Rows come from actionRow, are loaded into a sheet, and are read again
// after saveIntoRow.
class LegacyPointerPresetSheetsTest : public LegacyPrefsTest
{
protected:
    void SetUp() override
    {
        LegacyPrefsTest::SetUp();
        // The chain is reached through a global pointer, so it has to be in place before a sheet
        // is loaded and starts to listen.
        pvl::setEventTapChain(&chain);
    }
    void TearDown() override
    {
        // The chain is a member and dies with the fixture. Clearing the global first keeps it from
        // pointing at a destroyed object once the next test begins.
        pvl::setEventTapChain(nullptr);
        LegacyPrefsTest::TearDown();
    }
    // Adds a trigger with the given action under the fixture's global entry and master preset, and
    // saves at once. That save also stores presets created just before, so a test starts from a
    // context without pending changes.
    Gesture* actionRow(qint64 action)
    {
        Gesture* row = PvlRows::addTrigger(*context, global, master, 3, 1, action);
        EXPECT_TRUE(context->save());
        return row;
    }
    // The identifier is fixed by the caller so that the JSON in a row can name the preset. The
    // preset is not saved here; in these tests the next actionRow does that.
    Preset* preset(const QString& name, const QString& identifier, qint64 activated = 0)
    {
        Preset* p = PvlRows::addPreset(*context, name, activated);
        p->setUniqueIdentifier(identifier);
        // Counts up from 10, so the first preset gets 11 and later ones follow in the order of
        // creation.
        p->setOrder(++order);
        return p;
    }
    static QJsonObject object(const QString& json) { return QJsonDocument::fromJson(json.toUtf8()).object(); }
    // A move-mouse sheet over the fake pointer and frame.
    std::unique_ptr<Move> moveSheet()
    {
        // Both callbacks capture the fixture, so the sheet must not outlive the test. They are set
        // before loadFromRow, which starts the timer that uses them.
        auto sheet = std::make_unique<Move>();
        sheet->pointerSource = [this] { return pointer; };
        sheet->frameSource = [this] {
            // Counting the calls lets a test tell whether the frame was asked for at all, which
            // the resulting position alone would not show.
            ++frameQueries;
            return frame;
        };
        return sheet;
    }
    // A space bar pressed in another application, as the key stream reports it.
    void spaceElsewhere(int keyCode = Move::kSpaceKeyCode)
    {
        // Goes straight into the chain and past Qt's event delivery, so the application's event
        // filter never sees this key.
        pvl::TapEvent key(pvl::TapEventType::KeyDown);
        key.setIntegerValueField(pvl::TapEventField::KeyboardEventKeycode, keyCode);
        chain.deliver(key);
    }

    pvl::EventTapChain chain;
    QPointF pointer{300, 200};
    QRectF frame{100, 50, 400, 300};
    int frameQueries = 0;
    int order = 10;
};

} // namespace

TEST_F(LegacyPointerPresetSheetsTest, LivePositionForEveryBase)
{
    const QPointF m(300, 200);
    const QRectF r(100, 50, 400, 300);
    struct Case
    {
        qint64 base;
        QPointF live;
        bool hidden;
    };
    // The base picks the origin that is subtracted from the pointer (300, 200). Base 1 uses the
    // frame's corner (100, 50) and gives (200, 150). Base 2 takes the right edge, 300 - 500 =
    // -200; base 3 the far vertical edge, 200 - 350 = -150; base 4 both. Base 5 uses the centre
    // (300, 200), hence (0, 0). Bases 6 and 9 leave the pointer unchanged but report it as hidden.
    const Case cases[] = {
        {0, {300, 200}, false},   {1, {200, 150}, false}, {2, {-200, 150}, false}, {3, {200, -150}, false},
        {4, {-200, -150}, false}, {5, {0, 0}, false},     {6, {300, 200}, true},   {9, {300, 200}, true},
    };
    for (const Case& c : cases) {
        bool hidden = false;
        EXPECT_EQ(Move::livePosition(c.base, m, r, &hidden), c.live) << c.base;
        EXPECT_EQ(hidden, c.hidden) << c.base;
    }

    // The timer shows it every 0.07 s; the frame is read only for bases 1 to 5.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        auto sheet = moveSheet();
        Gesture* row = actionRow(153);
        row->setAdditionalInteger(QString::number(c.base));
        // Reset right before loading, so the count covers this sheet's load and first tick and
        // nothing from an earlier case.
        frameQueries = 0;
        sheet->loadFromRow(row);
        advance(Move::kTimerInterval);
        EXPECT_EQ(sheet->tempPosition, c.live);
        EXPECT_EQ(sheet->hidePosition, c.hidden ? 1 : 0);
        // A hidden position is still computed and kept in tempPosition; just its label stays
        // empty.
        EXPECT_EQ(sheet->fieldValue(Move::kCurrentPositionLabel).toString(),
                  c.hidden ? QString("") : PVLValueStrings::stringFromPoint(c.live));
        EXPECT_EQ(frameQueries > 0, c.base >= 1 && c.base <= 5);
        // Ends the sheet while the loop still holds it, so its timer and key listener do not run
        // into the next case.
        sheet->cancel();
    }
}

TEST_F(LegacyPointerPresetSheetsTest, SpaceFillsTheFieldsAndSavingWritesTheRow)
{
    Gesture* row = actionRow(153);
    // A shortcut is planted so that the check after saving can show that the sheet clears it.
    row->setShortcut("55,0");
    auto sheet = moveSheet();
    sheet->loadFromRow(row);
    // The row has no stored position yet, and the fields then open empty instead of showing zeros.
    EXPECT_EQ(sheet->xField, "");
    EXPECT_EQ(sheet->yField, "");
    // One tick gives the sheet a current position before the space bar asks for it.
    advance(Move::kTimerInterval);

    // In the program's own window the filter takes the space bar: no blank is typed.
    {
        QLineEdit field;
        field.show();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
        // sendEvent passes through the application's event filters before the widget. The sheet's
        // filter consumes the press there, so the line edit stays empty while the sheet fills its
        // own fields with two decimals.
        QApplication::sendEvent(&field, &press);
        EXPECT_EQ(field.text(), "");
        EXPECT_EQ(sheet->xField, "300.00");
        EXPECT_EQ(sheet->yField, "200.00");
        // The filter must take nothing but the space bar, or typing in the program would stop
        // working while the sheet is open.
        QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
        QApplication::sendEvent(&field, &letter);
        EXPECT_EQ(field.text(), "a");
    }
    // The line edit was a shown window. Its closing has to be processed before the program counts
    // as having no active window.
    processEvents();
    // The next part stands for a key pressed in another application, so it makes no sense while a
    // window of this program is active; the assertion stops the test in that case.
    ASSERT_FALSE(QApplication::activeWindow());

    // Another application in front: the key stream; other keys do nothing.
    sheet->toggleRelativePosition(1);
    // Changing the base drops the coordinates already filled in: 300.00 was measured from another
    // origin.
    EXPECT_EQ(sheet->xField, "");
    // The position for the new base is computed on the next tick, so the clock moves before the
    // key arrives.
    advance(Move::kTimerInterval);
    spaceElsewhere(0);
    EXPECT_EQ(sheet->xField, "");
    spaceElsewhere();
    // With base 1 the frame's corner is subtracted: 300 - 100 = 200 and 200 - 50 = 150.
    EXPECT_EQ(sheet->xField, "200.00");
    EXPECT_EQ(sheet->yField, "150.00");

    sheet->setFieldValue(Move::kXField, "12.5");
    sheet->setFieldValue(Move::kYField, "300");
    sheet->confirm();
    EXPECT_EQ(sheet->endCode(), 1);
    // The monitors go when the sheet ends, not when the row is written. saveIntoRow still works on
    // the ended sheet because the field values remain.
    EXPECT_FALSE(sheet->monitorsInstalled());
    sheet->saveIntoRow(row);
    // The stored text keeps the shortest form of the numbers, while the fields show two decimals
    // when the same row is reopened below.
    EXPECT_EQ(row->launchPath(), "{12.5, 300}");
    EXPECT_EQ(row->additionalInteger(), "1");
    EXPECT_EQ(row->action(), 153);
    EXPECT_EQ(row->shortcut(), "");

    // A stored position opens in the fields; a base of 6 copies the raw pointer.
    auto again = moveSheet();
    row->setAdditionalInteger("6");
    again->loadFromRow(row);
    EXPECT_EQ(again->xField, "12.50");
    EXPECT_EQ(again->yField, "300.00");
    advance(Move::kTimerInterval);
    spaceElsewhere();
    // Base 6 hides the label but the space bar still works, and the frame is not subtracted: the x
    // is 300, not 200.
    EXPECT_EQ(again->xField, "300.00");
    again->cancel();
}

// Runs the same sheet through four ways of ending and then probes the three things it had
// installed: the chain for the key stream, the moved pointer for the timer, and a typed blank for
// the filter.
TEST_F(LegacyPointerPresetSheetsTest, EveryEndRemovesTimerFilterAndKeyStream)
{
    // The chain wants key-down events as long as some listener asks for them. No other listener is
    // added here, so this tells whether the sheet is still listening.
    const auto listening = [this] { return chain.wants(pvl::TapEventType::KeyDown); };
    for (const char* how : {"save", "cancel", "escape", "destroyed"}) {
        SCOPED_TRACE(how);
        Gesture* row = actionRow(153);
        auto window = std::make_unique<PVLSheetWindow>(moveSheet());
        // The window owns the sheet, so this reference dangles after window.reset(). The checks on
        // the sheet further down are therefore guarded by the window pointer.
        auto& sheet = static_cast<Move&>(window->model());
        sheet.loadFromRow(row);
        EXPECT_TRUE(listening());
        EXPECT_TRUE(sheet.monitorsInstalled());
        // Copied into a string because comparing the char pointers with the literals would compare
        // addresses, not text.
        const std::string h = how;
        if (h == "save")
            window->saveButton()->click();
        else if (h == "cancel")
            window->cancelButton()->click();
        else if (h == "escape")
            window->reject();
        else
            window.reset();
        EXPECT_FALSE(listening());
        if (window) {
            EXPECT_FALSE(sheet.monitorsInstalled());
        }
        // Nothing fires any more.
        pointer = {1, 1};
        // One second covers about fourteen timer intervals of 0.07 s, so a timer still running
        // would have copied the new pointer (1, 1) into tempPosition.
        advance(1);
        if (window) {
            EXPECT_NE(sheet.tempPosition, QPointF(1, 1));
        }
        QLineEdit field;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
        QApplication::sendEvent(&field, &press);
        // Without the filter the blank is typed as usual. In the destroyed case this also sends an
        // event after the sheet is gone, which a filter left behind would still receive.
        EXPECT_EQ(field.text(), " ");
        pointer = {300, 200};
    }
}

TEST_F(LegacyPointerPresetSheetsTest, PresetSelectorChoosesMasterAndAdditionalPresets)
{
    preset("Work", "W");
    preset("Home", "H");
    preset("Games", "G");
    Gesture* row = actionRow(139);
    // Two masters: the last one enumerated wins; true and 1 alike.
    row->setLaunchPath(R"({"G":2,"H":true,"W":2,"gone":1})");
    PVLPresetSelectorWindowController sheet;
    sheet.loadFromRow(row);
    ASSERT_TRUE(sheet.selectedMasterPreset);
    // QJsonObject enumerates its keys in sorted order, G, H, W, gone. G is taken as master first
    // and W then replaces it.
    EXPECT_EQ(sheet.selectedMasterPreset->uniqueIdentifier(), "W");
    // Rows are looked up by identifier, since the fixture's own master preset is in the table too
    // and fixed row numbers would depend on the sorting.
    const int work = sheet.rowOfPreset("W");
    const int home = sheet.rowOfPreset("H");
    const int games = sheet.rowOfPreset("G");
    EXPECT_EQ(sheet.objectValueForColumn("MasterColumn", work), "New Master");
    EXPECT_EQ(sheet.objectValueForColumn("MasterColumn", home), "");
    EXPECT_EQ(sheet.objectValueForColumn("Enabled", home), true);
    // Games was stored with 2 but lost the master role to Work. It does not fall back to being an
    // enabled additional preset.
    EXPECT_EQ(sheet.objectValueForColumn("Enabled", games), false);

    // The master cannot be switched off in the list.
    sheet.additionalPresetEnabledToggled(work);
    EXPECT_EQ(sheet.objectValueForColumn("Enabled", work), true);
    // A new master; the old one left out, Home switched off (0), Games on (1).
    sheet.setFieldValue(PVLPresetSelectorWindowController::kMasterChooser, "G");
    sheet.additionalPresetEnabledToggled(home);
    // Work is no longer master, so it can be toggled now. Two toggles cancel out: it goes on and
    // off again and is stored as 0.
    sheet.additionalPresetEnabledToggled(work);
    sheet.additionalPresetEnabledToggled(work);
    sheet.confirm();
    ASSERT_EQ(sheet.endCode(), 1);
    sheet.saveIntoRow(row);
    const QJsonObject stored = object(row->launchPath());
    EXPECT_EQ(stored.value("G").toInt(), 2);
    // toInt returns the fallback -1 for a missing key or a boolean, so this proves that a number 0
    // was written, not that the key was dropped.
    EXPECT_EQ(stored.value("H").toInt(-1), 0);
    EXPECT_EQ(stored.value("W").toInt(-1), 0);
    // toBool does not convert numbers, so the entry read as 1 comes back as a JSON true.
    EXPECT_EQ(stored.value("gone").toBool(), true) << "identifiers of removed presets are written back";
    // The name of the chosen master is kept beside the JSON, in the additional action string.
    EXPECT_EQ(row->additionalActionString(), "Games");
    EXPECT_EQ(row->action(), 139);
    EXPECT_EQ(row->shortcut(), "");

    // A preset enabled and then chosen as master is stored once, with 2.
    PVLPresetSelectorWindowController second;
    row->setLaunchPath(R"({"H":1})");
    second.loadFromRow(row);
    second.setFieldValue(PVLPresetSelectorWindowController::kMasterChooser, "H");
    second.confirm();
    second.saveIntoRow(row);
    EXPECT_EQ(object(row->launchPath()), (QJsonObject{{"H", 2}}));

    // No master (a stored master that is gone, or no JSON): OK shows the alert and stays.
    for (const char* json : {R"({"gone":2})", "not json"}) {
        PVLPresetSelectorWindowController none;
        row->setLaunchPath(json);
        none.loadFromRow(row);
        EXPECT_FALSE(none.selectedMasterPreset);
        // The fake desktop keeps its alerts across the loop, so the count is taken before confirm
        // and compared with one more afterwards.
        const int alerts = int(desktop.alertsShown().size());
        none.confirm();
        EXPECT_FALSE(none.hasEnded());
        ASSERT_EQ(desktop.alertsShown().size(), alerts + 1);
        EXPECT_EQ(desktop.alertsShown().last().messageText, "No Preset Selected");
        EXPECT_EQ(desktop.alertsShown().last().informativeText, "Please select a master preset to activate.");
    }
}

TEST_F(LegacyPointerPresetSheetsTest, ToggleSheetMarksPresetsAndFollowsTheStoresMaster)
{
    preset("Work", "W");
    Preset* home = preset("Home", "H");
    Gesture* row = actionRow(258);
    row->setLaunchPath(R"({"W":1,"H":false,"x":0})");
    PVLTogglePresetWC sheet;
    sheet.loadFromRow(row);
    // Loading keeps the entries that are on, with 1 read as true. The false H and the 0 for x are
    // left out of the map, so they are not written back either.
    EXPECT_EQ(sheet.enabledPresets, (QVariantMap{{"W", true}}));
    const int defaultRow = sheet.rowOfPreset(master->uniqueIdentifier());
    EXPECT_EQ(sheet.objectValueForColumn("MasterColumn", defaultRow), "Master");
    // Any preset can be marked, the master too; unmarking stores false.
    sheet.additionalPresetEnabledToggled(defaultRow);
    // Work was loaded as marked, so this unmarks it. Its key stays in the map with false and
    // appears so in the saved JSON.
    sheet.additionalPresetEnabledToggled(sheet.rowOfPreset("W"));
    EXPECT_EQ(sheet.objectValueForColumn("Toggle", defaultRow), true);
    master->setActivated(1);
    home->setActivated(2);
    // The Master column reads the activated value from the store on each call, where 2 marks the
    // master and 1 does not. The change shows at once without reloading the sheet.
    EXPECT_EQ(sheet.objectValueForColumn("MasterColumn", defaultRow), "");
    EXPECT_EQ(sheet.objectValueForColumn("MasterColumn", sheet.rowOfPreset("H")), "Master");
    sheet.save();
    sheet.saveIntoRow(row);
    // Comparing the whole object also shows what is absent: H was never toggled here, and x was
    // dropped on loading. The preset selector differs, as it writes unknown identifiers back.
    EXPECT_EQ(object(row->launchPath()), (QJsonObject{{master->uniqueIdentifier(), true}, {"W", false}}));
    EXPECT_EQ(row->action(), 258);

    // The table model over the presets: one row each, the checkbox column checkable.
    QAbstractItemModel* model = sheet.tableModel(PVLPresetTableSheet::kTable);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->rowCount(), sheet.numberOfRowsInTableView());
    // Column 2 holds the checkbox and column 0 the preset's name.
    const QModelIndex check = model->index(sheet.rowOfPreset("H"), 2);
    EXPECT_EQ(model->data(check, Qt::CheckStateRole), Qt::Unchecked);
    // Setting the check state through the model changes the sheet's map, as a click in the table
    // would. The row keeps its saved JSON, since nothing is saved after this.
    EXPECT_TRUE(model->setData(check, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(model->data(check, Qt::CheckStateRole), Qt::Checked);
    EXPECT_EQ(model->data(model->index(sheet.rowOfPreset("H"), 0), Qt::DisplayRole), "Home");
}

TEST_F(LegacyPointerPresetSheetsTest, HUDSheetDefaultsColoursAndRoundTrip)
{
    Gesture* row = actionRow(254);
    PVLHUDActionConfigurator sheet;
    sheet.loadFromRow(row);
    sheet.save();
    sheet.saveIntoRow(row);
    QJsonObject stored = object(row->launchPath());
    // An untouched sheet writes all five keys. Colour components run from 0 to 255, so the default
    // is a tenth of full (25.5) for the three colours and 0.68 of full (173.4) for alpha.
    EXPECT_EQ(stored,
              (QJsonObject{{"PVLActionHUDTitle", ""},
                           {"PVLActionHUDDetail", ""},
                           {"PVLActionHUDBackground", "25.500000, 25.500000, 25.500000, 173.400000"},
                           {"PVLActionHUDDuration", 0.9},
                           {"PVLActionHUDSlideDirection", 0}}));
    EXPECT_EQ(row->action(), 254);

    // Three numbers open with alpha 255 and are written back with four; a missing key
    // takes the sheet's default, not a transparent 0-second HUD.
    row->setLaunchPath(R"({"PVLActionHUDTitle":"T","PVLActionHUDBackground":"10, 20, 30"})");
    PVLHUDActionConfigurator reopened;
    reopened.loadFromRow(row);
    EXPECT_EQ(reopened.color().alpha(), 255);
    reopened.setFieldValue(PVLHUDActionConfigurator::kDuration, "2.5");
    reopened.setFieldValue(PVLHUDActionConfigurator::kDirection, 3);
    // Saving into the row takes the current field values even though the sheet was not confirmed;
    // ending the sheet and writing the row are separate steps.
    reopened.saveIntoRow(row);
    stored = object(row->launchPath());
    EXPECT_EQ(stored.value("PVLActionHUDBackground").toString(), "10.000000, 20.000000, 30.000000, 255.000000");
    EXPECT_EQ(stored.value("PVLActionHUDDuration").toDouble(), 2.5);
    EXPECT_EQ(stored.value("PVLActionHUDSlideDirection").toInt(), 3);
    EXPECT_EQ(stored.value("PVLActionHUDTitle").toString(), "T");

    row->setLaunchPath("not json");
    PVLHUDActionConfigurator broken;
    broken.loadFromRow(row);
    // Text that does not parse is treated like an empty row, so the sheet opens with its full
    // defaults.
    EXPECT_EQ(broken.showDuration, 0.9);
    EXPECT_EQ(PVLColorString::fromComponents(broken.backgroundColor), "25.500000, 25.500000, 25.500000, 173.400000");
}

TEST_F(LegacyPointerPresetSheetsTest, SmallSheetsKeepTheirValues)
{
    // Custom click: the click string both ways; no cancel button.
    Gesture* click = actionRow(119);
    click->setLaunchPath("2001048576");
    click->setAdditionalActionString("2");
    PVLCustomClickWindowController custom;
    custom.loadFromRow(click);
    // The click string is a three-character code followed by the modifier mask: "2001048576"
    // splits into "200" for index 3 and "1048576".
    EXPECT_EQ(custom.selectedMouseClickIndex, 3);
    EXPECT_EQ(custom.modifierBitmask, "1048576");
    EXPECT_EQ(custom.customClickUpDownMode, 2);
    EXPECT_TRUE(custom.description().cancelTitle.isEmpty());
    custom.setFieldValue(PVLCustomClickWindowController::kClickType, 2);
    custom.saveIntoRow(click);
    // Index 2 has the code "001", and the mask follows unchanged, giving "001" + "1048576".
    EXPECT_EQ(click->launchPath(), "0011048576");
    EXPECT_EQ(click->additionalActionString(), "2");

    // Delay: a value still being typed is kept by Save.
    Gesture* delay = actionRow(129);
    PVLDelayWC delaySheet;
    EXPECT_EQ(delaySheet.delay(), 0);
    delaySheet.loadFromRow(delay);
    delaySheet.setFieldValue(PVLSecondsSheet::kField, "1.25");
    delaySheet.confirm();
    EXPECT_EQ(delaySheet.endCode(), 1);
    EXPECT_EQ(delaySheet.delay(), 1.25);
    delaySheet.saveIntoRow(delay);
    EXPECT_EQ(delay->launchPath(), "1.25");

    PVLDisableGestureRecognitionConfiguratorWC pause;
    EXPECT_EQ(pause.gestureDisableTime(), 0.5);
    EXPECT_EQ(pause.fieldValue(PVLSecondsSheet::kField), "0.5");
    Gesture* pauseRow = actionRow(144);
    pauseRow->setLaunchPath("oops");
    pause.loadFromRow(pauseRow);
    // Text that is not a number leaves the default of 0.5 in place instead of turning the pause
    // into 0.
    EXPECT_EQ(pause.gestureDisableTime(), 0.5);

    // Corner: no repeatDelay shows 0 and writes 0.
    Gesture* corner = actionRow(0);
    corner->setTriggerOnDown(1);
    PVLMoveMouseToCornerWC cornerSheet;
    cornerSheet.loadFromRow(corner);
    // The checkbox mirrors triggerOnDown: 1 opens it checked, and clearing it writes 0 below.
    EXPECT_TRUE(cornerSheet.allowDragging);
    EXPECT_EQ(cornerSheet.fieldValue(PVLMoveMouseToCornerWC::kDelay), "0");
    cornerSheet.setFieldValue(PVLMoveMouseToCornerWC::kAllowDragging, false);
    cornerSheet.confirm();
    cornerSheet.saveIntoRow(corner);
    EXPECT_EQ(corner->triggerOnDown(), 0);
    EXPECT_EQ(corner->repeatDelay(), 0);
}

// Drives the sheets as a user would, from the registry through the real window and its Save
// button. Each case gives a class name, an action for the row, a function that works the widgets
// and one that reads the row afterwards.
TEST_F(LegacyPointerPresetSheetsTest, EverySheetOpensFromTheFormsRegistryAndWritesTheRow)
{
    // The registry finds sheets by class name, so the legacy ones have to be registered before
    // hasSheet and showSheet can know them.
    PVLSheets::registerLegacySheets();
    preset("Work", "W");
    struct Case
    {
        QString className;
        qint64 action;
        std::function<void(PVLSheetWindow&)> set;
        std::function<void(Gesture*)> check;
    };
    const auto edit = [](PVLSheetWindow& w, const QString& id, const QString& text) {
        auto* line = qobject_cast<QLineEdit*>(w.fieldWidget(id));
        ASSERT_TRUE(line) << id.toStdString();
        line->setText(text);
        // setText does not emit textEdited, which Qt keeps for typing by the user, so the signal
        // is sent by hand to make the sheet notice the change.
        emit line->textEdited(text);
    };
    const auto choose = [](PVLSheetWindow& w, const QString& id, const QVariant& value) {
        auto* popup = qobject_cast<QComboBox*>(w.fieldWidget(id));
        ASSERT_TRUE(popup) << id.toStdString();
        // The entry is found by its stored value and not by its position or title, so reordering
        // the popup does not break the cases.
        const int index = popup->findData(value);
        ASSERT_GE(index, 0);
        popup->setCurrentIndex(index);
        // As with the line edit, choosing an index in code does not emit activated; the popup has
        // to announce it as if the user had picked it.
        emit popup->activated(index);
    };
    const Case cases[] = {
        {"MoveMouseToPositionWindowController", 153,
         [&](PVLSheetWindow& w) {
             // The base comes first, because changing it empties the coordinate fields and would
             // wipe out values entered earlier.
             choose(w, Move::kPositionDropdown, 5);
             edit(w, Move::kXField, "-4");
             edit(w, Move::kYField, "8.25");
         },
         [](Gesture* r) {
             EXPECT_EQ(r->launchPath(), "{-4, 8.25}");
             EXPECT_EQ(r->additionalInteger(), "5");
         }},
        {"PVLCustomClickWindowController", 119,
         [&](PVLSheetWindow& w) {
             choose(w, PVLCustomClickWindowController::kClickType, 1);
             edit(w, PVLCustomClickWindowController::kModifiers, "131072");
         },
         [](Gesture* r) { EXPECT_EQ(r->launchPath(), "010131072"); }},
        {"PVLDelayWC", 129, [&](PVLSheetWindow& w) { edit(w, PVLSecondsSheet::kField, "3"); },
         [](Gesture* r) { EXPECT_EQ(r->launchPath(), "3"); }},
        {"PVLDisableGestureRecognitionConfiguratorWC", 144,
         [&](PVLSheetWindow& w) { edit(w, PVLSecondsSheet::kField, "0.75"); },
         [](Gesture* r) { EXPECT_EQ(r->launchPath(), "0.75"); }},
        {"PVLPresetSelectorWindowController", 139,
         [&](PVLSheetWindow& w) { choose(w, PVLPresetSelectorWindowController::kMasterChooser, "W"); },
         [](Gesture* r) {
             // The exact text shows compact JSON with the chosen master alone; presets that were
             // never touched get no entry.
             EXPECT_EQ(r->launchPath(), R"({"W":2})");
             EXPECT_EQ(r->additionalActionString(), "Work");
         }},
        {"PVLTogglePresetWC", 258,
         [](PVLSheetWindow& w) {
             // The checkbox is set through the table model instead of a widget. The cast relies on
             // the class name of this case, which decides the type of the window's model.
             auto& sheet = static_cast<PVLTogglePresetWC&>(w.model());
             QAbstractItemModel* m = sheet.tableModel(PVLPresetTableSheet::kTable);
             m->setData(m->index(sheet.rowOfPreset("W"), 2), Qt::Checked, Qt::CheckStateRole);
         },
         [](Gesture* r) { EXPECT_EQ(r->launchPath(), R"({"W":true})"); }},
        {"PVLHUDActionConfigurator", 254,
         [&](PVLSheetWindow& w) {
             edit(w, PVLHUDActionConfigurator::kTitle, "Hello");
             choose(w, PVLHUDActionConfigurator::kDirection, 2);
             auto* colour = qobject_cast<QPushButton*>(w.fieldWidget(PVLHUDActionConfigurator::kBackground));
             ASSERT_TRUE(colour);
             // The button carries the colour as text, so the default can be checked without
             // opening a colour dialog.
             EXPECT_EQ(colour->text(), "25.500000, 25.500000, 25.500000, 173.400000");
         },
         [](Gesture* r) {
             const QJsonObject o = QJsonDocument::fromJson(r->launchPath().toUtf8()).object();
             EXPECT_EQ(o.value("PVLActionHUDTitle").toString(), "Hello");
             EXPECT_EQ(o.value("PVLActionHUDSlideDirection").toInt(), 2);
         }},
        {"PVLMoveMouseToCornerWC", 0, [&](PVLSheetWindow& w) { edit(w, PVLMoveMouseToCornerWC::kDelay, "1.5"); },
         [](Gesture* r) { EXPECT_EQ(r->repeatDelay(), 1.5); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className.toStdString());
        ASSERT_TRUE(PVLFormSheets::shared().hasSheet(c.className));
        Gesture* row = actionRow(c.action);
        PVLFormService service;
        // The service holds the row being edited, and the sheet opened with it writes to that row
        // when Save is clicked.
        service.loadFormForTrigger(row, true);
        PVLFormSheet* opened = PVLFormSheets::shared().showSheet(c.className, service, nullptr);
        ASSERT_TRUE(opened);
        auto* window = qobject_cast<PVLSheetWindow*>(opened->dialog());
        ASSERT_TRUE(window);
        EXPECT_EQ(window->objectName(), c.className);
        c.set(*window);
        // This one click ends the sheet, writes the row and saves the store. The test calls
        // neither saveIntoRow nor save itself, so the checks below cover that whole path.
        window->saveButton()->click();
        EXPECT_EQ(opened->endCode(), 1);
        c.check(row);
        EXPECT_FALSE(context->hasChanges()) << "the store was saved";
        // Objects released with deleteLater wait for an event loop that does not run here. Sending
        // the deferred deletes clears them before the next sheet opens, so opened and window must
        // not be used after this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // After all the sheets have closed nobody listens for keys, so the move-mouse sheet also
    // removes its listener when it is opened through the registry.
    EXPECT_FALSE(chain.wants(pvl::TapEventType::KeyDown));
}
