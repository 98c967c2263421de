#include "GestureFixture.h"

// Touchpad recordings in the evdev format go through the touchpad reader's frame
// assembler and the whole pipeline with palm recognition on, each frame at its
// recorded time on the virtual clock.
TEST_F(GestureTest, touchpadRecordingsOfTapsReportTheirTaps)
{
    // Switching palm recognition resets the recognition state, which blocks taps for a while.
    setDefault("PVLEnablePalmRecognition", true);
    advanceSettled(2.0);
    for (auto f : {PVLFamilyFlag::touchpad2FingerTap, PVLFamilyFlag::touchpad3FingerTap,
                   PVLFamilyFlag::touchpad4FingerTap, PVLFamilyFlag::touchpad5FingerTap, PVLFamilyFlag::touchpadTaps})
        env.setFlag(f, true);
    const std::pair<const char*, const char*> cases[] = {
        {"generic-touchpad-two-finger-tap.evemu", "173"},
        {"generic-touchpad-three-finger-tap.evemu", "104"},
        {"generic-touchpad-four-finger-tap.evemu", "110"},
        // A finger moving while a second one joins is no tap.
        {"generic-touchpad-two-fingers.evemu", ""},
    };
    for (const auto& [file, expected] : cases) {
        SCOPED_TRACE(file);
        EXPECT_EQ(replayRecording(file), expected);
        advanceSettled(2.0);
        env.takeReports();
    }
}
