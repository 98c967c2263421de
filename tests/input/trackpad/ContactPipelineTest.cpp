/*
 * Feeds frames from simulated trackpads through the touch pipeline and compares what comes out
 * with short text traces. A trace line gives a time, the contacts or button state and, after =>,
 * the expected output; a replay returns the mismatches, so an empty string is a pass. The fixture
 * joins two sources into that output: the calls noted by the recording recognisers and the reports
 * of the environment. The last two tests check the trace parser itself and, with a recogniser that
 * blocks inside a frame, when a recognition reset takes effect.
 */
#include "PvlFrameTrace.h"
#include "PvlWaitUntil.h"
#include "TouchFixture.h"

#include "platform/core/UserDefaults.h"

namespace {

// Names what reached the recognisers, the dispatcher and the edge-tap hook.
QString describe(const PVLRecordingRecognizers::Call& c)
{
    using R = PVLRecordingRecognizers;
    switch (c.entry) {
    case R::Zero:
        return QStringLiteral("tp0");
    case R::One:
        // The identifier shows which contact survived the filter: with contacts 1 and 3 removed,
        // the trace expects tp1@2.
        return QStringLiteral("tp1@%1").arg(c.identifier);
    case R::Two:
        return QStringLiteral("tp2");
    case R::Three:
        return QStringLiteral("tp3");
    case R::Four:
        return QStringLiteral("tp4");
    case R::Five:
        return QStringLiteral("tp5");
    case R::EdgeTapRecord:
        return QStringLiteral("edge");
    case R::Button:
        return QStringLiteral("button%1").arg(c.count);
    default:
        // takeReports leaves empty strings out, so an entry without a name here, such as Reset,
        // does not disturb a trace.
        return {};
    }
}

struct TraceCase
{
    const char* what;
    // Family flags in use.
    std::vector<PVLFamilyFlag> flags;
    bool edgeTapWouldTrigger;
    const char* trace;
};

} // namespace

class ContactPipelineTest : public TouchTest
{
protected:
    void SetUp() override
    {
        TouchTest::SetUp();
        pad = addDevice(QStringLiteral("pad-0x42"), true); // built-in family with force
        create();
        touch->setTouchpadUsed(true);
        settle();
    }
    // Returns only what is new since the last call. Recogniser calls come first, then the
    // environment's reports, whatever order they happened in, so a trace line must list them that
    // way.
    QStringList takeReports()
    {
        QStringList out;
        const auto& calls = recognizers.calls();
        for (; m_seen < calls.size(); ++m_seen) {
            const QString s = describe(calls[m_seen]);
            if (!s.isEmpty())
                out << s;
        }
        return out + env.takeReports();
    }
    // The mismatches of the trace, one per line; empty when it matched.
    std::string replay(const char* trace, pvl::SimMultitouchDevice* device = nullptr)
    {
        // Without a device the frames go to pad. The lambda is how the replay fetches the output
        // it compares with the expectations.
        return pvlReplayFrameTrace(PvlFrameTrace::parse(QString::fromUtf8(trace)), clock, device ? *device : *pad,
                                   [this] { return takeReports(); })
            .join(QLatin1Char('\n'))
            .toStdString();
    }

    std::shared_ptr<pvl::SimMultitouchDevice> pad;
    // Index of the first recorded call not yet returned; it relies on the list of calls only
    // growing during a test.
    size_t m_seen = 0;
};

TEST_F(ContactPipelineTest, filterAndDispatchFollowTheTraces)
{
    // In the first case frames 0 and 20 are dropped and 10 and 30 delivered. The lift at 40 is the
    // fifth frame and would be dropped by that rule, yet it must arrive, or the recognisers would
    // go on believing fingers are down.
    const TraceCase cases[] = {
        {"only every second frame of a touch reaches the recognisers; every lift does", {}, false, R"(
            0   1:0.5,0.5   => -
            10  1:0.5,0.5   => tp1@1
            20  1:0.5,0.5   => -
            30  1:0.5,0.5 2:0.4,0.4  => tp2
            40  -           => tp0
        )"},
        {"a resting palm gives one lift; the real lift is not delivered again", {}, false, R"(
            0   1:0.5,0.5;s=2.5   => tp0
            10  1:0.5,0.5;s=2.5   => -
            20  -                 => -
        )"},
        {"of three contacts the first and third are removed: the second moves to the first slot", {}, false, R"(
            0   1:0.97,0.5 2:0.5,0.5 3:0.5,0.5;s=3   => -
            10  1:0.97,0.5 2:0.5,0.5 3:0.5,0.5;s=3   => tp1@2
            20  -   => tp0
        )"},
        {"a finger kind other than a thumb's is never a thumb", {}, false, R"(
            0   1:0.1,0.5;k=2   => -
            10  1:0.1,0.5;k=2   => tp1@1
            20  -               => tp0
        )"},
        {"a kind-1 contact near the side of a force trackpad is a thumb", {}, false, R"(
            0   1:0.1,0.5;k=1   => tp0
            10  -               => -
        )"},
        {"a pressed click keeps the contact and suspends the tests for half a second", {}, false, R"(
            0   1:0.1,0.5;k=1;p=200   => -
            10  1:0.1,0.5;k=1         => tp1@1
            400 1:0.1,0.5;k=1         => -
            600 1:0.1,0.5;k=1         => tp0
            610 -                     => -
        )"},
        {"an edge contact without taps in use is removed", {}, true, R"(
            0   1:0.97,0.5   => tp0
            10  -            => -
        )"},
        {"an edge contact placed within the tap time goes on as an edge tap", {PVLFamilyFlag::touchpadTaps}, true, R"(
            0   1:0.97,0.5   => edge
            10  1:0.97,0.5   => edge tp1@1
            20  -            => tp0
        )"},
        {"the zero withheld after an edge tap does not swallow the real lift", {PVLFamilyFlag::touchpadTaps}, true, R"(
            0   1:0.97,0.5   => edge
            10  1:0.97,0.5   => edge tp1@1
            400 1:0.97,0.5   => edge
            410 -            => tp0
        )"},
        {"eleven contacts report the whole-hand tap once per touch; twelve report nothing", {}, false, R"(
            0   0:.3,.3 1:.3,.4 2:.3,.5 3:.4,.3 4:.4,.4 5:.4,.5 6:.5,.3 7:.5,.4 8:.5,.5 9:.6,.3 10:.6,.4  => -
            10  0:.3,.3 1:.3,.4 2:.3,.5 3:.4,.3 4:.4,.4 5:.4,.5 6:.5,.3 7:.5,.4 8:.5,.5 9:.6,.3 10:.6,.4  => 199
            20  0:.3,.3 1:.3,.4 2:.3,.5 3:.4,.3 4:.4,.4 5:.4,.5 6:.5,.3 7:.5,.4 8:.5,.5 9:.6,.3 10:.6,.4  => -
            30  0:.3,.3 1:.3,.4 2:.3,.5 3:.4,.3 4:.4,.4 5:.4,.5 6:.5,.3 7:.5,.4 8:.5,.5 9:.6,.3 10:.6,.4  => -
            40  -  => tp0
            50  0:.3,.3 1:.3,.4 2:.3,.5 3:.4,.3 4:.4,.4 5:.4,.5 6:.5,.3 7:.5,.4 8:.5,.5 9:.6,.3 10:.6,.4 11:.6,.5 => -
            60  0:.3,.3 1:.3,.4 2:.3,.5 3:.4,.3 4:.4,.4 5:.4,.5 6:.5,.3 7:.5,.4 8:.5,.5 9:.6,.3 10:.6,.4 11:.6,.5 => -
            70  -  => tp0
        )"},
        {"five and six contacts go to the five-finger recogniser", {}, false, R"(
            0   1:.3,.3 2:.4,.4 3:.5,.5 4:.6,.6 5:.7,.7   => -
            10  1:.3,.3 2:.4,.4 3:.5,.5 4:.6,.6 5:.7,.7 6:.5,.3  => tp5
            20  -   => tp0
        )"},
    };
    for (const TraceCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto f : c.flags)
            env.setFlag(f, true);
        // Overwritten by each case, so unlike the flags it needs no clearing afterwards.
        recognizers.edgeTapWouldTrigger = c.edgeTapWouldTrigger;
        EXPECT_EQ(replay(c.trace), "");
        for (auto f : c.flags)
            env.setFlag(f, false);
        // The cases share one fixture; the second between them keeps the timing of one touch away
        // from the next.
        advanceSettled(1.0);
    }
}

TEST_F(ContactPipelineTest, framesAreIgnoredWhileAsleepPausedOrDisabled)
{
    // A pipeline that took these frames would give tp1@1 at 10 and tp0 at 20, so the dashes do
    // prove something.
    const char* touchTwice = R"(
        0   1:0.5,0.5   => -
        10  1:0.5,0.5   => -
        20  -           => -
    )";
    env.asleep = true;
    EXPECT_EQ(replay(touchTwice), "");
    // Each block is lifted before the next is set, so that every replay tests one cause alone.
    env.asleep = false;
    touch->disable(true);
    EXPECT_EQ(replay(touchTwice), "");
    touch->disable(false);

    // Typing pauses the trackpad; with the centre rule only a central touch ends the
    // pause, and that frame is dropped too.
    pvl::UserDefaults::standard().setBool(QStringLiteral("keyboardReenablesOnlyOnCenterTouch"), true);
    touch->userDefaultsChangedForce(true);
    touch->pipeline().shared().disabledBecauseOfKeyboardInput = true;
    // At x = 0.9 the pause holds. The central touch at 10 ends it but is not counted, so 20 is the
    // first frame of the touch and 30 the second. Had 10 been counted, tp1@1 would come at 20.
    EXPECT_EQ(replay(R"(
        0   1:0.9,0.5   => -
        10  1:0.5,0.5   => -
        20  1:0.5,0.5   => -
        30  1:0.5,0.5   => tp1@1
    )"),
              "");
}

TEST_F(ContactPipelineTest, closedLidDropsBuiltInFramesButNotMagicTrackpad2)
{
    auto magic = addDevice(QStringLiteral("sim-0x81"));
    pvl::UserDefaults::standard().setBool(QStringLiteral("PVLLastClamshellState"), true);
    // The lid state is stored before this call, and the call also follows the adding of a device
    // after create().
    touch->checkMouseConnected(true);
    settle();
    EXPECT_EQ(replay("0 1:0.5,0.5 => -\n10 1:0.5,0.5 => -\n"), "");
    // The same frames as above on the other device: only the trackpad differs, so the lid alone
    // explains the silence of the built-in one.
    EXPECT_EQ(replay("0 1:0.5,0.5 => -\n10 1:0.5,0.5 => tp1@1\n", magic.get()), "");
    EXPECT_EQ(touch->getLastUsedTrackpadType(), -20);
}

TEST_F(ContactPipelineTest, buttonReachesRecognisersAndRecordsTheClickTime)
{
    auto plain = addDevice(QStringLiteral("sim-0x80"));
    touch->checkMouseConnected(true);
    settle();
    // The release at 5 comes 5 ms after the press and is dropped. It must not count as the release
    // either, or the one at 50 would have nothing left to report.
    EXPECT_EQ(replay(R"(
        0  button 1  => button1
        5  button 0  => -         # a bounce within 10 ms
        50 button 0  => button0
    )",
                     plain.get()),
              "");
}

TEST(FrameTraceFormat, readsContactsButtonsAndExpectationsAndRejectsGarbage)
{
    const auto t = PvlFrameTrace::parse(QStringLiteral(R"(
        # a comment
        12.5 3:0.25,0.75;s=2.5;p=120;ax=10/6;a=0.3;k=1 4:0.5,0.5 => tp2 199
        20 -  => -
        30 button 1
        40 1:x,0.5
        50 1:0.5,0.5;q=1
    )"));
    // Of the five lines after the comment, 40 fails on a coordinate that is no number and 50 on an
    // unknown key. These are assertions because the checks below index into the lines.
    ASSERT_EQ(t.lines.size(), 3u);
    ASSERT_EQ(t.errors.size(), 2);
    const auto& c = t.lines[0].frame.contacts.at(0);
    EXPECT_DOUBLE_EQ(t.lines[0].ms, 12.5);
    EXPECT_EQ(c.identifier, 3);
    EXPECT_FLOAT_EQ(c.x, 0.25f);
    EXPECT_FLOAT_EQ(c.size, 2.5f);
    EXPECT_FLOAT_EQ(c.pressure, 120.f);
    EXPECT_FLOAT_EQ(c.majorAxis, 10.f);
    EXPECT_FLOAT_EQ(c.minorAxis, 6.f);
    EXPECT_FLOAT_EQ(c.angle, 0.3f);
    EXPECT_EQ(c.fingerKind, 1);
    // The second contact gives no size and gets 1.
    EXPECT_FLOAT_EQ(t.lines[0].frame.contacts.at(1).size, 1.f);
    EXPECT_EQ(t.lines[0].expected, (QStringList{"tp2", "199"}));
    // A dash after => still makes the line a checked one that expects silence; without => nothing
    // is checked, as on the line at 30.
    EXPECT_TRUE(t.lines[1].checked);
    EXPECT_TRUE(t.lines[1].expected.isEmpty());
    EXPECT_TRUE(t.lines[1].frame.contacts.empty());
    EXPECT_EQ(t.lines[2].frame.buttonState, 1);
    EXPECT_FALSE(t.lines[2].checked);
}

namespace {

// Recognisers whose one-finger entry holds the frame until the test lets it go.
class HoldingRecognizers : public PVLRecordingRecognizers
{
public:
    // Blocks the thread that delivers the frame while the test's own thread goes on, which gives
    // the test a frame it can hold open.
    bool tp_1finger(const MultitouchContact& c, double t) override
    {
        std::unique_lock lock(m_mutex);
        m_inFrame = true;
        m_cv.notify_all();
        // The predicate covers spurious wake-ups and a release that came first. m_released is not
        // set back, so later frames pass without stopping.
        m_cv.wait(lock, [this] { return m_released; });
        m_inFrame = false;
        // Unlocked first so that the recording does not run under m_mutex.
        lock.unlock();
        return PVLRecordingRecognizers::tp_1finger(c, t);
    }
    bool inFrame()
    {
        std::lock_guard lock(m_mutex);
        return m_inFrame;
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_cv.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_inFrame = false;
    bool m_released = false;
};

} // namespace

// A reset asked for while a frame is being handled waits for the frame's end; one asked
// for between frames applies at once.
TEST_F(TouchTest, recognitionResetNeverRunsBesideAFrame)
{
    HoldingRecognizers holding;
    auto pad = addDevice(QStringLiteral("pad-0x42"), true);
    create(&holding);
    touch->setTouchpadUsed(true);
    settle();
    advanceSettled(6.0);
    auto& state = touch->pipeline().gestureState();

    // 5 is a marker: a reset replaces it with the current clock time, so the value tells whether
    // one has run.
    state.lastScrollTime = 5;
    touch->pipeline().requestReset();
    EXPECT_EQ(double(state.lastScrollTime), clock.now()) << "between frames the reset applies at once";

    const int resets = holding.count(PVLRecordingRecognizers::Reset);
    MultitouchContact c;
    c.x = c.y = 0.5f;
    c.size = 1;
    c.identifier = 1;
    pad->postFrame({c}); // every second frame reaches the recognisers
    pad->postFrame({c});
    // The request below must fall inside the frame; made any earlier it would apply at once and
    // the test would check the wrong case.
    ASSERT_TRUE(pvlWaitUntil([&] { return holding.inFrame(); }, 10000));
    state.lastScrollTime = 5;
    touch->pipeline().requestReset();
    EXPECT_EQ(double(state.lastScrollTime), 5.0);
    // The baseline was taken after the first reset, so an unchanged count means that the second is
    // still waiting.
    EXPECT_EQ(holding.count(PVLRecordingRecognizers::Reset), resets);
    holding.release();
    pad->postFrame({c});
    // The held frame ends on the other thread, so the results may be read only once delivery is
    // complete.
    pad->waitUntilDelivered();
    EXPECT_EQ(double(state.lastScrollTime), clock.now());
    EXPECT_EQ(holding.count(PVLRecordingRecognizers::Reset), resets + 1);
}
