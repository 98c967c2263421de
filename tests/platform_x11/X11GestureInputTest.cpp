// The X server's touchpad gestures (XInput 2.4): synthetic pinch and swipe events decoded
// into the system gesture events the taps read, and the selection of the events on a
// real server (Xvfb offers XInput 2.4 but has no touchpad to send any).

#include "PvlXDisplaySuite.h"

#include "platform/x11/X11GestureInput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using pvl::TapEvent;
using pvl::TapEventType;
using D = pvl::X11GestureDecoder;

xcb_input_fp1616_t fixed(double v)
{
    return xcb_input_fp1616_t(v * 65536.0);
}

xcb_input_gesture_pinch_begin_event_t pinchEvent(double scale, double angle, double x = 100, double y = 200)
{
    xcb_input_gesture_pinch_begin_event_t e;
    std::memset(&e, 0, sizeof e);
    e.response_type = XCB_GE_GENERIC;
    e.root_x = fixed(x);
    e.root_y = fixed(y);
    e.scale = fixed(scale);
    e.delta_angle = fixed(angle);
    e.time = 5000;
    e.detail = 2;
    return e;
}

xcb_input_gesture_swipe_begin_event_t swipeEvent(double dx, double dy)
{
    xcb_input_gesture_swipe_begin_event_t e;
    std::memset(&e, 0, sizeof e);
    e.response_type = XCB_GE_GENERIC;
    e.root_x = fixed(10);
    e.root_y = fixed(20);
    e.delta_unaccel_x = fixed(dx);
    e.delta_unaccel_y = fixed(dy);
    e.time = 7;
    e.detail = 3;
    return e;
}

// What the taps read of an event: its type, the gesture it carries and its value.
struct Seen
{
    TapEventType type;
    qint64 gesture;
    double value;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> seen(const QList<TapEvent>& events)
{
    std::vector<Seen> out;
    for (const TapEvent& e : events) {
        double value = 0;
        const qint64 gesture = e.integerValueField(D::kGestureTypeField);
        if (gesture == qint64(TapEventType::Magnify))
            value = e.doubleValueField(D::kMagnificationField);
        else if (gesture == qint64(TapEventType::Rotate))
            value = e.doubleValueField(D::kRotationField);
        else if (e.integerValueField(D::kGestureTypeField) == D::kSwipe)
            value = e.doubleValueField(pvl::TapEventField::MouseEventDeltaX);
        out.push_back({e.type(), e.integerValueField(D::kGestureTypeField), value});
    }
    return out;
}

TEST(X11GestureDecoderTest, PinchesBecomeChangesOfScaleAndAnticlockwiseTurns)
{
    struct Step
    {
        uint16_t type;
        double scale;
        double angle;
        std::vector<Seen> expected;
    };
    const std::vector<Step> steps = {
        {XCB_INPUT_GESTURE_PINCH_BEGIN, 1.0, 0, {{TapEventType::Gesture, D::kBegin, 0}}},
        // The server's scale counts from the begin; the taps read the change.
        {XCB_INPUT_GESTURE_PINCH_UPDATE, 1.25, 0, {{TapEventType::Gesture, 30, 0.25}}},
        {XCB_INPUT_GESTURE_PINCH_UPDATE, 1.5, 0, {{TapEventType::Gesture, 30, 0.25}}},
        {XCB_INPUT_GESTURE_PINCH_UPDATE, 1.0, 0, {{TapEventType::Gesture, 30, -0.5}}},
        // Clockwise for the server is a negative turn for the taps.
        {XCB_INPUT_GESTURE_PINCH_UPDATE, 1.0, 15, {{TapEventType::Gesture, 18, -15}}},
        {XCB_INPUT_GESTURE_PINCH_UPDATE, 1.0, -7.5, {{TapEventType::Gesture, 18, 7.5}}},
        {XCB_INPUT_GESTURE_PINCH_UPDATE, 1.5, 2, {{TapEventType::Gesture, 30, 0.5}, {TapEventType::Gesture, 18, -2}}},
        // Nothing changed: nothing to tell.
        {XCB_INPUT_GESTURE_PINCH_UPDATE, 1.5, 0, {}},
        {XCB_INPUT_GESTURE_PINCH_END, 1.5, 0, {{TapEventType::Gesture, D::kEnd, 0}}},
        // The next pinch counts from its own begin.
        {XCB_INPUT_GESTURE_PINCH_BEGIN, 1.0, 0, {{TapEventType::Gesture, D::kBegin, 0}}},
        {XCB_INPUT_GESTURE_PINCH_UPDATE, 0.75, 0, {{TapEventType::Gesture, 30, -0.25}}},
    };
    D decoder;
    for (size_t i = 0; i < steps.size(); ++i) {
        const auto events = decoder.pinch(steps[i].type, pinchEvent(steps[i].scale, steps[i].angle));
        EXPECT_EQ(seen(events), steps[i].expected) << "step " << i;
        for (const TapEvent& e : events) {
            EXPECT_EQ(e.location(), QPointF(100, 200)) << "step " << i;
            EXPECT_EQ(e.timestamp(), 5000ull * 1000000ull) << "step " << i;
        }
    }
}

TEST(X11GestureDecoderTest, SwipesCarryTheirDeltasBetweenBeginAndEnd)
{
    D decoder;
    EXPECT_EQ(seen(decoder.swipe(XCB_INPUT_GESTURE_SWIPE_BEGIN, swipeEvent(0, 0))),
              (std::vector<Seen>{{TapEventType::Gesture, D::kBegin, 0}}));
    const auto update = decoder.swipe(XCB_INPUT_GESTURE_SWIPE_UPDATE, swipeEvent(-12.5, 3));
    EXPECT_EQ(seen(update), (std::vector<Seen>{{TapEventType::Gesture, D::kSwipe, -12.5}}));
    ASSERT_EQ(update.size(), 1);
    EXPECT_EQ(update[0].doubleValueField(pvl::TapEventField::MouseEventDeltaY), 3);
    EXPECT_EQ(update[0].location(), QPointF(10, 20));
    EXPECT_EQ(seen(decoder.swipe(XCB_INPUT_GESTURE_SWIPE_END, swipeEvent(0, 0))),
              (std::vector<Seen>{{TapEventType::Gesture, D::kEnd, 0}}));
    // Other event types are none of the decoder's business.
    EXPECT_TRUE(decoder.swipe(XCB_INPUT_GESTURE_PINCH_UPDATE, swipeEvent(1, 1)).isEmpty());
    EXPECT_TRUE(decoder.pinch(XCB_INPUT_GESTURE_SWIPE_UPDATE, pinchEvent(2, 2)).isEmpty());
}

class X11GestureInputTest : public PvlXDisplaySuite<::testing::Test>
{
};

TEST_F(X11GestureInputTest, TheServerTakesTheSelectionOfTheGestureEvents)
{
    std::vector<TapEvent> delivered;
    pvl::X11GestureInput input([&](const TapEvent& e) { delivered.push_back(e); }, display->name());
    EXPECT_TRUE(input.isListening());
    // Events of other kinds that reach it change nothing.
    xcb_generic_event_t other{};
    other.response_type = XCB_KEY_PRESS;
    input.handle(&other);
    EXPECT_TRUE(delivered.empty());
}

TEST_F(X11GestureInputTest, NoServerNoListening)
{
    pvl::X11GestureInput input([](const TapEvent&) {}, QStringLiteral(":9876"));
    EXPECT_FALSE(input.isListening());
}

} // namespace
