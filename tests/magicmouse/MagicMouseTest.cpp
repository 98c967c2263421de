#include "MagicMouseFixture.h"

#include "PvlWaitUntil.h"
#include "input/mouse/PVLBoundedMainHop.h"
#include "platform/evdev/EvdevFrameAssembler.h"
#include "platform/evdev/EvdevMultitouch.h"
#include "platform/evdev/EvemuRecording.h"

#include <QFile>

#include <limits>
#include <thread>

namespace {

// A frame of contacts at the given x positions (y 0.6), straight to the filter.
std::vector<MultitouchContact> contactsAt(std::initializer_list<float> xs)
{
    std::vector<MultitouchContact> v;
    for (float x : xs) {
        MultitouchContact c;
        c.x = x, c.y = 0.6f, c.size = 1.0f;
        v.push_back(c);
    }
    return v;
}

} // namespace

// The edge filter drops side contacts of one- and two-finger frames only, and a run of
// frames that lose every contact reaches the recogniser as one lift.
TEST_F(MagicMouseTest, filterDropsSideContactsOfSmallFramesAndMergesFilteredLifts)
{
    mouseEnv.liveView = true;
    struct Case
    {
        std::vector<std::vector<MultitouchContact>> frames;
        QList<int> reaching; // contact counts of the frames that reach the recogniser
    };
    const Case cases[] = {
        {{contactsAt({0.97f, 0.5f})}, {1}},
        {{contactsAt({0.97f, 0.5f, 0.3f})}, {3}},
        {{contactsAt({0.02f, 0.5f})}, {1}},
        // Every contact filtered: one lift, the rest swallowed until contacts come back.
        {{contactsAt({0.5f}), contactsAt({0.98f}), contactsAt({0.99f}), contactsAt({0.98f, 0.01f}), contactsAt({0.5f})},
         {1, 0, 1}},
    };
    for (const Case& c : cases) {
        mouseEnv.liveViewCounts.clear();
        for (const auto& f : c.frames)
            magicMouse->magicMouseFilterCallBack(f.data(), int(f.size()), clock.now());
        EXPECT_EQ(mouseEnv.liveViewCounts, c.reaching);
        const auto lift = contactsAt({});
        magicMouse->magicMouseFilterCallBack(lift.data(), 0, clock.now());
    }
}

// Frames with more contacts than the recogniser holds, and positions off the surface,
// are cut down and brought onto it instead of being read out of range.
TEST_F(MagicMouseTest, oversizedFramesAndPositionsOffTheSurfaceAreClamped)
{
    mouseEnv.liveView = true;
    std::vector<MultitouchContact> many(200);
    for (auto& c : many)
        c.x = 1.7f, c.y = -3.0f, c.size = 1.0f;
    many[0].x = std::numeric_limits<float>::quiet_NaN();
    magicMouse->magicMouseFilterCallBack(many.data(), int(many.size()), clock.now());
    magicMouse->magicMouseFilterCallBack(many.data(), int(many.size()), clock.now());
    ASSERT_EQ(mouseEnv.liveViewCounts,
              (QList<int>{PVLMagicMouse::kMaxFrameContacts - 1, PVLMagicMouse::kMaxFrameContacts - 1}));
    EXPECT_EQ(int(touch->pipeline().gestureState().lastTap), 4);
    magicMouse->magicMouseFilterCallBack(nullptr, 5, clock.now());
    EXPECT_EQ(mouseEnv.liveViewCounts.last(), 0);
}

// One-finger taps by zone with the registered defaults and the middle tap in use (zone
// 0.45 to 0.55): the report, or none when the touch was too long, too weak or below the
// active area; a zone without a configured trigger falls back to trigger 1.
TEST_F(MagicMouseTest, oneFingerTapsFireTheirZone)
{
    flags({PVLFamilyFlag::magicMouse1FingerTap, PVLFamilyFlag::mmSingleFingerMiddleTap});
    struct Case
    {
        const char* contact;
        int liftMs;
        std::set<qint64> unconfigured;
        const char* expected;
    };
    const Case cases[] = {
        {"1:0.7,0.6;s=0.5", 110, {}, "3"},      {"1:0.3,0.6;s=0.5", 110, {}, "2"},
        {"1:0.5,0.6;s=0.5", 110, {}, "24"},     {"1:0.7,0.6;s=0.5", 110, {3}, "3 1"},
        {"1:0.5,0.6;s=0.5", 110, {24}, "24 1"}, {"1:0.7,0.6;s=0.5", 210, {}, "-"},
        {"1:0.7,0.3;s=0.5", 110, {}, "-"},      {"1:0.7,0.6;s=0.3", 110, {}, "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.contact) + " lifted at " + std::to_string(c.liftMs));
        env.unconfigured = c.unconfigured;
        EXPECT_EQ(replay(QStringLiteral("0 %1\n10 %1\n%2 - => %3\n")
                             .arg(QLatin1String(c.contact))
                             .arg(c.liftMs)
                             .arg(QLatin1String(c.expected))),
                  "");
        advanceSettled(2.0);
        env.takeReports();
    }
}

// A tap within 0.4 s after a physical click fires nothing; later it fires.
TEST_F(MagicMouseTest, noTapRightAfterAClick)
{
    flags({PVLFamilyFlag::magicMouse1FingerTap});
    const char* tap = "0 1:0.7,0.6;s=0.5\n10 1:0.7,0.6;s=0.5\n110 - => %1\n";
    touch->justClicked();
    EXPECT_EQ(replay(QString::fromLatin1(tap).arg(QLatin1String("-"))), "");
    advanceSettled(2.0);
    touch->justClicked();
    advanceSettled(0.5);
    EXPECT_EQ(replay(QString::fromLatin1(tap).arg(QLatin1String("3"))), "");
}

// Two-finger taps: with the double tap in use the first waits for the double-click
// time and the second within it cancels the wait and fires 44; without, 4 at once.
TEST_F(MagicMouseTest, twoFingerTapsScheduleOrFireTheirDoubleTap)
{
    flags({PVLFamilyFlag::magicMouse2FingerTap});
    const QString two = QStringLiteral("1:0.4,0.6;s=0.5 2:0.6,0.6;s=0.5");
    EXPECT_EQ(replay(QStringLiteral("0 %1\n10 %1\n100 - => 4\n").arg(two)), "");
    advanceSettled(2.0);
    env.takeReports();

    env.setFlag(PVLFamilyFlag::isMMTwoFingerDoubleTapUsed, true);
    EXPECT_EQ(replay(QStringLiteral("0 %1\n10 %1\n100 - => 4@500\n"
                                    "300 %1\n310 %1\n400 - => 4@500 stop 44\n"
                                    "1200 - => -\n")
                         .arg(two)),
              "");
    advanceSettled(2.0);
    env.takeReports();
    // A single tap fires after the double-click time.
    EXPECT_EQ(replay(QStringLiteral("0 %1\n10 %1\n100 - => 4@500\n700 - => 4\n").arg(two)), "");
    advanceSettled(2.0);
    env.takeReports();
    // The first finger moved 0.03 between the processed frames: no tap.
    EXPECT_EQ(replay(QStringLiteral("0 %1\n10 %1\n20 1:0.43,0.6;s=0.5 2:0.6,0.6;s=0.5\n"
                                    "30 1:0.43,0.6;s=0.5 2:0.6,0.6;s=0.5\n100 - => -\n")
                         .arg(two)),
              "");
}

// The swipe threshold of the registered "swipeIntensity" is 0.11 for each finger; a
// swipe that ran blocks the momentum scrolling after its lift until a new touch.
TEST_F(MagicMouseTest, twoFingerSwipesNeedTheThresholdAndBlockMomentum)
{
    flags({PVLFamilyFlag::magicMouse2FingerSwipes});
    const auto swipe = [](double each) {
        return QStringLiteral("0 1:0.4,0.5 2:0.6,0.5\n10 1:0.4,0.5 2:0.6,0.5\n20 1:0.4,%1 2:0.6,%1\n"
                              "30 1:0.4,%1 2:0.6,%1 => %2\n")
            .arg(0.5 + each)
            .arg(each > 0.11 ? QStringLiteral("7") : QStringLiteral("-"));
    };
    EXPECT_EQ(replay(swipe(0.10) + QStringLiteral("40 - => -\n")), "");
    EXPECT_FALSE(touch->blockScrolling());
    advanceSettled(2.0);
    EXPECT_EQ(replay(swipe(0.12)), "");
    EXPECT_FALSE(touch->pipeline().gestureState().blockMagicMouseMomentum);
    EXPECT_EQ(replay(QStringLiteral("0 -\n")), "");
    EXPECT_TRUE(touch->blockScrolling());
    EXPECT_TRUE(touch->blockScrolling());
    // A new touch clears the block.
    EXPECT_EQ(replay(QStringLiteral("500 1:0.5,0.6\n510 1:0.5,0.6\n")), "");
    EXPECT_FALSE(touch->blockScrolling());
}

// Four fingers moving up fire 27 once per touch; a fifth finger changes nothing, and a
// swipe still tracked when the fingers lifted does not carry into the next touch.
TEST_F(MagicMouseTest, fourFingerSwipeUpFiresOncePerTouch)
{
    flags({PVLFamilyFlag::mm4FingerSwipes});
    for (int fingers : {4, 5}) {
        SCOPED_TRACE(fingers);
        const auto at = [fingers](double y) {
            QStringList c;
            for (int i = 0; i < fingers; ++i)
                c << QStringLiteral("%1:%2,%3").arg(i + 1).arg(0.2 + 0.15 * i).arg(y);
            return c.join(QLatin1Char(' '));
        };
        EXPECT_EQ(replay(QStringLiteral("0 %1\n10 %1\n20 %2\n30 %2 => 27\n40 %3\n50 %3 => -\n"
                                        "900 %4\n910 %4 => -\n1000 - => -\n")
                             .arg(at(0.3), at(0.36), at(0.5), at(0.7))),
                  "");
        advanceSettled(2.0);
    }
}

// A lift while a top touch moves a window ends the move once; the follow-up named
// trigger waits for no touch and a new touch cancels it.
TEST_F(MagicMouseTest, liftEndsWindowMovingAndSchedulesTheNamedTrigger)
{
    env.actions[40] = 74;
    EXPECT_EQ(replay(QStringLiteral("0 1:0.5,0.97\n10 1:0.5,0.97 => 40\n20 1:0.5,0.97\n30 1:0.5,0.97 => -\n"
                                    "40 - => a70\n50 - => -\n")),
              "");
    touch->setNamedTrigger(QStringLiteral("after"));
    touch->setNoTouchTimeout(0.5);
    EXPECT_EQ(replay(QStringLiteral("0 1:0.5,0.6\n10 1:0.5,0.6\n20 -\n300 1:0.5,0.6 => -\n310 1:0.5,0.6\n"
                                    "320 -\n900 - => named:after\n")),
              "");
}

// Normal mice: the extra buttons of the vendor's "MX Master" mice post the click
// notification and fire their trigger; other devices only on their release, if at all.
TEST_F(MagicMouseTest, extraMouseButtonsPostTheClickNotification)
{
    magicMouse->yarrowMouseButtonDown({0x046D, 0x4082, QStringLiteral("MX Master 3")}, 5);
    magicMouse->yarrowMouseButtonDown({0x046D, 0x4082, QStringLiteral("Other Mouse")}, 5);
    magicMouse->yarrowMouseButtonDown({0x046D, 0x4082, QStringLiteral("MX Master 3")}, 1);
    EXPECT_EQ(reports(), "click5 1005");
    magicMouse->yarrowMouseButtonUp({0x046D, 0x4082, QStringLiteral("Other Mouse")}, 5);
    magicMouse->yarrowMouseButtonUp({0x1234, 1, QStringLiteral("Mouse")}, 5);
    magicMouse->setIsRecordingMouseGesture(true);
    magicMouse->yarrowMouseButtonUp({0x046D, 0x4082, QString()}, 4);
    EXPECT_EQ(reports(), "click5 click4 a161");
}

// A recorded Magic Mouse stream in the evdev format goes through the touchpad reader's
// assembler and the recogniser: the two-finger swipe up fires 7. The device's ids give
// the Magic Mouse family.
TEST_F(MagicMouseTest, recordedStreamThroughTheAssemblerFiresItsSwipe)
{
    flags({PVLFamilyFlag::magicMouse2FingerSwipes});
    QFile f(QStringLiteral(PVL_EVDEV_RECORDINGS "/magic-mouse-two-finger-swipe-up.evemu"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const pvl::EvemuRecording recording = pvl::EvemuRecording::parse(f.readAll());
    ASSERT_TRUE(recording.isProtocolB());
    EXPECT_TRUE(recording.problems.isEmpty()) << recording.problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(pvl::evdevSavedName(recording.vendor, recording.product).endsWith(QLatin1String("0x71")));
    pvl::EvdevFrameAssembler assembler(recording.info);
    const double start = clock.now();
    assembler.setFrameSink([&](const MultitouchContact* c, int n, double timestamp, int frame) {
        clock.advance(start + timestamp - clock.now());
        PVLMagicMouse::magicMouseFilterCallBack(nullptr, c, n, timestamp, frame, magicMouse.get());
    });
    recording.replay(assembler);
    EXPECT_EQ(reports(), "7");
    EXPECT_TRUE(touch->blockScrolling());
}

// Frames arrive on a device thread while the main thread writes the shared state (the
// scroll mark, the click and scroll times, the drawing flag, the remote's buttons):
// the ThreadSanitizer run of this test finds any unsynchronised access.
TEST_F(MagicMouseTest, framesOnADeviceThreadBesideMainThreadWrites)
{
    flags({PVLFamilyFlag::magicMouse1FingerTap, PVLFamilyFlag::magicMouse2FingerSwipes, PVLFamilyFlag::mm4FingerSwipes,
           PVLFamilyFlag::zooming});
    PVLPolicyDeviceAccessMediator mediator(
        [this](quint64 access, std::function<void(int)> done) { siri->deviceAccessGranted(access, done); });
    mediator.setActive(true);
    mediator.setPreferredAccess(3);
    std::atomic<bool> stop{false};
    std::thread frames([&] {
        for (int i = 0; !stop; ++i) {
            const int n = i % 9 < 4 ? i % 9 : 0;
            std::vector<MultitouchContact> c(n);
            for (int k = 0; k < n; ++k)
                c[k].x = 0.2f + 0.15f * k, c[k].y = 0.4f + 0.01f * (i % 20), c[k].size = 0.6f;
            magicMouse->magicMouseFilterCallBack(c.data(), n, i * 0.01);
            siri->siriRemoteCallback(c.data(), n % 2, i * 0.01);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        touch->lastTapScroll();
        touch->resetLastTap();
        touch->justClicked();
        magicMouse->setIsRecordingMouseGesture(i % 2);
        hid->press(128, i % 2 == 0);
        (void)touch->blockScrolling();
        (void)touch->getTwoFingerClick();
        (void)siri->siriRemoteLastTouchPos();
    }
    stop = true;
    frames.join();
    env.takeReports();
}

// A device thread's report waits for the main thread only for a bounded time: while the
// main thread waits for that device thread (as a device stop does), the report gives
// up and its work is dropped; a main thread that handles events answers it.
TEST(MagicMouseMainHopTest, reportsFromADeviceThreadNeverDeadlockAStop)
{
    std::atomic<int> ran{0};
    bool answered = true;
    // The main thread joins the device thread without handling events.
    std::thread stuck([&] { answered = PVLRunOnMainBounded([&ran] { ++ran; }, 0.05); });
    stuck.join();
    EXPECT_FALSE(answered);
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 0);

    std::atomic<bool> done{false};
    std::atomic<int> answer{0};
    std::thread served([&] {
        answer = PVLBoundedMainResult<int>([] { return 42; }, -1, 60.0);
        done = true;
    });
    EXPECT_TRUE(pvlWaitUntil([&] { return done.load(); }));
    served.join();
    EXPECT_EQ(answer, 42);
}
