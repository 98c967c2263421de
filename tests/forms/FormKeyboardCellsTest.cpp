#include "FormCellHarness.h"

#include "../input/keyboard/KeyboardFixture.h"
#include "../input/mouse/EventHandlerFixture.h"

#include "actions/PVLKeyNames.h"
#include "platform/sim/SimPermissions.h"
#include "preferences/ConfigDicts/PVLConfigDicts.h"
#include "preferences/ConfigDicts/PVLFormConfigKeyboard.h"
#include "preferences/PVLPreferencesNotifications.h"
#include "preferences/forms/PVLFormCellRegistry.h"
#include "preferences/forms/PVLFormModifiers.h"
#include "preferences/forms/PVLFormShortcutRecorderCell.h"

#include <QShortcut>
#include <QTest>
#include <functional>

namespace {

constexpr qint64 kKeyboardClass = 9;
constexpr quint64 kShift = 0x20000;
constexpr quint64 kControl = 0x40000;
constexpr quint64 kOption = 0x80000;
constexpr quint64 kCommand = 0x100000;
constexpr quint64 kFn = 0x800000;
constexpr quint64 kRightOptionBit = 0x40;
constexpr qint64 kKeyboardType = 45;

// The application delegate's flags and the event handler's fetch as the recorder
// switches them, stamped with the seconds since the test began.
class RecordingHost : public PVLShortcutRecordingHost
{
public:
    bool accessibilityApiEnabled() const override { return accessibility; }
    void setCurrentlyRecordingShortcutNewUI(bool on) override { note(on ? "window on" : "window off"); }
    void enableShortcutFetch() override { note("fetch on"); }
    void disableShortcutFetch() override { note("fetch off"); }
    qint64 lastUsedKeyboardType() const override { return kKeyboardType; }

    void note(const QString& what) { log << what + "@" + QString::number(elapsed(), 'g', 3); }

    bool accessibility = true;
    std::function<double()> elapsed;
    QStringList log;
};

// The hot-key operations as the keyboard form runs them, stamped the same way.
class RecordingHotKeys : public PVLKeyboardHotKeyOperations
{
public:
    void resetKeyboardHandler() override { note("reset handler"); }
    void resetHotkeys() override { note("reset table"); }
    void registerAllHotKeys() override { note("register all"); }
    void registerAllHotkeysForCurrentApp() override { note("register app"); }
    void unregisterAll() override { note("unregister all"); }

    void note(const QString& what) { log << what + "@" + QString::number(elapsed(), 'g', 3); }

    std::function<double()> elapsed;
    QStringList log;
};

// The action selector popover as the recorder cell sees it.
class SelectorDelegate : public QObject, public PVLFormShortcutRecorderDelegate
{
public:
    void changeValueForFormElement(const PVLFormItemPtr& element, const QVariant& newValue) override
    {
        received << std::make_pair(element, newValue);
    }
    QList<std::pair<PVLFormItemPtr, QVariant>> received;
};

} // namespace

class FormKeyboardCellsTest : public FormCellHarness
{
protected:
    void SetUp() override
    {
        FormCellHarness::SetUp();
        PVLRegisterConfigDicts();
        start = clock.now();
        host.elapsed = hotKeys.elapsed = [this] { return clock.now() - start; };
        PVLShortcutRecordingHost::setShared(&host);
        PVLKeyboardHotKeyOperations::setShared(&hotKeys);
    }
    void TearDown() override
    {
        PVLShortcutRecordingHost::setShared(nullptr);
        PVLKeyboardHotKeyOperations::setShared(nullptr);
        FormCellHarness::TearDown();
    }

    // A keyboard-shortcut trigger (running action 1) with the keyboard form shown.
    Gesture* showKeyboardForm(const std::function<void(Gesture*)>& fill = {})
    {
        Gesture* g = addStoredTrigger(0);
        g->setIsTouchpad(kKeyboardClass);
        if (fill)
            fill(g);
        // The list shows keyboard shortcuts, so that the trigger stays selected in it
        // when the list reloads after a save.
        auto* menu = dynamic_cast<PVLTopMenuVC*>(root->topMenu());
        if (menu)
            menu->activateTriggerWithTag(kKeyboardClass);
        advance(1.5);
        selectAndBuild(g);
        return g;
    }
    PVLFormShortcutRecorderCell* recorderCell() const
    {
        return qobject_cast<PVLFormShortcutRecorderCell*>(cellFor(PVLFormConfigKeyboard::kShortcutSettings));
    }
    // Records the combination in the cell's recorder, then lets the saves and the
    // rebuild that follow run.
    void record(PVLFormShortcutRecorderCell* cell, qint64 keyCode, quint64 flags)
    {
        cell->keyboardShortcutRecorder()->startRecording();
        cell->keyboardShortcutRecorder()->keyDown(keyCode, flags);
    }
    void restartLogs()
    {
        start = clock.now();
        host.log.clear();
        hotKeys.log.clear();
    }

    double start = 0;
    RecordingHost host;
    RecordingHotKeys hotKeys;
};

TEST_F(FormKeyboardCellsTest, modifierTogglesShowTheFlagsAndReportTheirSum)
{
    struct Case
    {
        const char* name;
        qint64 stored;
        QString on; // of shift, fn, ctrl, opt, cmd
    };
    const Case cases[] = {
        {"-1 counts as no modifiers", -1, "00000"},
        {"all five", 0x9e0000, "11111"},
        {"caps lock and the left and right bits are ignored", 0x130008, "10001"},
        {"none", 0, "00000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        showForm({[] {
                     PVLFormItemPtr i = field("modifierKeys", "modifierKeys", PVLFormTypeModifiers);
                     return QList<PVLFormItemPtr>{i};
                 }},
                 [&c](Gesture* g) { g->setModifierKeys(c.stored); });
        auto* cell = qobject_cast<PVLFormModifiers*>(cellFor("modifierKeys"));
        ASSERT_TRUE(cell);
        QString on;
        for (QToolButton* b : {cell->shift(), cell->fn(), cell->ctrl(), cell->opt(), cell->cmd()})
            on += b->isChecked() ? '1' : '0';
        EXPECT_EQ(on, c.on);
    }

    // Each toggle is found by its flag; turning on shift and command reports their sum,
    // which the save stores.
    Gesture* g =
        showForm({[] { return QList<PVLFormItemPtr>{field("modifierKeys", "modifierKeys", PVLFormTypeModifiers)}; }});
    auto* cell = qobject_cast<PVLFormModifiers*>(cellFor("modifierKeys"));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->buttonWithTag(1048576), cell->cmd());
    EXPECT_EQ(cell->buttonWithTag(8388608), cell->fn());
    QTest::mouseClick(cell->shift(), Qt::LeftButton);
    QTest::mouseClick(cell->cmd(), Qt::LeftButton);
    EXPECT_EQ(bridge->service().currentFormValues().value("modifierKeys").toLongLong(), 1179648);
    save();
    EXPECT_EQ(g->modifierKeys(), 1179648);
}

TEST_F(FormKeyboardCellsTest, theFnToggleStaysDisabledWithDisableFN)
{
    showForm({[] {
        PVLFormItemPtr i = field("modifierKeys", "modifierKeys", PVLFormTypeModifiers);
        i->formOption = QVariantMap{{"DisableFN", true}};
        return QList<PVLFormItemPtr>{i};
    }});
    auto* cell = qobject_cast<PVLFormModifiers*>(cellFor("modifierKeys"));
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->fn()->isEnabled());
    cell->setDisabled(true);
    EXPECT_FALSE(cell->shift()->isEnabled());
    cell->setDisabled(false);
    EXPECT_TRUE(cell->shift()->isEnabled());
    EXPECT_FALSE(cell->fn()->isEnabled());
}

TEST_F(FormKeyboardCellsTest, bindingStringsAreWrittenAndReadInTheFixedModifierOrder)
{
    struct Written
    {
        quint64 flags;
        qint64 keyCode;
        const char* binding;
    };
    const Written written[] = {
        {kShift | kCommand, 0, "56,55,0"},
        {kFn, 123, "123"}, // the arrow key carries fn by itself
        {kFn | kControl | kCommand, 12, "63,59,55,12"},
        {kFn | kControl | kOption | kShift | kCommand, 40, "63,59,58,56,55,40"},
        {0x10000 | kCommand | 0x8, 40, "55,40"}, // caps lock and the side bits are never written
        {0, -1, "-1"}, // the empty combination
    };
    for (const Written& w : written)
        EXPECT_EQ(PVLFormShortcutRecorderCell::bindingString(w.flags, w.keyCode), QString(w.binding)) << w.binding;

    struct Read
    {
        const char* binding;
        bool shortcut;
        quint64 flags;
        qint64 keyCode;
    };
    const Read read[] = {
        {"63,59,55,12", true, kFn | kControl | kCommand, 12},
        {"55", true, 0, 55}, // two characters: the key, not a modifier
        {"56,55,0", true, kShift | kCommand, 0},
        {"58,40", true, kOption, 40},
        {"", false, 0, 0},
        {"-1", false, 0, 0},
        {"shortcut", false, 0, 0}, // no number: no key (not the key with code 0)
        {"55,", false, 0, 0},
        {"55,99999999", false, 0, 0}, // no key has the code
    };
    for (const Read& r : read) {
        SCOPED_TRACE(r.binding);
        const auto c = PVLFormShortcutRecorderCell::combinationForBindingString(QString::fromLatin1(r.binding));
        ASSERT_EQ(c.has_value(), r.shortcut);
        if (c) {
            EXPECT_EQ(c->flags, r.flags);
            EXPECT_EQ(c->keyCode, r.keyCode);
        }
    }
}

TEST_F(FormKeyboardCellsTest, inTheSelectorPopoverTheBindingGoesToTheDelegate)
{
    // As the popover makes its recorder row: from the registry, delegate first, a value,
    // then the setup without an item.
    std::unique_ptr<PVLFormConfigBaseCell> made(
        PVLFormCellRegistry::shared().makeCell(PVLFormShortcutRecorder, nullptr));
    auto* cell = qobject_cast<PVLFormShortcutRecorderCell*>(made.get());
    ASSERT_TRUE(cell);
    SelectorDelegate selector;
    cell->setDelegate(&selector);
    cell->setValue(QStringLiteral("63,59,55,12"));
    cell->setupWithFieldDictionary();
    EXPECT_EQ(cell->mode(), PVLFormShortcutRecorderCell::Mode::BindingString);
    EXPECT_TRUE(cell->actionsButton()->isHidden());
    EXPECT_EQ(cell->bottomConstraint(), 10);
    PVLShortcutRecorder* recorder = cell->keyboardShortcutRecorder();
    EXPECT_EQ(recorder->combinationFlags(), kFn | kControl | kCommand);
    EXPECT_EQ(recorder->keyCode(), 12);
    EXPECT_TRUE(selector.received.isEmpty()) << "loading reports nothing";

    record(cell, 0, kShift | kCommand);
    record(cell, 123, kFn);
    record(cell, 40, 0); // a key without modifiers may be recorded
    ASSERT_EQ(selector.received.size(), 3);
    for (const auto& r : selector.received)
        EXPECT_FALSE(r.first);
    EXPECT_EQ(selector.received[0].second, QVariant("56,55,0"));
    EXPECT_EQ(selector.received[1].second, QVariant("123"));
    EXPECT_EQ(selector.received[2].second, QVariant("40"));

    // Escape alone ends the recording without a change; a modifier key alone records
    // nothing.
    recorder->startRecording();
    recorder->keyDown(55, kCommand | 0x8);
    recorder->keyDown(PVLShortcutRecorder::kEscapeKeyCode, 0);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(selector.received.size(), 3);

    // The empty combination is the binding "-1".
    recorder->setCombination(-1, -1);
    EXPECT_EQ(selector.received.last().second, QVariant("-1"));
    EXPECT_TRUE(recorder->stringValue().isEmpty());
}

TEST_F(FormKeyboardCellsTest, recordingSwitchesTheWindowFlagFirstAndClearsBothLaterInTheSameOrder)
{
    showKeyboardForm([](Gesture* g) { g->setKeycode(40); });
    PVLFormShortcutRecorderCell* cell = recorderCell();
    ASSERT_TRUE(cell);
    restartLogs();
    record(cell, 38, kCommand);
    // The combination and the end of the recording each clear the flags 0.1 s later.
    EXPECT_EQ(host.log, QStringList({"window on@0", "fetch on@0"}));
    advance(0.09);
    EXPECT_EQ(host.log.size(), 2);
    advance(0.02);
    EXPECT_EQ(host.log,
              QStringList(
                  {"window on@0", "fetch on@0", "window off@0.1", "fetch off@0.1", "window off@0.1", "fetch off@0.1"}));

    // The preferences window resigning ends a recording.
    cell = recorderCell();
    ASSERT_TRUE(cell);
    restartLogs();
    cell->keyboardShortcutRecorder()->startRecording();
    pvl::NotificationCenter::defaultCenter().post(QLatin1String(PVLPreferencesNotifications::kResignMainWindow));
    EXPECT_FALSE(cell->keyboardShortcutRecorder()->isRecording());
    advance(0.1);
    EXPECT_EQ(host.log, QStringList({"window on@0", "fetch on@0", "window off@0.1", "fetch off@0.1"}));

    // Without the accessibility API the recorder records without either.
    restartLogs();
    host.accessibility = false;
    cell->keyboardShortcutRecorder()->startRecording();
    EXPECT_TRUE(cell->keyboardShortcutRecorder()->isRecording());
    EXPECT_TRUE(host.log.isEmpty());
    EXPECT_FALSE(cell->popover());
}

TEST_F(FormKeyboardCellsTest, aRecorderWithoutEitherOptionReportsNothingButSwitchesTheFlags)
{
    showForm({[] { return QList<PVLFormItemPtr>{field("shortcut", "shortcut", PVLFormShortcutRecorder)}; }},
             [](Gesture* g) { g->setShortcut("56,55,0"); });
    auto* cell = qobject_cast<PVLFormShortcutRecorderCell*>(cellFor("shortcut"));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->mode(), PVLFormShortcutRecorderCell::Mode::Inactive);
    EXPECT_EQ(cell->keyboardShortcutRecorder()->keyCode(), -1) << "nothing is loaded";
    restartLogs();
    record(cell, 40, kCommand);
    advance(0.2);
    EXPECT_FALSE(edited());
    EXPECT_EQ(host.log, QStringList({"window on@0", "fetch on@0", "window off@0.1", "fetch off@0.1"}));
}

TEST_F(FormKeyboardCellsTest, theRawDictionaryKeepsLeftAndRightBitsOnlyInTheAdvancedModifiers)
{
    Gesture* g = showKeyboardForm();
    PVLFormShortcutRecorderCell* cell = recorderCell();
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->mode(), PVLFormShortcutRecorderCell::Mode::Raw);
    // A new trigger: an empty recorder with its instruction while it records.
    EXPECT_TRUE(cell->keyboardShortcutRecorder()->stringValue().isEmpty());
    cell->keyboardShortcutRecorder()->startRecording();
    ASSERT_TRUE(cell->popover());
    EXPECT_EQ(cell->popover()->contentViewController()->minimumSize(), QSize(294, 140));
    EXPECT_FALSE(cell->actionsButton()->isHidden());
    EXPECT_EQ(cell->bottomConstraint(), 23);

    cell->keyboardShortcutRecorder()->keyDown(40, kCommand | kOption | 0x8 | kRightOptionBit | 0x10000);
    EXPECT_FALSE(cell->popover());
    advance(PVLFormService::kLoadDelay + PVLConfigurationVC::kRebuildDelay);
    EXPECT_EQ(g->keycode(), 40);
    EXPECT_EQ(g->modifierKeys(), qint64(kCommand | kOption));
    EXPECT_EQ(g->gestureConfig(), QString::number(kCommand | kOption | 0x8 | kRightOptionBit));
    EXPECT_EQ(g->modifierKeysAlternate(), kKeyboardType);
    EXPECT_EQ(g->gestureType(), 0);
    EXPECT_EQ(g->notes(), PVLKeyNames::characterForKey(40));

    // The stored shortcut shows again, advanced modifiers as the number of its text.
    ASSERT_TRUE(recorderCell());
    const QVariantMap shown = bridge->service().currentFormValues().value("shortcutSettings").toMap();
    EXPECT_EQ(shown.value("PVLKeyAdvancedModifiers").toLongLong(), qint64(kCommand | kOption | 0x8 | kRightOptionBit));
    EXPECT_EQ(recorderCell()->keyboardShortcutRecorder()->keyCode(), 40);
}

TEST_F(FormKeyboardCellsTest, theKeyboardFormStoresRepeatAndKeyDownAndRebuildsTheHotKeysTwice)
{
    struct Case
    {
        const char* name;
        int onDown;
        bool repeat;
        qint64 storedOnDown;
        double storedRate;
    };
    const Case cases[] = {
        {"key up by default", 0, false, 0, 0},
        {"key down", 1, false, 1, 0},
        {"repeat forces key down", 0, true, 1, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gesture* g = showKeyboardForm([](Gesture* g) {
            g->setKeycode(40);
            g->setModifierKeys(qint64(kCommand));
            g->setRepeatRate(0.3);
            g->setRepeatDelay(0.3);
        });
        EXPECT_EQ(bridge->service().currentFormValues().value("repeatEnabled").toInt(), 1);
        change("triggerOnDown", c.onDown);
        change("repeatEnabled", c.repeat ? 1 : 0);
        change("repeatRate", 0.5);
        change("repeatDelay", 0.5);
        restartLogs();
        save();
        EXPECT_EQ(g->triggerOnDown(), c.storedOnDown);
        EXPECT_DOUBLE_EQ(g->repeatRate(), c.storedRate);
        EXPECT_DOUBLE_EQ(g->repeatDelay(), c.storedRate);
        EXPECT_EQ(hotKeys.log,
                  QStringList({"reset handler@0", "reset table@0", "register all@0", "register app@0",
                               "unregister all@0.1", "register all@0.1"}));
    }
}

TEST_F(FormKeyboardCellsTest, keysComeFromTheShortcutFetchAndRegisterAtOnceButANewTriggerRegistersNothing)
{
    // The program's own host and hot-key operations, over a real event handler on the
    // simulated event source and a real keyboard input.
    PVLShortcutRecordingHost::setShared(nullptr);
    PVLKeyboardHotKeyOperations::setShared(nullptr);
    pvl::EventTapChain chain;
    pvl::SimEventTapSource source(chain);
    RecordingEventHandlerEnvironment handlerEnv;
    PVLEventHandler handler(handlerEnv, chain);
    PVLEventHandler::setSharedInstance(&handler);
    RecordingKeyboardEnvironment keyboardEnv;
    keyboardEnv.storePtr = delegate->managedObjectContext();
    PVLKeyboardInput input(keyboardEnv, chain);
    PVLKeyboardInput::setShared(&input);
    pvl::SimPermissions permissions;
    permissions.setAccessibilityApiEnabled(true);
    pvl::setPermissions(&permissions);
    // The window and its recorder go before the handler and the keyboard input they
    // hold on to, which live on this test's stack.
    struct Restore
    {
        std::function<void()> closeWindow;
        ~Restore()
        {
            closeWindow();
            pvl::setPermissions(nullptr);
            PVLKeyboardInput::setShared(nullptr);
            PVLEventHandler::setSharedInstance(nullptr);
        }
    } restore{[this] {
        root.reset();
        processEvents();
    }};

    // Saved before anything was recorded: no key, no hot key (not the key with code 0).
    Gesture* g = showKeyboardForm();
    EXPECT_EQ(bridge->service().currentFormValues().value("triggerOnDown").toInt(), 0);
    change("isEnabled", 1);
    advance(0.2);
    EXPECT_FALSE(g->valueForKey("keycode").isValid());
    EXPECT_FALSE(g->valueForKey("notes").isValid());
    EXPECT_EQ(input.center.count(), 0);

    // A key of the program's own windows must not fire while a shortcut is recorded.
    int windowShortcuts = 0;
    QShortcut windowShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_K), recorderCell()->window());
    QObject::connect(&windowShortcut, &QShortcut::activated, [&] { ++windowShortcuts; });

    PVLFormShortcutRecorderCell* cell = recorderCell();
    ASSERT_TRUE(cell);
    QTest::mouseClick(cell->keyboardShortcutRecorder(), Qt::LeftButton);
    advance(0.05);
    ASSERT_TRUE(handler.tapOn(PVLEventHandler::ShortcutFetchTap));
    EXPECT_TRUE(delegate->currentlyRecordingShortcutNewUI());
    QTest::keyClick(cell->keyboardShortcutRecorder()->window(), Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(windowShortcuts, 0);

    // Held modifier keys come first; the key with them is the shortcut, taken from the
    // keyboard for the recorder alone.
    for (auto [keyCode, flags] : {std::pair<qint64, quint64>{55, kCommand | 0x8},
                                  {58, kCommand | kOption | 0x8 | 0x20},
                                  {40, kCommand | kOption | 0x8 | 0x20}}) {
        pvl::TapEvent key(pvl::TapEventType::KeyDown);
        key.setIntegerValueField(pvl::TapEventField::KeyboardEventKeycode, keyCode);
        key.setFlags(flags);
        EXPECT_FALSE(source.inject(key)) << keyCode;
    }
    advance(0);
    EXPECT_EQ(g->keycode(), 40);
    EXPECT_EQ(g->modifierKeys(), 1572864);
    ASSERT_EQ(input.center.count(), 1);
    EXPECT_EQ(input.center.allHotKeys().first()->keyCombo().keyCode, 40);

    // 0.1 s later the recording is over: flags cleared, the keyboard free again.
    advance(0.2);
    EXPECT_FALSE(delegate->currentlyRecordingShortcutNewUI());
    EXPECT_FALSE(delegate->currentlyRecordingShortcut());
    EXPECT_FALSE(handler.tapOn(PVLEventHandler::ShortcutFetchTap));
    EXPECT_EQ(input.center.count(), 1);
}

TEST_F(FormKeyboardCellsTest, importedKeyCodesOutOfRangeShowAnEmptyRecorder)
{
    showKeyboardForm([](Gesture* g) {
        g->setKeycode(70000);
        g->setModifierKeys(qint64(kCommand));
    });
    ASSERT_TRUE(recorderCell());
    EXPECT_EQ(recorderCell()->keyboardShortcutRecorder()->keyCode(), -1);
    EXPECT_TRUE(recorderCell()->keyboardShortcutRecorder()->stringValue().isEmpty());
}
