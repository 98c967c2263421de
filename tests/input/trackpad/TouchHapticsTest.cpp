/*
 * Checks how a pattern number turns into trackpad haptics, first as plain data and then as calls
 * to devices. The vocabulary tests need no device: they render the steps, alternate patterns and
 * actuation dictionaries of PVLTouchHaptics as text and compare them with tables. The fixture
 * tests install a RecordingHaptics, add a second force device and one without force, and compare
 * the recorded open, play, gap and close calls. Reading the record empties it, so each expectation
 * covers what was played since the last read. The recorder is reached through a global pointer,
 * which is cleared again before the fixture goes away.
 */
#include "GestureFixture.h"

#include "platform/haptics/Haptics.h"

#include <thread>

namespace {

using W = PVLTouchHaptics::Waveform;

// Serves both directions: render() looks up a waveform's text here, and the fixture registers an
// actuation under each name so that the recorder can print it. A waveform without an entry leaves
// no word in render()'s output.
const std::pair<W, const char*> kNames[] = {
    {W::Default, "default"},
    {W::Light, "light"},
    {W::Strong, "strong"},
    {W::SuperStrong, "superStrong"},
    {W::Click, "click"},
    {W::ForceClick, "forceClick"},
    {W::VeryLightClick, "veryLightClick"},
    {W::SilentClick, "silentClick"},
    {W::SilentForceClick, "silentForceClick"},
};

// The steps of a pattern: "+<ms>" for a gap, then the waveform's name.
std::string render(const std::vector<PVLTouchHaptics::Step>& steps)
{
    // A step with a gap of 12000 and the waveform Light becomes "+12 light". A bare "+12" at the
    // end, as pattern 7 expects, comes from a step whose waveform has no entry in kNames.
    QStringList out;
    for (const auto& s : steps) {
        // A zero gap prints nothing. The division drops fractions of a millisecond, so 12500 would
        // also read "+12".
        if (s.gapMicroseconds)
            out << QStringLiteral("+%1").arg(s.gapMicroseconds / 1000);
        for (const auto& [w, name] : kNames)
            if (w == s.waveform)
                out << QString::fromLatin1(name);
    }
    return out.join(QLatin1Char(' ')).toStdString();
}

std::string times(int n, const char* what)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += what;
    return out;
}

std::string ints(const std::vector<int>& v)
{
    QStringList out;
    for (int i : v)
        out << QString::number(i);
    return out.join(QLatin1Char(' ')).toStdString();
}

} // namespace

// Pattern number x mode x system version: the units, their waveforms and the gaps.
TEST(TouchHapticsVocabulary, patternsPlayTheirUnitsGapsAndWindowServerPatterns)
{
    // One row per pattern number. The defaults of the last two members stand for the common case:
    // the pattern does not end the device walk and has no window-server pattern, which is -1.
    struct Case
    {
        int pattern;
        std::string current, before1013;
        const char* alternate;
        bool endsWalk = false;
        int windowServer = -1;
    };
    // The first beat carries no gap, so this is 1 + 11 = 12 light beats; the row for pattern 6
    // adds 4 more before 10.13, which makes 16.
    const std::string jumpLight = "light" + times(11, " +12 light");
    const std::string jumpStrong = "strong" + times(8, " +12 strong") + " +12";
    // Before 10.13 a unit is played twice, 12 ms apart: "click" becomes "click +12 click", and the
    // two units of pattern 4 become two such pairs. Numbers 0, 23 and -1 frame the vocabulary and
    // must give nothing at all, while 17 to 21 have no steps and answer through the window-server
    // column.
    const Case cases[] = {
        {0, "", "", ""},
        {1, "light", "light +12 light", "16"},
        {2, "strong", "strong +12 strong", "6", true},
        {3, "light +12 light strong +12 strong", "light +12 light +62 light strong +12 strong +42 strong", "16 6"},
        {4, "strong strong", "strong +12 strong strong +12 strong", "6 6"},
        {5, "light strong", "light +12 light strong +12 strong", "16 16"},
        {6, jumpLight, jumpLight + times(4, " +12 light"), "16 6 16 6 16"},
        {7, jumpStrong, "strong" + times(12, " +12 strong") + " +12", "16 16 16 16 16"},
        {8, "strong +12 strong +42 strong", "strong +12 strong +42 strong +42 strong", "6 6 6"},
        {9, "light +12 light +62 light", "light +12 light +62 light +62 light", "16 16 16"},
        {10, "strong +12 strong +42 strong", "strong +12 strong +42 strong +42 strong", "6"},
        {11, "default", "default +12 default", "16"},
        {12, "click", "click +12 click", "1"},
        {13, "click", "click +12 click", "1"},
        {14, "silentClick", "silentClick +12 silentClick", "15"},
        {15, "silentForceClick", "silentForceClick +12 silentForceClick", "16", true},
        {16, "veryLightClick", "veryLightClick +12 veryLightClick", "15"},
        {17, "", "", "", false, 16},
        {18, "", "", "", false, 1},
        {19, "", "", "", false, 6},
        {20, "", "", "", false, 15},
        {21, "", "", "", false, 16},
        {22, "superStrong", "superStrong +12 superStrong", "6 6"},
        {23, "", "", ""},
        {-1, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(render(PVLTouchHaptics::actuatorSteps(c.pattern, true)), c.current);
        EXPECT_EQ(render(PVLTouchHaptics::actuatorSteps(c.pattern, false)), c.before1013);
        // Starts as the opposite of the expected value, so the call has to write the flag in both
        // directions; leaving it untouched would fail the row.
        bool ends = !c.endsWalk;
        EXPECT_EQ(ints(PVLTouchHaptics::alternatePatterns(c.pattern, &ends)), c.alternate);
        EXPECT_EQ(ends, c.endsWalk);
        EXPECT_EQ(PVLTouchHaptics::windowServerPattern(c.pattern), c.windowServer);
    }
}

// The actuation dictionaries, with integers marked "i".
TEST(TouchHapticsVocabulary, dictionariesHoldTheirWaveformsMultipliersAndTones)
{
    // Builds the expected text with keys in alphabetical order, the order in which a QVariantMap
    // iterates. The tone appears twice because the dictionary lists it twice. With a null tone
    // both tone keys are left out and toneMultipliers is not read, so it may be null too.
    const auto dict = [](const char* amp, const char* dur, const char* base, const char* tone,
                         const char* toneMultipliers) {
        std::string s = std::string("{ActuationID=6i BaseMultipliers=") + base + " BaseWaveform={Amplitude=" + amp +
            " DurationMS=" + dur + " Type=\"Gaussian\"}";
        if (tone)
            s += std::string(" ToneMultipliers=") + toneMultipliers + " Tones=[" + tone + " " + tone + "]";
        return s + "}";
    };
    const char* plainBase = "{Firm=1.3 Light=1.4 Medium=1i}";
    const char* plainTones = "{Firm=0.4 Light=0.2 Medium=0.4}";
    struct Case
    {
        W waveform;
        double forceMultiplier;
        bool highSierra;
        std::string expected;
    };
    // Click's amplitude has no "i" because it is a floating-point value scaled by the multiplier:
    // 17 x 1 = 17 and 17 x 1.5 = 25.5. ForceClick is listed for both systems since its amplitude
    // drops from 200 to 22 when highSierra is false.
    const Case cases[] = {
        {W::Default, 1, true,
         dict("19i", "6i", "{Firm=1.2 Light=0.8 Medium=1i}",
              "{Amplitude=0.01 DelayMS=1.5 DurationMS=2i FrequencykHz=3.6 Type=\"Square\"}",
              "{Firm=0.2 Light=0i Medium=0i}")},
        {W::Light, 1, true,
         dict("20i", "20i", plainBase, "{Amplitude=0.015 DelayMS=1i DurationMS=2i FrequencykHz=1.6 Type=\"Sawtooth\"}",
              plainTones)},
        {W::Strong, 1, true,
         dict("200i", "20i", "{Firm=1.3 Light=1.4 Medium=1.2}",
              "{Amplitude=0.035 DelayMS=1.5 DurationMS=2i FrequencykHz=1.6 Type=\"Sawtooth\"}", plainTones)},
        {W::SuperStrong, 1, true,
         dict("400i", "20i", "{Firm=14.3 Light=14.4 Medium=14.2}",
              "{Amplitude=0.095 DelayMS=1.5 DurationMS=2i FrequencykHz=1.6 Type=\"Sawtooth\"}",
              "{Firm=0.7 Light=0.5 Medium=0.6}")},
        {W::Click, 1, true,
         dict("17", "20i", plainBase, "{Amplitude=0.004 DelayMS=1i DurationMS=1.8 FrequencykHz=0.93 Type=\"Square\"}",
              plainTones)},
        // A Magic Trackpad 2 presses harder.
        {W::Click, 1.5, true,
         dict("25.5", "20i", plainBase, "{Amplitude=0.004 DelayMS=1i DurationMS=1.8 FrequencykHz=0.93 Type=\"Square\"}",
              plainTones)},
        {W::ForceClick, 1, true,
         dict("200i", "20i", plainBase, "{Amplitude=0.018 DelayMS=1i DurationMS=1.8 FrequencykHz=0.3 Type=\"Square\"}",
              plainTones)},
        {W::ForceClick, 1, false,
         dict("22i", "20i", plainBase, "{Amplitude=0.018 DelayMS=1i DurationMS=1.8 FrequencykHz=0.3 Type=\"Square\"}",
              plainTones)},
        {W::VeryLightClick, 1, true, dict("10i", "10i", plainBase, nullptr, nullptr)},
        {W::SilentClick, 1, true, dict("30i", "20i", plainBase, nullptr, nullptr)},
        {W::SilentForceClick, 1, true, dict("50i", "20i", plainBase, nullptr, nullptr)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.waveform));
        EXPECT_EQ(
            pvl::RecordingHaptics::describe(PVLTouchHaptics::actuation(c.waveform, c.forceMultiplier, c.highSierra))
                .toStdString(),
            c.expected);
    }
}

// Which devices play: the one being touched, all force devices, or the built-in one;
// the system response switch; the walk on the main thread.
class TouchHapticsTest : public GestureTest
{
protected:
    void SetUp() override
    {
        GestureTest::SetUp();
        mt2 = addDevice(QStringLiteral("sim-0x81"), true);
        plain = addDevice(QStringLiteral("sim-0x80"));
        // The two devices were added after the base set-up, so the input has to look at the device
        // list again, and settle() lets the queued work finish before a test relies on them.
        touch->checkMouseConnected(true);
        settle();
        QList<QPair<QString, QVariantMap>> names;
        // The names belong to the dictionaries for multiplier 1.0 on 10.13. A dictionary with
        // other values matches none of them and shows up in the record with its contents instead.
        for (const auto& [w, name] : kNames)
            names << qMakePair(QString::fromLatin1(name), PVLTouchHaptics::actuation(w, 1.0, true));
        haptics.setNames(names);
        pvl::setHaptics(&haptics);
    }
    void TearDown() override
    {
        // The recorder is a member of this fixture, so the global pointer must be gone before the
        // fixture is destroyed.
        pvl::setHaptics(nullptr);
        GestureTest::TearDown();
    }
    // The record with device ids named.
    std::string played()
    {
        // The replacement works on the whole text, so a device id must not also occur as digits in
        // a gap or a pattern number. Naming the plain device too makes a wrong play on it readable
        // in a failure.
        QString out = haptics.takeCalls().join(QLatin1Char(','));
        out.replace(QString::number(pad->deviceID()), QStringLiteral("pad"));
        out.replace(QString::number(mt2->deviceID()), QStringLiteral("mt2"));
        out.replace(QString::number(plain->deviceID()), QStringLiteral("plain"));
        return out.toStdString();
    }

    pvl::RecordingHaptics haptics;
    std::shared_ptr<pvl::SimMultitouchDevice> mt2, plain;
};

TEST_F(TouchHapticsTest, devicesQualifyByTouchSettingAndBuiltInId)
{
    auto& h = touch->haptics();
    shared().currentlyUsedDeviceID = mt2->deviceID();
    struct Case
    {
        const char* what;
        std::function<void()> play;
        const char* expected;
    };
    // The second argument picks every force device instead of the touched one, and the third picks
    // the built-in pad even though mt2 is the touched device here. Pattern 5 has the alternates
    // "16 16", so two force devices give four entries; pattern 2 ends the walk, so a single 6
    // remains. The plain device must appear in no row.
    const Case cases[] = {
        {"the device being touched", [&] { h.actuatey(1, false); }, "open mt2,play mt2 light,close mt2"},
        {"every force device", [&] { h.actuatey(1, true); },
         "open pad,play pad light,close pad,open mt2,play mt2 light,close mt2"},
        {"the built-in trackpad only", [&] { h.actuatey(16, false, true); },
         "open pad,play pad veryLightClick,close pad"},
        {"0 plays nothing", [&] { h.actuatey(0, true); }, ""},
        {"a number outside the vocabulary plays nothing", [&] { h.actuatey(23, true); }, ""},
        {"17 to 21 play their window-server pattern once", [&] { h.actuatey(19, true); }, "pattern 6"},
        {"the setting plays on every force device",
         [&] {
             setDefault("PVLHapticFeedbackOnUnrecognizedDevices", true);
             h.actuatey(11);
         },
         "open pad,play pad default,close pad,open mt2,play mt2 default,close mt2"},
        {"alternate mode: once per device",
         [&] {
             setDefault("PVLUseAlternateHapticFeedback", true);
             h.actuatey(5, true);
         },
         "pattern 16,pattern 16,pattern 16,pattern 16"},
        {"alternate mode: 2 ends the walk after the first device",
         [&] {
             setDefault("PVLUseAlternateHapticFeedback", true);
             h.actuatey(2, true);
         },
         "pattern 6"},
        {"the framework without force plays nothing",
         [&] {
             env.forceFramework = false;
             h.actuatey(1, true);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.play();
        EXPECT_EQ(played(), c.expected);
        env.forceFramework = true;
        for (const char* key : {"PVLHapticFeedbackOnUnrecognizedDevices", "PVLUseAlternateHapticFeedback"})
            pvl::UserDefaults::standard().removeObjectForKey(QString::fromLatin1(key));
        // Removing the keys is not enough for the next row: the input is told to take up the
        // settings again, or a mode switched on by this row could still be in effect.
        touch->userDefaultsChangedForce(true);
    }

    // The device walk runs on the main thread: a call from elsewhere only queues it.
    std::thread([&] { h.actuatey(1, false); }).join();
    // The thread has been joined, so an empty record means that the walk was queued, not that the
    // call is still on its way.
    EXPECT_EQ(played(), "");
    processEvents();
    EXPECT_EQ(played(), "open mt2,play mt2 light,close mt2");
    // Number 19 plays even without any device, on the caller's thread.
    framework.removeAllDevices();
    touch->checkMouseConnected(true);
    settle();
    std::thread([&] { h.actuatey(19, false); }).join();
    // No events were processed between the join and this read, so the pattern cannot have come
    // from a queued call.
    EXPECT_EQ(played(), "pattern 6");
}

TEST_F(TouchHapticsTest, magicTrackpad2ClickScalesAndPreHighSierraDoublesUp)
{
    auto& h = touch->haptics();
    shared().currentlyUsedDeviceID = mt2->deviceID();
    shared().forceMultiplier = 1.5;
    h.actuatey(12, false);
    // 17 x 1.5 = 25.5. The scaled dictionary no longer equals the one registered as "click", so
    // the test looks for the amplitude instead of the name.
    EXPECT_NE(played().find("Amplitude=25.5"), std::string::npos);
    env.highSierra = false;
    h.actuatey(1, false);
    // Both beats fall within one open and close of the device, with the gap given in microseconds.
    EXPECT_EQ(played(), "open mt2,play mt2 light,gap 12000,play mt2 light,close mt2");
}

TEST_F(TouchHapticsTest, systemResponseChangesOnlyWhatDiffers)
{
    auto& h = touch->haptics();
    h.disableSystemResponse();
    EXPECT_FALSE(pad->systemForceResponseEnabled());
    EXPECT_FALSE(mt2->systemForceResponseEnabled());
    EXPECT_TRUE(state().systemResponseDisabled);
    // A second switch-off finds nothing to change and leaves the flag alone.
    state().systemResponseDisabled = false;
    // The flag was cleared by hand as a probe. If this call switched a device off again, it would
    // set the flag and the next check would fail.
    h.disableSystemResponse();
    EXPECT_FALSE(state().systemResponseDisabled);
    // The flag is false at this point although the devices are off, so the return of the response
    // shows that the devices' own state decides, not the flag.
    h.enableSystemResponse();
    EXPECT_TRUE(pad->systemForceResponseEnabled());
    EXPECT_FALSE(state().systemResponseDisabled);
    // The lift hands the response back on a force trackpad.
    h.disableSystemResponse();
    EXPECT_EQ(replay("0 1:.5,.5\n10 1:.5,.5\n20 -\n"), "");
    EXPECT_TRUE(pad->systemForceResponseEnabled());
    EXPECT_FALSE(state().systemResponseDisabled);
}

// On this system nothing plays.
TEST_F(TouchHapticsTest, withoutHapticsNothingPlays)
{
    pvl::setHaptics(nullptr);
    shared().currentlyUsedDeviceID = pad->deviceID();
    touch->actuatey(1);
    touch->haptics().actuatey(19, true);
    // The recorder is no longer installed, so the point is that both calls return without reaching
    // it. Number 19 is included because it plays without a device when haptics are present.
    EXPECT_EQ(played(), "");
}
