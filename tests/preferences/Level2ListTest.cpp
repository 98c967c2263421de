// The group list in a window on the delegate's store: opening by the segue and going back
// (the slide on the program's clock), the placeholder, reordering, pasting an array with
// a group, the back button held under a drag, the selection debounce, deleting, search,
// and level one's reports that must not re-target it.

#include "ChoosersTestSupport.h"

#include "app/ui/PVLSharedControls.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "preferences/PVLDraggingActionButton.h"
#include "preferences/PVLLevel1VC.h"
#include "preferences/PVLLevel2Segue.h"
#include "preferences/PVLLevel2VC.h"
#include "preferences/PVLPreferencesNotifications.h"
#include "preferences/PVLTopMenuVC.h"
#include "preferences/PVLTriggerCellView.h"
#include "preferences/PVLTriggerListModel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDragEnterEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsEffect>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMimeData>
#include <QPropertyAnimation>
#include <QTest>

namespace {

namespace N = PVLPreferencesNotifications;
// Runs the group list inside a whole preferences window, on a clock that the tests move with
// advance(). SetUp() saves two groups and three items and opens the window; open() then selects a
// group in level one and presses Return, and the tests act on the controller this yields. Results
// are read back from the list, its table model, the window's selection and the store, so a test
// shows whether these agree. Rows a test adds itself go in before open(), which is when the list
// is expected to pick them up.
constexpr qint64 kKeyboard = 9;
constexpr qint64 kGroup = PVLTriggerCellView::kGroupType;

class Level2ListTest : public ChoosersTest
{
protected:
    // The two groups stand at the root with orders 0 and 1, and the three items hang under the
    // first one with orders 0 to 2. The tests lean on this: items[i] is the trigger in row i of
    // the opened group.
    void SetUp() override
    {
        ChoosersTest::SetUp();
        group = PvlRows::addTrigger(*context, global, master, kGroup, kKeyboard, -1);
        group->setOrder(0);
        emptyGroup = PvlRows::addTrigger(*context, global, master, kGroup, kKeyboard, -1);
        emptyGroup->setOrder(1);
        for (int i = 0; i < 3; ++i) {
            Gesture* g = PvlRows::addTrigger(*context, global, master, 0, kKeyboard, 1);
            g->setKeycode(i);
            g->setOrder(i);
            // The capitals matter to the search test: it types "charlie" and must still find
            // "Charlie ITEM".
            g->setDesc(QStringList{"Alpha item", "Bravo item", "Charlie ITEM"}[i]);
            g->setParent(group);
            items << g;
        }
        // Saving here means the window starts on a store with nothing pending.
        ASSERT_TRUE(context->save());
        root = &openWindow();
        // open() looks a group up in level one's triggers, so level one must first show the class
        // the fixture's rows were made with.
        top()->selectedTriggerTypeChanged(kKeyboard);
        settle();
    }
    PVLTopMenuVC* top() { return qobject_cast<PVLTopMenuVC*>(root->columnController("PVLTopMenuVC")); }
    PVLLevel1VC& level1() { return *qobject_cast<PVLLevel1VC*>(root->columnController("PVLLevel1VC")); }
    // Returns a pointer, unlike level1(), because null is an expected answer here: the tests read
    // it as "no group is open".
    PVLLevel2VC* level2() { return qobject_cast<PVLLevel2VC*>(root->columnController("PVLLevel2VC")); }
    // Half a second outlasts the 0.2 s slide in, the 0.3 s slide out and the selection delay of at
    // most 0.25 s, but not the 1.0 s hold on the back button. Events are run again afterwards for
    // whatever the timers posted.
    void settle()
    {
        processEvents();
        advance(0.5);
        processEvents();
    }
    // Opens the group at level one's row with Return, as the user does.
    PVLLevel2VC& open(Gesture* g)
    {
        PVLPreferencesTableView* table = level1().level1TableView();
        table->setFocus();
        // The trigger must be listed in level one. For one that is not, indexOf() gives -1, which
        // makes an invalid index, and no row is selected for Return to open.
        const int row = int(level1().level1Triggers().indexOf(g));
        table->selectionModel()->select(level1().tableModel()->index(row, 0),
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // Gives level one's selection time to take effect before Return acts on it.
        settle();
        QTest::keyClick(table, Qt::Key_Return);
        settle();
        EXPECT_TRUE(level2());
        return *level2();
    }
    // Collects the rows into one selection and applies it in a single call, so the list sees one
    // change from the old set to the new one and no steps between. The order of the row numbers
    // does not matter.
    void select(PVLLevel2VC& l, const QList<int>& rows)
    {
        QItemSelection s;
        for (int row : rows)
            s.select(l.tableModel()->index(row, 0), l.tableModel()->index(row, 0));
        l.level2Table()->selectionModel()->select(s, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // The selection model promises no row order for selectedRows(), so the rows are sorted to
    // compare with a plain list.
    QList<int> selected(PVLLevel2VC& l)
    {
        QList<int> rows;
        for (const QModelIndex& i : l.level2Table()->selectionModel()->selectedRows())
            rows << i.row();
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    QStringList descs(PVLLevel2VC& l)
    {
        QStringList out;
        for (Gesture* g : l.level2Triggers())
            out << g->desc();
        return out;
    }
    // Reads the stored order values, not the positions. After a move or an insertion, 0, 1, 2
    // therefore proves that the triggers themselves were renumbered.
    QList<qint64> orders(PVLLevel2VC& l)
    {
        QList<qint64> out;
        for (Gesture* g : l.level2Triggers())
            out << g->order();
        return out;
    }
    // One trigger in the text form that insertData() reads. With kGroup as the type it becomes a
    // group, which the paste test uses as the entry to be skipped.
    static QJsonObject record(const QString& desc, qint64 type = 0)
    {
        return QJsonObject{{"PVLTriggerClass", "PVLTriggerTypeKeyboardShortcut"},
                           {"PVLTriggerType", type},
                           {"PVLTriggerName", desc},
                           {"PVLPredefinedActionType", 1}};
    }

    PVLRootPreferencesWC* root = nullptr;
    Gesture* group = nullptr;
    Gesture* emptyGroup = nullptr;
    // Kept in order, so that an index into this list is also the row in the opened group.
    QList<Gesture*> items;
};

TEST_F(Level2ListTest, OpeningSlidesTheGroupInAndGoingBackSlidesItOutAndRemovesIt)
{
    EXPECT_FALSE(level2()); // registered only while a group is open
    PVLLevel2VC& l = open(group);
    // The list is destroyed during this test while l still refers to it. The guarded pointer turns
    // null at that moment, and l must not be used after it.
    QPointer<PVLLevel2VC> alive(&l);
    EXPECT_EQ(l.parentWidget(), &level1());
    EXPECT_EQ(l.currentParent(), group);
    EXPECT_EQ(l.level2Triggers(), items);
    EXPECT_EQ(l.tableModel()->rowCount(), 4); // three items and the add row
    EXPECT_EQ(root->lastSelectedTableViewLevel(), 2);
    EXPECT_EQ(l.level2Table()->property("tag").toInt(), 2);
    const QRect column = level1().rect();
    EXPECT_EQ(l.geometry(), column);
    EXPECT_FALSE(l.graphicsEffect()); // the shadow shows only while sliding

    // Going back slides out to the right in 0.3 s, then the view goes.
    l.goBack(nullptr);
    // The registration ends as soon as going back starts, while the view itself lives on until the
    // slide is over.
    EXPECT_FALSE(level2());
    ASSERT_TRUE(l.animator() && l.animator()->currentAnimation());
    QPropertyAnimation* out = l.animator()->currentAnimation();
    EXPECT_EQ(out->endValue().toRect(), PVLSegueSlideAnimator::outsideFrame(column));
    EXPECT_EQ(out->duration(), 300);
    EXPECT_TRUE(l.graphicsEffect());
    // Steps to both sides of the 0.3 s: at 0.29 s the view must still exist, at 0.31 s the slide
    // has ended.
    advance(0.29);
    EXPECT_TRUE(alive);
    advance(0.02);
    // The view is removed by a deferred deletion, which is sent by hand here so that its effect
    // can be checked before the test returns.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
}

// Uses the animator on two bare widgets, without the window. For a column of 300 by 500 the slide
// starts one full width to the right, at x = 300, and ends at x = 0 with the size unchanged.
TEST_F(Level2ListTest, TheSlideInStartsRightOfTheColumnWithAShadowAndEndsOverIt)
{
    QWidget presenting;
    presenting.resize(300, 500);
    presenting.show();
    QWidget presented;
    PVLSegueSlideAnimator slide;
    slide.animatePresentationOfViewController(&presented, &presenting);
    EXPECT_EQ(presented.parentWidget(), &presenting);
    ASSERT_TRUE(slide.currentAnimation());
    EXPECT_EQ(slide.currentAnimation()->startValue().toRect(), QRect(300, 0, 300, 500));
    EXPECT_EQ(slide.currentAnimation()->endValue().toRect(), QRect(0, 0, 300, 500));
    EXPECT_EQ(slide.currentAnimation()->duration(), 200);
    auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(presented.graphicsEffect());
    ASSERT_TRUE(shadow);
    EXPECT_EQ(shadow->offset(), QPointF(0, 0));
    // Compared with a tolerance because a color keeps its alpha as an integer, from which 0.3 does
    // not come back exactly.
    EXPECT_NEAR(shadow->color().alphaF(), 0.3, 0.01);
    // Exactly the duration of the slide: at 200 ms it must already be finished, with the view in
    // place and the shadow taken off.
    advance(0.2);
    EXPECT_EQ(presented.geometry(), QRect(0, 0, 300, 500));
    EXPECT_FALSE(presented.graphicsEffect());
    // At rest it follows the column's size.
    presenting.resize(260, 480);
    EXPECT_EQ(presented.geometry(), QRect(0, 0, 260, 480));
    // The animator made this stack widget a child of the other one. Detaching it leaves neither
    // widget owning the other when the scope ends.
    presented.setParent(nullptr);
}

TEST_F(Level2ListTest, AnEmptyGroupShowsTheUnselectablePlaceholderWhoseButtonAdds)
{
    PVLLevel2VC& l = open(emptyGroup);
    ASSERT_TRUE(l.showNoItemCell());
    // An empty group has one row, the placeholder, which stands in place of the add row and does
    // not come on top of it.
    ASSERT_EQ(l.tableModel()->rowCount(), 1);
    QWidget* cell = l.level2Table()->indexWidget(l.tableModel()->index(0, 0));
    ASSERT_TRUE(cell);
    auto* label = cell->findChild<QLabel*>("addTitleLabel");
    ASSERT_TRUE(label);
    // The comparison is exact, so the two spaces after "Add" and the line break belong to the
    // expected text.
    EXPECT_EQ(label->text(), "Add  first item to\nselected group");
    select(l, {0});
    EXPECT_TRUE(selected(l).isEmpty());

    auto* add = cell->findChild<QAbstractButton*>("addActionButton");
    ASSERT_TRUE(add);
    add->click();
    settle();
    ASSERT_EQ(l.level2Triggers().size(), 1);
    Gesture* added = l.level2Triggers().first();
    EXPECT_EQ(added->parent(), emptyGroup);
    // The new item carries the same class value as the group it was added to.
    EXPECT_EQ(added->isTouchpad(), kKeyboard);
    EXPECT_EQ(l.tableModel()->rowCount(), 2); // the item and the add row
    // Row 0 refused the selection while it held the placeholder; now it holds the new item and is
    // selected without the user's doing.
    EXPECT_EQ(selected(l), QList<int>{0});
    EXPECT_FALSE(context->hasChanges());
}

TEST_F(Level2ListTest, ReorderingRenumbersAndGroupsNeverEnter)
{
    PVLLevel2VC& l = open(group);
    struct Case
    {
        // The target is the gap before that row, counted while the moved trigger is still in its
        // place. Moving row 0 to 2 takes Alpha out, the gap shifts from 2 to 1, and the result is
        // Bravo, Alpha, Charlie.
        int from, to;
        QStringList expected;
    } cases[] = {
        {0, 2, {"Bravo item", "Alpha item", "Charlie ITEM"}},
        {2, 0, {"Charlie ITEM", "Bravo item", "Alpha item"}},
    };
    // The cases build on each other: the second starts from Bravo, Alpha, Charlie and brings row 2
    // to the front.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        l.reloadTableViewKeepingSelection();
        const QList<Gesture*> before = l.level2Triggers();
        EXPECT_EQ(l.moveGestureWithUUID(before[c.from]->uniqueIdentifier(), c.to), before[c.from]);
        EXPECT_EQ(descs(l), c.expected);
        EXPECT_EQ(orders(l), (QList<qint64>{0, 1, 2}));
        // The table model must show the new order too, not just the controller's list.
        EXPECT_EQ(l.tableModel()->triggerAt(0), l.level2Triggers()[0]);
    }
    // A group, the group itself and an unknown identifier move nothing.
    for (const QString& uuid : {emptyGroup->uniqueIdentifier(), group->uniqueIdentifier(), QString("no-such")}) {
        EXPECT_FALSE(l.moveGestureWithUUID(uuid, 0));
        EXPECT_EQ(l.level2Triggers().size(), 3);
    }
    // The refused group is still a root trigger, so the attempt did not attach it halfway.
    EXPECT_FALSE(emptyGroup->parent());
}

TEST_F(Level2ListTest, PastingAnArrayWithAGroupInTheMiddleImportsTheTwoTriggersBelowTheSelection)
{
    PVLLevel2VC& l = open(group);
    l.level2Table()->setFocus();
    select(l, {0});
    settle();
    const QByteArray text =
        QJsonDocument(QJsonArray{record("first"), record("a group", kGroup), record("second")}).toJson();
    // Index 1 is the place right below the selected row 0. Three records go in and two come back,
    // because the group in the middle is passed over without stopping the others.
    const QList<Gesture*> got = l.insertData(text, 1);
    ASSERT_EQ(got.size(), 2);
    // The imported triggers stand next to each other in the order of the text, with no gap where
    // the group was, and the items behind them move to orders 3 and 4.
    EXPECT_EQ(l.level2Triggers().mid(1, 2), got);
    EXPECT_EQ(selected(l), (QList<int>{1, 2}));
    EXPECT_EQ(orders(l), (QList<qint64>{0, 1, 2, 3, 4}));
    for (Gesture* g : got) {
        EXPECT_EQ(g->parent(), group);
        EXPECT_NE(g->gestureType(), kGroup);
    }
    // What is no trigger text inserts nothing.
    for (const QByteArray& bad : {QByteArray("[{"), QByteArray("42"), QByteArray(R"({"x":1})")})
        EXPECT_TRUE(l.insertData(bad, 0).isEmpty());
    EXPECT_EQ(l.level2Triggers().size(), 5);
}

TEST_F(Level2ListTest, HoldingADragOverTheBackButtonForASecondGoesBack)
{
    PVLLevel2VC& l = open(group);
    QPointer<PVLLevel2VC> alive(&l);
    PVLDraggingActionButton* back = l.goBackButton();
    // The payload holds no usable rows: the text is an empty array. The button has to accept the
    // drag all the same.
    QMimeData rows;
    rows.setData("application/x-pvl-dragtype", "x");
    rows.setText("[]");
    const auto enter = [&] {
        QDragEnterEvent e(QPoint(2, 2), Qt::CopyAction | Qt::MoveAction, &rows, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(back, &e);
        EXPECT_TRUE(e.isAccepted());
    };
    // Leaving earlier cancels.
    enter();
    EXPECT_TRUE(back->isDown());
    advance(0.9);
    QDragLeaveEvent leave;
    QApplication::sendEvent(back, &leave);
    EXPECT_FALSE(back->isDown());
    // By now 1.9 s have passed since the drag came in. The group staying open shows that leaving
    // stopped the wait and did not just pause it.
    advance(1.0);
    EXPECT_EQ(level2(), &l);

    // Resting for 1.0 s closes the group.
    enter();
    // The second wait counts from zero again: 0.99 s is too short even though 0.9 s were spent on
    // the button before.
    advance(0.99);
    EXPECT_EQ(level2(), &l);
    advance(0.02);
    EXPECT_FALSE(level2());
    // Lets the 0.3 s slide out finish, since the view is deleted only after it.
    advance(0.3);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);

    // Data that is no trigger rows is not taken.
    QPushButton plain;
    // A fresh button, because the list and its back button have been deleted by now.
    PVLDraggingActionButton other;
    QMimeData image;
    image.setData("image/png", "x");
    QDragEnterEvent e(QPoint(2, 2), Qt::CopyAction, &image, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&other, &e);
    EXPECT_FALSE(e.isAccepted());
}

TEST_F(Level2ListTest, HeldArrowsWaitAClickAppliesAtOnceAndDropsAreQuiet)
{
    PVLLevel2VC& l = open(group);
    PVLPreferencesTableView* table = l.level2Table();
    table->setFocus();
    // A click time equal to the current time marks the selection as made by the mouse, so it
    // reaches the window without any time passing.
    table->setLastClickTime(clock.absoluteTime());
    select(l, {0});
    advance(0);
    EXPECT_EQ(root->selectedOverallTrigger(), items[0]);

    // With the last click 5 s in the past, the selection counts as made by the keyboard and is
    // delayed.
    table->setLastClickTime(clock.absoluteTime() - 5);
    select(l, {1});
    advance(0.2);
    select(l, {2});
    // That is 0.43 s after row 1 was selected but 0.23 s after row 2, and the window still has the
    // old trigger. Each new selection restarts the wait, so row 1 is never applied; at 0.25 s row
    // 2 is.
    advance(0.23);
    EXPECT_EQ(root->selectedOverallTrigger(), items[0]);
    advance(0.02);
    EXPECT_EQ(root->selectedOverallTrigger(), items[2]);

    // Key-up applies at once.
    select(l, {1});
    QTest::keyRelease(table, Qt::Key_Down);
    // No time was advanced since the selection, so it is the key release that applied it.
    EXPECT_EQ(root->selectedOverallTrigger(), items[1]);

    // Several rows go to the window in row order.
    select(l, {2, 0});
    advance(0.3);
    EXPECT_EQ(root->multiSelectedOverallTriggers(), (QList<Gesture*>{items[0], items[2]}));
    // With several rows selected there is no single trigger; the window has either one or the list
    // of many.
    EXPECT_FALSE(root->selectedOverallTrigger());
}

TEST_F(Level2ListTest, DeletingSelectsTheRowAboveAndTheLastItemBringsThePlaceholderBack)
{
    PVLLevel2VC& l = open(group);
    l.level2Table()->setFocus();
    select(l, {1});
    settle();
    EXPECT_TRUE(l.deleteSelection());
    settle();
    EXPECT_EQ(l.level2Triggers(), (QList<Gesture*>{items[0], items[2]}));
    EXPECT_EQ(selected(l), QList<int>{0});
    // The object can still be asked after the deletion was saved; it reports itself deleted.
    EXPECT_TRUE(items[1]->isDeleted());
    EXPECT_FALSE(context->hasChanges());

    // Two items are left, so rows 0 and 1 are the whole list and deleting them empties the group.
    select(l, {0, 1});
    EXPECT_TRUE(l.deleteSelection());
    settle();
    EXPECT_TRUE(l.showNoItemCell());
    EXPECT_EQ(l.tableModel()->rowCount(), 1);
    // Nothing selected: only a refetch.
    EXPECT_FALSE(l.deleteSelection());
}

TEST_F(Level2ListTest, SearchFindsTheActionNameAndLeavingAnEmptyFieldRestoresTheList)
{
    PVLLevel2VC& l = open(group);
    l.startSearch();
    // Asks for the visibility relative to the list, so the answer does not depend on whether the
    // window itself is on screen.
    EXPECT_FALSE(l.addButton()->isVisibleTo(&l));
    l.level2SearchField()->setText("charlie");
    l.controlTextDidChange();
    EXPECT_EQ(descs(l), QStringList{"Charlie ITEM"});
    // The detail line holds the assigned action's name.
    const QString action = pvl::PVLData::getDetailDescriptionForTrigger(items[0]).plainText().toLower();
    // An empty name would give an empty search text, and the match of three rows below would prove
    // nothing.
    ASSERT_FALSE(action.isEmpty());
    l.level2SearchField()->setText(action.right(4));
    l.controlTextDidChange();
    // The three items were made with the same action, so the end of its name finds each of them,
    // although no title contains it.
    EXPECT_EQ(l.level2Triggers().size(), 3);

    // Leaving with text keeps the filter.
    l.level2SearchField()->setText("bravo");
    l.controlTextDidChange();
    const pvl::Notification left{QString::fromLatin1(N::kSearchFieldBecameInActive), l.level2SearchField(), {}};
    l.searchFieldBecameInActive(left);
    EXPECT_EQ(descs(l), QStringList{"Bravo item"});
    l.level2SearchField()->setText("");
    l.controlTextDidChange();
    l.searchFieldBecameInActive(left);
    EXPECT_EQ(l.level2Triggers(), items);
    // The copy of the list kept for the search must be gone as well, or the next search could
    // start from old rows.
    EXPECT_FALSE(l.level2Triggers_temp());
    EXPECT_TRUE(l.addButton()->isVisibleTo(&l));
}

TEST_F(Level2ListTest, LevelOneReportsKeepTheOpenGroupAndAnotherGroupReTargets)
{
    PVLLevel2VC& l = open(group);
    Gesture* plain = PvlRows::addTrigger(*context, global, master, 0, kKeyboard, 1);
    // A pasted or dropped plain trigger is reported with itself: the group stays.
    l.firstLevelDataChanged(false, plain);
    settle();
    EXPECT_EQ(l.currentParent(), group);
    EXPECT_EQ(l.level2Triggers(), items);
    // Level one opening another group re-targets the list that is open.
    l.firstLevelDataChanged(false, emptyGroup);
    settle();
    EXPECT_EQ(l.currentParent(), emptyGroup);
    EXPECT_TRUE(l.showNoItemCell());
    // Adding goes into the open group whatever level one selects meanwhile.
    level1().level1TableView()->selectionModel()->select(
        level1().tableModel()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    settle();
    l.addTriggerToGroup(nullptr);
    settle();
    ASSERT_EQ(l.level2Triggers().size(), 1);
    EXPECT_EQ(l.level2Triggers().first()->parent(), emptyGroup);
    // The first group still has its three items, so the new one did not go to the group that was
    // opened first.
    EXPECT_EQ(group->children().size(), 3);
}

TEST_F(Level2ListTest, ItemsOfEveryKindGetTheirCell)
{
    Gesture* separator =
        PvlRows::addTrigger(*context, global, master, PVLTriggerCellView::kSeparatorType, kKeyboard, -1);
    separator->setDesc("Section");
    separator->setParent(group);
    // Orders 3 and 4 follow the items' 0 to 2, which puts the two new rows at 3 and 4, where the
    // cells are looked up.
    separator->setOrder(3);
    Gesture* drawing = PvlRows::addTrigger(*context, global, master, 1, PVLTriggerCellView::kDrawingClass, 1);
    drawing->setParent(group);
    drawing->setOrder(4);
    PVLLevel2VC& l = open(group);
    ASSERT_EQ(l.level2Triggers().size(), 5);
    ASSERT_TRUE(l.tableModel()->cellAt(3));
    EXPECT_EQ(l.tableModel()->cellAt(3)->identifier(), "PVLSeparatorCellView");
    // The cell is told which list it stands in; the separator here belongs to the second level.
    EXPECT_EQ(l.tableModel()->cellAt(3)->level, 2);
    ASSERT_TRUE(l.tableModel()->cellAt(4));
    EXPECT_EQ(l.tableModel()->cellAt(4)->identifier(), "PVLTriggerBezierPathCellView");
}

} // namespace
