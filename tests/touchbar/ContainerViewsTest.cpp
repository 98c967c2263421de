// The bar's view classes: the container's width announcement, the view controller's
// deferred appear and disappear calls, the tag view's parent hook and the cursor that
// lets touches through.

#include "TouchBarTestSupport.h"

#include "touchbar/PVLCustomTouchBarView.h"
#include "touchbar/PVLTagView.h"
#include "touchbar/PVLTouchBarContainerView.h"
#include "touchbar/PVLTouchBarCursor.h"
#include "touchbar/PVTouchBarViewController.h"

#include <QWidget>

namespace {

class ContainerViewsTest : public PvlTest
{ };

TEST_F(ContainerViewsTest, TheContainerAnnouncesOnlyAWidthChangeBeforeTheNewFrame)
{
    PVLTouchBarContainerView container;
    container.setFrame(QRect(0, 0, 100, 30));
    QList<int> widthsWhenNotified;
    pvl::ScopedObserver observer(
        center,
        center.addObserver(PVLTouchBarContainerView::kForceUpdateTouchBarFrames, nullptr,
                           [&](const pvl::Notification&) { widthsWhenNotified << container.width(); }));
    struct Change
    {
        QRect frame;
        QList<int> notifiedAt;
    };
    const Change changes[] = {
        {QRect(0, 0, 100, 40), {}}, // height only
        {QRect(5, 3, 100, 40), {}}, // origin only
        {QRect(5, 3, 101, 40), {100}}, // wider by one point, announced at the old width
        {QRect(0, 0, 60, 30), {101}}, // narrower
        {QRect(0, 0, 60, 30), {}}, // the same frame again
    };
    for (const Change& change : changes) {
        widthsWhenNotified.clear();
        container.setFrame(change.frame);
        EXPECT_EQ(widthsWhenNotified, change.notifiedAt) << change.frame.width() << "x" << change.frame.height();
        EXPECT_EQ(container.geometry(), change.frame);
    }
}

// The controller's notification reaches the build's re-layout.
TEST_F(TouchBarTest, AWidthChangeOfTheContainerLaysTheBarOutAgain)
{
    create({touchBarRow(629)});
    build->takeCalls();
    center->touchBarContainerView()->setFrame(QRect(0, 0, 300, 30));
    EXPECT_EQ(build->takeCalls(), QStringList{"updateFrames"});
    // The bar's view, on screen, resizes its container with it by the same amount.
    QWidget* view = center->touchBarContainerViewController()->view();
    view->resize(500, 30);
    view->show();
    EXPECT_EQ(center->touchBarContainerView()->width(), 800);
    EXPECT_EQ(build->takeCalls(), QStringList{"updateFrames"});
    const int height = center->touchBarContainerView()->height();
    view->resize(500, 40);
    EXPECT_EQ(center->touchBarContainerView()->height(), height + 10);
    EXPECT_EQ(build->takeCalls(), QStringList{});
}

class RecordingDelegate : public QObject, public PVTouchBarViewControllerDelegate
{
public:
    QStringList calls;
    void touchBarDidAppear() override { calls << "appear"; }
    void touchBarDidDisappear() override { calls << "disappear"; }
};

TEST_F(ContainerViewsTest, AppearAndDisappearReachTheDelegateLater)
{
    PVTouchBarViewController controller;
    RecordingDelegate delegate;
    controller.setDelegate(&delegate);
    QWidget* view = controller.view();
    EXPECT_TRUE(qobject_cast<PVLCustomTouchBarView*>(view));
    EXPECT_EQ(view->geometry(), QRect(0, 0, 0, 0));

    view->show(); // viewWillAppear
    EXPECT_TRUE(delegate.calls.isEmpty());
    clock.runDue();
    EXPECT_EQ(delegate.calls, QStringList{"appear"});
    view->hide();
    EXPECT_EQ(delegate.calls, QStringList{"appear"});
    clock.runDue();
    EXPECT_EQ(delegate.calls, QStringList({"appear", "disappear"}));

    // Without a delegate, or one that is gone, nothing is called.
    controller.setDelegate(nullptr);
    view->show();
    clock.runDue();
    auto gone = std::make_unique<RecordingDelegate>();
    controller.setDelegate(gone.get());
    view->hide();
    gone.reset();
    clock.runDue();
    EXPECT_EQ(delegate.calls, QStringList({"appear", "disappear"}));
}

// The controller is the delegate of its bar's view controller.
TEST_F(TouchBarTest, TheBarsAppearanceSetsAppearedAfterToggle)
{
    create({touchBarRow(629)});
    EXPECT_FALSE(center->appearedAfterToggle());
    center->touchBarContainerViewController()->view()->show();
    clock.runDue();
    EXPECT_TRUE(center->appearedAfterToggle());
}

class ParentHook : public QObject, public PVLTagViewDelegate
{
public:
    QList<QWidget*> parentsSeen;
    void didMoveToSuperview(PVLTagView* view) override { parentsSeen << view->parentWidget(); }
};

TEST_F(ContainerViewsTest, TheTagViewTellsItsDelegateWhenItMoves)
{
    QWidget bar;
    QWidget other;
    ParentHook hook;
    auto* view = new PVLTagView;
    view->setTag(42);
    view->setDelegate(&hook);
    view->setParent(&bar);
    view->setParent(&other);
    EXPECT_EQ(view->tag(), 42);
    EXPECT_EQ(hook.parentsSeen, QList<QWidget*>({&bar, &other}));

    // A delegate without the hook, or one that is gone, is not called.
    QObject plain;
    view->setDelegate(&plain);
    view->setParent(&bar);
    auto gone = std::make_unique<ParentHook>();
    view->setDelegate(gone.get());
    gone.reset();
    view->setParent(&other);
    EXPECT_EQ(hook.parentsSeen.size(), 2);
}

TEST_F(ContainerViewsTest, ATouchOnTheCursorReachesTheItemBeneath)
{
    QWidget bar;
    bar.resize(200, 30);
    auto* item = new QWidget(&bar);
    item->setGeometry(0, 0, 100, 30);
    auto* cursor = new PVLTouchBarCursor(&bar);
    cursor->setGeometry(40, 5, 20, 20);
    cursor->show();
    EXPECT_EQ(bar.childAt(50, 15), item);
    EXPECT_EQ(cursor->hitTest(QPoint(10, 10)), nullptr);
}

} // namespace
