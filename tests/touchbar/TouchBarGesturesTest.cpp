// Swipes on the program's bar (the pans fed by the strip's drags, the step rule, one
// step's script call), long presses with their repetition on the virtual clock, and the
// mouse mode's cursor arithmetic.

#include "TouchBarTestSupport.h"

#include "touchbar/PVLTouchBarButton.h"
#include "touchbar/PVLTouchBarContainerView.h"
#include "touchbar/PVLTouchBarHaptics.h"
#include "touchbar/PVLTouchBarPanRecognizer.h"
#include "touchbar/PVLTouchBarPressRecognizer.h"

#include <QCoreApplication>
#include <QMouseEvent>

namespace {

constexpr qint64 kJavaScriptInBackground = 252;
constexpr double kWidth = 1000;

class TouchBarGesturesTest : public TouchBarTest
{
protected:
    void SetUp() override
    {
        TouchBarTest::SetUp();
        create({});
        center->touchBarContainerView()->setGeometry(0, 0, int(kWidth), 30);
        host.calls.clear();
    }

    // A swipe trigger of the type calling its script's slider handler, with a step width.
    Gesture* swipe(qint64 type, double rate, bool enabled = true)
    {
        Gesture* g = touchBarRow(type);
        g->setAction(kJavaScriptInBackground);
        g->setLaunchPath("function pvlWidgetSliderMoved(r, a) { return r; }");
        g->setRepeatRate(rate);
        g->setEnabledNew(enabled);
        host.swipeRows[type] << g;
        return g;
    }

    // Drives the pan of that many touches through positions (fractions of the width);
    // the first one only puts the touches down.
    void drag(int touches, const QList<double>& xs, bool lift = true)
    {
        for (double x : xs) {
            for (int n = 2; n <= 4; ++n)
                center->swipeGesture(n)->touchesMoved(touches, x * kWidth);
        }
        if (lift) {
            for (int n = 2; n <= 4; ++n)
                center->swipeGesture(n)->touchesEnded();
        }
    }

    QStringList scriptCalls()
    {
        QStringList out = host.calls.filter("pvlWidgetSliderMoved");
        host.calls.clear();
        return out;
    }
};

TEST_F(TouchBarGesturesTest, SwipesStepByTheRuleAndReverse)
{
    swipe(645, 10);
    swipe(644, 10);
    struct Case
    {
        const char* name;
        QList<double> xs;
        QStringList steps;
    } cases[] = {
        // Began at 0.1 (the touches moved 3 points from 0.097); steps just past 20, 30
        // and 40 %, i.e. 10, 20 and 30 % from the start.
        {"three right steps",
         {0.097, 0.1, 0.15, 0.201, 0.25, 0.302, 0.35, 0.403},
         {"js pvlWidgetSliderMoved 0.101 0.201", "js pvlWidgetSliderMoved 0.202 0.302",
          "js pvlWidgetSliderMoved 0.303 0.403"}},
        // Slow movement accumulates until it crosses a step.
        {"slow movement", {0.097, 0.1, 0.13, 0.16, 0.19, 0.205}, {"js pvlWidgetSliderMoved 0.105 0.205"}},
        // After right steps the swipe turns back below the last step (0.29): the first
        // left step needs a full step from there and counts from there.
        {"reversal",
         {0.097, 0.1, 0.201, 0.302, 0.35, 0.29, 0.25, 0.189},
         {"js pvlWidgetSliderMoved 0.101 0.201", "js pvlWidgetSliderMoved 0.202 0.302",
          "js pvlWidgetSliderMoved -0.101 0.189"}},
        // Nothing until the touches moved 3 points.
        {"too short", {0.5, 0.502}, {}},
    };
    for (const Case& c : cases) {
        drag(2, c.xs);
        EXPECT_EQ(scriptCalls(), c.steps) << c.name;
    }
}

TEST_F(TouchBarGesturesTest, OnlyEnabledTriggersStepWhateverTheFingerCount)
{
    struct Case
    {
        int fingers;
        qint64 type;
        bool enabled;
        int steps;
    } cases[] = {{2, 645, true, 2},  {2, 645, false, 0}, {3, 647, true, 2},
                 {3, 647, false, 0}, {4, 649, true, 2},  {4, 649, false, 0}};
    for (const Case& c : cases) {
        host.swipeRows.clear();
        swipe(c.type, 10, c.enabled);
        drag(c.fingers, {0.097, 0.1, 0.201, 0.302});
        EXPECT_EQ(scriptCalls().size(), c.steps) << c.fingers << " fingers, enabled " << c.enabled;
    }
}

TEST_F(TouchBarGesturesTest, AStepLogsTheRepliesAndRunsTheChildrenByOrder)
{
    Gesture* right = swipe(645, 10);
    Gesture* second = touchBarRow(629);
    second->setOrder(2);
    Gesture* first = touchBarRow(629);
    first->setOrder(1);
    for (Gesture* child : {second, first})
        child->setParent(right);
    host.scriptReply = "moved";
    drag(2, {0.097, 0.1, 0.201});
    EXPECT_EQ(host.calls, QStringList({"js pvlWidgetSliderMoved 0.101 0.201", "children row-3,row-2"}));

    // Other actions run the trigger itself.
    host.calls.clear();
    right->setAction(5);
    drag(2, {0.097, 0.1, 0.201});
    ASSERT_EQ(host.performed.size(), 1);
    EXPECT_EQ(host.performed.first(), right);
}

TEST_F(TouchBarGesturesTest, ThePanHidesTheItemsUntilItEndsOrStopsAnyOtherWay)
{
    Gesture* row = touchBarRow(629);
    auto* view = new QWidget(center->touchBarContainerView());
    view->show();
    center->setViewForGesture(row->uniqueIdentifier(), view);
    center->setPreviousButtons({row});
    swipe(645, 10);

    struct Case
    {
        const char* name;
        std::function<void()> stop;
    } cases[] = {
        {"ended", [&] { drag(2, {}, true); }},
        // A third finger cancels the two-finger pan.
        {"cancelled", [&] { drag(3, {0.3}, false); }},
    };
    for (const Case& c : cases) {
        drag(2, {0.097, 0.1, 0.15}, false);
        ASSERT_TRUE(view->isHidden()) << c.name;
        ASSERT_NE(center->gestureButton(), nullptr) << c.name;
        EXPECT_EQ(center->gestureButton()->title(), QString(47, QChar(0x2500)));
        EXPECT_FALSE(center->gestureButton()->isEnabled());
        c.stop();
        EXPECT_FALSE(view->isHidden()) << c.name;
        EXPECT_EQ(center->gestureButton(), nullptr) << c.name;
        drag(2, {}, true);
    }

    // The bar left by a pan that never reported its end goes 3 s after its last event.
    drag(2, {0.097, 0.1, 0.15}, false);
    advance(2.9);
    EXPECT_NE(center->gestureButton(), nullptr);
    advance(0.2);
    EXPECT_EQ(center->gestureButton(), nullptr);
}

TEST_F(TouchBarGesturesTest, MiddleAndRightButtonDragsOnTheBarAreTwoAndThreeFingerPans)
{
    swipe(645, 10);
    swipe(647, 10);
    auto* item = new QWidget(center->touchBarContainerView());
    item->setGeometry(0, 0, int(kWidth), 30);
    item->show();
    const auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, double x) {
        const QPointF at(x * kWidth, 10);
        QMouseEvent e(type, at, item->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(item, &e);
    };
    for (auto [button, expected] : {std::pair{Qt::MiddleButton, "645"}, std::pair{Qt::RightButton, "647"}}) {
        send(QEvent::MouseButtonPress, button, button, 0.097);
        for (double x : {0.1, 0.15, 0.201, 0.302})
            send(QEvent::MouseMove, Qt::NoButton, button, x);
        send(QEvent::MouseButtonRelease, button, Qt::NoButton, 0.302);
        EXPECT_EQ(scriptCalls().size(), 2) << expected;
    }
    // A plain left drag is no swipe.
    send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, 0.097);
    for (double x : {0.1, 0.201, 0.302})
        send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, x);
    send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, 0.302);
    EXPECT_TRUE(scriptCalls().isEmpty());
}

// ---- long presses

TEST_F(TouchBarGesturesTest, AHeldItemRepeatsAfterItsDelayUntilReleased)
{
    Gesture* row = touchBarRow(629);
    row->setRepeatRate(0.2);
    row->setRepeatDelay(0.5);
    auto* button = new PVLTouchBarButton(center->touchBarContainerView());
    button->setRepresentedObject(row);
    PVLTouchBarPressRecognizer press(button, [this](PVLTouchBarPressRecognizer& p) { center->pressAndHold(p); });
    struct Case
    {
        double hold;
        int taps;
    } cases[] = {
        {0.4, 0}, // released before the press was recognised
        {0.9, 0}, // recognised at 0.5, released before the delay ran out
        {1.05, 1}, // the first run after 0.5 + 0.5
        {1.45, 3}, // and then every 0.2 s: 1.2, 1.4
    };
    for (const Case& c : cases) {
        build->takeCalls();
        press.pressed(QPointF(5, 5));
        advance(c.hold);
        press.released();
        advance(2);
        EXPECT_EQ(build->takeCalls().filter("triggerAction row-").size(), c.taps) << "held " << c.hold;
        EXPECT_FALSE(center->isRepeating());
    }
}

TEST_F(TouchBarGesturesTest, ALongPressFiresTheNamedTriggerOrTogglesGlobalMode)
{
    Gesture* row = touchBarRow(629);
    Trait* t = store->insert<Trait>();
    t->setTrait("Next Song");
    row->setTrait(t);
    defaults->setInteger("PVLTouchBarHapticFeedback", 4);
    auto* button = new PVLTouchBarButton(center->touchBarContainerView());
    button->setRepresentedObject(row);
    PVLTouchBarPressRecognizer press(button, [this](PVLTouchBarPressRecognizer& p) { center->pressAndHold(p); });
    PVLTouchBarHaptics::takeRecorded();
    press.pressed(QPointF(5, 5));
    advance(0.6);
    press.released();
    EXPECT_EQ(host.calls.filter("named"), QStringList({"named Next Song"}));
    EXPECT_EQ(PVLTouchBarHaptics::takeRecorded(), QStringList({"4 0 1"}));

    // Moving away before it is recognised is no long press.
    host.calls.clear();
    press.pressed(QPointF(5, 5));
    press.moved(QPointF(30, 5));
    advance(0.6);
    press.released();
    EXPECT_TRUE(host.calls.filter("named").isEmpty());

    // The control-strip button without a trigger toggles global mode.
    auto* strip = new PVLTouchBarButton(center->touchBarContainerView());
    strip->setTag(PVLTouchBarCenter::kControlStripButtonTag);
    PVLTouchBarPressRecognizer stripPress(strip, [this](PVLTouchBarPressRecognizer& p) { center->pressAndHold(p); });
    const bool before = center->showGlobal();
    stripPress.pressed(QPointF(5, 5));
    advance(0.6);
    stripPress.released();
    EXPECT_NE(center->showGlobal(), before);
}

// ---- mouse mode

TEST_F(TouchBarGesturesTest, TheMouseModeCursorFollowsThePointerAndClicksArePostedAtItsCentre)
{
    struct Case
    {
        bool controlStrip;
        double x;
        double cursorX;
        QString down;
    } cases[] = {
        // With the control strip shown, the pointer at the inset is the bar's left end:
        // 80 points left of the container, a press posted at the cursor's centre, x 10.
        {true, 100, -80, "mouse 1 10 5"}, {true, 1820, 1005, "mouse 1 1095 5"}, {true, 960, 462.5, "mouse 1 553 5"},
        {false, 100, 0, "mouse 1 10 5"},  {false, 960, 542.5, "mouse 1 553 5"},
    };
    for (const Case& c : cases) {
        center.reset();
        defaults->setBool("PVLShowControlStrip", c.controlStrip);
        create({});
        presenter.takeCalls();
        center->moveMouseCursorToPosition(c.x, 1920, 0, 100);
        EXPECT_DOUBLE_EQ(center->tbCursorFrame().x(), c.cursorX) << c.x;
        EXPECT_EQ(center->tbCursorFrame().size(), QSizeF(20, 20));
        center->touchBarMouseDown();
        center->moveMouseCursorToPosition(c.x, 1920, 0, 100);
        center->touchBarMouseUp();
        center->moveMouseCursorToPosition(c.x, 1920, 0, 100);
        const QStringList posted = presenter.takeCalls().filter("mouse");
        ASSERT_EQ(posted.size(), 3) << c.x;
        EXPECT_EQ(posted[0], c.down);
        EXPECT_TRUE(posted[1].startsWith("mouse 6 ")) << posted[1].toStdString();
        EXPECT_TRUE(posted[2].startsWith("mouse 2 ")) << posted[2].toStdString();
    }
    // A screen without room between its insets places nothing.
    const QRectF before = center->tbCursorFrame();
    center->moveMouseCursorToPosition(50, 100, 0, 50);
    EXPECT_EQ(center->tbCursorFrame(), before);
}

} // namespace
