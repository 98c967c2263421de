// End to end, swipes and the app switcher on the program's strip on a real X display
// (Xvfb with openbox): middle-button drags across the strip (xdotool) step a two-finger
// swipe trigger whose script reports each step in the program's log; with xterm and
// xcalc running (both take the keyboard focus, so the window manager makes them active),
// the app switcher's row follows the window manager's stacking order (xprop), and a
// click on xterm's button makes it the active window.

#include "PvlStripProgram.h"

#include "actions/PVLScriptRunnerServiceFiles.h"
#include "model/Trait.h"

namespace {

constexpr qint64 kTouchBarClass = 12;
constexpr qint64 kTwoFingersRight = 645;
constexpr qint64 kAppSwitcher = 635;
constexpr qint64 kJavaScriptInBackground = 252;

using X11TouchBarGesturesEndToEndTest = PvlStripProgramTest;

TEST_F(X11TouchBarGesturesEndToEndTest, MiddleButtonDragsAcrossTheStripStepATwoFingerSwipe)
{
    writeStore([](pvl::ObjectContext& store, Preset* master, APP* global) {
        Gesture* g =
            PvlRows::addTrigger(store, global, master, kTwoFingersRight, kTouchBarClass, kJavaScriptInBackground);
        g->setEnabledNew(true);
        g->setRepeatRate(10);
        g->setLaunchPath(
            "function pvlWidgetSliderMoved(r, a) { return 'step ' + r.toFixed(2) + ' at ' + a.toFixed(2); }");
    });
    // The test's bus starts the script runner from the service files in its data folder.
    ASSERT_FALSE(qEnvironmentVariable("PVL_SCRIPT_RUNNER").isEmpty());
    ASSERT_TRUE(PVLInstallScriptRunnerServiceFiles(qEnvironmentVariable("PVL_SCRIPT_RUNNER"),
                                                   qEnvironmentVariable("XDG_DATA_HOME") + "/dbus-1/services"));
    startProgram();

    // From 5 % of the bar to 95 %, in steps of about 3 %.
    const int barLeft = (kScreenWidth - kStripWidth) / 2 + kControlStripWidth;
    const int barWidth = kStripWidth - kControlStripWidth;
    const int y = kScreenHeight - kStripHeight / 2;
    const auto xAt = [&](double f) { return QString::number(barLeft + int(f * barWidth)); };
    const auto swipe = [&] {
        ASSERT_TRUE(display.run("xdotool", {"mousemove", "--sync", xAt(0.05), QString::number(y), "mousedown", "2"}));
        for (double f = 0.08; f <= 0.951; f += 0.03)
            ASSERT_TRUE(display.run("xdotool", {"mousemove", "--sync", xAt(f), QString::number(y)}));
        ASSERT_TRUE(display.run("xdotool", {"mouseup", "2"}));
    };

    // The steps as the script answered them: a step each time the finger has gone a
    // tenth of the bar beyond the last one, each further from where the swipe began. The
    // pointer moves 3 % at a time, so a step lands up to 3 % late, and later when moves
    // that reach a busy program are merged into one; but no tenth is ever skipped.
    // While the program starts, late parts of its start (its app's activation, the bar
    // forced on after the start) rebuild the bar, and every rebuild starts the bar's
    // swipe over half a second later ("reset gestures"): a swipe that such a reset cut
    // through is made again, and only the last swipe's steps count.
    const QRegularExpression step("apple script responded step (-?[0-9.]+) at ([0-9.]+)");
    QList<std::pair<double, double>> steps;
    bool enough = false;
    for (int attempt = 0; attempt < 3 && !enough; ++attempt) {
        const qsizetype from = pivolan.logLines().size();
        ASSERT_NO_FATAL_FAILURE(swipe());
        bool cut = false;
        ProgramUnderTest::waitUntil([&] {
            steps.clear();
            const QStringList lines = pivolan.logLines().mid(from);
            for (const QString& line : lines) {
                cut = cut || line.contains("|TB|reset gestures|");
                const auto m = step.match(line);
                if (!m.hasMatch())
                    continue;
                // A swipe's first step: answers to the swipe cut before, which can come
                // late, are left out.
                if (m.captured(1).toDouble() < 0.2)
                    steps.clear();
                steps << std::pair{m.captured(1).toDouble(), m.captured(2).toDouble()};
            }
            enough = !cut && steps.size() >= 6;
            return enough || cut;
        });
    }
    ASSERT_TRUE(enough) << steps.size() << " steps\n" << logMatching("TB|SWI|script|SCR|JS").join('\n').toStdString();
    // A step comes a tenth after the last one, up to a 3 % move late; a busy program
    // that merged a few moves lands a step or two later still, but a step every fifth of
    // the bar or more would be a wrong step width, not a merge.
    EXPECT_GE(steps.first().first, 0.1);
    EXPECT_LT(steps.first().first, 0.4);
    int late = steps.first().first >= 0.2 ? 1 : 0;
    for (qsizetype i = 1; i < steps.size(); ++i) {
        const double advance = steps[i].first - steps[i - 1].first;
        EXPECT_GE(advance, 0.095) << "step " << i;
        EXPECT_LT(advance, 0.4) << "step " << i;
        late += advance >= 0.2 ? 1 : 0;
        EXPECT_NEAR(steps[i].second - steps[i - 1].second, advance, 0.011) << "step " << i;
    }
    EXPECT_LE(late, 2) << steps.size() << " steps";
    EXPECT_EQ(running->state(), QProcess::Running);
}

TEST_F(X11TouchBarGesturesEndToEndTest, TheAppSwitcherFollowsTheStackingOrderAndRaisesAnApp)
{
    writeStore([](pvl::ObjectContext& store, Preset* master, APP* global) {
        Gesture* g = PvlRows::addTrigger(store, global, master, kAppSwitcher, kTouchBarClass, -1);
        g->setDesc("Apps");
        g->setEnabledNew(true);
        Trait* t = store.insert<Trait>();
        t->setBezierPath(R"({"PVLTBWidgetWidth": 400})");
        g->setTrait(t);
    });
    QProcess* xterm = display.startClient("xterm", {"-T", "pvl switcher xterm"});
    QProcess* xcalc = display.startClient("xcalc", {"-title", "pvl switcher xcalc"});
    ASSERT_NE(xterm, nullptr);
    ASSERT_NE(xcalc, nullptr);
    const qint64 xtermPid = xterm->processId();
    const qint64 xcalcPid = xcalc->processId();
    const auto windowOf = [&](const QString& title) {
        const auto found = display.run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^" + title + "$"});
        return found ? found->section('\n', 0, 0) : QString();
    };
    const QString xtermWindow = windowOf("pvl switcher xterm");
    const QString xcalcWindow = windowOf("pvl switcher xcalc");
    ASSERT_FALSE(xtermWindow.isEmpty());
    ASSERT_FALSE(xcalcWindow.isEmpty());
    startProgram();

    // xterm and xcalc in the stacking order read from the top, as their pids (xcalc's
    // window has no _NET_WM_PID: both are known by their windows).
    const auto stackingOrder = [&] {
        QList<qint64> pids;
        const auto list = display.run("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
        if (!list)
            return pids;
        QStringList windows = list->section('#', 1).split(',', Qt::SkipEmptyParts);
        std::reverse(windows.begin(), windows.end());
        for (const QString& w : windows) {
            const qint64 id = w.trimmed().toLongLong(nullptr, 16);
            if (id == xtermWindow.toLongLong())
                pids << xtermPid;
            else if (id == xcalcWindow.toLongLong())
                pids << xcalcPid;
        }
        return pids;
    };
    // The switcher's last row: the pids and where their buttons are on the screen.
    const QRegularExpression entry("(\\d+)@(-?\\d+)");
    QList<std::pair<qint64, int>> row;
    const auto switcherOrder = [&] {
        row.clear();
        const QStringList lines = logMatching("App switcher:");
        QList<qint64> pids;
        if (lines.isEmpty())
            return pids;
        for (auto it = entry.globalMatch(lines.last().section("App switcher:", 1)); it.hasNext();) {
            const auto m = it.next();
            const qint64 pid = m.captured(1).toLongLong();
            row << std::pair{pid, m.captured(2).toInt()};
            if (pid == xtermPid || pid == xcalcPid)
                pids << pid;
        }
        return pids;
    };
    QList<qint64> stacked;
    const auto orderMatches = [&](qint64 front) {
        const bool ok = ProgramUnderTest::waitUntil([&] {
            stacked = stackingOrder();
            return stacked.size() == 2 && stacked.first() == front && switcherOrder() == stacked;
        });
        if (!ok)
            ADD_FAILURE() << "xterm " << xtermPid << ", xcalc " << xcalcPid << ", front " << front << ", stacked "
                          << (stacked.isEmpty() ? 0 : stacked.first()) << "\n"
                          << pivolan.logLines()
                                 .mid(std::max<qsizetype>(0, pivolan.logLines().size() - 40))
                                 .join('\n')
                                 .toStdString();
        return ok;
    };
    // xcalc started last is on top; then xterm is brought forward by the window manager.
    ASSERT_TRUE(display.run("xdotool", {"windowactivate", "--sync", xcalcWindow}));
    EXPECT_TRUE(orderMatches(xcalcPid));
    ASSERT_TRUE(display.run("xdotool", {"windowactivate", "--sync", xtermWindow}));
    EXPECT_TRUE(orderMatches(xtermPid));
    ASSERT_TRUE(display.run("xdotool", {"windowactivate", "--sync", xcalcWindow}));
    ASSERT_TRUE(orderMatches(xcalcPid));

    // A click on xterm's button makes xterm the active window.
    int xtermX = -1;
    for (const auto& [pid, x] : row)
        if (pid == xtermPid)
            xtermX = x;
    ASSERT_GT(xtermX, 0);
    ASSERT_TRUE(display.run("xdotool",
                            {"mousemove", "--sync", QString::number(xtermX),
                             QString::number(kScreenHeight - kStripHeight / 2), "click", "1"}));
    const auto active = [&] {
        const auto out = display.run("xprop", {"-root", "_NET_ACTIVE_WINDOW"});
        return out ? out->section('#', 1).trimmed().section(',', 0, 0).toLongLong(nullptr, 16) : 0;
    };
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] { return active() == xtermWindow.toLongLong(); }))
        << std::hex << active() << " " << xtermWindow.toStdString();
    EXPECT_TRUE(orderMatches(xtermPid));
    EXPECT_EQ(running->state(), QProcess::Running);
}

} // namespace
