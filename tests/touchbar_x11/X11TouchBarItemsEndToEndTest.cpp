// End to end, the bar's items on a real X display (Xvfb with openbox): a store with a
// button whose action sets a variable and a group with an item and a close button; the
// strip shows them in their colours (xwd screenshots converted with ImageMagick), a click
// (xdotool) on the button runs its action (the variable read back with gdbus), a click on
// the group shows its items and its close button brings the top level back.

#include "PvlStripProgram.h"

#include "model/Trait.h"

#include <QImage>

namespace {

constexpr qint64 kTouchBarClass = 12;
constexpr qint64 kButton = 629;
constexpr qint64 kGroup = 630;
// "Save selected text to variable selected_text": with nothing selected it sets the
// variable to the empty text.
constexpr qint64 kSaveSelectionAction = 256;
constexpr qint64 kCloseGroupAction = 191;

// The items' backgrounds, told apart in the screenshots.
const QRgb kRunColour = qRgb(200, 0, 0);
const QRgb kGroupColour = qRgb(0, 160, 0);
const QRgb kInsideColour = qRgb(0, 0, 220);
const QRgb kCloseColour = qRgb(210, 210, 0);

QByteArray settings(QRgb c)
{
    return QStringLiteral(R"({"PVLTouchBarButtonColor": "%1, %2, %3, 255"})")
        .arg(qRed(c))
        .arg(qGreen(c))
        .arg(qBlue(c))
        .toUtf8();
}

class X11TouchBarItemsEndToEndTest : public PvlStripProgramTest
{
protected:
    void SetUp() override
    {
        PvlStripProgramTest::SetUp();
        writeStore([&](pvl::ObjectContext& store, Preset* master, APP* global) {
            const auto item = [&](qint64 type, const QString& name, qint64 action, QRgb colour, qint64 order) {
                Gesture* g = PvlRows::addTrigger(store, global, master, type, kTouchBarClass, action);
                g->setDesc(name);
                g->setEnabledNew(true);
                g->setOrder(order);
                Trait* t = store.insert<Trait>();
                t->setBezierPath(settings(colour));
                g->setTrait(t);
                return g;
            };
            item(kButton, "Run", kSaveSelectionAction, kRunColour, 1);
            Gesture* group = item(kGroup, "Tools", -1, kGroupColour, 2);
            Gesture* inside = item(kButton, "Inside", kSaveSelectionAction, kInsideColour, 3);
            Gesture* close = item(kButton, "Close", kCloseGroupAction, kCloseColour, 4);
            for (Gesture* child : {inside, close}) {
                child->removeGesturesObject(global);
                child->setParent(group);
            }
        });
    }

    QImage screenshot(const QString& name) { return pvlWindowShot(display, strip, pivolan.home.path(), name); }

    // The span [first, last] of strip columns whose lower row has the colour, or (-1, -1).
    static std::pair<int, int> span(const QImage& shot, QRgb colour)
    {
        return pvlColourSpan(shot, colour, kStripHeight - 3);
    }

    // Waits until the colour shows on the strip (or is gone) and returns its span.
    std::pair<int, int> waitForColour(QRgb colour, bool shown, const QString& name)
    {
        std::pair<int, int> s{-1, -1};
        ProgramUnderTest::waitUntil([&] {
            s = span(screenshot(name), colour);
            return (s.first >= 0) == shown;
        });
        return s;
    }

    void clickOn(std::pair<int, int> s)
    {
        const int left = (kScreenWidth - kStripWidth) / 2;
        const int top = kScreenHeight - kStripHeight;
        ASSERT_TRUE(display.run("xdotool",
                                {"mousemove", "--sync", QString::number(left + (s.first + s.second) / 2),
                                 QString::number(top + kStripHeight / 2), "click", "1"}));
    }
};

TEST_F(X11TouchBarItemsEndToEndTest, ClicksOnTheStripRunItemsAndOpenAndCloseGroups)
{
    startProgram();

    // The top level: the button and the group in their colours, left to right, with
    // their titles in white on them.
    const auto run = waitForColour(kRunColour, true, "top");
    const QImage top = screenshot("top");
    const auto group = span(top, kGroupColour);
    ASSERT_GE(run.first, 0);
    ASSERT_GE(group.first, 0) << "the group's item";
    EXPECT_LT(run.second, group.first);
    EXPECT_GT(run.second - run.first, 30);
    int light = 0;
    for (int x = run.first; x <= run.second; ++x)
        for (int y = 0; y < kStripHeight; ++y)
            light += qGray(top.pixel(x, y)) > 200;
    EXPECT_GT(light, 10) << "the title";
    EXPECT_LT(span(top, kInsideColour).first, 0);

    // The button's action sets the variable.
    ASSERT_EQ(command("set_string_variable", "{'variableName': <'selected_text'>, 'to': <'before'>}"),
              "([<'success'>],)");
    clickOn(run);
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] {
        return command("get_string_variable", "{'variableName': <'selected_text'>}") == "([<''>],)";
    })) << pivolan.logLines().filter(QRegularExpression("TB|ACT")).join('\n').toStdString();

    // The group shows its items instead of the top level.
    clickOn(group);
    const auto close = waitForColour(kCloseColour, true, "group");
    ASSERT_GE(close.first, 0) << pivolan.logLines().join('\n').toStdString();
    const QImage inGroup = screenshot("group");
    EXPECT_GE(span(inGroup, kInsideColour).first, 0);
    EXPECT_LT(span(inGroup, kRunColour).first, 0);
    EXPECT_EQ(command("get_active_touch_bar_group", "{}"), "([<'Tools'>],)")
        << pivolan.logLines().join('\n').toStdString();

    // Its close button brings the top level back.
    clickOn(close);
    EXPECT_GE(waitForColour(kRunColour, true, "back").first, 0);
    EXPECT_LT(span(screenshot("back"), kCloseColour).first, 0);
    EXPECT_EQ(running->state(), QProcess::Running);
}

} // namespace
