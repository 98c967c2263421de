// The window actions by number: the fixed positions the wrappers hand to the position
// engine and their overview memory, which window they act on, the gate and the trust
// check, the move and resize modes, the window switcher's toggle, snap areas fired by
// identifier and the menu bar as a context menu.

#include "PvlSwitcherPanels.h"
#include "SystemActionsTest.h"

#include "actions/PVLMenuBarMirror.h"
#include "actions/PVLWindowActions.h"
#include "app/matchmenu/PVLWindowSwitcherWindow.h"
#include "app/matchmenu/PVLWorkaroundButton.h"
#include "model/HLVDragPoint.h"
#include "windows/VXMacWinHandler.h"

#include <QApplication>
#include <QPointer>

namespace {

using pvl::AXElement;

constexpr qint64 kUnrelatedLastAction = 42; // not an overview: the gate lets actions through
constexpr qint64 kMissionControlOpen = 1;

class RecordingMirror : public PVLMenuBarMirror
{
public:
    void showMenuBarMenu() override { ++shown; }
    int shown = 0;
};

class WindowActionsTest : public systemtest::SystemActionsTest
{
protected:
    void SetUp() override
    {
        SystemActionsTest::SetUp();
        defaults->registerDefaults({{"windowSwitcherFontSize", 11}});
        // A 22-point menu bar, as the window manager reckons with.
        desktop.setScreens({pvl::Screen{QRectF(0, 0, 1920, 1080), QRectF(0, 22, 1920, 1058), "main"}});
        const auto w = size_t(PVLActionTopicId::Windows);
        routers[w].setFallback(&topic(PVLActionTopicId::Windows));
        neighbours.setTopic(PVLActionTopicId::Windows, &routers[w]);
        VXWindowNeighbours n;
        n.resizeWindowToOldSizeIfNecessary = [this](const AXElement& window, bool) { restored.append(window); };
        handler = std::make_unique<VXMacWinHandler>(std::move(n));
        makeSystem();
        PVLWindowActionNeighbours own;
        own.setTrackpadResizing = [this](bool on) { log.add(QStringLiteral("trackpad:setResizing(%1)").arg(on)); };
        own.setWindowResizing = [this](bool on) { log.add(QStringLiteral("handler:setWindowResizing(%1)").arg(on)); };
        own.snapWithDraggingArea = [this](pvl::ObjectID id) { snapped.append(id); };
        own.menuBarMirror = &mirror;
        windows = std::make_unique<PVLWindowActions>(*actions, neighbours, *handler, own);
        windows->addOperationsTo(routers[w]);
        focused = openWindow(40, 7, QRectF(100, 100, 800, 600), "Doc");
        background = openWindow(41, 8, QRectF(1000, 500, 600, 400), "Other");
        desktop.activateApplication(40);
        desktop.focusWindow(7);
        take();
    }
    void TearDown() override
    {
        advance(1);
        pvlCloseSwitcherPanels();
        processEvents();
        windows.reset();
        handler.reset();
        SystemActionsTest::TearDown();
    }
    AXElement openWindow(qint64 pid, qint64 number, const QRectF& frame, const QString& title)
    {
        desktop.launchApplication(
            pvl::RunningApplication{"org.example.app" + QString::number(pid), title, pid, "/usr/bin/app"});
        desktop.addWindow(pvl::WindowInfo{number, pid, title, frame});
        return AXElement{AXElement::Kind::Window, pid, number};
    }
    QStringList modeLog()
    {
        QStringList out;
        for (const QString& line : takeWithoutTail())
            if (line.startsWith("trackpad:") || line.startsWith("handler:") || line.startsWith("pointer:setMoving"))
                out << line;
        return out;
    }

    std::unique_ptr<VXMacWinHandler> handler;
    std::unique_ptr<PVLWindowActions> windows;
    RecordingMirror mirror;
    QList<AXElement> restored;
    QList<pvl::ObjectID> snapped;
    AXElement focused, background;
};

} // namespace

TEST_F(WindowActionsTest, EachWrapperHandsItsPositionToTheEngine)
{
    const struct
    {
        qint64 action;
        qint64 positionId;
        bool resetsLastAction;
    } rows[] = {
        {21, 0, true},   {48, 1, true},   {19, 2, true},   {20, 4, true},     {47, 8, true},
        {90, 11, true},  {92, 12, true},  {91, 13, true},  {93, 14, true},    {96, 15, true},
        {95, 16, true},  {97, 17, true},  {98, 18, true},  {108, 19, true},   {109, 20, true},
        {110, 21, true}, {17, 102, true}, {18, 104, true}, {174, 105, false}, {175, 106, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "action " << r.action);
        actions->setLastPerformedAction(kUnrelatedLastAction);
        perform(r.action);
        EXPECT_EQ(handler->lastPosition(), r.positionId);
        EXPECT_EQ(actions->lastPerformedAction(), r.resetsLastAction ? -1 : kUnrelatedLastAction);
    }
    // Restoring the old size goes to the snapped-window memory with the focused window.
    actions->setLastPerformedAction(kUnrelatedLastAction);
    perform(84);
    EXPECT_EQ(restored, QList<AXElement>({focused}));
    EXPECT_EQ(actions->lastPerformedAction(), -1);
}

TEST_F(WindowActionsTest, TheWindowActedOnTheGateAndTheTrustCheck)
{
    const QRectF usable = desktop.screens().first().visibleFrame;
    // "windowToMove": the window under the pointer, not the focused one.
    defaults->setInteger("windowToMove", 1);
    desktop.setPointerLocation(QPointF(1200, 700));
    perform(21);
    EXPECT_EQ(desktop.windowFrame(background.id), usable);
    EXPECT_EQ(desktop.windowFrame(focused.id), QRectF(100, 100, 800, 600));

    // Without it, the focused window.
    defaults->setInteger("windowToMove", 0);
    perform(19);
    EXPECT_EQ(desktop.windowFrame(focused.id).topLeft(), usable.topLeft());
    EXPECT_EQ(desktop.windowFrame(focused.id).width(), usable.width() / 2);

    // An open overview takes the action: the gate closes it and nothing moves.
    const QRectF before = desktop.windowFrame(focused.id);
    actions->setLastPerformedAction(kMissionControlOpen);
    perform(20);
    EXPECT_EQ(desktop.windowFrame(focused.id), before);
    EXPECT_EQ(actions->lastPerformedAction(), -1);

    // Without the permission nothing moves.
    permissions.setProcessTrusted(false);
    perform(20);
    EXPECT_EQ(desktop.windowFrame(focused.id), before);
}

TEST_F(WindowActionsTest, MoveAndResizeModes)
{
    // "Start/Stop Resizing" twice: on and off without the trackpad.
    perform(73);
    EXPECT_TRUE(windows->windowResizingA());
    perform(73);
    EXPECT_FALSE(windows->windowResizingA());
    EXPECT_EQ(modeLog(), QStringList({"handler:setWindowResizing(1)", "handler:setWindowResizing(0)"}));
    // "Start Resizing" and its stop tell the trackpad.
    perform(71);
    perform(72);
    EXPECT_EQ(modeLog(),
              QStringList({"trackpad:setResizing(1)", "handler:setWindowResizing(1)", "trackpad:setResizing(0)",
                           "handler:setWindowResizing(0)"}));
    // "Start/Stop Moving" switches to the opposite of the pointer actions' state.
    perform(74);
    topic(PVLActionTopicId::Pointer).results.insert("windowMovingA", true);
    perform(74);
    EXPECT_EQ(modeLog(),
              QStringList({"pointer:setMoving:withToggle:(YES,YES)", "pointer:setMoving:withToggle:(NO,YES)"}));
    // Without the permission the resize mode stays as it is.
    permissions.setProcessTrusted(false);
    perform(71);
    EXPECT_FALSE(windows->windowResizingA());
    EXPECT_TRUE(modeLog().isEmpty());
}

TEST_F(WindowActionsTest, TheSwitcherActionOpensAndClosesThePanel)
{
    actions->setLastPerformedAction(kUnrelatedLastAction);
    perform(99);
    QPointer<PVLWindowSwitcherWindow> panel = windows->windowSwitcherWindow();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(windows->windowSwitcherWindowOpen());
    EXPECT_EQ(actions->lastPerformedAction(), -1);

    advance(0.5);
    perform(99);
    processEvents();
    EXPECT_TRUE(panel.isNull());
    EXPECT_FALSE(windows->windowSwitcherWindowOpen());

    // A panel that closes by itself tells the action: the next run opens a new one.
    perform(100);
    panel = windows->windowSwitcherWindow();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->findChildren<PVLWorkaroundButton*>().size(), 2);
    advance(0.5);
    panel->close();
    processEvents();
    EXPECT_FALSE(windows->windowSwitcherWindowOpen());
    perform(100);
    EXPECT_TRUE(windows->windowSwitcherWindowOpen());

    // Without the permission no panel opens.
    advance(0.5);
    perform(100);
    processEvents();
    ASSERT_FALSE(windows->windowSwitcherWindowOpen());
    permissions.setProcessTrusted(false);
    perform(99);
    EXPECT_FALSE(windows->windowSwitcherWindowOpen());
    EXPECT_EQ(windows->windowSwitcherWindow(), nullptr);
}

TEST_F(WindowActionsTest, SnapAreasByIdentifierAndTheMenuBarMirror)
{
    pvl::ObjectContext* store = delegate->managedObjectContext();
    HLVDragPoint* wild = store->insert<HLVDragPoint>();
    wild->setUuid("area-*");
    HLVDragPoint* plain = store->insert<HLVDragPoint>();
    plain->setUuid("area-1");
    HLVDragPoint* again = store->insert<HLVDragPoint>();
    again->setUuid("area-1");

    Gesture* r = row(168);
    r->setLaunchPath("area-*");
    actions->performActionReal(168, r, {}, {});
    EXPECT_TRUE(snapped.isEmpty()) << "the snap runs on the next turn of the main queue";
    processEvents();
    EXPECT_EQ(snapped, QList<pvl::ObjectID>({wild->objectID()}));

    snapped.clear();
    r->setLaunchPath("area-1");
    actions->performActionReal(168, r, {}, {});
    processEvents();
    EXPECT_EQ(snapped, QList<pvl::ObjectID>({plain->objectID(), again->objectID()}));

    snapped.clear();
    r->setLaunchPath("nothing");
    actions->performActionReal(168, r, {}, {});
    processEvents();
    EXPECT_TRUE(snapped.isEmpty());

    perform(125);
    EXPECT_EQ(mirror.shown, 1);
}
