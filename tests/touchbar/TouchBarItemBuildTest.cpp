// The bar built from trigger rows: the modifier filter, the ESC binding and the group
// filter as tables; the layout as data (rows in, frames and tags per area out); the cache
// of an unchanged list; taps, groups and their close button through the controller.

#include "TouchBarTestSupport.h"

#include "touchbar/PVLCustomTouchBarView.h"
#include "touchbar/PVLTouchBarButton.h"
#include "touchbar/PVLTouchBarContainerView.h"
#include "touchbar/PVLTouchBarItemBuild.h"
#include "touchbar/PVLTouchBarItemSettings.h"
#include "touchbar/PVLTouchBarPressRecognizer.h"
#include "touchbar/PVLTouchBarWidgetFactory.h"

#include <QCoreApplication>
#include <QScrollArea>

namespace {

// Runs the real item build behind a controller, with a fake host supplying the rows and a small
// factory supplying widget views. A test creates rows, puts the top-level ones in the host's list,
// creates the controller, forces a show and then advances the test clock, because views and frames
// are checked after delayed work has run. Results are read back from the placed views or from the
// calls the host recorded. The controller owns the build; the fixture keeps a plain pointer to it.
// The two filter tables need no controller, since they call static functions of the build.
constexpr qint64 kShift = 0x20000;
constexpr qint64 kOption = 0x80000;
constexpr qint64 kCommand = 0x100000;
constexpr qint64 kFn = 0x800000;

// A host whose lookups answer the rows the test gives per scope.
class ItemsHost : public FakeTouchBarHost
{
public:
    QList<Gesture*> globalRows;
    QList<Gesture*> appRows;
    // -1 stands for no key held. As a bit mask it would have every bit set, so it has to be told
    // apart before any masking: the tables below expect a "not Option" row to be shown for -1.
    qint64 held = -1;
    QStringList bindings;
    QList<Gesture*> findTouchBarRows(const QList<qint64>& types, qint64 scope) override
    {
        QList<Gesture*> out;
        // Scope 1 is answered from globalRows and every other scope from appRows. Rows marked
        // deleted are left out even while the test's list still holds them.
        for (Gesture* row : scope == 1 ? globalRows : appRows) {
            if (types.contains(row->gestureType()) && !row->isDeleted())
                out << row;
        }
        return out;
    }
    qint64 currentEventModifiers() const override { return held; }
    // Records the binding instead of sending keys, so a test can compare the exact string.
    void performShortcutForBinding(const QString& binding) override { bindings << binding; }
};

// A widget factory that makes a fixed-size view for the slider and Dock types.
class SizedWidgets : public PVLTouchBarWidgetFactory
{
public:
    // Hands its view over once and keeps watching it. Until view() is called the unique_ptr owns
    // the widget; afterwards the QPointer follows it and turns null if its new parent deletes it
    // first.
    class Controller : public PVLTouchBarWidgetController
    {
    public:
        explicit Controller(int width) : m_view(std::make_unique<QWidget>()) { m_view->resize(width, 30); }
        // Covers a view that was handed out and is still alive. If a parent has already deleted it
        // the guard is null and the delete does nothing; if it was not handed out, the unique_ptr
        // frees it.
        ~Controller() override { delete m_viewGuard.data(); }
        QWidget* view() override
        {
            if (m_view) {
                m_viewGuard = m_view.get();
                // The guard is set before the release, so later calls return the same widget
                // rather than null.
                return m_view.release();
            }
            return m_viewGuard;
        }

    private:
        std::unique_ptr<QWidget> m_view;
        QPointer<QWidget> m_viewGuard;
    };
    std::unique_ptr<PVLTouchBarWidgetController> widgetControllerForGesture(Gesture* row) override
    {
        // These two types get a view 100 wide, a width the layout test counts on. Other rows get
        // null here and from buttonWidgetForGesture, and the build then makes its own
        // PVLTouchBarButton for them.
        if (row->gestureType() == 636 || row->gestureType() == 656)
            return std::make_unique<Controller>(100);
        return nullptr;
    }
    std::unique_ptr<PVLTouchBarButton> buttonWidgetForGesture(Gesture*) override { return nullptr; }
};

class ItemBuildTest : public TouchBarTest
{
protected:
    void SetUp() override
    {
        TouchBarTest::SetUp();
        defaults->registerDefaults({{"PVLTouchBarFontSize", 15}, {"PVLDismissIfNothingToShow", false}});
    }
    void TearDown() override
    {
        // The controller and its build use items and widgets, which are members of this class and
        // are destroyed before the base class's members. Leaving center to the base would let it
        // outlive them. itemBuild dangles from here on.
        center.reset();
        TouchBarTest::TearDown();
    }
    void createCenter()
    {
        auto b = std::make_unique<PVLTouchBarItemBuild>(items, widgets);
        // Taken before the move, since b is empty afterwards. The pointer is good for as long as
        // center lives.
        itemBuild = b.get();
        center = std::make_unique<PVLTouchBarCenter>(presenter, std::move(b), items);
        // The bar as the strip shows it.
        center->touchBarContainerViewController()->view()->resize(1085, 30);
        center->touchBarContainerView()->setFrame(QRect(0, 0, 1085, 30));
        // Lets the delayed part of the controller's start finish, so that it does not mix with
        // what a test triggers.
        advance(3);
    }
    // Makes an enabled row and registers it as known to the host, but does not put it on the bar:
    // a test does that through globalRows or a parent group. An order of 0 means the next number,
    // so rows made without one are numbered 1, 2, 3 as they are created.
    Gesture* item(qint64 type, const QString& name, const QByteArray& settings = {}, qint64 order = 0)
    {
        Gesture* g = touchBarRow(type, -1, settings);
        g->setDesc(name);
        g->setEnabledNew(true);
        g->setOrder(order ? order : ++m_order);
        items.known << g;
        return g;
    }
    // "tag x width" of every placed item view, by area.
    QStringList area(QWidget* parent)
    {
        QList<QWidget*> views;
        // Direct children are enough, because each area is asked for separately; a recursive
        // search would mix the nested scroll and right areas into the container's list.
        for (QWidget* child : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            const qint64 tag = PVLTouchBarItemBuild::tagOf(child);
            // isVisibleTo asks whether the child would show if its parent did, so the check also
            // works when no window is on screen. The tags tell the areas apart: 1234 for items
            // placed in the container itself, 1111 for the scrolling content, 3333 for the fixed
            // right side.
            if (child->isVisibleTo(parent) && (tag == 1234 || tag == 1111 || tag == 3333))
                views << child;
        }
        // findChildren does not return children by position, so they are sorted by x to make the
        // lists comparable.
        std::sort(views.begin(), views.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
        QStringList out;
        for (QWidget* v : views) {
            const auto* button = qobject_cast<PVLTouchBarButton*>(v);
            out << QStringLiteral("%1 %2 %3")
                       .arg(PVLTouchBarItemBuild::tagOf(v))
                       .arg(v->x())
                       .arg(button ? button->frame().width() : v->width());
        }
        return out;
    }

    ItemsHost items;
    SizedWidgets widgets;
    PVLTouchBarItemBuild* itemBuild = nullptr;

private:
    qint64 m_order = 0;
};

TEST_F(ItemBuildTest, TheModifierFilter)
{
    // A row without modifier settings. It stays when Option, Command or fn is held alone, and goes
    // when another row matches the held keys exactly.
    Gesture* plain = item(629, "plain");
    Gesture* cmdShift = item(629, "cmdShift");
    cmdShift->setModifierKeys(kCommand | kShift);
    Gesture* always = item(629, "always");
    // Mode 3 ignores the held keys: the row is in all five expected lists.
    always->setModifierMode(3);
    Gesture* notOption = item(629, "notOption");
    // Mode 2 hides the row while its alternate keys are held, here Option, and shows it when
    // nothing is held.
    notOption->setModifierMode(2);
    notOption->setModifierKeysAlternate(kOption);
    Gesture* someButNotFn = item(629, "someButNotFn");
    // Mode 1 differs from mode 2 when nothing is held: it needs some key down, but not the
    // alternate one. So this row is missing for -1 and for fn, and present for Option and for
    // Command.
    someButNotFn->setModifierMode(1);
    someButNotFn->setModifierKeysAlternate(kFn);
    Gesture* disabled = item(629, "disabled");
    disabled->setEnabledNew(false);
    const QList<Gesture*> rows = {plain, cmdShift, always, notOption, someButNotFn, disabled};
    const struct
    {
        // With Command and Shift held, cmdShift matches exactly and leaves just itself and the
        // mode 3 row. With Command alone it does not match, since half of its keys is not enough,
        // and the other rows come back.
        qint64 held;
        QStringList shown;
    } cases[] = {
        {-1, {"plain", "always", "notOption"}},         {kCommand | kShift, {"cmdShift", "always"}},
        {kOption, {"plain", "always", "someButNotFn"}}, {kCommand, {"plain", "always", "notOption", "someButNotFn"}},
        {kFn, {"plain", "always", "notOption"}},
    };
    for (const auto& c : cases) {
        QStringList shown;
        // The filter keeps the order of the rows it is given, and the list comparison checks that
        // too.
        for (Gesture* row : PVLTouchBarItemBuild::enabledAndModifiedGestures(rows, c.held))
            shown << row->desc();
        EXPECT_EQ(shown, c.shown) << c.held;
    }
}

TEST_F(ItemBuildTest, EscBindingsAndGroupItems)
{
    const struct
    {
        // The binding lists the codes of the held keys first and ends in 53. The order is fixed
        // whatever the mask: Option with Shift gives 58 before 56, and Command's 55 comes after
        // both.
        qint64 held;
        const char* binding;
    } escs[] = {{-1, "53"},
                {kOption | kShift, "58,56,53"},
                {kCommand, "55,53"},
                {kCommand | kShift | kOption | 0x40000 | kFn, "63,59,58,56,55,53"}};
    for (const auto& e : escs)
        EXPECT_EQ(PVLTouchBarItemBuild::escBinding(e.held), e.binding) << e.held;

    Gesture* close = item(629, "close");
    close->setAction(191);
    // Without any modifier mode the close item is shown in all three group cases, so an open group
    // can be left whichever keys are held.
    close->setModifierMode(std::nullopt);
    Gesture* cmdItem = item(629, "cmd");
    cmdItem->setModifierKeys(kCommand);
    Gesture* notFn = item(629, "notFn");
    notFn->setModifierMode(2);
    notFn->setModifierKeysAlternate(kFn);
    // Type 202 is dropped from a group's items: it is among the children of the first case but not
    // in the expected list.
    Gesture* separator = item(202, "separator");
    Gesture* merged = item(629, "merged");
    // A top-level row with merge set is added after the group's own children, whereas the unmerged
    // row "top" stays out.
    merged->setMerge(1);
    Gesture* top = item(629, "top");
    const struct
    {
        // The exact match works as in the bar's filter: with Command held "cmd" appears and pushes
        // out "notFn", although fn is not down.
        qint64 held;
        QList<Gesture*> children;
        QStringList shown;
    } groups[] = {
        {-1, {close, cmdItem, notFn, separator}, {"close", "notFn", "merged"}},
        {kCommand, {close, cmdItem, notFn}, {"close", "cmd", "merged"}},
        // fn is not tested inside groups.
        {kFn, {close, notFn}, {"close", "notFn", "merged"}},
    };
    for (const auto& g : groups) {
        QStringList shown;
        for (Gesture* row : PVLTouchBarItemBuild::groupItems(g.children, {top, merged}, g.held))
            shown << row->desc();
        EXPECT_EQ(shown, g.shown) << g.held;
    }
}

TEST_F(ItemBuildTest, TheLayoutPutsItemsInTheirAreas)
{
    defaults->setBool("PVLShowESCWhenControlStripHidden", true);
    defaults->setObject("PVLFreeSpaceAfterESC", 4);
    Gesture* scroll1 = item(629, "One", R"({"PVLTouchBarButtonUseFixedWidth": true, "PVLTouchBarButtonWidth": 70})");
    Gesture* slider = item(636, "", R"({"PVLTouchBarFreeSpaceAfterButton": 0})");
    Gesture* left = item(
        629, "Left",
        R"({"PVLTouchBarItemPlacement": 1, "PVLTouchBarButtonUseFixedWidth": true, "PVLTouchBarButtonWidth": 50})");
    Gesture* right = item(
        629, "Right",
        R"({"PVLTouchBarItemPlacement": 2, "PVLTouchBarButtonUseFixedWidth": true, "PVLTouchBarButtonWidth": 60})");
    Gesture* dock = item(656, "", R"({"PVLTouchBarFreeSpaceAfterButton": 3})");
    Gesture* nameless = item(629, "");
    Gesture* unplaced = item(629, "Nowhere", R"({"PVLTouchBarItemPlacement": 7})");
    items.globalRows = {scroll1, slider, left, right, dock, nameless, unplaced};
    createCenter();
    center->showTouchbarForCurrentAppForceUpdate(true);
    advance(1);

    // ESC 60 + 4; the slider (placement 0, a left type) then the left item.
    EXPECT_EQ(area(center->touchBarContainerView()), QStringList({"1234 64 100", "1234 164 50"}));
    // "One" is 70 wide and an item without its own setting is followed by a gap of 5, so the Dock
    // view starts at 75.
    EXPECT_EQ(area(center->customScrollViewContent()), QStringList({"1111 0 70", "1111 75 100"}));
    EXPECT_EQ(area(center->customStaticRightView()), QStringList({"3333 0 60"}));
    // The left item ends at 164 + 50 = 214, and the default gap of 5 gives 219, where the scroll
    // view begins.
    EXPECT_EQ(itemBuild->lastXStartPosition(), 219);
    // The end of the scrolling content: 75 + 100 for the Dock view plus its own gap of 3.
    EXPECT_EQ(itemBuild->lastXStart(), 178);
    // 60 for the right item plus the default gap of 5. The scroll view gets what the two sides
    // leave, 1085 - 219 - 65 = 801.
    EXPECT_EQ(itemBuild->lastXStartPositionStaticRight(), 65);
    EXPECT_EQ(center->customScrollView()->geometry(), QRect(219, 0, 1085 - 219 - 65, 30));
    EXPECT_EQ(center->customStaticRightView()->geometry(), QRect(1085 - 65, 0, 65, 30));
    // A row with neither name nor other content gets no view at all. A row with an unknown
    // placement does get one, but it appears in none of the three area lists above.
    EXPECT_EQ(center->viewForGesture(nameless->uniqueIdentifier()), nullptr);
    EXPECT_NE(center->viewForGesture(unplaced->uniqueIdentifier()), nullptr);

    // An unchanged list reuses every view; a re-layout keeps every item in its area.
    QWidget* before = center->viewForGesture(scroll1->uniqueIdentifier());
    center->showTouchbarForCurrentAppForceUpdate(false);
    advance(1);
    EXPECT_EQ(center->viewForGesture(scroll1->uniqueIdentifier()), before);
    const QStringList leftBefore = area(center->touchBarContainerView());
    const QStringList scrollBefore = area(center->customScrollViewContent());
    // Recomputes the frames from the views already placed. Equal lists before and after show that
    // no gap is added twice and no item changes area.
    itemBuild->updateFramesAfterWidgetChange();
    advance(1);
    EXPECT_EQ(area(center->touchBarContainerView()), leftBefore);
    EXPECT_EQ(area(center->customScrollViewContent()), scrollBefore);

    // A row deleted by scripting leaves no stale reference behind.
    store->deleteObject(scroll1);
    // The host's own list has to let go of the row as well, because findTouchBarRows reads every
    // row in it.
    items.globalRows.removeOne(scroll1);
    // The re-layout runs before the rebuild, while the build's placed items still date from the
    // time the row existed.
    itemBuild->updateFramesAfterWidgetChange();
    advance(1);
    center->forceUpdate();
    advance(1);
    // With "One" gone the Dock view moves from 75 to 0.
    EXPECT_EQ(area(center->customScrollViewContent()), QStringList({"1111 0 100"}));
}

TEST_F(ItemBuildTest, AChangedItemIsMadeAnewByTheNextBuild)
{
    Gesture* row = item(629, "Old", R"({"PVLTouchBarButtonColor": "10, 10, 10, 255"})");
    items.globalRows = {row};
    createCenter();
    center->showTouchbarForCurrentAppForceUpdate(true);
    advance(1);
    // A QPointer, so that the test can see when the old view is really destroyed.
    QPointer<QWidget> before = center->viewForGesture(row->uniqueIdentifier());
    ASSERT_TRUE(before);
    PVLTouchBarItemSettings::write(row, {{"PVLTouchBarButtonColor", "200, 0, 0, 255"}}, {"PVLTouchBarButtonColor"});
    // Writing settings drops the view from the lookup at once, while the old widget stays on the
    // bar until the next build. Between the two, an item on screen may have no view to look up.
    EXPECT_EQ(center->viewForGesture(row->uniqueIdentifier()), nullptr);
    advance(1);
    EXPECT_TRUE(before && itemBuild->isOnBar(before)) << "shown until the bar is built anew";
    center->resetTouchBar();
    center->showTouchbarForCurrentAppForceUpdate(true);
    advance(1);
    auto* now = qobject_cast<PVLTouchBarButton*>(center->viewForGesture(row->uniqueIdentifier()));
    ASSERT_TRUE(now);
    EXPECT_NE(now, before.data());
    EXPECT_EQ(now->backgroundColor(), QColor(200, 0, 0));
    EXPECT_TRUE(itemBuild->isOnBar(now));
    // The replaced view is deleted through deleteLater, which takes effect when its deferred
    // delete event is handled. No event loop runs here, so the event is sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(before);
}

TEST_F(ItemBuildTest, NothingConfiguredShowsTheNotice)
{
    createCenter();
    center->showTouchbarForCurrentAppForceUpdate(true);
    advance(1);
    // With no rows and PVLDismissIfNothingToShow registered as false in SetUp, the bar stays up
    // and shows this button. Clicking it asks the host to open the preferences.
    ASSERT_NE(itemBuild->noGesturesButton(), nullptr);
    EXPECT_TRUE(itemBuild->isOnBar(itemBuild->noGesturesButton()));
    EXPECT_EQ(itemBuild->noGesturesButton()->frame(), QRectF(70, 0, 400, 30));
    itemBuild->noGesturesButton()->performClick();
    EXPECT_TRUE(items.calls.contains("preferences TB"));
}

TEST_F(ItemBuildTest, TapsRunActionsAndGroupsReplaceTheBarUntilClosed)
{
    Gesture* run = item(629, "Run");
    Gesture* group = item(630, "Tools");
    Gesture* inside = item(629, "Inside");
    Gesture* close = item(629, "Close");
    close->setAction(191);
    close->setModifierMode(std::nullopt);
    // The children are reached through their parent; globalRows holds just the two top-level rows.
    inside->setParent(group);
    close->setParent(group);
    items.globalRows = {run, group};
    createCenter();
    center->showTouchbarForCurrentAppForceUpdate(true);
    advance(1);

    // Looks the view up anew on each call, because opening or closing a group can rebuild views.
    // The result is null if the row has no view or the view is not a button.
    auto button = [&](Gesture* row) {
        return qobject_cast<PVLTouchBarButton*>(center->viewForGesture(row->uniqueIdentifier()));
    };
    ASSERT_TRUE(button(run));
    button(run)->performClick();
    EXPECT_EQ(items.performed, QList<Gesture*>({run}));

    button(group)->performClick();
    advance(1);
    EXPECT_EQ(center->currentlyShowingGroup(), group);
    EXPECT_TRUE(items.calls.contains("groupName Tools"));
    EXPECT_TRUE(itemBuild->isOnBar(button(inside)));
    EXPECT_FALSE(itemBuild->isOnBar(button(run)));

    // The close button runs its action, the action engine closes the group.
    button(close)->performClick();
    EXPECT_EQ(items.performed.last(), close);
    // The fake host merely records the close action, so the test makes the call the action engine
    // would make.
    itemBuild->closeGroup();
    advance(1);
    EXPECT_EQ(center->currentlyShowingGroup(), nullptr);
    EXPECT_TRUE(itemBuild->isOnBar(button(run)));
    EXPECT_FALSE(itemBuild->isOnBar(button(inside)));

    // By name; ESC with the held keys.
    itemBuild->showGroupWithName("Tools");
    EXPECT_EQ(center->currentlyShowingGroup(), group);
    // An unknown name leaves the open group as it is.
    itemBuild->showGroupWithName("None");
    EXPECT_EQ(center->currentlyShowingGroup(), group);
    items.held = kOption | kShift;
    itemBuild->esc();
    EXPECT_EQ(items.bindings, QStringList{"58,56,53"});
}

// Every built button answers a long press: a repeating item is recognised after its
// repeat delay and then runs its action every repeat interval; any other item fires the
// named trigger in its settings. Building again leaves one recogniser per button.
TEST_F(ItemBuildTest, HeldButtonsRepeatOrFireTheirNamedTrigger)
{
    Gesture* repeating = item(629, "Louder");
    repeating->setRepeatRate(0.25);
    repeating->setRepeatDelay(0.3);
    Gesture* named = item(629, "Named", "{}");
    Trait* trait = named->trait();
    ASSERT_TRUE(trait);
    trait->setTrait("Held");
    items.globalRows = {repeating, named};
    createCenter();
    center->showTouchbarForCurrentAppForceUpdate(true);
    advance(1);
    // The second forced build is what would add another recogniser if the first were not reused or
    // replaced; pressOf then checks for exactly one.
    center->showTouchbarForCurrentAppForceUpdate(true);
    advance(1);

    const auto pressOf = [&](Gesture* row) {
        QWidget* view = center->viewForGesture(row->uniqueIdentifier());
        const auto presses = view
            ? view->findChildren<PVLTouchBarPressRecognizer*>(QString(), Qt::FindDirectChildrenOnly)
            : QList<PVLTouchBarPressRecognizer*>();
        EXPECT_EQ(presses.size(), 1) << row->desc().toStdString();
        // value(0) gives null for an empty list, so a missing view or recogniser is reported by
        // the assertion below instead of crashing here.
        return presses.value(0);
    };
    PVLTouchBarPressRecognizer* louder = pressOf(repeating);
    PVLTouchBarPressRecognizer* held = pressOf(named);
    ASSERT_TRUE(louder && held);
    EXPECT_DOUBLE_EQ(louder->minimumPressDuration(), 0.3);
    EXPECT_DOUBLE_EQ(held->minimumPressDuration(), PVLTouchBarPressRecognizer::kMinimumPressDuration);

    // Recognised at 0.3, first run at 0.6, then at 0.85 and 1.1.
    louder->pressed(QPointF(5, 5));
    // The delay counts twice, once for recognition and once before the first run. A fourth run
    // would be due at 1.35, after the release at 1.2.
    advance(1.2);
    louder->released();
    // Time after the release must add no run, otherwise the list below would be longer than three.
    advance(1);
    EXPECT_EQ(items.performed, QList<Gesture*>({repeating, repeating, repeating}));

    held->pressed(QPointF(5, 5));
    advance(0.6);
    held->released();
    EXPECT_TRUE(items.calls.contains("named Held"));
}

TEST_F(ItemBuildTest, AnimatedGroupsReachTheirEndStatesAfterTheSlide)
{
    defaults->setBool("PVLTouchBarAnimateGroups", true);
    Gesture* group = item(630, "G");
    Gesture* inside = item(629, "In");
    inside->setParent(group);
    items.globalRows = {group};
    createCenter();
    center->showTouchbarForCurrentAppForceUpdate(true);
    advance(1);
    itemBuild->showGroupForGesture(group, true);
    // The slide lasts 0.2 s and the group becomes the current one at its end, hence the checks at
    // 0.19 and 0.21.
    advance(0.19);
    EXPECT_EQ(center->currentlyShowingGroup(), nullptr);
    advance(0.02);
    EXPECT_EQ(center->currentlyShowingGroup(), group);
    EXPECT_EQ(center->touchBarContainerView()->x(), 0);
    itemBuild->closeGroup();
    // Closing first puts the container one full bar width to the right, then slides it back to 0.
    // This is checked before the clock moves, so the jump happens within the call itself.
    EXPECT_EQ(center->touchBarContainerView()->x(), 1085);
    advance(0.21);
    EXPECT_EQ(center->touchBarContainerView()->x(), 0);
    EXPECT_FALSE(itemBuild->groupClosing());
}

} // namespace
