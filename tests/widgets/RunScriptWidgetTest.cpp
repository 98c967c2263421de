// The script widget: output format, change test, collapse, colour expression, intervals,
// shell configurations, taps, the scripting commands, the cache and the frame rule,
// against a recording controller and runners that answer on a worker thread.

#include "PvlButtonTitleWidth.h"
#include "WidgetTestSupport.h"
#include "touchbar/PVLTouchBarButton.h"
#include "widgets/PVLRunScriptWidget.h"

#include <QFile>
#include <QTextDocument>

#include <cmath>

namespace {

// Drives a script widget through its inputs (results given directly, replies from a recording
// runner, posted messages, taps and clock ticks) and checks the title, colours, icon, width and
// recorded calls that follow. Each test describes a row with its settings, then placed() builds
// the widget on env and parents its button to the shared bar. Building can start a script run by
// itself, so tests that count later runs first empty the recorder with env.runners.take().
// advance() moves the clock and lets queued work run. The cache, counters and defaults belong to
// the fixture, so row settings must be in place before the widget is built.
class RunScriptWidgetTest : public WidgetTest
{
protected:
    // A shell widget ("/bin/sh -c") without periodic refresh unless the settings say so.
    Gesture* shellRow(const QByteArray& settings = R"({"PVLTouchBarScriptUpdateInterval": 0.05,
                                                      "PVLTouchBarShellScriptString": "echo hi"})",
                      const QImage& icon = {}, const QImage& icon2 = {})
    {
        // Settings passed by a caller replace the default JSON as a whole. A caller that leaves
        // out the update interval therefore gets the 5 s timer, not the timerless 0.05 of the
        // default.
        Gesture* row = widgetRow(PVLRunScriptWidget::kShellType, "W", settings, icon, icon2);
        // The configuration is one string split at ":::", here the shell and its flag. Tests that
        // need another form overwrite it before calling placed().
        row->setGestureConfig("/bin/sh:::-c");
        return row;
    }
    // The widget with its view built and placed on a bar.
    std::unique_ptr<PVLRunScriptWidget> placed(Gesture* row)
    {
        // With a script in the settings and nothing cached, one run has been recorded by the time
        // this helper returns.
        auto w = std::make_unique<PVLRunScriptWidget>(row, env);
        // The parent is what puts the widget on the bar: with a null parent the timer's ticks
        // start no script.
        w->button()->setParent(bar.get());
        return w;
    }
    // QImage equality also compares the pixel format, so both sides are brought to ARGB32 first.
    // Otherwise equal pictures could differ merely because one was decoded and the other drawn.
    static QImage sameFormat(const QImage& i) { return i.convertToFormat(QImage::Format_ARGB32); }
    // The width of a text in the button's title font.
    static double textWidth(const QString& text, double size) { return pvlButtonTitleWidth(text, size); }

    void SetUp() override
    {
        WidgetTest::SetUp();
        bar = std::make_unique<QWidget>();
    }
    void TearDown() override
    {
        // Widgets are locals of the test bodies and are gone by now, so the bar goes after them
        // and before the base fixture, the reverse of SetUp().
        bar.reset();
        WidgetTest::TearDown();
    }

    std::unique_ptr<QWidget> bar;
};

struct OutputCase
{
    const char* name;
    QString output;
    QString title;
    // An invalid QColor() means that no background was set. It is not equal to the valid, fully
    // transparent QColor(0, 0, 0, 0) that a numeric background yields.
    QColor background;
};

TEST_F(RunScriptWidgetTest, OutputFormatTable)
{
    // Only a JSON object is taken apart. Arrays and top-level strings are valid JSON too, yet they
    // are shown as typed, quotes included, and a text that is not a string gives a fixed message.
    const OutputCase cases[] = {
        {"plain text is the title", "Hello", "Hello", QColor()},
        {"an object's text on red", R"({"text": "Hi", "background_color": "255,0,0"})", "Hi", QColor(255, 0, 0)},
        {"a numeric text", R"({"text": 42})", "Invalid Input Format", QColor()},
        {"an array verbatim", "[1, 2]", "[1, 2]", QColor()},
        {"a numeric background is transparent", R"({"text": "x", "background_color": 7})", "x", QColor(0, 0, 0, 0)},
        {"a top-level string verbatim", "\"quoted\"", "\"quoted\"", QColor()},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh row and widget for each case keeps the colours of one result from carrying over
        // into the next.
        auto w = placed(shellRow());
        w->updateWithScriptResult(c.output);
        EXPECT_EQ(w->button()->title(), c.title);
        EXPECT_EQ(w->button()->backgroundColor(), c.background);
    }
}

TEST_F(RunScriptWidgetTest, AnEmptyObjectRevertsToTheTriggerIconAndKeepsTheTitle)
{
    Gesture* row = shellRow(R"({"PVLTouchBarScriptUpdateInterval": 0.05})", square(44, Qt::red));
    auto w = placed(row);
    // The expected icon goes through the widget's own sizedIcon(), so the comparison does not
    // depend on how the 44 pixel source is scaled.
    const QImage triggerIcon = sameFormat(w->sizedIcon(QImage::fromData(row->icondata())));
    w->updateWithScriptResult(
        QString(R"({"text": "T", "icon_data": "%1"})").arg(QString(png(square(44, Qt::blue)).toBase64())));
    // Without this check the final comparison would also pass if the blue icon had never been
    // applied.
    EXPECT_NE(sameFormat(w->button()->image()), triggerIcon);
    // An object without keys is not an empty result: the missing text leaves "T" standing, while
    // the missing icon falls back to the row's own.
    w->updateWithScriptResult("{}");
    EXPECT_EQ(w->button()->title(), "T");
    EXPECT_EQ(sameFormat(w->button()->image()), triggerIcon);
}

TEST_F(RunScriptWidgetTest, RepeatsChangeNothingAndEmptyCollapses)
{
    auto w = placed(shellRow());
    const QString uuid = w->gesture()->uniqueIdentifier();
    w->updateWithScriptResult(R"({"text": "same", "font_size": "18"})");
    // Building the widget may already have written or laid out, so the later checks compare
    // against these snapshots and not against zero.
    const int writes = env.cacheWrites;
    const int layouts = frameUpdates;
    EXPECT_EQ(env.cache.value(uuid).value("title"), "same");
    // The size arrives as the string "18" but is cached as a number.
    EXPECT_EQ(env.cache.value(uuid).value("font_size"), 18.0);
    w->updateWithScriptResult(R"({"text": "same", "font_size": "18"})");
    EXPECT_EQ(env.cacheWrites, writes) << "no cache write for a repeat";
    EXPECT_EQ(frameUpdates, layouts) << "no layout for a repeat";

    const double width = w->button()->frame().width();
    EXPECT_GT(width, 0);
    w->updateWithScriptResult("");
    EXPECT_EQ(w->button()->frame().width(), 0);
    // Collapsing costs exactly one layout pass, and expanding again below costs one more.
    EXPECT_EQ(frameUpdates, layouts + 1);
    // The text equals the one shown before the collapse, but the last result was the empty one, so
    // this counts as a change and brings the width back.
    w->updateWithScriptResult("same");
    EXPECT_GT(w->button()->frame().width(), 0);
    EXPECT_EQ(frameUpdates, layouts + 2);
}

TEST_F(RunScriptWidgetTest, TheColourExpressionPicksTheAlternateLook)
{
    Gesture* row = shellRow(R"({"PVLTouchBarScriptUpdateInterval": 0.05, "PVLTouchBarColorRegex": "^ERR",
                               "PVLTouchBarButtonColor": "0,0,255", "PVLTouchBarAlternateBackgroundColor": "255,0,0",
                               "PVLTouchBarFontColor": "255,255,255", "PVLTouchBarFontColorAlternate": "255,255,0"})",
                            square(44, Qt::red), square(44, Qt::green));
    // One widget goes through all three looks, so the last one proves that the alternate look is
    // undone when the expression stops matching.
    auto w = placed(row);
    const QImage normal = sameFormat(w->sizedIcon(QImage::fromData(row->icondata())));
    const QImage alternate = sameFormat(w->sizedIcon(QImage::fromData(row->icondata2())));
    struct Look
    {
        const char* output;
        QColor background;
        QColor text;
        QImage icon;
    };
    // "^ERR" is anchored at the start and matches "ERROR disk full" but neither of the other
    // outputs. A match switches background, text colour and icon together.
    const Look looks[] = {
        {"all fine", QColor(0, 0, 255), QColor(255, 255, 255), normal},
        {"ERROR disk full", QColor(255, 0, 0), QColor(255, 255, 0), alternate},
        {"fine again", QColor(0, 0, 255), QColor(255, 255, 255), normal},
    };
    for (const Look& l : looks) {
        SCOPED_TRACE(l.output);
        w->updateWithScriptResult(l.output);
        EXPECT_EQ(w->button()->backgroundColor(), l.background);
        EXPECT_EQ(w->button()->titleColor(), l.text);
        EXPECT_EQ(sameFormat(w->button()->image()), l.icon);
    }
}

struct IntervalCase
{
    const char* name;
    QByteArray settings;
    double interval;
    int runsIn12s; // the run on build included
};

TEST_F(RunScriptWidgetTest, RefreshIntervals)
{
    // Runs are counted with both ends included. At 5 s they fall at 0, 5 and 10, which makes 3; at
    // 2 s they fall at 0, 2, 4, 6, 8, 10 and 12, which makes 7. At 0.05 only the run on build
    // remains.
    const IntervalCase cases[] = {
        {"missing: 5 s", R"({"PVLTouchBarShellScriptString": "x"})", 5, 3},
        {"0.05: never", R"({"PVLTouchBarShellScriptString": "x", "PVLTouchBarScriptUpdateInterval": 0.05})", 0, 1},
        {"2 s", R"({"PVLTouchBarShellScriptString": "x", "PVLTouchBarScriptUpdateInterval": 2})", 2, 7},
    };
    for (const IntervalCase& c : cases) {
        SCOPED_TRACE(c.name);
        env.runners.take();
        auto w = placed(shellRow(c.settings));
        // The setting 0.05 is reported as an interval of 0, which stands for no timer.
        EXPECT_EQ(w->updateInterval(), c.interval);
        EXPECT_EQ(w->hasUpdateTimer(), c.interval > 0);
        advance(12);
        EXPECT_EQ(env.runners.take().size(), c.runsIn12s);
    }

    // New settings leave exactly one timer, at the new interval.
    Gesture* row = shellRow(R"({"PVLTouchBarShellScriptString": "x"})");
    auto w = placed(row);
    env.runners.take();
    // The trait's bezier path field carries the settings JSON. Changing it does not reach a living
    // widget until the message below, addressed by the row's identifier, is posted.
    row->trait()->setBezierPath(R"({"PVLTouchBarShellScriptString": "x", "PVLTouchBarScriptUpdateInterval": 3})");
    PvlTest::center.post("PVLTouchBarItemShouldUpdateJSON", nullptr, {{"object", row->uniqueIdentifier()}});
    EXPECT_EQ(w->updateInterval(), 3);
    advance(9);
    // Ticks at 3, 6 and 9 s make three runs. A surviving 5 s timer would add a fourth, and so
    // would a run started by the settings change itself.
    EXPECT_EQ(env.runners.take().size(), 3);
}

TEST_F(RunScriptWidgetTest, ShellConfigurationsAndTheHiddenBar)
{
    struct Case
    {
        const char* config;
        QByteArray settings;
        QStringList calls;
    };
    // The number of parts decides: two or four parts run, one or three do not. The third part
    // never shows in the recorded call, the fourth is passed on as the environment. The last case
    // shows the other script key filling in when the shell key is missing.
    const Case cases[] = {
        {"/bin/sh:::-c", R"({"PVLTouchBarShellScriptString": "echo hi"})", {"shell /bin/sh|-c|echo hi|"}},
        {"/bin/sh:::-c:::-", R"({"PVLTouchBarShellScriptString": "echo hi"})", {}},
        {"/bin/sh:::-c:::-:::K=V", R"({"PVLTouchBarShellScriptString": "echo hi"})", {"shell /bin/sh|-c|echo hi|K=V"}},
        {"/bin/sh", R"({"PVLTouchBarShellScriptString": "echo hi"})", {}},
        {"/bin/sh:::-c", R"({"PVLTouchBarAppleScriptString": "echo as"})", {"shell /bin/sh|-c|echo as|"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        Gesture* row = shellRow(c.settings);
        // This must come before placed(), because the run being checked is the one made on build.
        row->setGestureConfig(c.config);
        auto w = placed(row);
        EXPECT_EQ(env.runners.take(), c.calls);
    }

    // While the bar is hidden the ticks are skipped; the first tick after it shows runs.
    auto w = placed(shellRow(R"({"PVLTouchBarShellScriptString": "x"})"));
    env.runners.take();
    env.visible = false;
    // The ticks at 5 and 10 s are both skipped.
    advance(10);
    EXPECT_TRUE(env.runners.take().isEmpty());
    env.visible = true;
    advance(5);
    // Exactly one run: skipped ticks are not made up for later.
    EXPECT_EQ(env.runners.take().size(), 1);
    // Off the bar, no run either.
    w->button()->setParent(nullptr);
    advance(5);
    EXPECT_TRUE(env.runners.take().isEmpty());
    w->button()->setParent(bar.get());
}

TEST_F(RunScriptWidgetTest, ScriptTypeRunsFollowPathAndLanguage)
{
    struct Case
    {
        QByteArray settings;
        QString call;
    };
    // Source text runs as AppleScript unless the type is 1, which selects JavaScript. With the
    // path switch on, the file is run instead of any source.
    const Case cases[] = {
        {R"({"PVLTouchBarAppleScriptString": "src"})", "background as src"},
        {R"({"PVLTouchBarAppleScriptString": "src", "PVLScriptType": 1})", "background js src"},
        {R"({"PVLTouchBarAppleScriptPath": "/s.scpt", "PVLTouchBarAppleScriptUsePath": 1})", "background path /s.scpt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call.toStdString());
        auto w = placed(widgetRow(PVLRunScriptWidget::kScriptType, "W", c.settings));
        EXPECT_EQ(env.runners.take(), QStringList{c.call});
    }
}

TEST_F(RunScriptWidgetTest, TapTable)
{
    struct Case
    {
        qint64 action;
        // The meaning depends on the action: for 206 it is the shell configuration, for the other
        // script actions a file that takes the place of the source in the launch path when not
        // empty.
        QString path;
        QStringList runs;
        QStringList calls;
    };
    const QStringList children{"children A,B"};
    // A tap with 206 accepts the three-part configuration that a refresh refuses, and refuses the
    // two-part one that a refresh accepts. Child actions are performed even when no script could
    // run. An action that is no script, such as 5, performs the row itself and starts no runner.
    const Case cases[] = {
        {206, "/bin/sh:::-c:::-:::K=V", {"shell /bin/sh|-c|src|K=V"}, children},
        {206, "/bin/sh:::-c:::-", {"shell /bin/sh|-c|src|"}, children},
        {206, "/bin/sh:::-c", {}, children},
        {195, "", {"background as src"}, children},
        {195, "/p.scpt", {"background path /p.scpt"}, children},
        {252, "", {"background js src"}, children},
        {172, "", {"main as src"}, children},
        {253, "", {"main js src"}, children},
        {253, "/p.js", {"main path /p.js"}, children},
        {5, "", {}, {"perform W"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1 %2").arg(c.action).arg(c.path).toStdString());
        Gesture* row = shellRow();
        row->setAction(c.action);
        row->setLaunchPath("src");
        row->setAdditionalActionString(c.path);
        // The children are added in the wrong order on purpose: the expected "A,B" follows their
        // order numbers, not the order of creation.
        childAction(row, "B", 2);
        childAction(row, "A", 1);
        auto w = placed(row);
        // Drops what building the widget recorded, so that only the tap's effects are compared.
        env.runners.take();
        env.calls.clear();
        w->button()->performClick();
        EXPECT_TRUE(env.runners.calls.isEmpty()) << "the tap's work is queued";
        // Advancing by zero moves no timer forward but lets the queued work of the tap run.
        advance(0);
        EXPECT_EQ(env.runners.take(), c.runs);
        EXPECT_EQ(env.calls, c.calls);
    }
    // The haptic pattern comes first, at once.
    defaults->setObject("PVLTouchBarHapticFeedbackRelease", 3);
    env.calls.clear();
    auto w = placed(shellRow());
    w->trigger();
    // There is no advance() before this check, so the list holds only what trigger() does at once.
    EXPECT_EQ(env.calls, QStringList{"haptic 3"});
}

TEST_F(RunScriptWidgetTest, RepliesHopToTheMainThreadNewestWinsAndTapEmptiesAreDropped)
{
    Gesture* row = shellRow();
    row->setAction(195);
    row->setLaunchPath("src");
    auto w = placed(row);
    // Reply 0 belongs to the run made on build; each later run appends its own, and the tests
    // answer them by index.
    ASSERT_EQ(env.runners.replies.size(), 1);
    env.runners.answer(0, "first");
    EXPECT_EQ(w->button()->title(), "first");

    // Two overlapping runs: the older result, arriving last, is dropped.
    PvlTest::center.post("PVLTriggerTouchBarWidgetFromExternal", nullptr, {{"object", row->uniqueIdentifier()}});
    PvlTest::center.post("PVLTriggerTouchBarWidgetFromExternal", nullptr, {{"object", row->uniqueIdentifier()}});
    ASSERT_EQ(env.runners.replies.size(), 3);
    // Replies 1 and 2 are open at the same time. Answering 2 first makes reply 1 outdated,
    // although it arrives last.
    env.runners.answer(2, "newer");
    env.runners.answer(1, "older");
    EXPECT_EQ(w->button()->title(), "newer");
    // A runner that fails answers nothing: nothing changes.
    env.runners.answer(1, QVariant());
    EXPECT_EQ(w->button()->title(), "newer");

    // A tap-started script's empty result is dropped unless the user asks otherwise.
    w->trigger();
    // The tap only queues its run, so the queue has to be worked off before there is a reply to
    // answer.
    advance(0);
    env.runners.answerLast("");
    EXPECT_EQ(w->button()->title(), "newer");
    defaults->setObject("PVLHideWidgetOnEmptyActionResult", true);
    w->trigger();
    advance(0);
    env.runners.answerLast("");
    EXPECT_EQ(w->button()->frame().width(), 0);
}

TEST_F(RunScriptWidgetTest, RefreshAndPushByIdentifier)
{
    Gesture* row = shellRow();
    auto w = placed(row);
    const QString uuid = row->uniqueIdentifier();
    env.runners.take();

    // For a refresh the message's object is the identifier itself, and a widget ignores any other
    // identifier.
    PvlTest::center.post("PVLTriggerTouchBarWidgetFromExternal", nullptr, {{"object", "another"}});
    EXPECT_TRUE(env.runners.take().isEmpty());
    PvlTest::center.post("PVLTriggerTouchBarWidgetFromExternal", nullptr, {{"object", uuid}});
    EXPECT_EQ(env.runners.take().size(), 1);
    env.visible = false;
    PvlTest::center.post("PVLTriggerTouchBarWidgetFromExternal", nullptr, {{"object", uuid}});
    // A hidden bar blocks requested runs as well as timed ones.
    EXPECT_TRUE(env.runners.take().isEmpty());
    env.visible = true;

    // Here the object is the content map, and its uuid entry selects the widget.
    const auto push = [&](const QVariantMap& content) {
        PvlTest::center.post("PVLUpdateWidgetContentFromExternal", nullptr, {{"object", content}});
    };
    push({{"uuid", "another"}, {"text", "not mine"}});
    // The title is still the row's name, which shows before any result has arrived.
    EXPECT_EQ(w->button()->title(), "W");
    push({{"uuid", uuid}, {"text", "pushed"}, {"font_color", "0,255,0"}});
    EXPECT_EQ(w->button()->title(), "pushed");
    EXPECT_EQ(w->button()->titleColor(), QColor(0, 255, 0));
    const int writes = env.cacheWrites;
    push({{"uuid", uuid}, {"text", "pushed"}, {"font_color", "0,255,0"}});
    EXPECT_EQ(env.cacheWrites, writes) << "the same content again";
    // The next result replaces it.
    w->updateWithScriptResult("from the script");
    EXPECT_EQ(w->button()->title(), "from the script");
}

TEST_F(RunScriptWidgetTest, TheCacheSeedsARebuiltWidget)
{
    Gesture* row = shellRow(R"({"PVLTouchBarScriptUpdateInterval": 0.05, "PVLTouchBarShellScriptString": "x"})");
    {
        // The inner scope destroys the first widget, so the second can know its content only from
        // the cache, which is keyed by the row's identifier.
        auto w = placed(row);
        w->updateWithScriptResult(R"({"text": "kept", "background_color": "10,20,30"})");
    }
    // Removes the first widget's run on build, which would otherwise be counted against the
    // rebuilt one.
    env.runners.take();
    auto again = placed(row);
    EXPECT_EQ(again->button()->title(), "kept");
    EXPECT_EQ(again->button()->backgroundColor(), QColor(10, 20, 30));
    EXPECT_TRUE(env.runners.take().isEmpty()) << "no run on build with a cached result";
    again.reset();

    // No message is needed here, since no widget is alive and the next one reads the settings when
    // it is built.
    row->trait()->setBezierPath(R"({"PVLTouchBarScriptUpdateInterval": 0.05, "PVLTouchBarShellScriptString": "x",
                                    "PVLTouchBarAppleScriptStringRunOnInit": true})");
    auto runOnInit = placed(row);
    // The run-on-init setting outweighs the cached result.
    EXPECT_EQ(env.runners.take().size(), 1);
}

TEST_F(RunScriptWidgetTest, FrameFormula)
{
    auto w = placed(shellRow(R"({"PVLTouchBarScriptUpdateInterval": 0.05, "PVLTouchBarItemPadding": 4})"));
    w->updateWithScriptResult("Hello");
    // The text width is rounded up before the fixed parts and the padding are added. A text 31.2
    // wide would give 1 + 32 + 20 + 4 = 57.
    EXPECT_EQ(w->button()->frame().width(), 1 + std::ceil(textWidth("Hello", 15)) + 20 + 4);
    EXPECT_EQ(w->button()->frame().height(), 30);

    auto withIcon = placed(shellRow(R"({"PVLTouchBarScriptUpdateInterval": 0.05})", square(44, Qt::red)));
    withIcon->updateWithScriptResult("Hello");
    // With an icon beside the text, 8 + 22 takes the place of the leading 1. No padding is set, so
    // none is added; a text 31.2 wide would give 82.
    EXPECT_EQ(withIcon->button()->frame().width(), 8 + 22 + std::ceil(textWidth("Hello", 15)) + 20);

    // Icon-only: the icon's width; content without a text keeps icon and width, and only
    // an empty text collapses the widget.
    auto iconOnly = placed(shellRow(R"({"PVLTouchBarScriptUpdateInterval": 0.05, "PVLTouchBarOnlyShowIcon": true,
                                      "PVLTouchBarItemIconWidth": 30, "PVLTouchBarItemPadding": 2})",
                                    square(44, Qt::red)));
    iconOnly->updateWithScriptResult(
        QString(R"({"icon_data": "%1"})").arg(QString(png(square(40, Qt::blue)).toBase64())));
    // The new icon is 40 pixels wide, but the configured width of 30 counts: 2 + 30 + 24 = 56.
    EXPECT_EQ(iconOnly->button()->frame().width(), 2 + 30 + 24);
    EXPECT_FALSE(iconOnly->button()->image().isNull());
    iconOnly->updateWithScriptResult(R"({"text": ""})");
    EXPECT_EQ(iconOnly->button()->frame().width(), 0);
}

TEST_F(RunScriptWidgetTest, BadInputGivesNoIconAndOversizedContentIsDropped)
{
    const QString file = homePath() + "/icon.png";
    {
        // The file is closed at the end of this block, so its bytes are on disk before a widget
        // reads it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(png(square(20, Qt::green)));
    }
    struct Case
    {
        const char* name;
        QVariantMap content;
        bool icon;
    };
    // Bad input of each kind leaves the button without an icon and still lets the rest of the
    // content through. Base64 is also read when it uses "_" in place of "/".
    const Case cases[] = {
        {"a readable file", {{"icon_path", file}}, true},
        {"a folder", {{"icon_path", homePath()}}, false},
        {"a missing file", {{"icon_path", homePath() + "/none.png"}}, false},
        {"a number as path", {{"icon_path", 5}}, false},
        {"text that is no Base64", {{"icon_data", "!!!"}}, false},
        {"Base64 that is no image", {{"icon_data", QString(QByteArray("plain words").toBase64())}}, false},
        {"Base64 with _ for /",
         {{"icon_data", QString(png(square(20, Qt::green)).toBase64()).replace('/', '_')}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = placed(shellRow());
        QVariantMap content = c.content;
        content.insert("text", "t");
        // Called directly, the update applies without a uuid entry.
        w->updateFromExternalNotification(content);
        EXPECT_EQ(!w->button()->image().isNull(), c.icon);
    }

    auto w = placed(shellRow());
    w->updateWithScriptResult("small");
    // One character over the limit, and each "x" is a single byte. The whole result is dropped,
    // not cut short, so the earlier title stays; pushed content follows the same rule.
    w->updateWithScriptResult(QString(PVLRunScriptWidget::kMaxResultBytes + 1, 'x'));
    EXPECT_EQ(w->button()->title(), "small");
    w->updateFromExternalNotification({{"text", QString(PVLRunScriptWidget::kMaxResultBytes + 1, 'x')}});
    EXPECT_EQ(w->button()->title(), "small");
}

} // namespace
