// The Dock widget over a simulated Dock read by the window manager (filters, orders,
// badges, geometry, taps and the polling's end) and the app switcher over the simulated
// window list (front-to-back order, what is left out, reused buttons, geometry, taps).

#include "TouchBarTestSupport.h"

#include "platform/permissions/Permissions.h"
#include "platform/sim/SimPermissions.h"
#include "touchbar/PVLBadgeView.h"
#include "touchbar/PVLTouchBarAppSwitcher.h"
#include "touchbar/PVLTouchBarButton.h"
#include "touchbar/PVLTouchBarDock.h"
#include "touchbar/PVLTouchBarPressRecognizer.h"
#include "windows/VXMacWinHandler.h"

#include <QImage>
#include <QScrollArea>
#include <QUrl>

namespace {

using pvl::AXElement;

constexpr qint64 kDockPid = 5;

QVariantMap item(const QString& title, bool running, const QString& subrole = "AXApplicationDockItem")
{
    return {{"PVLDockTitle", title},
            {"PVLDockURL", QUrl("file:///Applications/" + title)},
            {"PVLDockSubrole", subrole},
            {"PVLDockRunning", running}};
}

QStringList titles(const QVariantList& items)
{
    QStringList out;
    for (const QVariant& v : items)
        out << v.toMap().value("PVLDockTitle").toString();
    return out;
}

TEST(TouchBarDockRulesTest, FiltersAndOrdersAsTheSettingsSay)
{
    const QVariantList dock = {item("B", false), item("F", false, "AXFolderDockItem"), item("A", true), item("C", true),
                               item("G", true, "AXFolderDockItem")};
    struct Case
    {
        const char* name;
        QVariantMap settings;
        QStringList shown;
    } cases[] = {
        {"Dock order", {}, {"B", "F", "A", "C", "G"}},
        {"running first", {{"PVLTBWidgetDockOrder1", 1}}, {"A", "C", "G", "B", "F"}},
        // Everything not running first, folders included, each class in Dock order.
        {"quit first", {{"PVLTBWidgetDockOrder1", 2}}, {"B", "F", "A", "C", "G"}},
        {"folders first", {{"PVLTBWidgetDockOrder1", 3}}, {"F", "G", "B", "A", "C"}},
        {"two titles", {{"PVLTBWidgetDockItemsToShow", "C, B"}}, {"B", "C"}},
        {"one character filters nothing", {{"PVLTBWidgetDockItemsToShow", "C"}}, {"B", "F", "A", "C", "G"}},
        {"hide quit keeps folders", {{"PVLTBWidgetDockHideQuit", true}}, {"F", "A", "C", "G"}},
        {"hide running", {{"PVLTBWidgetDockHideRunning", "YES"}}, {"B", "F"}},
        {"hide folders", {{"PVLTBWidgetDockHideFolders", 1}}, {"B", "A", "C"}},
    };
    for (const Case& c : cases) {
        QVariantList items = dock;
        const qint64 order = c.settings.value("PVLTBWidgetDockOrder1").toLongLong();
        if (order != 0)
            items = PVLTouchBarDock::sortedArray(items, order);
        EXPECT_EQ(titles(PVLTouchBarDock::filtered(items, c.settings)), c.shown) << c.name;
    }
    // Order 2 on a list whose first item is running: still a partition, never a
    // comparison that depends on which two items meet.
    const QVariantList mixed = {item("A", true), item("F", false, "AXFolderDockItem"), item("B", false),
                                item("C", true)};
    EXPECT_EQ(titles(PVLTouchBarDock::sortedArray(mixed, 2)), QStringList({"F", "B", "A", "C"}));
}

TEST(TouchBarDockRulesTest, ABadgePillIsWideEnoughForItsText)
{
    struct Case
    {
        QString badge;
        double width;
    } cases[] = {{"", 10}, {"3", 10}, {"12", 15}, {"123", 20}, {"1234", 25}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(PVLBadgeView::pillRect(c.badge, {40, 30}).width(), c.width) << c.badge.toStdString();
    // Five or more characters get at least the four-character pill and grow with the text.
    const double five = PVLBadgeView::pillRect("12345", {40, 30}).width();
    const double long_ = PVLBadgeView::pillRect("1234567890", {40, 30}).width();
    EXPECT_GE(five, 25);
    EXPECT_GT(long_, five);
    // At the top right of the item.
    EXPECT_EQ(PVLBadgeView::pillRect("3", {40, 30}), QRectF(25, 0, 10, 10));
}

class TouchBarRowWidgetsTest : public TouchBarTest
{
protected:
    void SetUp() override
    {
        TouchBarTest::SetUp();
        permissions.setProcessTrusted(true);
        pvl::setPermissions(&permissions);
        windows = std::make_unique<VXMacWinHandler>();
        bar = std::make_unique<QWidget>();
    }
    void TearDown() override
    {
        bar.reset();
        windows.reset();
        pvl::setPermissions(nullptr);
        TouchBarTest::TearDown();
    }

    struct DockItem
    {
        QString title;
        bool running;
        QString badge{};
        QString subrole = "AXApplicationDockItem";
    };
    void startDock(const QList<DockItem>& items)
    {
        desktop.launchApplication(pvl::RunningApplication{"com.apple.dock", "Dock", kDockPid, "/usr/bin/dock"});
        const AXElement app{AXElement::Kind::Application, kDockPid, 0};
        const AXElement list = desktop.addAXNode(app, {{"AXRole", "AXList"}});
        desktop.setApplicationAXAttribute(kDockPid, "AXChildren", QVariantList{QVariant::fromValue(list)});
        for (const DockItem& i : items) {
            // Each item a picture, which is its own icon.
            const QString path = homePath() + "/" + i.title + ".png";
            QImage picture(8, 8, QImage::Format_RGB32);
            picture.fill(Qt::blue);
            picture.save(path);
            QVariantMap a{{"AXRole", "AXDockItem"},
                          {"AXIsApplicationRunning", i.running},
                          {"AXTitle", i.title},
                          {"AXURL", QUrl::fromLocalFile(path)},
                          {"AXSubrole", i.subrole}};
            if (!i.badge.isEmpty())
                a.insert("AXStatusLabel", i.badge);
            dockNodes << desktop.addAXNode(list, a);
        }
    }
    int dockReads() const
    {
        int n = 0;
        for (const auto& c : desktop.axCalls())
            n += c.op == "get" && c.attribute == "AXStatusLabel";
        return n;
    }
    Gesture* widgetRow(qint64 type, const QByteArray& settings) { return touchBarRow(type, -1, settings); }
    // Puts the widget's view on the bar (which rebuilds it).
    void place(PVLTouchBarWidgetController& widget) { widget.view()->setParent(bar.get()); }

    pvl::SimPermissions permissions;
    std::unique_ptr<VXMacWinHandler> windows;
    std::unique_ptr<QWidget> bar;
    QList<AXElement> dockNodes;
    QList<Gesture*> performed;
};

TEST_F(TouchBarRowWidgetsTest, TheDockShowsItsItemsWithBadgesAndDots)
{
    startDock({{"Mail", true, "3"}, {"Notes", false}, {"Safari", true, "12345"}, {"Music", false}, {"Photos", true}});
    Gesture* row = widgetRow(PVLTouchBarDock::kType, R"({"PVLTBWidgetWidth": 300})");
    PVLTouchBarDock dock(row, windows.get(), [&](Gesture* g) { performed << g; });
    EXPECT_EQ(dock.view()->size(), QSize(300, 32));
    EXPECT_EQ(dock.scrollViewContent()->size(), QSize(500, 32)); // before it is on the bar
    place(dock);
    // Five items of 40 give 200; the item views side by side.
    EXPECT_EQ(dock.scrollViewContent()->geometry(), QRect(0, 0, 200, 32));
    const QList<QWidget*> views = dock.itemViews();
    ASSERT_EQ(views.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(views[i]->geometry(), QRect(40 * i, 0, 40, 30)) << i;
    // Badges as plain text on the items that have one, running dots on running apps.
    const auto badgeOf = [](QWidget* v) { return v->findChild<PVLBadgeView*>(); };
    EXPECT_EQ(badgeOf(views[0])->badge(), "3");
    EXPECT_FALSE(badgeOf(views[0])->isHidden());
    EXPECT_TRUE(badgeOf(views[1])->isHidden());
    EXPECT_EQ(badgeOf(views[2])->badge(), "12345");
    const auto dotShown = [](QWidget* v) {
        for (QWidget* child : v->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (child->width() == 3)
                return !child->isHidden();
        return false;
    };
    EXPECT_TRUE(dotShown(views[0]));
    EXPECT_FALSE(dotShown(views[1]));

    // A tap presses the Dock item and runs the widget's actions; a long press shows the
    // item's window overview.
    desktop.clearAXNodeActions();
    PVLTouchBarButton* mail = views[0]->findChild<PVLTouchBarButton*>();
    ASSERT_NE(mail, nullptr);
    mail->performClick();
    ASSERT_EQ(desktop.axNodeActions().size(), 1);
    EXPECT_EQ(desktop.axNodeActions()[0].first, dockNodes[0]);
    EXPECT_EQ(desktop.axNodeActions()[0].second, "AXPress");
    EXPECT_EQ(performed, QList<Gesture*>({row}));
    auto* press = views[1]->findChild<PVLTouchBarPressRecognizer*>();
    ASSERT_NE(press, nullptr);
    desktop.clearAXNodeActions();
    press->pressed({5, 5});
    advance(0.6);
    press->released();
    ASSERT_EQ(desktop.axNodeActions().size(), 1);
    EXPECT_EQ(desktop.axNodeActions()[0].first, dockNodes[1]);
    EXPECT_EQ(desktop.axNodeActions()[0].second, "AXShowExpose");

    // A rebuild keeps the buttons; hiding the first item of the final list drops it.
    dock.setJson({{"PVLTBAppSwitcherHideActiveApp", true}});
    dock.updateApps();
    ASSERT_EQ(dock.itemViews().size(), 4);
    EXPECT_EQ(dock.itemViews()[2]->findChild<PVLTouchBarButton*>()->property("pvlDockURL").toUrl(),
              QUrl::fromLocalFile(homePath() + "/Music.png"));
    EXPECT_EQ(dock.scrollViewContent()->width(), 160);
}

TEST_F(TouchBarRowWidgetsTest, TheDockPollsWhileADockWidgetExists)
{
    startDock({{"Mail", true, "3"}});
    {
        PVLTouchBarDock dock(widgetRow(PVLTouchBarDock::kType, "{}"), windows.get(), {});
        place(dock);
        EXPECT_EQ(windows->dockStatusCheckTime(), 8);
        const int before = dockReads();
        advance(8.1);
        EXPECT_EQ(dockReads(), before + 1);
        // An empty Dock gives an empty row.
        dock.updateApps();
        EXPECT_EQ(dock.scrollViewContent()->width(), 40);
    }
    const int after = dockReads();
    advance(40);
    EXPECT_EQ(dockReads(), after);
}

TEST_F(TouchBarRowWidgetsTest, TheAppSwitcherListsRegularAppsFrontToBack)
{
    const auto launch = [&](qint64 pid, const QString& path, int layer) {
        desktop.launchApplication(pvl::RunningApplication{"app." + QString::number(pid), path, pid, path});
        pvl::WindowInfo w;
        w.windowNumber = pid * 10;
        w.ownerPid = pid;
        w.layer = layer;
        w.bounds = QRectF(0, 0, 100, 100);
        desktop.addWindow(w);
    };
    launch(11, "/usr/bin/xterm", 0);
    launch(12, "/usr/bin/agent", 25); // an accessory app: only a panel
    launch(13, "/usr/bin/xclock", 0);
    launch(14, "/usr/bin/xeyes", 0); // now in front
    Gesture* row = widgetRow(PVLTouchBarAppSwitcher::kType, R"({"PVLTBWidgetWidth": 200})");
    PVLTouchBarAppSwitcher switcher(row, [&](Gesture* g) { performed << g; });
    place(switcher);
    const auto order = [&] {
        QList<qint64> pids;
        for (PVLTouchBarButton* b : switcher.shownButtons())
            pids << PVLTouchBarAppSwitcher::pidOf(b);
        return pids;
    };
    struct Case
    {
        const char* name;
        std::function<void()> change;
        QList<qint64> shown;
    } cases[] = {
        {"front to back, accessory app skipped", [] {}, {14, 13, 11}},
        {"the active app hidden",
         [&] {
             switcher.setJson({{"PVLTBAppSwitcherHideActiveApp", true}});
         },
         {13, 11}},
        {"a quit app is gone",
         [&] {
             switcher.setJson({});
             desktop.terminateApplication(13);
         },
         {14, 11}},
        // A window left behind by a process that has gone is no app.
        {"gone process",
         [&] {
             pvl::WindowInfo w;
             w.windowNumber = 990;
             w.ownerPid = 99;
             desktop.addWindow(w);
         },
         {14, 11}},
    };
    for (const Case& c : cases) {
        c.change();
        switcher.updateApps();
        EXPECT_EQ(order(), c.shown) << c.name;
    }
    // Relaunched, xclock comes back with its old button; three buttons of 40 give 120.
    PVLTouchBarButton* xterm = switcher.shownButtons().last();
    launch(13, "/usr/bin/xclock", 0);
    const int cached = switcher.cachedButtonCount();
    switcher.updateApps();
    EXPECT_EQ(order(), QList<qint64>({13, 14, 11}));
    EXPECT_EQ(switcher.cachedButtonCount(), cached);
    EXPECT_EQ(switcher.shownButtons().last(), xterm);
    EXPECT_EQ(switcher.scrollViewContent()->geometry(), QRect(0, 0, 120, 32));
    EXPECT_EQ(switcher.shownButtons()[2]->frame(), QRectF(80, 0, 40, 30));

    // A tap raises the app's windows and runs the widget's actions.
    desktop.clearAXCalls();
    switcher.activateApplication(xterm);
    QList<qint64> raised;
    for (const auto& c : desktop.axCalls())
        if (c.op == "action" && c.attribute == "AXRaise")
            raised << c.element.id;
    EXPECT_EQ(raised, QList<qint64>({110}));
    EXPECT_EQ(performed, QList<Gesture*>({row}));
}

} // namespace
