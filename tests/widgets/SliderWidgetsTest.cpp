// The slider widgets: the base's layout, rounding, side buttons and movement report; the
// volume slider against a simulated output whose listeners run on its own thread; the
// brightness slider and synchronizer against simulated displays; the script slider's
// value script, trigger percentage, timer and side buttons.

#include "PvlLogLines.h"
#include "WidgetTestSupport.h"
#include "app/ui/MIRSliderCell.h"
#include "dispatch/PVLEventSource.h"
#include "platform/audio/AudioOutput.h"
#include "platform/brightness/DisplayBrightness.h"
#include "platform/displays/DisplayService.h"
#include "platform/sim/SimEventPoster.h"
#include "touchbar/PVLTouchBarButton.h"
#include "widgets/PVLBrightnessSlider.h"
#include "widgets/PVLCustomSliderWidget.h"
#include "widgets/PVLVolumeSliderWidget.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Widget settings are handed over as JSON text, so the tests write them as a map and turn them
// into compact JSON here, both for new rows and for the reload test.
QByteArray settings(const QVariantMap& map)
{
    return QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
}

// The simulated audio output, displays and event poster are registered as process-wide pointers to
// members of this fixture. A widget reaches them through those pointers, so it has to be gone
// before TearDown clears them; widgets held in locals of a test body are.
class SliderWidgetTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        // Device 1 must exist and be the default before a widget is made, because the volume
        // slider reads its start value and adds its listener while it is being built. Device id 0
        // stands for no default device.
        audio.setDevice(1, {});
        audio.setDefaultDevice(1);
        pvl::setAudioOutput(&audio);
        pvl::setDisplayBrightness(&brightness);
        pvl::setEventPoster(&poster);
    }
    // Counts the volume changes posted from now on; called after the widget is made, so
    // that the widget has handled each change before it is counted.
    void countPosts()
    {
        volumeChanges =
            pvl::ScopedObserver(center,
                                center.addObserver(PVLVolumeSliderWidget::kVolumeChangedNotification, nullptr,
                                                   [this](const pvl::Notification&) { ++posted; }));
    }
    void TearDown() override
    {
        // The observer goes first because its callback captures this fixture and writes to posted.
        // The pointers are then cleared before the members they point to are destroyed, and the
        // base is torn down last, the reverse of SetUp.
        volumeChanges.reset();
        pvl::setEventPoster(nullptr);
        pvl::setDisplayBrightness(nullptr);
        pvl::setAudioOutput(nullptr);
        WidgetTest::TearDown();
    }

    Gesture* row(qint64 type, const QVariantMap& item = {}, qint64 action = 0, const QString& script = {})
    {
        // The title "Slider" is what turns up in the recorded "perform Slider" entries. The action
        // number selects how a movement is reported, and the launch path carries the handler
        // script.
        Gesture* g = widgetRow(type, "Slider", settings(item));
        g->setAction(action);
        g->setLaunchPath(script);
        return g;
    }
    template <typename W> std::unique_ptr<W> made(Gesture* g)
    {
        auto w = std::make_unique<W>(g, env);
        // Asking for the view builds it, and with it the layout and side buttons the tests look
        // at. AReplyBeforeTheViewOnlyMovesTheReference skips this helper to see a widget without
        // its view.
        w->view();
        return w;
    }
    // The user drags the knob to the value.
    static void drag(PVLSliderWidget& w, double value) { w.slider()->setValue(int(value * PVLSliderWidget::kSteps)); }
    // Waits until the output's thread has posted n volume changes.
    bool waitForPosts(int n)
    {
        // The count runs on from countPosts() and is not reset by a wait, so later waits in one
        // test pass 2, then 3. The output's thread does not follow the test clock, so advance()
        // cannot stand in for this wait; false means the limit ran out.
        return pvlWaitUntil([&] { return posted.load() >= n; }, 10000);
    }

    pvl::SimAudioOutput audio;
    pvl::SimDisplayBrightness brightness;
    pvl::SimEventPoster poster;
    // Atomic because the observer may add to it on the output's thread while the test thread polls
    // it in waitForPosts().
    std::atomic<int> posted{0};
    pvl::ScopedObserver volumeChanges;
};

// ---- the base

TEST_F(SliderWidgetTest, LayoutTable)
{
    const QImage icon = square(22, Qt::red);
    struct Case
    {
        const char* name;
        qint64 type;
        QVariantMap item;
        QByteArray icondata;
        QByteArray knob;
        bool left, right;
        int sliderX, sliderWidth;
        bool imageKnob;
    };
    const QVariantMap both{{"PVLTouchBarShowLeftIconForSlider", true}, {"PVLTouchBarShowRightIconForSlider", true}};
    // The map is taken by value, so the shared "both" stays unchanged and calls can be nested to
    // add several keys.
    auto with = [](QVariantMap m, const QString& k, const QVariant& v) {
        m.insert(k, v);
        return m;
    };
    // Each side button takes 38 from the width: 300 - 2 * 38 leaves 224 for a slider starting at
    // 38. With a width of 50 the rest would be -26 and counts as 0, while the slider still starts
    // at 38. Type 636 has default button pictures; type 638 has none, so asking for its buttons
    // without icon data changes nothing.
    const Case cases[] = {
        {"no width: no slider width", 638, {}, {}, {}, false, false, 0, 0, false},
        {"a negative width counts as none", 638, {{"PVLTBWidgetWidth", -50}}, {}, {}, false, false, 0, 0, false},
        {"the width truncated", 638, {{"PVLTBWidgetWidth", 300.9}}, {}, {}, false, false, 0, 300, false},
        {"buttons without pictures: full width",
         638,
         with(both, "PVLTBWidgetWidth", 300),
         {},
         {},
         false,
         false,
         0,
         300,
         false},
        {"default pictures: two buttons of 38",
         636,
         with(both, "PVLTBWidgetWidth", 300),
         {},
         {},
         true,
         true,
         38,
         224,
         false},
        {"narrower than the buttons: width 0",
         636,
         with(both, "PVLTBWidgetWidth", 50),
         {},
         {},
         true,
         true,
         38,
         0,
         false},
        {"an icon that does not decode leaves the button out",
         636,
         with(with({}, "PVLTouchBarShowLeftIconForSlider", true), "PVLTBWidgetWidth", 300),
         "garbage",
         {},
         false,
         false,
         0,
         300,
         false},
        {"a knob picture: the image slider",
         638,
         {{"PVLTBWidgetWidth", 200}},
         {},
         png(icon),
         false,
         false,
         0,
         200,
         true},
        {"a knob that does not decode: a plain slider",
         638,
         {{"PVLTBWidgetWidth", 200}},
         {},
         "garbage",
         false,
         false,
         0,
         200,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gesture* g = row(c.type, c.item);
        g->setIcondata(c.icondata);
        g->setIcondata3(c.knob);
        std::unique_ptr<PVLSliderWidget> w;
        // The type number in the row does not choose the class by itself here; the test has to
        // make the matching widget, and the base pointer lets both kinds share the checks below.
        if (c.type == 636)
            w = made<PVLVolumeSliderWidget>(g);
        else
            w = made<PVLCustomSliderWidget>(g);
        EXPECT_EQ(w->view()->height(), 40);
        EXPECT_EQ(w->decreaseButton() != nullptr, c.left);
        EXPECT_EQ(w->increaseButton() != nullptr, c.right);
        EXPECT_EQ(w->slider()->geometry(), QRect(c.sliderX, 0, c.sliderWidth, 30));
        EXPECT_EQ(qobject_cast<MIRSliderCell*>(w->slider()) != nullptr, c.imageKnob);
        // The right button begins where the slider ends: 38 + 224 = 262 in the wide case, and 38 +
        // 0 = 38 when no room is left for the slider.
        if (w->increaseButton()) {
            EXPECT_EQ(w->increaseButton()->geometry().x(), c.sliderX + c.sliderWidth);
        }
    }
}

TEST_F(SliderWidgetTest, KnobSettingsReachTheImageSlider)
{
    Gesture* g = row(638,
                     {{"PVLTouchBarSliderDrawKnobIconWhite", true},
                      {"PVLTouchBarSliderDrawKnobBackground", true},
                      {"PVLTBDrawKnobWithoutPadding", true}});
    // The third icon is the knob picture. Without one that decodes the widget makes a plain
    // slider, the cast below gives null, and the three knob settings have nothing to act on.
    g->setIcondata3(png(square(22, Qt::blue)));
    auto w = made<PVLCustomSliderWidget>(g);
    auto* cell = qobject_cast<MIRSliderCell*>(w->slider());
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->knobImageIsTemplate());
    EXPECT_TRUE(cell->drawKnobBackground());
    EXPECT_TRUE(cell->doNotDrawKnobWithPadding());
}

TEST_F(SliderWidgetTest, RoundingTable)
{
    // The comparison is exact, so the result has to be the double closest to two decimals; a float
    // 0.34 widened to double would not match. 0.005f is the halfway case and goes up to 0.01.
    const std::pair<float, double> cases[] = {{0.337f, 0.34}, {1.0f, 1.0}, {0.0f, 0.0}, {0.005f, 0.01}, {0.994f, 0.99}};
    for (const auto& [value, rounded] : cases)
        EXPECT_EQ(PVLSliderWidget::roundedValue(value), rounded) << value;
}

// The movement report of the volume (and brightness) slider by the trigger's action.
TEST_F(SliderWidgetTest, MovementReportLanguageTable)
{
    const QString handler = "function pvlWidgetSliderMoved(v) { return v; }";
    struct Case
    {
        qint64 action;
        QString script;
        QString call;
    };
    // The action picks the language: 252 and 253 give js, 195 and 172 give as, and 206 reports
    // nothing even though a handler is there. A script that lacks the name pvlWidgetSliderMoved is
    // not called; the trigger itself is performed instead. The handler receives the rounded value,
    // 0.34 for a drag to 0.337.
    const Case cases[] = {
        {252, handler, "handler js pvlWidgetSliderMoved(0.34) " + handler},
        {253, handler, "handler js pvlWidgetSliderMoved(0.34) " + handler},
        {195, handler, "handler as pvlWidgetSliderMoved(0.34) " + handler},
        {172, handler, "handler as pvlWidgetSliderMoved(0.34) " + handler},
        {206, handler, ""},
        {252, "no handler here", "perform Slider"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // The previous case's drag wrote its volume to the device. Setting the device up afresh
        // lets this case's knob start from the default volume again, so that the drag to 0.337 is
        // a real movement.
        audio.setDevice(1, {});
        auto w = made<PVLVolumeSliderWidget>(row(636, {{"PVLTBWidgetWidth", 200}}, c.action, c.script));
        env.runners.take();
        env.calls.clear();
        drag(*w, 0.337);
        // Handler runs and performed triggers are recorded in two different lists. Joining them
        // lets one comparison show both which kind of report came and that no second one came with
        // it.
        const QStringList calls = env.runners.take() + env.calls;
        EXPECT_EQ(calls, c.call.isEmpty() ? QStringList() : QStringList{c.call});
    }
}

// ---- the volume slider

TEST_F(SliderWidgetTest, VolumeSideButtonsClampAndReport)
{
    auto w = made<PVLVolumeSliderWidget>(row(636,
                                             {{"PVLTBWidgetWidth", 300},
                                              {"PVLTouchBarShowRightIconForSlider", true},
                                              {"PVLTouchBarShowLeftIconForSlider", true}},
                                             252, "pvlWidgetSliderMoved"));
    w->setSliderValue(0.95);
    // Throws away the writes made so far, so that the list checked below holds just what the click
    // caused.
    audio.takeWrites();
    w->increaseButton()->performClick();
    EXPECT_FLOAT_EQ(w->sliderValue(), 1.0f);
    // Raising the volume also lifts the mute, and the order counts: first the clamped volume 1,
    // then mute 0.
    EXPECT_EQ(audio.takeWrites(), (QStringList{"volume 0x1 1", "mute 0x1 0"}));
    EXPECT_EQ(env.runners.take(), QStringList{"handler js pvlWidgetSliderMoved(1) pvlWidgetSliderMoved"});
    // Pattern 0 plays no haptic; another one does.
    EXPECT_TRUE(env.calls.filter("haptic").isEmpty());
    // Set after the widget was made and still effective on the next click, so the pattern is not
    // fixed at creation.
    defaults->setObject("PVLTouchBarHapticFeedbackRelease", 3);
    w->setSliderValue(0.05);
    w->decreaseButton()->performClick();
    EXPECT_FLOAT_EQ(w->sliderValue(), 0.0f);
    EXPECT_EQ(env.runners.take(), QStringList{"handler js pvlWidgetSliderMoved(0) pvlWidgetSliderMoved"});
    EXPECT_EQ(env.calls.filter("haptic"), QStringList{"haptic 3"});
}

TEST_F(SliderWidgetTest, VolumeChangesElsewhereMoveTheKnobExceptRightAfterTheUser)
{
    auto w = made<PVLVolumeSliderWidget>(row(636, {{"PVLTBWidgetWidth", 200}}));
    countPosts();
    EXPECT_FLOAT_EQ(w->sliderValue(), 0.5f);
    EXPECT_EQ(audio.takeListenerCalls(), QStringList{"add 0x1 main"});
    // The drag's own change comes back through the listener and leaves the knob.
    drag(*w, 0.4);
    // The drag is stamped with the test clock. The age of this stamp decides below whether a
    // volume change from elsewhere may move the knob.
    EXPECT_DOUBLE_EQ(w->lastSliderMovement(), clock.absoluteTime());
    ASSERT_TRUE(waitForPosts(1));
    // The post must have arrived before the clock moves, or the delayed update would not be
    // scheduled yet and the check would prove nothing. 0.05 s is well past the 0.01 s delay.
    advance(0.05);
    EXPECT_FLOAT_EQ(w->sliderValue(), 0.4f);

    // 0.2 s after the drag another program sets 0.8: the knob stays.
    advance(0.15);
    audio.changeElementVolume(1, pvl::AudioOutput::kMainElement, 0.8f);
    ASSERT_TRUE(waitForPosts(2));
    // Ten times the normal 0.01 s delay, so a knob that was merely late would have moved by now.
    // The change is dropped, not put off.
    advance(0.1);
    EXPECT_FLOAT_EQ(w->sliderValue(), 0.4f);

    // 0.6 s after it: the knob follows 0.01 s later.
    advance(0.3);
    audio.changeElementVolume(1, pvl::AudioOutput::kMainElement, 0.7f);
    ASSERT_TRUE(waitForPosts(3));
    // The post alone does not move the knob; the update waits for the clock, which has not
    // advanced since the change.
    EXPECT_FLOAT_EQ(w->sliderValue(), 0.4f);
    advance(0.01);
    EXPECT_FLOAT_EQ(w->sliderValue(), 0.7f);
}

TEST_F(SliderWidgetTest, AChannelTwoOnlyDeviceIsWatchedOnChannelTwo)
{
    pvl::SimAudioOutput::Device d;
    d.channelsOnly = true;
    audio.setDevice(1, d);
    auto w = made<PVLVolumeSliderWidget>(row(636, {{"PVLTBWidgetWidth", 200}}));
    countPosts();
    // The device has no main element to listen to, so the single listener sits on channel 2.
    // Changes on channel 1 therefore cause no notification.
    EXPECT_EQ(audio.takeListenerCalls(), QStringList{"add 0x1 channel 2"});

    // Channel 1 alone: nothing until the 10-second refresh.
    audio.changeElementVolume(1, 1, 0.9f);
    audio.changeElementVolume(1, 2, 0.5f);
    ASSERT_TRUE(waitForPosts(1));
    EXPECT_EQ(posted.load(), 1);
    advance(0.01);
    // The knob shows the mean of the two channels: (0.9 + 0.5) / 2 = 0.7. The earlier change of
    // channel 1 comes along because both are read when channel 2 reports.
    EXPECT_FLOAT_EQ(w->sliderValue(), 0.7f);
    audio.changeElementVolume(1, 1, 0.1f);
    advance(1);
    EXPECT_FLOAT_EQ(w->sliderValue(), 0.7f);
    // 0.01 + 1 + 9.01 makes 10.02 s since the widget was made, just past the 10-second refresh,
    // which picks up (0.1 + 0.5) / 2 = 0.3.
    advance(9.01);
    EXPECT_FLOAT_EQ(w->sliderValue(), 0.3f);
    w.reset();
    EXPECT_EQ(audio.takeListenerCalls(), QStringList{"remove 0x1 channel 2"});
}

TEST_F(SliderWidgetTest, TheListenerFollowsTheDefaultDeviceAndLeavesTheOneItWasAddedTo)
{
    audio.setDevice(2, {});
    auto w = made<PVLVolumeSliderWidget>(row(636, {{"PVLTBWidgetWidth", 200}}));
    EXPECT_EQ(w->listenedDevice(), 1u);
    audio.setDefaultDevice(2);
    // The changed default is noticed at the 10-second refresh. The list below starts with the
    // first add because nothing has been taken from it yet, and it shows the old listener removed
    // before the new one is added.
    advance(10);
    EXPECT_EQ(audio.takeListenerCalls(), (QStringList{"add 0x1 main", "remove 0x1 main", "add 0x2 main"}));
    // Taken down while another device is the default: off the one it was added to.
    audio.setDefaultDevice(1);
    // No time passes after the default goes back to 1, so the widget still listens to device 2.
    // Removing by the current default would leave the listener on device 2 behind.
    w.reset();
    EXPECT_EQ(audio.takeListenerCalls(), QStringList{"remove 0x2 main"});
}

TEST_F(SliderWidgetTest, WithoutADefaultDeviceTheSliderStaysAtZeroAndSaysSo)
{
    auto logger = std::make_shared<PVLLogger>(homePath() + "/Logs");
    // The logger must be in place before the widget is made, because the message is written while
    // the slider looks for its device.
    PVLLogAddLogger(logger);
    audio.setDefaultDevice(0);
    auto w = made<PVLVolumeSliderWidget>(row(636, {{"PVLTBWidgetWidth", 200}}));
    const QStringList lines = pvlLoggedMessages(*logger, "ASL");
    PVLLogRemoveLogger(logger);
    EXPECT_TRUE(lines.contains("Cannot find default output device!")) << lines.join('\n').toStdString();
    EXPECT_EQ(w->view()->width(), 200);
    EXPECT_FLOAT_EQ(w->sliderValue(), 0.0f);
    EXPECT_TRUE(audio.takeListenerCalls().isEmpty());
}

TEST_F(SliderWidgetTest, SinkVolumesAboveOneShowAsOne)
{
    pvl::SimAudioOutput::Device loud;
    loud.volume = 1.5f;
    audio.setDevice(1, loud);
    auto w = made<PVLVolumeSliderWidget>(row(636, {{"PVLTBWidgetWidth", 200}}));
    EXPECT_FLOAT_EQ(w->sliderValue(), 1.0f);
}

// ---- the brightness slider

class BrightnessTest : public SliderWidgetTest
{
protected:
    using D = pvl::SimDisplayBrightness::Display;
    void displays(const QList<D>& list) { brightness.setDisplays(list); }
    void holdControl(bool held) { poster.setHeldModifierFlags(held ? PVLEventSource::kControl : 0); }
};

TEST_F(BrightnessTest, WhichDisplaysTheKnobSets)
{
    struct Case
    {
        const char* name;
        QList<D> displays;
        bool control;
        QStringList writes;
    };
    const D builtIn{1, true};
    const D external{2, false};
    // Despite its name this display still counts as online; it is merely not active. The first
    // case relies on that: one display is active, yet 0x3 is written as well.
    D offline{3, false};
    offline.active = false;
    const Case cases[] = {
        {"one display in use: every online display", {external, offline}, false, {"0x2 0.3", "0x3 0.3"}},
        {"built-in and external: the built-in", {builtIn, external}, false, {"0x1 0.3"}},
        {"control held: the external", {builtIn, external}, true, {"0x2 0.3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        displays(c.displays);
        holdControl(c.control);
        auto w = made<PVLBrightnessSlider>(row(637, {{"PVLTBWidgetWidth", 200}}));
        // Drops whatever creation may have written, so that the comparison covers the drag alone.
        brightness.takeWrites();
        drag(*w, 0.3);
        EXPECT_EQ(brightness.takeWrites(), c.writes);
        EXPECT_EQ(env.calls, QStringList{"perform Slider"});
        env.calls.clear();
    }
}

TEST_F(BrightnessTest, NineDisplaysSetEight)
{
    QList<D> list;
    for (quint32 id = 1; id <= 9; ++id)
        list.append(D{id, true});
    displays(list);
    auto w = made<PVLBrightnessSlider>(row(637, {{"PVLTBWidgetWidth", 200}}));
    drag(*w, 0.6);
    EXPECT_EQ(brightness.takeWrites().size(), 8);
    // The ninth display keeps its starting brightness of 0.5, so the limit of eight cuts off the
    // end of the list.
    EXPECT_FLOAT_EQ(brightness.brightness(9), 0.5f);
}

TEST_F(BrightnessTest, RefreshesFollowTheBuiltInDisplayUnlessControlIsHeld)
{
    // The last value of a display is its brightness. The knob starts at the 0.4 of the built-in
    // one, not at the external's default.
    displays({D{1, true, true, true, false, false, 0.4f}, D{2, false}});
    auto w = made<PVLBrightnessSlider>(row(637, {{"PVLTBWidgetWidth", 200}}));
    EXPECT_FLOAT_EQ(w->sliderValue(), 0.4f);
    // A change elsewhere shows 0.1 s later; 0.96 shows at the right end.
    brightness.changeBrightness(1, 0.96f);
    EXPECT_FLOAT_EQ(w->sliderValue(), 0.4f);
    advance(0.1);
    EXPECT_FLOAT_EQ(w->sliderValue(), 1.0f);
    // Control held: the 5-second refresh is skipped; released, the next one shows it.
    holdControl(true);
    brightness.changeBrightness(1, 0.2f);
    // The clock now stands at 5.3 s, past both the 0.1 s delay after the change and the refresh at
    // 5 s. Neither may move the knob while control is held.
    advance(5.2);
    EXPECT_FLOAT_EQ(w->sliderValue(), 1.0f);
    holdControl(false);
    // This reaches 10.3 s and so takes in the refresh at 10 s, the first one after control is
    // released.
    advance(5);
    EXPECT_FLOAT_EQ(w->sliderValue(), 0.2f);
}

TEST_F(BrightnessTest, SideButtonsRunTheBrightnessActionsAndTheKnobFollows)
{
    displays({D{1, true, true, true, false, false, 0.5f}});
    auto w = made<PVLBrightnessSlider>(row(637,
                                           {{"PVLTBWidgetWidth", 300},
                                            {"PVLTouchBarShowLeftIconForSlider", true},
                                            {"PVLTouchBarShowRightIconForSlider", true}}));
    w->decreaseButton()->performClick();
    EXPECT_EQ(env.calls, (QStringList{"action 29", "perform Slider"}));
    // The test environment merely records the action, so the brightness the action would have
    // changed is set by hand. The slider itself writes none, as the empty write list below
    // confirms.
    brightness.changeBrightness(1, 0.35f);
    w->increaseButton()->performClick();
    EXPECT_EQ(env.calls.mid(2), (QStringList{"action 28", "perform Slider"}));
    EXPECT_TRUE(brightness.takeWrites().isEmpty());
    advance(0.3);
    EXPECT_FLOAT_EQ(w->sliderValue(), 0.35f);
}

TEST_F(BrightnessTest, ListsThatCannotBeReadAnswerEmpty)
{
    displays({D{1, true}});
    // Set before the widget is made, so that reading the start value fails as well as the drag.
    // The number 1001 comes back in the log message.
    brightness.setListFailure(pvl::DisplayBrightness::ListFailure{false, 1001});
    auto logger = std::make_shared<PVLLogger>(homePath() + "/Logs");
    PVLLogAddLogger(logger);
    auto w = made<PVLBrightnessSlider>(row(637, {{"PVLTBWidgetWidth", 200}}));
    drag(*w, 0.8);
    const QStringList lines = pvlLoggedMessages(*logger, "ASL");
    PVLLogRemoveLogger(logger);
    // An unreadable list gives 0 instead of an error, although a built-in display is present in
    // the simulation.
    EXPECT_FLOAT_EQ(PVLBrightnessSlider::brightnessForBuiltInDisplay(), 0.0f);
    EXPECT_TRUE(brightness.takeWrites().isEmpty());
    EXPECT_TRUE(lines.contains("[PVL Logmessage:] Could not get active display list (1001)"))
        << lines.join('|').toStdString();
    EXPECT_TRUE(lines.contains("Error while getting available displays"));
}

TEST_F(BrightnessTest, TheSynchronizerCopiesTheBuiltInBrightness)
{
    D unreadable{4, false};
    unreadable.hasBrightness = false;
    displays({D{1, false, true, true, false, false, 0.2f}, D{2, true, true, true, false, false, 0.7f},
              D{3, false, true, true, false, false, 0.7f}, unreadable});
    // Constructing the synchronizer already copies once: the built-in display 2 stands at 0.7, so
    // display 1 goes from 0.2 to 0.7.
    PVLScreenBrightnessSynchronizer sync;
    // The external at the value already is left alone; the one without a brightness fails.
    EXPECT_EQ(brightness.takeWrites(), QStringList{"0x1 0.7"});
    brightness.changeBrightness(2, 0.45f);
    // The copy happens within the change itself, without the clock moving. Both readable externals
    // now differ from 0.45, so both are written.
    EXPECT_EQ(brightness.takeWrites(), (QStringList{"0x1 0.45", "0x3 0.45"}));
    center.post(pvl::DisplayService::kScreenParametersChanged);
    EXPECT_TRUE(brightness.takeWrites().isEmpty());
}

TEST_F(BrightnessTest, NoSyncWithoutABuiltInReading)
{
    // The 0.9 stored here must not reach the external display, because the read of it fails; a
    // failed read is no brightness of 0 either, which would darken the external from 0.1.
    D builtIn{1, true, true, true, true /* read fails */, false, 0.9f};
    displays({builtIn, D{2, false, true, true, false, false, 0.1f}});
    PVLScreenBrightnessSynchronizer sync;
    EXPECT_TRUE(brightness.takeWrites().isEmpty());
    // Second way to have no reading: no built-in display at all. The sync is called directly so
    // that it surely runs with this list.
    displays({D{2, false, true, true, false, false, 0.1f}});
    sync.syncBrightness();
    EXPECT_TRUE(brightness.takeWrites().isEmpty());
}

// ---- the script slider

class ScriptSliderTest : public SliderWidgetTest
{
protected:
    std::unique_ptr<PVLCustomSliderWidget> scriptSlider(const QVariantMap& extra = {}, qint64 action = 252)
    {
        // Script type 1 makes the value script run as js; the reload test leaves it out and gets
        // as. The action has no part in that, it selects the language of the handler. Entries in
        // extra replace the defaults of the same key.
        QVariantMap item{{"PVLTBWidgetWidth", 300},
                         {"PVLTouchBarAppleScriptString", "value()"},
                         {"PVLScriptType", 1},
                         {"PVLTouchBarSliderTriggerPercentage", 0.05}};
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            item.insert(it.key(), it.value());
        return made<PVLCustomSliderWidget>(row(PVLCustomSliderWidget::kType, item, action, "handler()"));
    }
    // Taking empties the whole record, so background runs of the value script are thrown away
    // together with the handler calls that are returned.
    QStringList handlerCalls() { return env.runners.take().filter("handler"); }
};

TEST_F(ScriptSliderTest, TheValueScriptPlacesTheKnob)
{
    auto w = scriptSlider();
    EXPECT_EQ(env.runners.calls, QStringList{"background js value()"});
    struct Case
    {
        QString reply;
        float knob;
        double kept;
    };
    // The reply is read as a leading number, with spaces before and text after it ignored; no
    // number, nan and inf count as 0. The knob is clamped to 0 to 1, but the position kept for the
    // trigger percentage is not: 3 puts the knob at 1 and keeps 3, -2 puts it at 0 and keeps -2.
    const Case cases[] = {{"0.25", 0.25f, 0.25}, {"", 0, 0},    {"abc", 0, 0},           {"3", 1, 3},
                          {"nan", 0, 0},         {"inf", 0, 0}, {"  0.7xyz", 0.7f, 0.7}, {"-2", 0, -2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        env.runners.answerLast(c.reply);
        EXPECT_FLOAT_EQ(w->sliderValue(), c.knob);
        EXPECT_DOUBLE_EQ(w->lastSliderTriggerPosition(), c.kept);
    }
    // With 3 kept, the next movement is always reported.
    env.runners.answerLast("3");
    // Measured from the knob at 1 this is a move of 0.005, below the 0.05 needed. Measured from
    // the kept 3 it is 2.005, so it is reported.
    drag(*w, 0.995);
    EXPECT_EQ(handlerCalls(), QStringList{"handler js pvlWidgetSliderMoved(1) handler()"});
}

TEST_F(ScriptSliderTest, AReplyBeforeTheViewOnlyMovesTheReference)
{
    Gesture* g = row(638, {{"PVLTouchBarAppleScriptString", "v"}});
    // Made without made(), so no view exists when the reply arrives. The value script has already
    // been started by the constructor.
    PVLCustomSliderWidget w(g, env);
    env.runners.answerLast("0.6");
    EXPECT_DOUBLE_EQ(w.lastSliderTriggerPosition(), 0.6);
    EXPECT_FLOAT_EQ(w.slider()->value() / float(PVLSliderWidget::kSteps), 0.0f);
}

TEST_F(ScriptSliderTest, ReportsFollowTheTriggerPercentageAndTheEnds)
{
    auto w = scriptSlider();
    env.runners.answerLast("0.5");
    drag(*w, 0.54);
    EXPECT_TRUE(handlerCalls().isEmpty());
    // The distance counts from the last reported or scripted position, not from the last drag:
    // 0.54 was 0.04 away from 0.5 and left the reference alone, so 0.56 is 0.06 away and passes
    // 0.05.
    drag(*w, 0.56);
    EXPECT_EQ(handlerCalls(), QStringList{"handler js pvlWidgetSliderMoved(0.56) handler()"});
    EXPECT_DOUBLE_EQ(w->lastSliderTriggerPosition(), double(w->sliderValue()));
    drag(*w, 0.0005);
    EXPECT_EQ(handlerCalls(), QStringList{"handler js pvlWidgetSliderMoved(0) handler()"});
    // Just 0.0003 from the last report, yet reported: close to an end the percentage does not
    // apply, so the script surely hears that the slider reached it.
    drag(*w, 0.0002);
    EXPECT_EQ(handlerCalls().size(), 1);
}

TEST_F(ScriptSliderTest, TheHandlerLanguageTable)
{
    // Unlike the volume slider, which stays silent for action 206, this one falls back to as for
    // action 0.
    const std::pair<qint64, const char*> cases[] = {{252, "js"}, {253, "js"}, {195, "as"}, {172, "as"}, {0, "as"}};
    for (const auto& [action, language] : cases) {
        SCOPED_TRACE(action);
        auto w = scriptSlider({}, action);
        drag(*w, 1.0);
        EXPECT_EQ(handlerCalls(),
                  QStringList{QStringLiteral("handler %1 pvlWidgetSliderMoved(1) handler()").arg(language)});
    }
}

TEST_F(ScriptSliderTest, RefreshIntervals)
{
    // An interval of 0.05 is too short and starts no timer, the same as 0 or none. With 0.1 the
    // runs fall at 0.1, 0.2 and so on up to 1.0, which makes ten.
    const std::pair<QVariant, int> cases[] = {{0.05, 0}, {0, 0}, {QVariant(), 0}, {0.1, 10}, {0.5, 2}};
    for (const auto& [interval, runs] : cases) {
        SCOPED_TRACE(interval.toString().toStdString());
        auto w = scriptSlider(interval.isValid() ? QVariantMap{{"PVLTouchBarScriptUpdateInterval", interval}}
                                                 : QVariantMap{});
        env.runners.take();
        // Slightly over one second, so that the run due at 1.0 is included even if the added-up
        // intervals carry a rounding error.
        advance(1.0001);
        EXPECT_EQ(env.runners.take().size(), runs);
    }
}

TEST_F(ScriptSliderTest, AReloadKeepsOneTimer)
{
    Gesture* g = row(638, {{"PVLTouchBarScriptUpdateInterval", 1}, {"PVLTouchBarAppleScriptString", "v"}});
    auto w = made<PVLCustomSliderWidget>(g);
    g->trait()->setBezierPath(
        settings({{"PVLTouchBarScriptUpdateInterval", 2}, {"PVLTouchBarAppleScriptString", "w"}}));
    EXPECT_TRUE(w->updateJSON(g->uniqueIdentifier()));
    EXPECT_EQ(env.runners.take(), (QStringList{"background as v", "background as w"}));
    // The new 2-second timer fires at 2 and 4 s. Had the old 1-second timer survived the reload,
    // four more runs would be in the list.
    advance(4.001);
    EXPECT_EQ(env.runners.take(), (QStringList{"background as w", "background as w"}));
    EXPECT_FALSE(w->updateJSON("someone else"));
}

TEST_F(ScriptSliderTest, SideButtonsReportTheValueAfterTheStep)
{
    auto w = scriptSlider({{"PVLTouchBarShowLeftIconForSlider", true},
                           {"PVLTouchBarShowRightIconForSlider", true},
                           {"PVLTouchBarSliderTriggerPercentage", 0.1}});
    Gesture* g = w->gesture();
    // Without icons of the trigger there are no side buttons; with them there are.
    EXPECT_EQ(w->increaseButton(), nullptr);
    g->setIcondata(png(square(22, Qt::green)));
    g->setIcondata2(png(square(22, Qt::green)));
    // The buttons are made with the view, so icons set later need a new widget. The first one
    // stays alive, but the reply below goes to the last script started, which belongs to the new
    // widget.
    auto buttons = made<PVLCustomSliderWidget>(g);
    ASSERT_NE(buttons->increaseButton(), nullptr);
    env.runners.answerLast("0.5");
    // The step is the trigger percentage: 0.5 + 0.1 = 0.6, and the click below goes back by the
    // same amount to 0.5. The handler gets the value after the step.
    buttons->increaseButton()->performClick();
    EXPECT_FLOAT_EQ(buttons->sliderValue(), 0.6f);
    EXPECT_EQ(handlerCalls(), QStringList{"handler js pvlWidgetSliderMoved(0.6) handler()"});
    buttons->decreaseButton()->performClick();
    EXPECT_EQ(handlerCalls(), QStringList{"handler js pvlWidgetSliderMoved(0.5) handler()"});

    // A percentage of 0 reports the value and leaves the knob.
    auto still = scriptSlider({{"PVLTouchBarSliderTriggerPercentage", 0}});
    env.runners.answerLast("0.3");
    still->increaseSliderValue();
    EXPECT_FLOAT_EQ(still->sliderValue(), 0.3f);
    EXPECT_EQ(handlerCalls(), QStringList{"handler js pvlWidgetSliderMoved(0.3) handler()"});
}

TEST_F(ScriptSliderTest, TheScriptingCommandRunsTheValueScript)
{
    auto w = scriptSlider();
    env.runners.take();
    // The notification reaches the widgets with the wanted identifier under "object"; a widget
    // whose gesture has another identifier must not run its script.
    center.post("PVLTriggerTouchBarWidgetFromExternal", nullptr, {{"object", "not this one"}});
    EXPECT_TRUE(env.runners.take().isEmpty());
    center.post("PVLTriggerTouchBarWidgetFromExternal", nullptr, {{"object", w->gesture()->uniqueIdentifier()}});
    EXPECT_EQ(env.runners.take(), QStringList{"background js value()"});
}

} // namespace
