// End to end, the bar's volume slider in the running program on a real X display, on the
// output of a private pulseaudio with a null sink: pactl's volume changes move the knob
// (found in screenshots by its picture), and a drag of the knob with xdotool sets the
// volume that pactl reads.

#include "../platform_pulse/PvlPrivatePulse.h"
#include "X11TouchBarWidgetsFixture.h"

#include <QBuffer>

namespace {

constexpr qint64 kVolumeSlider = 636;
constexpr int kKnobRow = kStripHeight / 2;
const QRgb kKnobColour = qRgb(0, 200, 60);

class X11SliderWidgetsEndToEndTest : public X11TouchBarWidgetsEndToEndTest
{
protected:
    // The knob's centre on the strip (its picture's columns in the middle row); -1 when
    // it is not seen.
    int knobCentre()
    {
        const auto s = pvlColourSpan(screenshot(), kKnobColour, kKnobRow);
        return s.first < 0 ? -1 : (s.first + s.second) / 2;
    }
    // Waits until the knob stands at x (within a pixel); its last place.
    int waitForKnobAt(int x)
    {
        int seen = -1;
        ProgramUnderTest::waitUntil([&] {
            seen = knobCentre();
            return seen >= 0 && std::abs(seen - x) <= 1;
        });
        return seen;
    }
    // Waits until the knob has moved away from x; its new place.
    int waitForKnobAwayFrom(int x)
    {
        int seen = -1;
        ProgramUnderTest::waitUntil([&] {
            seen = knobCentre();
            return seen >= 0 && std::abs(seen - x) > 1;
        });
        return seen;
    }
    std::optional<int> percent() { return pulse.volumePercent(); }

    PrivatePulse pulse;
};

TEST_F(X11SliderWidgetsEndToEndTest, TheVolumeKnobFollowsPactlAndADragSetsTheVolume)
{
    ASSERT_TRUE(pulse.start()) << "pulseaudio with a null sink";
    ASSERT_TRUE(pulse.pactl({"set-sink-volume", "@DEFAULT_SINK@", "0%"}));

    // The knob: a square picture in a colour nothing else on the strip has.
    QImage knob(44, 44, QImage::Format_ARGB32);
    knob.fill(kKnobColour);
    QByteArray knobPng;
    QBuffer buffer(&knobPng);
    buffer.open(QIODevice::WriteOnly);
    knob.save(&buffer, "PNG");
    writeConfiguration({{kVolumeSlider, "Volume", json({{"PVLTBWidgetWidth", 400}}), {}, {}, knobPng}});
    QProcessEnvironment env;
    env.insert("PULSE_SERVER", pulse.server());
    startProgram(env);

    // The two ends give the knob's travel.
    int atZero = -1;
    ProgramUnderTest::waitUntil([&] {
        atZero = knobCentre();
        return atZero >= 0;
    });
    ASSERT_GE(atZero, 0) << pivolan.logLines().join('\n').toStdString();
    ASSERT_TRUE(pulse.pactl({"set-sink-volume", "@DEFAULT_SINK@", "100%"}));
    const int atFull = waitForKnobAwayFrom(atZero);
    ASSERT_GT(atFull, atZero + 100);

    // 30 %: the knob at 0.3 of its travel.
    ASSERT_TRUE(pulse.pactl({"set-sink-volume", "@DEFAULT_SINK@", "30%"}));
    const int expected = atZero + int(std::lround(0.3 * (atFull - atZero)));
    EXPECT_NEAR(waitForKnobAt(expected), expected, 1);

    // A drag of the knob to 0.7 of its travel sets about 70 %.
    const auto shown = display.windowInfo(window);
    ASSERT_TRUE(shown);
    const int y = shown->client.y() + kKnobRow;
    const int target = atZero + int(std::lround(0.7 * (atFull - atZero)));
    ASSERT_TRUE(display.run(
        "xdotool", {"mousemove", QString::number(shown->client.x() + expected), QString::number(y), "mousedown", "1"}));
    for (int x = expected; x <= target; x += 20)
        display.run("xdotool",
                    {"mousemove", QString::number(shown->client.x() + std::min(x, target)), QString::number(y)});
    ASSERT_TRUE(display.run(
        "xdotool", {"mousemove", QString::number(shown->client.x() + target), QString::number(y), "mouseup", "1"}));
    std::optional<int> volume;
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] {
        volume = percent();
        return volume && std::abs(*volume - 70) <= 2;
    })) << "pactl reads "
        << volume.value_or(-1) << " %";
    EXPECT_EQ(running->state(), QProcess::Running);
}

} // namespace
