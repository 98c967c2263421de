// The action list in a window on the delegate's store: the row rules, the selection,
// adding, deleting, the moves of the action sequence, the pasteboard rows, pastes and
// drops from elsewhere, bad pasted text, and undo.

#include "ChoosersTestSupport.h"

#include "dispatch/PVLShortcutter.h"
#include "model/Gesture.h"
#include "platform/archive/Archive.h"
#include "platform/sim/SimPasteboard.h"
#include "platform/store/UndoManager.h"
#include "preferences/PVLLevel1VC.h"
#include "preferences/PVLLevel3VC.h"
#include "preferences/PVLStoreUndo.h"
#include "preferences/PVLTopMenuVC.h"
#include "preferences/PVLTriggerPasteboard.h"
#include "presets/PVLTriggerRecordsCodec.h"

#include <QJsonDocument>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QToolButton>

namespace {

namespace TP = PVLTriggerPasteboard;

// Checks the list of actions that belong to one trigger, where row 0 is the trigger's own action,
// the following rows are its child triggers and the last row adds another. show() hands a trigger
// to the window and refreshes the list; the tests then select, move, paste or drop, and compare
// sequence() and the stored orders with what they expect. Counts of gestures and of root triggers
// reveal copies left behind by an operation. Copy and paste go through a simulated pasteboard that
// the fixture installs and removes.
constexpr qint64 kKeyboard = 9;
constexpr qint64 kNormalMouse = 2;
// The class whose rule depends on the trigger itself: in the row rules below it follows rule A
// without a description and rule B with one.
constexpr qint64 kRemoteApp = 7;

class Level3ListTest : public ChoosersTest
{
protected:
    // The base class comes first because the sequence is built in its context. The simulated
    // pasteboard takes the place of the general one, so the list's copy() and paste() work on the
    // member below.
    void SetUp() override
    {
        ChoosersTest::SetUp();
        PVLInstallTriggerRecords();
        pvl::setGeneralPasteboard(&pasteboard);
        makeSequence();
    }
    // A keyboard shortcut with action 1 and the attached actions 10, 11 and 12, saved.
    void makeSequence()
    {
        trigger = PvlRows::addTrigger(*context, global, master, 0, kKeyboard, 1);
        trigger->setKeycode(4);
        // The moves test calls this once per case. Clearing the list and pointing the member at a
        // new trigger gives each case an untouched sequence; the earlier triggers stay in the
        // store.
        actions.clear();
        for (int i = 0; i < 3; ++i) {
            // The numbers 10 to 12 differ from each other and from the trigger's own 1, so that
            // sequence() shows which action went where.
            Gesture* a = PvlRows::addTrigger(*context, global, master, 0, kKeyboard, 10 + i);
            a->setOrder(i);
            a->setParent(trigger);
            actions << a;
        }
        ASSERT_TRUE(context->save());
    }
    // The general pasteboard points at a member of this fixture, so it is unset before that member
    // is destroyed.
    void TearDown() override
    {
        pvl::setGeneralPasteboard(nullptr);
        ChoosersTest::TearDown();
    }

    // Opens the window on the first call and not in SetUp(), so a test can put its rows into the
    // store beforehand. Later calls use the same window.
    PVLLevel3VC& list()
    {
        if (!root) {
            root = &openWindow();
            qobject_cast<PVLTopMenuVC*>(root->columnController("PVLTopMenuVC"))->selectedTriggerTypeChanged(kKeyboard);
            settle();
        }
        auto* l = qobject_cast<PVLLevel3VC*>(root->columnController("PVLLevel3VC"));
        EXPECT_TRUE(l);
        return *l;
    }
    // The list of the trigger, as when level one selects it.
    PVLLevel3VC& show(Gesture* t)
    {
        // A null trigger is allowed and shows the list as it is with nothing selected in level
        // one.
        PVLLevel3VC& l = list();
        root->setSelectedOverallTrigger(t);
        // The refresh is asked for directly because here the trigger is set on the window without
        // going through level one's selection.
        l.updateCurrentTriggers();
        settle();
        return l;
    }
    void settle()
    {
        processEvents();
        advance(0.5);
        processEvents();
    }
    // Runs events but does not move the clock. A test that reads selectedAction() right afterwards
    // thus also shows that this list applies its selection without a delay.
    void select(const QList<int>& rows)
    {
        QItemSelection s;
        for (int r : rows)
            s.select(list().tableModel()->index(r, 0), list().tableModel()->index(r, 0));
        list().actionsTableView()->selectionModel()->select(
            s, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        processEvents();
    }
    // The action numbers of the first action and the attached ones, in row order, and
    // whether the orders read 0, 1, 2, ...
    QList<qint64> sequence()
    {
        // Starts with the trigger's own action, which is not among the attached ones. The
        // untouched sequence reads 1, 10, 11, 12.
        QList<qint64> out{trigger->action()};
        for (Gesture* g : list().thirdLevelActions())
            out << g->action();
        return out;
    }
    // Covers the attached actions alone, counted from 0, so the action in row 1 has order 0. An
    // empty list passes.
    bool ordersAreRowNumbers()
    {
        const QList<Gesture*>& l = list().thirdLevelActions();
        for (qsizetype i = 0; i < l.size(); ++i)
            if (l[i]->order() != i)
                return false;
        return true;
    }
    // Counts attached actions as well as triggers, so an extra copy shows up wherever it was put.
    int gestureCount() { return int(context->fetch<Gesture>(pvl::FetchRequest("Gesture")).size()); }
    // Gestures without a parent. An import that was never attached, or an action that lost its
    // trigger, would turn up in this set.
    QSet<Gesture*> rootTriggers()
    {
        QSet<Gesture*> out;
        for (Gesture* g : context->fetch<Gesture>(pvl::FetchRequest("Gesture")))
            if (!g->parent())
                out.insert(g);
        return out;
    }
    // One bare object without brackets; the tests join several into an array themselves. Class,
    // type and action are all it holds.
    static QByteArray record(qint64 action)
    {
        return QStringLiteral(
                   R"({"PVLTriggerClass": "PVLTriggerTypeKeyboardShortcut", "PVLTriggerType": 0, "PVLPredefinedActionType": %1})")
            .arg(action)
            .toUtf8();
    }
    // The source tells the list where the drag began: its own table means a move, null means
    // another program. Source and data are kept as plain pointers, so both must outlive the call
    // that uses the result.
    static PVLDropInfo at(const QObject* source, const QMimeData* data, int row,
                          PVLDropOperation operation = PVLDropOperation::Above)
    {
        PVLDropInfo drop;
        drop.source = source;
        drop.data = data;
        drop.row = row;
        drop.operation = operation;
        return drop;
    }
    // Goes straight to acceptDrop() without asking validateDrop() first, so a refusal seen here is
    // acceptDrop()'s own.
    bool drop(const QMimeData* data, int row, const QObject* source)
    {
        const bool ok = list().acceptDrop(at(source, data, row));
        settle();
        return ok;
    }

    pvl::SimPasteboard pasteboard;
    // Stays null until list() opens the window.
    PVLRootPreferencesWC* root = nullptr;
    Gesture* trigger = nullptr;
    QList<Gesture*> actions;
};

TEST_F(Level3ListTest, RowRulesFollowTheTriggerNotTheRowCount)
{
    struct Case
    {
        const char* name;
        qint64 type, triggerClass;
        const char* desc;
        qint64 action;
        const char* shortcut;
        int children;
        // With an action or with children the count is the first row, one row per child and the
        // add row: two children under a trigger whose own action is -1 still give 1 + 2 + 1 = 4.
        // With neither, the single row is the invitation.
        int rows;
        bool noActionRow;
    } cases[] = {
        {"rule B: shortcut 0 is no action", 5, kNormalMouse, "", -1, "0", 0, 1, true},
        {"rule A: shortcut 0 is an action", 0, kKeyboard, "", -1, "0", 0, 2, false},
        {"rule B with an action", 5, kNormalMouse, "", 3, "", 0, 2, false},
        {"rule B with attached actions", 5, kNormalMouse, "", -1, "", 2, 4, false},
        {"remote app without name follows rule A", 5, kRemoteApp, "", -1, "0", 0, 2, false},
        {"remote app with name follows rule B", 5, kRemoteApp, "phone", -1, "0", 0, 1, true},
        {"rule A without action", 0, kKeyboard, "", -1, "", 0, 1, true},
        {"rule A shortcut -1", 0, kKeyboard, "", -1, "-1", 0, 1, true},
        {"rule A with attached actions", 0, kKeyboard, "", -1, "", 1, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gesture* t = PvlRows::addTrigger(*context, global, master, c.type, c.triggerClass, c.action);
        t->setDesc(c.desc);
        t->setShortcut(c.shortcut);
        for (int i = 0; i < c.children; ++i)
            PvlRows::addTrigger(*context, global, master, 0, c.triggerClass, 1)->setParent(t);
        PVLLevel3VC& l = show(t);
        EXPECT_EQ(l.tableModel()->rowCount(), c.rows);
        EXPECT_EQ(l.showNoActionCell(), c.noActionRow);
        EXPECT_EQ(l.shouldSelectRow(0), !c.noActionRow);
        EXPECT_FALSE(l.shouldSelectRow(c.rows - 1)); // the add row or the no-action row
        EXPECT_EQ(l.rowViewForRow(c.rows - 1).drawOutline, false);
        // The first row is drawn as an action even when the trigger's own action is -1, as long as
        // there are attached ones.
        if (!c.noActionRow) {
            EXPECT_TRUE(l.rowViewForRow(0).drawOutline);
        }
    }

    // A group: no rows, the open-group button, and nothing to add or delete.
    Gesture* group = PvlRows::addTrigger(*context, global, master, PVLLevel3VC::kGroupType, kKeyboard, -1);
    // The group is given a child to show that its items are not listed as actions.
    PvlRows::addTrigger(*context, global, master, 0, kKeyboard, 1)->setParent(group);
    PVLLevel3VC& l = show(group);
    EXPECT_EQ(l.tableModel()->rowCount(), 0);
    EXPECT_FALSE(l.openGroupButton()->isHidden());
    EXPECT_FALSE(l.addButton()->isEnabled());
    const int before = gestureCount();
    l.addAction(nullptr);
    EXPECT_FALSE(l.deleteSelection());
    // Neither call may touch the group: adding must not create a gesture and deleting must not
    // take the child.
    EXPECT_EQ(gestureCount(), before);
    EXPECT_EQ(group->children().size(), 1);

    // No trigger: no rows; adding makes nothing.
    show(nullptr);
    EXPECT_EQ(l.tableModel()->rowCount(), 0);
    l.addAction(nullptr);
    EXPECT_EQ(gestureCount(), before);
    EXPECT_FALSE(PVLLevel3VC::isConfiguredTrigger(nullptr));
}

// The invitation's text is the larger target: a click on it assigns the first action as
// the small button beside it does.
TEST_F(Level3ListTest, AClickOnTheInvitationsTextAssignsTheFirstAction)
{
    Gesture* bare = PvlRows::addTrigger(*context, global, master, 0, kKeyboard, -1);
    PVLLevel3VC& l = show(bare);
    ASSERT_TRUE(l.showNoActionCell());
    // The object name alone may match more than one label in the list, so the invitation is picked
    // by how its text begins.
    QLabel* title = nullptr;
    for (QLabel* label : l.findChildren<QLabel*>(QStringLiteral("addTitleLabel")))
        if (label->text().startsWith("Assign First Action"))
            title = label;
    ASSERT_TRUE(title);
    QTest::mouseClick(title, Qt::LeftButton, {}, title->rect().center());
    settle();
    EXPECT_FALSE(l.showNoActionCell());
    // The first action and the add row. Assigning an action puts it on the trigger itself, which
    // is why the window's selected action is the trigger.
    EXPECT_EQ(l.tableModel()->rowCount(), 2);
    EXPECT_EQ(root->selectedAction(), bare);
}

TEST_F(Level3ListTest, RowZeroIsTheTriggerAndRowKTheAttachedActionBeforeIt)
{
    PVLLevel3VC& l = show(trigger);
    // The trigger, its three attached actions and the add row. Row k stands for actions[k - 1], as
    // row 2 giving actions[1] shows.
    ASSERT_EQ(l.tableModel()->rowCount(), 5);
    select({0});
    EXPECT_EQ(root->selectedAction(), trigger);
    select({2});
    EXPECT_EQ(root->selectedAction(), actions[1]);
    select({3});
    EXPECT_EQ(root->selectedAction(), actions[2]);
    // The add row is never selected.
    select({4});
    EXPECT_TRUE(l.actionsTableView()->selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(l.objectForRow(4), nullptr);
    EXPECT_EQ(l.cellForRow(1).identifier, "PVLActionCellWithoutDetails");
}

TEST_F(Level3ListTest, DeletingRowZeroKeepsTheSequenceDeletingTheLastActionShowsTheInvitation)
{
    PVLLevel3VC& l = show(trigger);
    select({0});
    EXPECT_TRUE(l.deleteSelection());
    settle();
    // The trigger is also the carrier of the attached actions, so deleting row 0 empties its own
    // action and shortcut and leaves the object in place.
    EXPECT_EQ(trigger->action(), -1);
    EXPECT_EQ(trigger->shortcut(), "");
    EXPECT_FALSE(trigger->isDeleted());
    EXPECT_EQ(l.thirdLevelActions(), actions);
    // Still five rows: the attached actions keep the list in its full form, and row 0 asks for a
    // new action in place of the deleted one.
    EXPECT_EQ(l.tableModel()->rowCount(), 5);
    EXPECT_EQ(l.cellForRow(0).title, "Please select action \u25BA");
    EXPECT_FALSE(context->hasChanges());

    // Attached actions one by one; then the row count comes from the trigger alone.
    select({1, 2, 3});
    EXPECT_TRUE(l.deleteSelection());
    settle();
    // Now the trigger has neither an action of its own nor attached ones, so the one row left is
    // the invitation.
    EXPECT_TRUE(l.thirdLevelActions().isEmpty());
    EXPECT_TRUE(l.showNoActionCell());
    EXPECT_EQ(l.tableModel()->rowCount(), 1);
    // Accepts two outcomes: the relation is already empty, or it still holds an object that is
    // marked deleted.
    EXPECT_TRUE(trigger->children().isEmpty() || trigger->children().first()->isDeleted());

    // A trigger with only its first action: deleting it brings back the invitation.
    Gesture* single = PvlRows::addTrigger(*context, global, master, 0, kKeyboard, 4);
    show(single);
    EXPECT_EQ(l.tableModel()->rowCount(), 2);
    select({0});
    l.deleteSelection();
    settle();
    EXPECT_TRUE(l.showNoActionCell());
    EXPECT_EQ(l.tableModel()->rowCount(), 1);
}

TEST_F(Level3ListTest, ANewActionJoinsTheSequenceLastAndIsSaved)
{
    PVLLevel3VC& l = show(trigger);
    // Read before adding, since adding an action moves the numbering on. The new action's order is
    // compared with this value and not with its row.
    const qint64 nextID = delegate->nextGestureID(*context) + 1;
    l.addAction(nullptr);
    settle();
    ASSERT_EQ(l.thirdLevelActions().size(), 4);
    Gesture* added = nullptr;
    // The new action is found as the one that was not in the sequence before, so its place in the
    // list is not assumed.
    for (Gesture* g : l.thirdLevelActions())
        if (!actions.contains(g))
            added = g;
    ASSERT_TRUE(added);
    EXPECT_EQ(added->parent(), trigger);
    EXPECT_EQ(added->belongsToPreset(), master);
    EXPECT_EQ(added->gestures(), QList<APP*>{global});
    EXPECT_EQ(added->isTouchpad(), kKeyboard);
    EXPECT_EQ(added->shortcut(), "");
    // Enabled, or the runner would send it as a key binding instead of running it.
    EXPECT_TRUE(added->isEnabled());
    EXPECT_TRUE(added->enabledNew());
    EXPECT_EQ(added->order(), nextID);
    EXPECT_EQ(root->selectedAction(), added);
    EXPECT_EQ(root->lastSelectedTableViewLevel(), 3);
    EXPECT_FALSE(context->hasChanges());

    // Without an action the trigger gets its first one assigned instead.
    Gesture* bare = PvlRows::addTrigger(*context, global, master, 0, kKeyboard, -1);
    show(bare);
    ASSERT_TRUE(l.showNoActionCell());
    const int before = gestureCount();
    l.addAction(nullptr);
    settle();
    // The trigger itself receives the action, so no gesture is created. The attached action above
    // did create one.
    EXPECT_EQ(gestureCount(), before);
    EXPECT_FALSE(l.showNoActionCell());
    EXPECT_EQ(l.tableModel()->rowCount(), 2);
    EXPECT_EQ(root->selectedAction(), bare);
}

TEST_F(Level3ListTest, MovesRewriteTheOrdersAndPromoteToTheFirstAction)
{
    struct Case
    {
        const char* name;
        int fromRow;
        // A gap in the rows as they stand before the move. For 1, 10, 11, 12, taking row 0 to gap
        // 3 puts it behind 11, so 10 moves up to be the trigger's own action: 10, 11, 1, 12. Gaps
        // 0 and 1 both leave row 0 where it is.
        int toRow;
        QList<qint64> expected; // first action, then the attached ones
    } cases[] = {
        {"last attached action to the top", 3, 1, {1, 12, 10, 11}},
        {"first attached action to the end", 1, 4, {1, 11, 12, 10}},
        {"attached action becomes the first action", 2, 0, {11, 1, 10, 12}},
        {"first action before the third attached action", 0, 3, {10, 11, 1, 12}},
        {"first action onto its own place", 0, 0, {1, 10, 11, 12}},
        {"first action onto row 1", 0, 1, {1, 10, 11, 12}},
    };
    PVLLevel3VC& l = list();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeSequence();
        show(trigger);
        // Taken after the new sequence is built. Moving an action into or out of row 0 changes
        // what the trigger itself holds, and the count shows that no extra gesture remains from
        // that exchange.
        const int before = gestureCount();
        const qsizetype roots = rootTriggers().size();
        // The caller owns the data that mimeDataForRows() returns, and it has to live through both
        // the validation and the drop.
        std::unique_ptr<QMimeData> data(l.mimeDataForRows({c.fromRow}));
        ASSERT_TRUE(data);
        ASSERT_EQ(l.validateDrop(at(l.actionsTableView(), data.get(), c.toRow)), Qt::MoveAction);
        EXPECT_TRUE(drop(data.get(), c.toRow, l.actionsTableView()));
        EXPECT_EQ(sequence(), c.expected);
        EXPECT_TRUE(ordersAreRowNumbers());
        EXPECT_EQ(gestureCount(), before);
        // The copy of the old first action carries no actions of its own.
        for (Gesture* g : l.thirdLevelActions())
            EXPECT_TRUE(g->children().isEmpty());
        // A copy left without a parent would appear as a new trigger in level one, which the
        // number of roots would show.
        EXPECT_EQ(rootTriggers().size(), roots);
        EXPECT_FALSE(context->hasChanges());
    }
    // Two rows dragged down stay together and in order.
    show(trigger);
    // The last case left its sequence as it was, so this starts from 1, 10, 11, 12 and must end as
    // 1, 12, 10, 11.
    const QList<qint64> start = sequence();
    std::unique_ptr<QMimeData> two(l.mimeDataForRows({1, 2}));
    EXPECT_TRUE(drop(two.get(), 4, l.actionsTableView()));
    EXPECT_EQ(sequence(), (QList<qint64>{start[0], start[3], start[1], start[2]}));
    EXPECT_TRUE(ordersAreRowNumbers());
    // Drops onto a row, or past the add row, are refused.
    EXPECT_EQ(l.validateDrop(at(l.actionsTableView(), two.get(), 1, PVLDropOperation::On)), Qt::IgnoreAction);
    // The add row is row 4, so gap 4, right before it, is the last one allowed and gap 5 is
    // refused.
    EXPECT_EQ(l.validateDrop(at(l.actionsTableView(), two.get(), 5)), Qt::IgnoreAction);

    // A drop over the table lands between rows: over a row's upper half above it, over its
    // lower half above the next row.
    QAbstractItemView* table = l.actionsTableView();
    const QRect row1 = table->visualRect(table->model()->index(1, 0));
    ASSERT_FALSE(row1.isEmpty());
    const struct
    {
        int y;
        // The points at 3/8 and 5/8 lie close to the middle of the row: the change from gap 1 to
        // gap 2 must come at its half, with no band between them that means a drop onto the row.
        int row;
    } points[] = {{row1.top() + 1, 1},
                  {row1.top() + row1.height() * 3 / 8, 1},
                  {row1.top() + row1.height() * 5 / 8, 2},
                  {row1.bottom() - 1, 2}};
    for (const auto& p : points) {
        SCOPED_TRACE(p.y - row1.top());
        const auto [proposed, action] =
            l.tableDrops()->validatedDropAt(two.get(), table, QPoint(row1.center().x(), p.y), {});
        EXPECT_EQ(action, Qt::MoveAction);
        EXPECT_EQ(proposed.operation, PVLDropOperation::Above);
        EXPECT_EQ(proposed.row, p.row);
    }
}

TEST_F(Level3ListTest, CopyWritesTheArchiveAndTheTextOfTheRows)
{
    PVLLevel3VC& l = show(trigger);
    select({0, 2});
    l.copy();
    // The archive and the text are written by the same copy and must name the same rows, here the
    // trigger for row 0 and actions[1] for row 2.
    const QStringList ids = TP::identifiersFromArchive(pasteboard.dataForType(TP::kDragType));
    EXPECT_EQ(ids, (QStringList{trigger->uniqueIdentifier(), actions[1]->uniqueIdentifier()}));
    const QJsonDocument text = QJsonDocument::fromJson(TP::textOf(pasteboard));
    ASSERT_TRUE(text.isArray());
    EXPECT_EQ(text.array().size(), 2);
    EXPECT_EQ(text.array().at(1).toObject().value("PVLUUID").toString(), actions[1]->uniqueIdentifier());

    // Rows without an action behind them write nothing.
    const qint64 changes = pasteboard.changeCount();
    // Row 4 is the add row. The unchanged change count shows that what was on the pasteboard
    // before is not cleared either.
    EXPECT_FALSE(l.writeRowIndexesToClipboard({4}, pasteboard));
    EXPECT_EQ(pasteboard.changeCount(), changes);
    // A foreign archive names no rows.
    EXPECT_TRUE(TP::identifiersFromArchive(pvl::Archive::archivedDataWithRootObject(QVariantList{1, 2})).isEmpty());
    // Bytes that cannot be read as an archive give an empty list, the same as a readable archive
    // of the wrong content.
    EXPECT_TRUE(TP::identifiersFromArchive("bplist00 broken").isEmpty());
}

TEST_F(Level3ListTest, PastingIntoATriggerWithoutActionsMakesTheFirstItemItsAction)
{
    Gesture* bare = PvlRows::addTrigger(*context, global, master, 0, kKeyboard, -1);
    ASSERT_TRUE(context->save());
    PVLLevel3VC& l = show(bare);
    ASSERT_TRUE(l.showNoActionCell());
    // Recorded with the bare trigger already among them, so that the set must be the same after
    // the paste.
    const QSet<Gesture*> roots = rootTriggers();
    pasteboard.setString("[" + record(5) + "," + record(6) + "," + record(7) + "]");
    l.paste();
    settle();
    // The first of the three records is written into the trigger, and the other two become its
    // attached actions with orders 0 and 1.
    EXPECT_EQ(bare->action(), 5);
    ASSERT_EQ(l.thirdLevelActions().size(), 2);
    EXPECT_EQ(l.thirdLevelActions()[0]->action(), 6);
    EXPECT_EQ(l.thirdLevelActions()[1]->action(), 7);
    EXPECT_TRUE(ordersAreRowNumbers());
    EXPECT_EQ(rootTriggers(), roots); // the imported duplicate of the first item is gone
    EXPECT_FALSE(context->hasChanges());

    // With row 1 selected the pasted item lands right below it, renumbered with the rest.
    select({1});
    // A single object without an array is valid text as well.
    pasteboard.setString(record(8));
    l.paste();
    settle();
    QList<qint64> attached;
    for (Gesture* g : l.thirdLevelActions())
        attached << g->action();
    // Row 1 is the action 6, so the new 8 goes between 6 and 7, and 7 moves on to order 2.
    EXPECT_EQ(attached, (QList<qint64>{6, 8, 7}));
    EXPECT_TRUE(ordersAreRowNumbers());
}

TEST_F(Level3ListTest, BadPastedTextPlacesNothingAndChangesNothing)
{
    PVLLevel3VC& l = show(trigger);
    // Broken JSON, a bare number, a record without a class, two arrays whose second entry is bad,
    // and an archive passed as text. The arrays matter most: their first record is good, yet
    // nothing of it may be placed.
    const QByteArray cases[] = {
        "[{",
        "42",
        R"({"PVLPredefinedActionType": 5})",
        "[" + record(5) + R"(, {"desc": "no class"}])",
        "[" + record(5) + ", 7]",
        pvl::Archive::archivedDataWithRootObject(QVariantList{QVariantMap{{"PVLUUID", "X"}}}),
    };
    for (const QByteArray& text : cases) {
        SCOPED_TRACE(text.toStdString());
        // Measured again for each text, so a failure in one case does not spoil the comparison in
        // the next.
        const int before = gestureCount();
        const QList<qint64> seq = sequence();
        pasteboard.setString(QString::fromUtf8(text));
        l.paste();
        settle();
        EXPECT_EQ(sequence(), seq);
        EXPECT_EQ(gestureCount(), before);
        EXPECT_FALSE(context->hasChanges());
    }
}

TEST_F(Level3ListTest, DropsFromElsewhereCopyAndNeverTakeTheirSource)
{
    Gesture* other = PvlRows::addTrigger(*context, global, master, 0, kKeyboard, 7);
    other->setKeycode(9);
    ASSERT_TRUE(context->save());
    PVLLevel3VC& l = show(trigger);
    // Built without the list, from a root trigger that is not one of its rows.
    std::unique_ptr<QMimeData> data(TP::mimeDataForRows({other}));

    // Onto row 0, from another program: the dropped action becomes the first action,
    // the old one the first attached action, and the dropped trigger stays.
    EXPECT_EQ(l.validateDrop(at(nullptr, data.get(), 0)), Qt::CopyAction);
    EXPECT_TRUE(drop(data.get(), 0, nullptr));
    // The dropped action 7 goes into the trigger itself, and the trigger's former action 1 has to
    // move into an attached one ahead of 10.
    EXPECT_EQ(sequence(), (QList<qint64>{7, 1, 10, 11, 12}));
    EXPECT_FALSE(other->isDeleted());
    EXPECT_EQ(other->action(), 7);
    EXPECT_TRUE(ordersAreRowNumbers());
    EXPECT_FALSE(context->hasChanges());

    // At row 2, from another window: a copy placed there.
    QWidget otherWindow;
    EXPECT_TRUE(drop(data.get(), 2, &otherWindow));
    // The same data can be dropped twice. Gap 2 lies between 1 and 10, and there the item becomes
    // an attached action while the trigger's own 7 stays.
    EXPECT_EQ(sequence(), (QList<qint64>{7, 1, 7, 10, 11, 12}));
    EXPECT_TRUE(ordersAreRowNumbers());
    // The two triggers known before are still the only roots, so both imported copies ended up
    // under the trigger or were removed.
    EXPECT_EQ(rootTriggers(), (QSet<Gesture*>{trigger, other}));

    // The trigger list of this window is refused.
    auto* level1 = qobject_cast<PVLLevel1VC*>(root->columnController("PVLLevel1VC"));
    ASSERT_TRUE(level1);
    EXPECT_EQ(l.validateDrop(at(level1->level1TableView(), data.get(), 1)), Qt::IgnoreAction);
    // acceptDrop() refuses this source by itself, without relying on the validation before it.
    EXPECT_FALSE(drop(data.get(), 1, level1->level1TableView()));
}

TEST_F(Level3ListTest, UndoTakesAMoveBackAndRedoDoesItAgain)
{
    ASSERT_TRUE(PVLStoreUndo::undoManager());
    PVLLevel3VC& l = show(trigger);
    // Empties the undo history after the list is shown, so that the one undo below can concern
    // nothing but the move.
    PVLStoreUndo::undoManager()->removeAllActions();
    std::unique_ptr<QMimeData> data(l.mimeDataForRows({3}));
    ASSERT_TRUE(drop(data.get(), 1, l.actionsTableView()));
    EXPECT_EQ(sequence(), (QList<qint64>{1, 12, 10, 11}));
    l.undo();
    settle();
    // A move rewrites the orders of several actions, and a single undo must restore them together,
    // which the check of the orders confirms.
    EXPECT_EQ(sequence(), (QList<qint64>{1, 10, 11, 12}));
    EXPECT_TRUE(ordersAreRowNumbers());
    l.redo();
    settle();
    EXPECT_EQ(sequence(), (QList<qint64>{1, 12, 10, 11}));
}

} // namespace
