// Media key events, the eject hold, zoom counter sequences, swipe routing, absent gesture
// templates and the enlarged pointer.

#include "SystemActionsTest.h"

#include "platform/events/EventFlags.h"

namespace {

using systemtest::SystemActionsTest;
using T = PVLSystemVersion::Template;

// Checks the media key, zoom, swipe, gesture and cursor size actions by running them by number and
// reading what reached the event poster. mediaKeys() drains the poster and turns each event into a
// short text, so a second call sees just what was posted in between; the tests on timers rely on
// this. The gesture tests fill the templates table held by the fixture, which the system object
// reads through a pointer. Taking the fixture's log and taking the poster's events are separate
// steps, and tests that use both drain both.
class SystemMediaGesturesTest : public SystemActionsTest
{
protected:
    // The media key events posted since the last call: "16 down 0x0", "16 up 0xb00".
    QStringList mediaKeys()
    {
        // Each event packs its key type above bit 16 of data1 and its state in the low 16 bits.
        // For key 16 going down, data1 is 0x100A00: the shift gives 16 and the mask gives 0x0A00,
        // so the text is "16 down 0x0".
        QStringList out;
        for (const pvl::SyntheticEvent& e : poster.takePostedEvents()) {
            EXPECT_EQ(e.type, pvl::SyntheticEvent::Type::SystemDefined);
            EXPECT_EQ(e.subtype, 8);
            EXPECT_EQ(e.data2, -1);
            EXPECT_EQ(e.tap, pvl::EventTap::HID);
            EXPECT_EQ(e.location, QPointF());
            // A state other than 0x0A00 or 0x0B00 becomes "?", which matches no expected text and
            // so fails the comparison.
            const int state = int(e.data1 & 0xFFFF);
            out << QStringLiteral("%1 %2 0x%3")
                       .arg(e.data1 >> 16)
                       .arg(state == 0x0A00       ? "down"
                                : state == 0x0B00 ? "up"
                                                  : "?")
                       .arg(e.flags, 0, 16);
        }
        return out;
    }
};

TEST_F(SystemMediaGesturesTest, MediaKeyEventsAndTheOverviewMemory)
{
    struct Case
    {
        qint64 action;
        int keyType;
        // Flags expected on the key down. The key up is expected with 0xb00 whatever stands here.
        quint64 modifiers;
        // Whether the action sets the last performed action to -1, which makes the next overview
        // action open instead of close.
        bool clears;
    };
    // 28 and 120 send the same key type 2, but 120 adds flags 0x40000 and leaves the memory alone.
    // The rows that keep it are 31, 120 and 121.
    const Case cases[] = {
        {22, 7, 0, true},         {23, 16, 0, true},        {24, 0, 0, true},        {25, 1, 0, true},
        {28, 2, 0, true},         {29, 3, 0, true},         {31, 21, 0, false},      {32, 22, 0, true},
        {120, 2, 0x40000, false}, {121, 3, 0x40000, false}, {198, 0, 0xA0000, true}, {199, 1, 0xA0000, true},
        {259, 2, 0xA0000, true},  {260, 3, 0xA0000, true},  {261, 2, 0xE0000, true}, {262, 3, 0xE0000, true},
    };
    makeSystem();
    for (const Case& c : cases) {
        // Set again for each row, because a clearing row leaves -1 behind and a later row that
        // keeps the memory could not be told from one that clears it.
        actions->setLastPerformedAction(1);
        perform(c.action);
        EXPECT_EQ(mediaKeys(),
                  (QStringList{QStringLiteral("%1 down 0x%2").arg(c.keyType).arg(c.modifiers, 0, 16),
                               QStringLiteral("%1 up 0xb00").arg(c.keyType)}))
            << c.action;
        EXPECT_EQ(actions->lastPerformedAction(), c.clears ? -1 : 1) << c.action;
    }
    // The program's own gesture tap is paused around each post.
    take();
    perform(23);
    // Key down and key up are two posts, each with its own pause and resume, so the pair appears
    // twice. One pause held over both posts would show it once.
    EXPECT_EQ(take().filter("taps:").join(' ').toStdString(),
              "taps:-gestures taps:+gestures taps:-gestures taps:+gestures");
}

// With the old behaviour on, a second key pair is nested inside the first: 19 goes down, 17 is
// pressed and released, then 19 comes up. Previous does the same with 20 around 18.
TEST_F(SystemMediaGesturesTest, NextAndPreviousWithAndWithoutTheOldBehaviour)
{
    makeSystem();
    perform(27);
    EXPECT_EQ(mediaKeys(), (QStringList{"19 down 0x0", "19 up 0xb00"}));
    perform(26);
    EXPECT_EQ(mediaKeys(), (QStringList{"20 down 0x0", "20 up 0xb00"}));
    // Set after makeSystem(), so the setting must be read when the action runs and not when the
    // object is built.
    pvl::UserDefaults::standard().setBool("PVLOldMediaButtonBehavior", true);
    perform(27);
    EXPECT_EQ(mediaKeys(), (QStringList{"19 down 0x0", "17 down 0x0", "17 up 0xb00", "19 up 0xb00"}));
    perform(26);
    EXPECT_EQ(mediaKeys(), (QStringList{"20 down 0x0", "18 down 0x0", "18 up 0xb00", "20 up 0xb00"}));
}

TEST_F(SystemMediaGesturesTest, EjectHoldsTheKeyOnATimer)
{
    makeSystem();
    perform(30);
    // The call returned at once with the key held.
    EXPECT_EQ(mediaKeys(), QStringList{"10 down 0x0"});
    // The release falls between 3.1 and 3.2 seconds of simulated time: nothing yet here, the key
    // up after the next 0.1.
    advance(3.1);
    EXPECT_EQ(mediaKeys(), QStringList());
    advance(0.1);
    EXPECT_EQ(mediaKeys(), QStringList{"10 up 0xb00"});
    // A second eject during a hold lets the first key go before it presses again, and
    // the object going away lets a held key go.
    perform(30);
    advance(1);
    perform(30);
    EXPECT_EQ(mediaKeys(), (QStringList{"10 down 0x0", "10 up 0xb00", "10 down 0x0"}));
    system.reset();
    EXPECT_EQ(mediaKeys(), QStringList{"10 up 0xb00"});
    // Runs past the moment the pending timers would have fired. A timer that outlived its object,
    // or the first eject's timer left running, would show up as an extra key up.
    advance(5);
    EXPECT_EQ(mediaKeys(), QStringList());
}

// In a browser one zoom sends the shortcut and the next four are swallowed, whichever way they go.
// The counter runs 1, 2, 3, 4, 5, and the sixth zoom acts again and puts it back to 1. In another
// application the zoom gesture is posted instead and the counter returns to 0.
TEST_F(SystemMediaGesturesTest, ZoomCounterSequences)
{
    struct Step
    {
        const char* app;
        bool in;
        int gestures; // zoom events posted
        const char* keys; // the zoom shortcut's key down, or ""
        // The value of blockZoom() after the step: 0 when nothing is being swallowed, 1 just after
        // the shortcut was sent.
        unsigned blockAfter;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };
    // In the last row the visit to org.example.app resets the counter, so Firefox's second zoom
    // sends key 24 instead of being swallowed as number 2.
    const Case cases[] = {
        {"outside a browser", {{"org.example.app", true, 4, "", 0}, {"org.example.app", false, 3, "", 0}}},
        {"five zoom-ins in a browser act once",
         {{"com.apple.Safari", true, 0, "24", 1},
          {"com.apple.Safari", true, 0, "", 2},
          {"com.apple.Safari", false, 0, "", 3},
          {"com.apple.Safari", true, 0, "", 4},
          {"com.apple.Safari", true, 0, "", 5},
          {"com.apple.Safari", true, 0, "24", 1}}},
        {"zoom out in another browser", {{"org.mozilla.firefox", false, 0, "27", 1}}},
        {"another app's zoom is not swallowed",
         {{"org.mozilla.firefox", true, 0, "24", 1},
          {"org.example.app", true, 4, "", 0},
          {"org.mozilla.firefox", true, 0, "24", 1}}},
    };
    // An amount of 4 gives four zoom-in events but three zoom-out events, as the first row
    // expects.
    pvl::UserDefaults::standard().setInteger("PVLDefaultsMMZoomAmount", 4);
    templates.insert(T::ZoomIn, gestureTemplate("zoomIn"));
    templates.insert(T::ZoomOut, gestureTemplate("zoomOut"));
    topic(PVLActionTopicId::Text).results.insert("keyCodeForCharacter:", 24);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // makeSystem() calls make() before it replaces system, so without this the old object,
        // built on *actions, would still be alive while make() runs. The new object also brings
        // its own zoom counter.
        system.reset();
        makeSystem();
        int i = 0;
        for (const Step& s : c.steps) {
            SCOPED_TRACE(i++);
            context.frontmost = QLatin1String(s.app);
            // Stands in for the keyboard layout: the key that types plus is 24 and the one for
            // minus is 27, so the expected shortcut follows the direction.
            topic(PVLActionTopicId::Text).results.insert("keyCodeForCharacter:", s.in ? 24 : 27);
            perform(s.in ? 11 : 12);
            int gestures = 0;
            QStringList keys;
            for (const pvl::SyntheticEvent& e : poster.takePostedEvents()) {
                if (e.type == pvl::SyntheticEvent::Type::Gesture) {
                    ++gestures;
                    EXPECT_EQ(e.gestureTemplate, s.in ? "zoomIn" : "zoomOut");
                    EXPECT_EQ(e.tap, pvl::EventTap::Session);
                    EXPECT_EQ(e.location, QPointF(500, 400));
                } else if (e.type == pvl::SyntheticEvent::Type::KeyDown && !(e.keyCode == 55)) {
                    keys << QString::number(e.keyCode);
                }
            }
            EXPECT_EQ(gestures, s.gestures);
            EXPECT_EQ(keys.join(','), QLatin1String(s.keys));
            EXPECT_EQ(system->blockZoom(), s.blockAfter);
        }
    }
}

// Some applications get a menu click in place of the swipe gesture. Finder does so even with the
// High Sierra flag off, Xcode and Preview are shown to need it on, and an application without a
// rule gets the gesture either way.
TEST_F(SystemMediaGesturesTest, SwipeRoutingByApplicationAndSystem)
{
    struct Case
    {
        const char* app;
        bool highSierra;
        // Chooses action 77 (left) or 78 (right).
        bool left;
        const char* expected; // a menu path, or "gesture"
    };
    const Case cases[] = {
        {"com.apple.finder", false, true, "(6);(1)"},
        {"com.apple.finder", false, false, "(6);(2)"},
        {"com.apple.dt.Xcode", true, true, "(7);(10)"},
        {"com.apple.dt.Xcode", true, false, "(7);(9)"},
        {"com.apple.dt.Xcode", false, true, "gesture"},
        {"com.google.Chrome", true, true, "(6);(2)"},
        {"com.apple.Safari", true, false, "(6);(3)"},
        {"com.microsoft.VSCode", true, true, "(7);(1)"},
        {"com.apple.systempreferences", true, false, "(4);(2)"},
        {"com.apple.Preview", true, true, "(6);(6)"},
        {"com.apple.Preview", false, false, "gesture"},
        {"org.example.app", true, true, "gesture"},
    };
    templates.insert(T::SwipeLeft, gestureTemplate("swipeLeft"));
    templates.insert(T::SwipeRight, gestureTemplate("swipeRight"));
    makeSystem();
    // Stays on for the whole table, so that the High Sierra flag and the application are what
    // differ between rows.
    delegate->setRunningOnMavericks(true);
    for (const Case& c : cases) {
        delegate->setRunningOnHighSierra(c.highSierra);
        context.frontmost = QLatin1String(c.app);
        perform(c.left ? 77 : 78);
        const QStringList lines = takeWithoutTail();
        const QStringList posted = lines.filter("post:");
        if (QLatin1String(c.expected) == "gesture") {
            EXPECT_EQ(posted, QStringList{"post:gesture 0 ptr session"}) << c.app;
            // value(0) gives a default event when nothing was posted, so a missing gesture fails
            // the comparison instead of reading past the end.
            EXPECT_EQ(poster.takePostedEvents().value(0).gestureTemplate, c.left ? "swipeLeft" : "swipeRight");
        } else {
            // Compares the whole log, not just the posts: the menu click must be the one thing the
            // action did.
            EXPECT_EQ(lines, QStringList{QStringLiteral("text:clickMenuItem:(%1)").arg(c.expected)}) << c.app;
            poster.takePostedEvents();
        }
    }
}

// The message is kept to one per gesture, not one per action. Seven different actions run here but
// six lines appear, because 76 and 83 both need the end gesture; the repeated 81 adds none either.
TEST_F(SystemMediaGesturesTest, AbsentTemplatesPostNothingAndAreLoggedOnce)
{
    makeSystem();
    // With the flag on, 76 and 83 post no end event even when its template exists.
    delegate->setRunningOnHighSierra(false);
    for (qint64 action : {81, 81, 82, 75, 76, 83, 79, 80})
        perform(action);
    EXPECT_EQ(poster.takePostedEvents().size(), 0);
    const QStringList lines = logged("ACT").filter("gesture");
    EXPECT_EQ(lines,
              (QStringList{"the gesture rotateLeft is not available on this system",
                           "the gesture rotateRight is not available on this system",
                           "the gesture begin is not available on this system",
                           "the gesture end is not available on this system",
                           "the gesture swipeUp is not available on this system",
                           "the gesture swipeDown is not available on this system"}));
}

TEST_F(SystemMediaGesturesTest, WithoutRecordedGesturesZoomAndSwipesSendTheDesktopsKeys)
{
    // No recording of the system's gestures (as on every Linux desktop): zoom sends
    // Control with the key of plus or minus, swipes send Alt with an arrow (Alt+Left is
    // back, Alt+Right forward), each once, to the front application.
    const struct
    {
        qint64 action;
        // 0 for the swipes, which still expect 123 and 124, so the arrow keys do not come from the
        // layout lookup.
        int signKey; // the key the layout types the sign with
        const char* keys; // keys down with the modifiers held
    } cases[] = {
        {11, 24, "24 command"},
        {12, 27, "27 command"},
        {77, 0, "123 option"},
        {78, 0, "124 option"},
    };
    makeSystem();
    delegate->setRunningOnMavericks(true);
    // An application with neither a browser's zoom shortcut nor a menu path for swipes, so the
    // actions reach the key fallback.
    context.frontmost = QStringLiteral("org.example.app");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        topic(PVLActionTopicId::Text).results.insert("keyCodeForCharacter:", c.signKey);
        perform(c.action);
        QStringList keys;
        for (const pvl::SyntheticEvent& e : poster.takePostedEvents()) {
            EXPECT_NE(e.type, pvl::SyntheticEvent::Type::Gesture);
            if (e.type == pvl::SyntheticEvent::Type::KeyDown) {
                QString key = QString::number(e.keyCode);
                if (e.flags & pvl::EventFlags::kCommand)
                    key += QStringLiteral(" command");
                if (e.flags & pvl::EventFlags::kOption)
                    key += QStringLiteral(" option");
                // Shift or Control on the event would add "other" and fail the row.
                if (e.flags & (pvl::EventFlags::kShift | pvl::EventFlags::kControl))
                    key += QStringLiteral(" other");
                keys << key;
            }
        }
        EXPECT_EQ(keys.join(','), QLatin1String(c.keys));
    }
    // Zoom and swipes have a substitute, so unlike rotation they do not report a missing gesture.
    EXPECT_TRUE(logged("ACT").filter("not available").isEmpty());
}

TEST_F(SystemMediaGesturesTest, GestureBeginEndAndTheEndEvent)
{
    templates.insert(T::Begin, gestureTemplate("begin"));
    templates.insert(T::End, gestureTemplate("end"));
    makeSystem();
    delegate->setRunningOnHighSierra(false);
    perform(75);
    perform(76);
    perform(83);
    QStringList posted;
    for (const pvl::SyntheticEvent& e : poster.takePostedEvents())
        posted << e.gestureTemplate + (e.tap == pvl::EventTap::HID ? " hid" : " session");
    // Actions 76 and 83 post the same end template but at different taps: 76 at the HID tap, 83 at
    // the session tap.
    EXPECT_EQ(posted, (QStringList{"begin hid", "end hid", "end session"}));
    // From High Sierra on the end is never posted.
    delegate->setRunningOnHighSierra(true);
    perform(76);
    perform(83);
    EXPECT_EQ(poster.takePostedEvents().size(), 0);

    desktop.setPointerLocation(QPointF(42, 24));
    // Made while the High Sierra flag is still on: the flag stops the end from being posted, not
    // from being created.
    pvl::SyntheticEvent end = system->createEndEvent();
    EXPECT_EQ(end.gestureTemplate, "end");
    EXPECT_EQ(end.location, QPointF(42, 24));
    // Takes effect on the living object, since it holds a pointer to this table. The event is then
    // still a gesture at the pointer, just without a template name.
    templates.remove(T::End);
    end = system->createEndEvent();
    EXPECT_EQ(end.type, pvl::SyntheticEvent::Type::Gesture);
    EXPECT_EQ(end.gestureTemplate, QString());
    EXPECT_EQ(end.location, QPointF(42, 24));
}

TEST_F(SystemMediaGesturesTest, TogglingTheCursorSizeTwiceRestoresTheScale)
{
    makeSystem();
    services.setCursorScale(1.5);
    // Drops the call made by the setup line above, so the later comparison holds the two toggles
    // alone.
    services.takeCalls();
    perform(123);
    EXPECT_EQ(services.cursorScale(), 4.0);
    perform(123);
    EXPECT_EQ(services.cursorScale(), 1.5);
    EXPECT_EQ(services.takeCalls(), (QStringList{"cursorScale 4", "cursorScale 1.5"}));
    // Without the facility the action says so and keeps no state.
    services.setAvailable(false);
    // Had this refused toggle been remembered as an enlargement, the next one would restore 1.5
    // instead of setting 4.
    perform(123);
    services.setAvailable(true);
    perform(123);
    EXPECT_EQ(services.cursorScale(), 4.0);
    EXPECT_TRUE(logged("ACT").contains("the cursor size not available on this system"));
}

} // namespace
