// The swipes anywhere on the Touch Bar, read from the device's raw touch reports: report
// sequences as data replayed on the virtual clock (priming, the first multi-finger
// reports, lifts, fewer fingers, the tap zone at the left end, the haptic pulses).

#include "TouchBarTestSupport.h"

#include "touchbar/PVLTouchBarGestureRecognizer.h"
#include "touchbar/PVLTouchBarHaptics.h"

#include <limits>

namespace {

using Source = pvl::ReplayTouchBarReportSource;

constexpr qint64 kJavaScriptInBackground = 252;
constexpr quint8 kDown = 16;
constexpr quint8 kUp = 0;

// One report: the fingers' slot values (slots from 0), all with the same state byte.
QByteArray report(const QList<float>& fingers, quint8 state = kDown)
{
    QList<Source::Slot> cells;
    for (float v : fingers)
        cells << Source::Slot{v, state};
    return Source::report(cells);
}

// The slot value whose reading, once it changes, is the position p on the bar.
float at(double p)
{
    return float(p / 2 + 0.5);
}

class TouchBarSwipeRecognizerTest : public TouchBarTest
{
protected:
    void SetUp() override
    {
        TouchBarTest::SetUp();
        defaults->setBool("PVLDismissIfNothingToShow", false);
        create({});
        for (qint64 type : {645, 644, 647}) {
            Gesture* g = touchBarRow(type);
            g->setAction(kJavaScriptInBackground);
            g->setRepeatRate(10);
            g->setEnabledNew(true);
            host.globalSwipeRows[type] << g;
        }
        auto s = std::make_unique<Source>();
        source = s.get();
        center->startGestureRecognizer(std::move(s));
        host.calls.clear();
    }

    // Replays the reports, each handled on the main queue before the next arrives.
    QStringList replay(const QList<QByteArray>& reports)
    {
        for (const QByteArray& r : reports) {
            source->deliver(r);
            advance(0.01);
        }
        QStringList steps = host.calls.filter("pvlWidgetSliderMoved");
        host.calls.clear();
        return steps;
    }

    // Two fingers moving together through the positions, lifted at the end. A report
    // brings the slots' previous values, so the mean of report k is p(k-1) + 0.01; the
    // first report of a touch reads the lift before it (off the bar, here).
    static QList<QByteArray> twoFingers(const QList<double>& ps, bool lift = true)
    {
        QList<QByteArray> out;
        for (double p : ps)
            out << report({at(p), at(p + 0.02)});
        if (lift)
            out << report({0.1f, 0.1f}, kUp);
        return out;
    }

    Source* source = nullptr;
};

TEST_F(TouchBarSwipeRecognizerTest, ReportSequencesStepTheGlobalSwipeTriggers)
{
    struct Case
    {
        const char* name;
        QList<QByteArray> reports;
        QStringList steps;
    } cases[] = {
        // Each report brings the previous values of the changed slots: the first one after
        // start-up only primes the memory.
        {"priming and three multi-finger reports before a step",
         twoFingers({0.10, 0.12, 0.14, 0.16, 0.30, 0.31}),
         {"js pvlWidgetSliderMoved 0.160 0.310"}},
        // No step within the first three multi-finger reports, however far they move.
        {"far but early", twoFingers({0.10, 0.50, 0.70, 0.70}), {}},
        // Steps once the mean passes the last step by 10 %.
        {"two steps",
         twoFingers({0.10, 0.101, 0.102, 0.103, 0.21, 0.32, 0.33}),
         {"js pvlWidgetSliderMoved 0.108 0.220", "js pvlWidgetSliderMoved 0.218 0.330"}},
    };
    replay({report({0.1f, 0.1f}, kUp)}); // start-up: primes the memory
    for (const Case& c : cases)
        EXPECT_EQ(replay(c.reports), c.steps) << c.name;
}

TEST_F(TouchBarSwipeRecognizerTest, LiftsEndTheTouchAndFewerFingersDoNotStep)
{
    replay({report({0.1f, 0.1f, 0.1f}, kUp)});
    // Three fingers step the three-finger trigger (mean of report k: p(k-1) + 0.01)...
    QList<QByteArray> three;
    for (double p : {0.10, 0.101, 0.102, 0.103, 0.25, 0.26})
        three << report({at(p), at(p), at(p + 0.03)});
    EXPECT_EQ(replay(three), QStringList({"js pvlWidgetSliderMoved 0.148 0.260"}));
    // ...and going on directly with two does not step the two-finger one.
    QList<QByteArray> two;
    for (double p : {0.40, 0.60, 0.80})
        two << report({at(p), at(p + 0.02), at(0.29)});
    EXPECT_EQ(replay(two), QStringList());
    EXPECT_EQ(center->gestureRecognizer()->lastFingerCount(), 3);

    // A report in which nothing changed is a lift: the counters start over.
    replay({two.last()});
    EXPECT_EQ(center->gestureRecognizer()->lastFingerCount(), 0);
    EXPECT_EQ(center->gestureRecognizer()->movementCounter(), 0);

    // Three fingers land, one moves alone, then two move: they step again.
    const QList<QByteArray> downgrade = {
        report({at(0.10), at(0.12), at(0.50)}), // three land
        report({at(0.11), at(0.12), at(0.50)}), // one finger
        report({at(0.12), at(0.13), at(0.50)}), // two: 0.115
        report({at(0.13), at(0.14), at(0.50)}), // 0.125, the swipe starts
        report({at(0.30), at(0.31), at(0.50)}), // 0.135
        report({at(0.31), at(0.32), at(0.50)}), // 0.305: a step
    };
    EXPECT_EQ(replay(downgrade), QStringList({"js pvlWidgetSliderMoved 0.180 0.305"}));
}

TEST_F(TouchBarSwipeRecognizerTest, ShortOrUnreadableReportsAreIgnored)
{
    replay({report({0.1f, 0.1f}, kUp)});
    // Shorter than a full report: not read at all, the memory stays.
    EXPECT_EQ(replay({QByteArray(43, '\x40'), QByteArray()}), QStringList());
    EXPECT_EQ(center->gestureRecognizer()->lastFingerCount(), 0);
    // Values beyond the bar (or not numbers) never step.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(replay({report({nan, nan}), report({0.3f, 0.3f}), report({nan, nan}), report({0.4f, 0.4f}),
                      report({nan, nan}), report({0.9f, 0.9f}, kUp)}),
              QStringList());
}

TEST_F(TouchBarSwipeRecognizerTest, AStillTouchAtTheLeftEndDismissesTheBarBesideTheControlStrip)
{
    center->presentTouchBarHideControlStrip(0, false, true);
    ASSERT_TRUE(center->touchbarVisible());
    replay({report({0.1f}, kUp)});
    presenter.takeCalls();
    // One finger at 0.03 of the width, lifted at once.
    replay({report({at(0.03)}), report({0.9f}, kUp)});
    EXPECT_EQ(presenter.takeCalls().filter("minimize").size(), 1);
    EXPECT_FALSE(center->currentlyVisible());
}

TEST_F(TouchBarSwipeRecognizerTest, GlobalHapticsPlayOncePerTouchAndOnQuickReleases)
{
    defaults->setBool("PVLTouchBarHapticGlobal", true);
    defaults->setInteger("PVLTouchBarHapticFeedback", 5);
    defaults->setInteger("PVLTouchBarHapticFeedbackRelease", 6);
    // Two slots; a tap moves only the first, the second keeps its value and state.
    const auto tap = [](double p) { return Source::report({{at(p), kDown}, {0.1f, kUp}}); };
    const QByteArray lift = Source::report({{0.95f, kUp}, {0.1f, kUp}});
    replay({Source::report({{0.1f, kUp}, {0.1f, kUp}})});
    PVLTouchBarHaptics::takeRecorded();
    struct Case
    {
        const char* name;
        bool globalSwipesUsed;
        QList<QByteArray> reports;
        double heldFor;
        QStringList pulses;
    } cases[] = {
        // A quick one-finger tap: the down pulse, and the release within 0.34 s.
        {"quick tap", true, {tap(0.5)}, 0.1, {"5 0 1", "6 0 1"}},
        {"slow tap", true, {tap(0.6)}, 0.5, {"5 0 1"}},
        // A multi-finger touch the frontmost app has no global swipes for: one down pulse
        // for the whole touch, not one per report.
        {"unused swipe", false, twoFingers({0.2, 0.3, 0.4}, false), 0.5, {"5 0 1"}},
    };
    for (const Case& c : cases) {
        host.globalSwipesUsed = c.globalSwipesUsed;
        replay(c.reports);
        advance(c.heldFor);
        replay({lift});
        replay({lift}); // nothing changed: a second lift plays nothing
        EXPECT_EQ(PVLTouchBarHaptics::takeRecorded(), c.pulses) << c.name;
    }
}

} // namespace
