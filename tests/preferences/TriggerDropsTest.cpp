// Copy, paste, drags and drops of the trigger lists and the app list, driven as the table
// drives them: validate and accept with the dragged data and a source widget (the own
// table, another list's, none for another program).

#include "ChoosersTestSupport.h"

#include "model/Gesture.h"
#include "platform/sim/SimPasteboard.h"
#include "preferences/PVLAppListVC.h"
#include "preferences/PVLLevel1VC.h"
#include "preferences/PVLLevel2VC.h"
#include "preferences/PVLPreferencesEnvironment.h"
#include "preferences/PVLTopMenuVC.h"
#include "preferences/PVLTriggerCellView.h"
#include "preferences/PVLTriggerListModel.h"
#include "preferences/PVLTriggerPasteboard.h"
#include "presets/PVLJSONExporter.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

namespace TP = PVLTriggerPasteboard;
constexpr qint64 kGroup = PVLTriggerCellView::kGroupType;
using Op = PVLDropOperation;

// Starts each test with five saved root triggers, T0 to T4, whose orders are 0 to 4, so a
// trigger's name gives its starting row. The helpers build the drag data, feed it to a controller
// and read back the resulting rows.
class TriggerDropsTest : public KeyboardListsTest
{
protected:
    void SetUp() override
    {
        KeyboardListsTest::SetUp();
        for (int i = 0; i < 5; ++i)
            triggers << trigger(QStringLiteral("T%1").arg(i), i);
        // Without this save the store would have pending changes from the setup, and the later
        // checks that hasChanges() is false could not show that the tested action itself was
        // saved.
        ASSERT_TRUE(context->save());
    }
    // Runs keyboardWindow() before it reads root. shown() comes through here again while a test
    // still holds an earlier reference, so repeated calls have to lead to the same controller.
    PVLLevel1VC& list()
    {
        keyboardWindow();
        return *qobject_cast<PVLLevel1VC*>(root->columnController("PVLLevel1VC"));
    }
    // The result of list() is dropped on purpose: the call is made for the window setup it does
    // before root is used.
    PVLAppListVC& apps()
    {
        list();
        return *qobject_cast<PVLAppListVC*>(root->columnController("PVLAppListVC"));
    }
    // Reads the descriptions from the controller's own list, in row order, and fetches them anew
    // at each call. The Add row of the table model is therefore not part of the result.
    QStringList shown()
    {
        QStringList out;
        for (Gesture* g : list().level1Triggers())
            out << g->desc();
        return out;
    }
    QList<int> selected(PVLPreferencesTableView* table) { return table->selectedRowNumbers(); }
    // The drag data of these triggers, as the lists write it.
    static std::unique_ptr<QMimeData> rows(const QList<Gesture*>& g)
    {
        return std::unique_ptr<QMimeData>(TP::mimeDataForRows(g));
    }
    // Fills the drop record by position, so the argument order must follow the fields of
    // PVLDropInfo. The record keeps plain pointers: the caller holds the mime data until the drop
    // is done.
    static PVLDropInfo drop(const QMimeData* data, const QObject* source, int row, Op op,
                            Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        return PVLDropInfo{data, source, row, op, modifiers};
    }
    // Validates, then accepts when offered; the offered action.
    Qt::DropAction dropOn(PVLTableDropHandler& handler, const PVLDropInfo& d)
    {
        // Accepting runs only for an action other than IgnoreAction, and then it must succeed: a
        // handler that offers a drop and then refuses it fails the test here. A refused drop
        // leaves the data as it was.
        const Qt::DropAction action = handler.validateDrop(d);
        if (action != Qt::IgnoreAction) {
            EXPECT_TRUE(handler.acceptDrop(d));
        }
        settle();
        return action;
    }

    // Index i stays Ti for the whole test. Drops change order, parent or app of these objects but
    // not this list, so triggers[0] is still T0 after it moved to another row.
    QList<Gesture*> triggers;
};

TEST_F(TriggerDropsTest, ReorderingByDragKeepsTheDraggedOrderAndRenumbers)
{
    // The row counts in the list before the dragged rows are taken out. For {0, 1} above 4, two
    // dragged rows lie before the target, so the block lands at index 4 - 2 = 2, between T3 and
    // T4.
    struct Case
    {
        const char* name;
        QList<int> dragged;
        int row;
        QStringList expected;
    } cases[] = {
        {"rows 0 and 1 above 4", {0, 1}, 4, {"T2", "T3", "T0", "T1", "T4"}},
        {"rows 3 and 4 above 1", {3, 4}, 1, {"T0", "T3", "T4", "T1", "T2"}},
        {"above its own row", {2}, 2, {"T0", "T1", "T2", "T3", "T4"}},
        {"above the row after it", {2}, 3, {"T0", "T1", "T2", "T3", "T4"}},
    };
    PVLLevel1VC& l = list();
    PVLPreferencesTableView* table = l.level1TableView();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to the stored order of the start.
        for (int i = 0; i < 5; ++i)
            triggers[i]->setOrder(i);
        // The list must be read again after the orders are reset. Otherwise the row numbers of
        // this case would pick triggers from the arrangement that the previous case left behind.
        l.reloadTableViewKeepingSelection();
        table->selectRowNumbers(c.dragged);
        QList<Gesture*> dragged;
        for (int r : c.dragged)
            dragged << l.level1Triggers()[r];
        const auto data = rows(dragged);
        // Even the two cases that change nothing are offered as a move and accepted; dropping a
        // row onto its own place is no error.
        EXPECT_EQ(dropOn(l, drop(data.get(), table, c.row, Op::Above)), Qt::MoveAction);
        EXPECT_EQ(shown(), c.expected);
        // Orders have to be the dense run 0 to 4 after a drop, equal to the row, with no gaps or
        // repeats left by the moved rows.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(l.level1Triggers()[i]->order(), i);
        // The table model and the controller must hold the same arrangement, or the table would
        // draw one trigger and act on another.
        EXPECT_EQ(l.tableModel()->triggerAt(0), l.level1Triggers()[0]);
    }
    // Past the end and onto a plain trigger is refused; another list's drag copies.
    const auto data = rows({triggers[0]});
    // The five triggers fill rows 0 to 4 and row 5 is the Add row, so above 5 means the end of the
    // list and is still allowed, as the third check shows, while above 6 is outside.
    EXPECT_EQ(l.validateDrop(drop(data.get(), table, 6, Op::Above)), Qt::IgnoreAction);
    EXPECT_EQ(l.validateDrop(drop(data.get(), table, 1, Op::On)), Qt::IgnoreAction);
    EXPECT_EQ(l.validateDrop(drop(data.get(), nullptr, 5, Op::Above)), Qt::CopyAction);
    // Covers both sides: validation alone changes nothing, and the orders written in the loop, by
    // the resets as well as by the drops, have reached the store.
    EXPECT_FALSE(context->hasChanges());
}

TEST_F(TriggerDropsTest, TriggersDroppedOnAGroupBecomeItsItemsAndGroupsNeverNest)
{
    // The groups take orders 5 and 6, which puts G in row 5 and H in row 6, behind the five plain
    // triggers.
    Gesture* group = trigger("G", 5, kGroup);
    Gesture* other = trigger("H", 6, kGroup);
    ASSERT_TRUE(context->save());
    PVLLevel1VC& l = list();
    PVLPreferencesTableView* table = l.level1TableView();
    table->selectRowNumbers({0, 1});
    const auto data = rows({triggers[0], triggers[1]});
    // The operation decides the meaning of the row: On row 5 puts the triggers into G, whereas
    // Above row 5 would place them in front of it.
    EXPECT_EQ(dropOn(l, drop(data.get(), table, 5, Op::On)), Qt::MoveAction);
    EXPECT_EQ(triggers[0]->parent(), group);
    EXPECT_EQ(triggers[1]->parent(), group);
    // With T0 and T1 gone from the root level, G moves up to row 3 and H to row 4. The refusals
    // below use these new rows.
    EXPECT_EQ(shown(), (QStringList{"T2", "T3", "T4", "G", "H"}));
    // The selected rows were the dragged ones. They have left this list, and the selection must
    // not pass to the triggers that moved up into rows 0 and 1.
    EXPECT_TRUE(selected(table).isEmpty());
    EXPECT_FALSE(context->hasChanges());

    // A group onto another group, or onto itself, is refused.
    const auto groupData = rows({other});
    // H is dragged in both checks: first onto G in row 3, then onto itself in row 4.
    EXPECT_EQ(l.validateDrop(drop(groupData.get(), table, 3, Op::On)), Qt::IgnoreAction);
    EXPECT_EQ(l.validateDrop(drop(groupData.get(), table, 4, Op::On)), Qt::IgnoreAction);
    EXPECT_FALSE(other->parent());
}

TEST_F(TriggerDropsTest, ItemsDraggedOutOfTheGroupListBecomeRootTriggersWithTheirIdentifiers)
{
    Gesture* group = trigger("G", 5, kGroup);
    Gesture* item = trigger("item", 0);
    item->setParent(group);
    ASSERT_TRUE(context->save());
    const QString id = item->uniqueIdentifier();
    PVLLevel1VC& l = list();
    QWidget groupTable;
    // The tag is the only thing that marks this plain widget as the group list. It lets the drag
    // come from there without opening a group first.
    groupTable.setProperty("tag", PVLLevel2TableView::kTag);
    const auto data = rows({item});
    // The offered action is a copy, yet the item itself is moved out: the checks below find the
    // same object with the same identifier at row 1 and no parent.
    EXPECT_EQ(dropOn(l, drop(data.get(), &groupTable, 1, Op::Above)), Qt::CopyAction);
    ASSERT_EQ(shown(), (QStringList{"T0", "item", "T1", "T2", "T3", "T4", "G"}));
    EXPECT_EQ(l.level1Triggers()[1], item);
    EXPECT_EQ(item->uniqueIdentifier(), id);
    EXPECT_FALSE(item->parent());
    EXPECT_FALSE(item->isDeleted());
    // The group keeps no reference to the item it lost. It also stays in the list when empty, as
    // the last name in the expected rows shows.
    EXPECT_TRUE(group->children().isEmpty());
    EXPECT_EQ(selected(l.level1TableView()), QList<int>{1});
    EXPECT_FALSE(context->hasChanges());
}

TEST_F(TriggerDropsTest, CopyPasteDuplicatesBelowTheSelectionAndBadTextPlacesNothing)
{
    PVLLevel1VC& l = list();
    PVLPreferencesTableView* table = l.level1TableView();
    table->setFocus();
    table->selectRowNumbers({1});
    settle();
    l.copy();
    // The text is an indented array of records with their identifiers.
    const QJsonDocument copied = QJsonDocument::fromJson(pasteboard.dataForType(pvl::Pasteboard::kPlainText));
    // A single copied trigger is still written as an array, so readers of the text have one form
    // to handle.
    ASSERT_TRUE(copied.isArray());
    EXPECT_EQ(copied.array().first().toObject().value("PVLUUID").toString(), triggers[1]->uniqueIdentifier());
    // The same copy also carries a private type holding just the identifiers, next to the readable
    // text. Both must name the same trigger.
    EXPECT_EQ(TP::identifiersFromArchive(pasteboard.dataForType(TP::kDragType)),
              QStringList{triggers[1]->uniqueIdentifier()});

    // Row 1 is selected, so the duplicate goes to row 2, directly below it, and the later rows
    // move down by one.
    l.paste();
    settle();
    ASSERT_EQ(l.level1Triggers().size(), 6);
    Gesture* pasted = l.level1Triggers()[2];
    EXPECT_EQ(pasted->desc(), "T1");
    // The pasted trigger needs an identifier of its own. With the copied one, two triggers would
    // answer to the same identifier and a later lookup could not tell them apart.
    EXPECT_NE(pasted->uniqueIdentifier(), triggers[1]->uniqueIdentifier());
    EXPECT_EQ(selected(table), QList<int>{2});
    // Kept in the store at once, not at a later save.
    EXPECT_FALSE(context->hasChanges());
    EXPECT_TRUE(desktop.alertsShown().isEmpty());

    // A record without class or type, a list with one such item, an action's record, a
    // number, no JSON and nothing at all: nothing is added and the user is told why.
    const char* notTriggers[] = {R"({"PVLTriggerName":"x"})",
                                 R"([{"PVLTriggerType":0},{"x":1}])",
                                 R"({"PVLActionType":1})",
                                 "42",
                                 "no json",
                                 ""};
    // Pasting is all or nothing: in the second text one unusable item makes the whole list
    // refused, so the count stays at 6 in each round.
    for (const char* text : notTriggers) {
        pasteboard.setString(QString::fromUtf8(text));
        // Counting the alerts before the paste lets the loop demand exactly one more for this
        // text, whatever the earlier texts have shown.
        const qsizetype alerts = desktop.alertsShown().size();
        l.paste();
        settle();
        EXPECT_EQ(l.level1Triggers().size(), 6) << text;
        ASSERT_EQ(desktop.alertsShown().size(), alerts + 1) << text;
        EXPECT_EQ(desktop.alertsShown().last().messageText, "Nothing to Paste");
        EXPECT_TRUE(desktop.alertsShown().last().informativeText.contains("no trigger"));
    }
    EXPECT_FALSE(context->hasChanges());
    // Cut: the rows leave the list, their text stays on the pasteboard.
    table->selectRowNumbers({0});
    // Cutting T0 takes the list from 6 back to 5. The object is marked as deleted and can still be
    // asked about it, which the check on triggers[0] relies on.
    l.cut();
    settle();
    EXPECT_EQ(l.level1Triggers().size(), 5);
    EXPECT_TRUE(triggers[0]->isDeleted());
    EXPECT_EQ(QJsonDocument::fromJson(pasteboard.dataForType(pvl::Pasteboard::kPlainText)).array().size(), 1);
}

TEST_F(TriggerDropsTest, PastingIntoAnEmptyListReplacesThePlaceholderAndEmptyListsCopyNothing)
{
    PVLLevel1VC& l = list();
    top()->selectedTriggerTypeChanged(2); // normal mouse: no triggers
    settle();
    // With no triggers the list shows a placeholder row. The rest of the test depends on that
    // state, hence the hard assertion.
    ASSERT_TRUE(l.showNoTriggerCell());
    pasteboard.setString("kept");
    // The placeholder is no trigger, so copying must leave the pasteboard alone instead of
    // replacing its content with an empty list.
    l.copy();
    EXPECT_EQ(pasteboard.string(), "kept");

    // This record has no identifier and no name: a class, a type and an action are enough to make
    // a trigger from pasted text.
    pasteboard.setString(QJsonDocument(QJsonArray{QJsonObject{{"PVLTriggerClass", "PVLTriggerTypeNormalMouse"},
                                                              {"PVLTriggerType", 1001},
                                                              {"PVLPredefinedActionType", 1}}})
                             .toJson());
    l.paste();
    settle();
    EXPECT_FALSE(l.showNoTriggerCell());
    ASSERT_EQ(l.level1Triggers().size(), 1);
    // One row for the pasted trigger and one for the Add row. A placeholder left behind would make
    // it three.
    EXPECT_EQ(l.tableModel()->rowCount(), 2);
    EXPECT_EQ(l.tableModel()->kindAt(1), PVLTriggerListModel::RowKind::Add);
}

TEST_F(TriggerDropsTest, UndoBringsADeletedTriggerBackAndRedoWithNothingChangesNothing)
{
    PVLLevel1VC& l = list();
    // An empty redo history must be harmless: the call comes before any edit and the five triggers
    // stay.
    l.redo(); // nothing to redo
    settle();
    EXPECT_EQ(l.level1Triggers().size(), 5);
    l.level1TableView()->setFocus();
    l.level1TableView()->selectRowNumbers({2});
    settle();
    l.deleteSelection();
    settle();
    ASSERT_EQ(shown(), (QStringList{"T0", "T1", "T3", "T4"}));
    l.undo();
    settle();
    // T2 returns to its old place between T1 and T3, not to the end of the list, so its order has
    // to survive the deletion.
    EXPECT_EQ(shown(), (QStringList{"T0", "T1", "T2", "T3", "T4"}));
    // Undo and redo are kept in the store at once.
    EXPECT_FALSE(context->hasChanges());
    l.redo();
    settle();
    EXPECT_EQ(shown(), (QStringList{"T0", "T1", "T3", "T4"}));
    EXPECT_FALSE(context->hasChanges());
}

TEST_F(TriggerDropsTest, ADropInTheRemoteClassTellsThePhones)
{
    int sent = 0;
    // Replaces the shared hook that sends the data with a counter. It captures a local variable by
    // reference, so it must not be called after this test has returned.
    PVLPreferencesEnvironment::shared().sendAppsAndActionsDictionary = [&] { ++sent; };
    PVLLevel1VC& l = list();
    const auto data = rows({triggers[0]});
    // First a drop in the class the window starts with: it is carried out, but nothing may be
    // sent. Only after the switch to class 7 does the same drop count, once.
    dropOn(l, drop(data.get(), nullptr, 0, Op::Above));
    EXPECT_EQ(sent, 0);
    top()->selectedTriggerTypeChanged(7);
    settle();
    dropOn(l, drop(data.get(), nullptr, 0, Op::Above));
    EXPECT_EQ(sent, 1);
}

TEST_F(TriggerDropsTest, TheGroupListReordersItsOwnRowsCopiesOthersAndRefusesDropsOntoRows)
{
    Gesture* group = trigger("G", 5, kGroup);
    // The items get orders 0 to 2 within the group. Their orders repeat those of T0 to T2, which
    // is no conflict because they belong to a different parent.
    for (int i = 0; i < 3; ++i)
        trigger(QStringLiteral("I%1").arg(i), i)->setParent(group);
    ASSERT_TRUE(context->save());
    PVLLevel1VC& l = list();
    l.level1TableView()->setFocus();
    l.level1TableView()->selectRowNumbers({5});
    settle();
    // Row 5 is G, and the Return key on it opens the group. The level two controller is fetched
    // only after that has settled.
    QTest::keyClick(l.level1TableView(), Qt::Key_Return);
    settle();
    auto* groups = qobject_cast<PVLLevel2VC*>(root->columnController("PVLLevel2VC"));
    ASSERT_TRUE(groups);
    // Asks the controller at each call, so the same lambda shows the rows before and after a drop.
    const auto items = [&] {
        QStringList out;
        for (Gesture* g : groups->level2Triggers())
            out << g->desc();
        return out;
    };
    PVLPreferencesTableView* table = groups->level2Table();
    table->selectRowNumbers({0});
    const auto own = rows({groups->level2Triggers()[0]});
    // I0 from row 0 goes above row 2. Once it is taken out, I1 and I2 remain, and I0 lands between
    // them.
    EXPECT_EQ(dropOn(*groups, drop(own.get(), table, 2, Op::Above)), Qt::MoveAction);
    EXPECT_EQ(items(), (QStringList{"I1", "I0", "I2"}));
    EXPECT_EQ(groups->validateDrop(drop(own.get(), table, 1, Op::On)), Qt::IgnoreAction);
    // The same data at a valid place is refused when the app list is the source, so the source
    // widget counts here and not just the content.
    EXPECT_EQ(groups->validateDrop(drop(own.get(),
                                        root->columnController("PVLAppListVC")->findChild<PVLPreferencesTableView*>(),
                                        1, Op::Above)),
              Qt::IgnoreAction);

    // A trigger from level one: a copy joins the group, the trigger stays.
    const auto fromLevelOne = rows({triggers[3]});
    EXPECT_EQ(dropOn(*groups, drop(fromLevelOne.get(), l.level1TableView(), 0, Op::Above)), Qt::CopyAction);
    EXPECT_EQ(items(), (QStringList{"T3", "I1", "I0", "I2"}));
    // The offered copy is a real one here: row 0 holds a new object whose parent is the group,
    // while T3 keeps its place at the root level.
    EXPECT_NE(groups->level2Triggers()[0], triggers[3]);
    EXPECT_FALSE(triggers[3]->parent());
    EXPECT_EQ(groups->level2Triggers()[0]->parent(), group);
    EXPECT_EQ(selected(table), QList<int>{0});
}

// ---- the app list

class AppListDropsTest : public TriggerDropsTest
{
protected:
    // Takes an array or a single object, since a drag may carry a list of records or just one. Any
    // other JSON value would become an empty object.
    static std::unique_ptr<QMimeData> text(const QJsonValue& json)
    {
        auto data = std::make_unique<QMimeData>();
        data->setText(QString::fromUtf8(json.isArray() ? QJsonDocument(json.toArray()).toJson()
                                                       : QJsonDocument(json.toObject()).toJson()));
        return data;
    }
    // Gives the data only file URLs, without text, as in a drag from a file manager.
    static std::unique_ptr<QMimeData> files(const QStringList& paths)
    {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls << QUrl::fromLocalFile(p);
        data->setUrls(urls);
        return data;
    }
    // Opening for writing empties an existing file, so a second call with the same name replaces
    // the content. The file is closed when f goes out of scope, so the content is on disk before
    // the caller uses the path.
    QString writeFile(const QString& name, const QByteArray& content)
    {
        const QString path = folder.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    QTemporaryDir folder;
};

TEST_F(AppListDropsTest, TheValidationTable)
{
    PVLAppListVC& a = apps();
    const QJsonObject app{
        {"PVLAppProcessMatchMode", 0}, {"PVLAppName", "Other"}, {"PVLAppBundleIdentifier", "org.other"}};
    const QJsonObject record = TP::recordsForRows({triggers[0]}).first().toObject();
    const auto appText = text(QJsonArray{app});
    const auto triggerText = text(QJsonArray{record});
    const auto oneTrigger = text(record);
    const auto notJson = std::make_unique<QMimeData>();
    notJson->setText("{nope");
    // The private type is present but its data is empty. Validation must offer the move from the
    // presence of the type alone.
    const auto onlyPrivate = std::make_unique<QMimeData>();
    onlyPrivate->setData(TP::kDragMimeType, QByteArray());
    QDir(folder.path()).mkpath("Tool.app");
    const auto bundle = files({folder.filePath("Tool.app")});
    // The upper-case ending checks that the file type is recognised whatever the case of its
    // letters.
    const auto jsonFile = files({writeFile("triggers.JSON", QJsonDocument(QJsonArray{record}).toJson())});
    // One unusable file and one bundle in the same drag: the text file is skipped and the bundle
    // is still offered.
    const auto otherFile = files({writeFile("notes.txt", "x"), folder.filePath("Tool.app")});
    const Qt::KeyboardModifiers alt = Qt::AltModifier;
    // Apps and bundles belong between rows, so they need Above; triggers belong to an app, so they
    // need On. Alt turns a move into a copy, and bundles are offered as a copy without it.
    struct Case
    {
        const char* name;
        const QMimeData* data;
        const QObject* source;
        Op op;
        Qt::KeyboardModifiers modifiers;
        Qt::DropAction expected;
    } cases[] = {
        {"own table", appText.get(), a.tableview(), Op::Above, {}, Qt::IgnoreAction},
        {".app above", bundle.get(), nullptr, Op::Above, {}, Qt::CopyAction},
        {".app on", bundle.get(), nullptr, Op::On, {}, Qt::IgnoreAction},
        {"other files skipped", otherFile.get(), nullptr, Op::Above, {}, Qt::CopyAction},
        {"apps above", appText.get(), nullptr, Op::Above, {}, Qt::MoveAction},
        {"apps above with Alt", appText.get(), nullptr, Op::Above, alt, Qt::CopyAction},
        {"apps on", appText.get(), nullptr, Op::On, {}, Qt::IgnoreAction},
        {"triggers on", triggerText.get(), nullptr, Op::On, {}, Qt::MoveAction},
        {"one trigger on with Alt", oneTrigger.get(), nullptr, Op::On, alt, Qt::CopyAction},
        {"triggers above", triggerText.get(), nullptr, Op::Above, {}, Qt::IgnoreAction},
        {"trigger file on", jsonFile.get(), nullptr, Op::On, {}, Qt::MoveAction},
        {"not JSON", notJson.get(), nullptr, Op::On, {}, Qt::IgnoreAction},
        {"only the private type", onlyPrivate.get(), nullptr, Op::On, {}, Qt::MoveAction},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts a new drag for each case. Without it a reading kept from the previous case could
        // answer for this one.
        a.draggingEntered();
        EXPECT_EQ(a.validateDrop(drop(c.data, c.source, 0, c.op, c.modifiers)), c.expected);
    }
}

TEST_F(AppListDropsTest, ADraggedFileIsReadOnceAndLargeFilesAreRefused)
{
    PVLAppListVC& a = apps();
    const QJsonObject record = TP::recordsForRows({triggers[0]}).first().toObject();
    const QString path = writeFile("t.pvltriggers", QJsonDocument(QJsonArray{record}).toJson());
    const auto data = files({path});
    a.draggingEntered();
    EXPECT_EQ(a.validateDrop(drop(data.get(), nullptr, 0, Op::On)), Qt::MoveAction);
    // Changed under the drag: the moves of the same drag keep the first reading.
    writeFile("t.pvltriggers", "garbage");
    EXPECT_EQ(a.validateDrop(drop(data.get(), nullptr, 0, Op::On)), Qt::MoveAction);
    // A new drag drops the kept reading. The file now holds garbage, so the same data is refused.
    a.draggingEntered();
    EXPECT_EQ(a.validateDrop(drop(data.get(), nullptr, 0, Op::On)), Qt::IgnoreAction);

    QByteArray big = QJsonDocument(QJsonArray{record}).toJson();
    // Spaces after a JSON array are allowed, so the text stays valid. Only its length, the limit
    // plus the record, can be the reason for the refusal.
    big.append(QByteArray(PVLAppListVC::kMaxDroppedFileSize, ' '));
    const auto large = files({writeFile("big.json", big)});
    a.draggingEntered();
    EXPECT_EQ(a.validateDrop(drop(large.get(), nullptr, 0, Op::On)), Qt::IgnoreAction);
}

TEST_F(AppListDropsTest, TwoBundlesDroppedAddBothAndSelectTheLast)
{
    PVLAppListVC& a = apps();
    QDir(folder.path()).mkpath("Alpha.app");
    QDir(folder.path()).mkpath("Beta.app");
    const auto data = files({folder.filePath("Alpha.app"), folder.filePath("Beta.app")});
    EXPECT_EQ(dropOn(a, drop(data.get(), nullptr, 1, Op::Above)), Qt::CopyAction);
    ASSERT_TRUE(appNamed("Alpha"));
    ASSERT_TRUE(appNamed("Beta"));
    // Both bundles have to be added from the one drop, and the selection ends on the later of the
    // two in the dragged order.
    EXPECT_EQ(a.selectedApp(), appNamed("Beta"));
}

TEST_F(AppListDropsTest, TriggersDroppedOnAnAppMoveThereAltCopiesAndOutsideTextAsksFirst)
{
    APP* other = PvlRows::addApp(*context, "org.other", {master}, "Other");
    Gesture* group = trigger("G", 5, kGroup);
    // Puts T1 in a group so that the drag mixes a root trigger with a group item. Both must end up
    // as root triggers of the other app.
    triggers[1]->setParent(group);
    ASSERT_TRUE(context->save());
    PVLAppListVC& a = apps();
    a.fetchAppsAndRemoveDuplicates();
    // The row is looked up because the place of the new app in the list is not fixed by this test.
    // A missing app gives -1 and stops the test.
    const int row = int(a.allApps().indexOf(other));
    ASSERT_GE(row, 0);
    QWidget triggerList; // a drag of this window's lists
    ASSERT_TRUE(shown().contains("T0"));
    const auto moved = rows({triggers[0], triggers[1]});
    EXPECT_EQ(dropOn(a, drop(moved.get(), &triggerList, row, Op::On)), Qt::MoveAction);
    // Gone from the list of the app it left at once, not when the list is next fetched.
    EXPECT_FALSE(shown().contains("T0")) << shown().join(',').toStdString();
    // In spite of its name, gestures() on a trigger returns the apps it belongs to. A move has to
    // replace the old app, so the list holds just the new one.
    EXPECT_EQ(triggers[0]->gestures(), QList<APP*>{other});
    EXPECT_EQ(triggers[1]->gestures(), QList<APP*>{other});
    EXPECT_FALSE(triggers[1]->parent()); // listed in its new app
    EXPECT_TRUE(desktop.alertsShown().isEmpty());

    // Alt copies: the original stays where it is.
    const auto copied = rows({triggers[2]});
    dropOn(a, drop(copied.get(), &triggerList, row, Op::On, Qt::AltModifier));
    EXPECT_EQ(triggers[2]->gestures(), QList<APP*>{global});
    // Three triggers: T0 and T1 from the move and the copy of T2.
    EXPECT_EQ(PVLJSONExporter().getGesturesForApp(other, master, std::nullopt).size(), 3);

    // Another program's text with an unknown identifier is imported only after a yes.
    QJsonObject foreign = TP::recordsForRows({triggers[3]}).first().toObject();
    foreign.insert("PVLUUID", "00000000-0000-0000-0000-000000000001");
    const auto outside = text(QJsonArray{foreign});
    desktop.queueAlertResponse({1}); // Cancel
    // The drop is still accepted when the user cancels, since dropOn() expects acceptDrop() to
    // return true. Only the import is left out, so the count stays at 3.
    dropOn(a, drop(outside.get(), nullptr, row, Op::On));
    ASSERT_EQ(desktop.alertsShown().size(), 1);
    EXPECT_EQ(PVLJSONExporter().getGesturesForApp(other, master, std::nullopt).size(), 3);
    // No response is queued this time, and the alert's default answer lets the import go on: 3 + 1
    // = 4.
    dropOn(a, drop(outside.get(), nullptr, row, Op::On));
    EXPECT_EQ(desktop.alertsShown().size(), 2);
    EXPECT_EQ(PVLJSONExporter().getGesturesForApp(other, master, std::nullopt).size(), 4);
}

// A drag that enters the app list where it may drop nothing (below the last app) is still
// followed there: the move onto an app is offered and the drop moves the trigger.
TEST_F(AppListDropsTest, ADragEnteringWhereNothingDropsReachesTheAppsFurtherOn)
{
    APP* other = PvlRows::addApp(*context, "org.other", {master}, "Other");
    ASSERT_TRUE(context->save());
    PVLAppListVC& a = apps();
    a.fetchAppsAndRemoveDuplicates();
    const int row = int(a.allApps().indexOf(other));
    ASSERT_GE(row, 0);
    auto* table = a.findChild<PVLPreferencesTableView*>();
    ASSERT_TRUE(table);
    // The events go to the viewport because that is where an item view receives its drags, and
    // visualRect() gives positions in the same coordinates.
    QWidget* viewport = table->viewport();
    const QRect onApp = table->visualRect(table->model()->index(row, 0));
    ASSERT_FALSE(onApp.isEmpty());
    QWidget triggerList;
    const auto moved = rows({triggers[0]});

    // The enter below the last row offers nothing there but is taken.
    const QPoint below(onApp.center().x(), onApp.bottom() + 3 * PVLAppListVC::kRowHeight);
    // Qt sends the later moves of a drag only to a widget that accepted the enter event. Refusing
    // here would keep the drag from ever reaching the app rows above.
    QDragEnterEvent enter(below, Qt::CopyAction | Qt::MoveAction, moved.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    // The same point as a move is refused, so the accepted enter is no promise that a drop can
    // happen there.
    QDragMoveEvent refused(below, Qt::CopyAction | Qt::MoveAction, moved.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(viewport, &refused);
    EXPECT_FALSE(refused.isAccepted());

    // Onto the app: a move, and the drop moves the trigger there.
    QDragMoveEvent over(onApp.center(), Qt::CopyAction | Qt::MoveAction, moved.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(viewport, &over);
    EXPECT_TRUE(over.isAccepted());
    // Both actions are possible for the drag, so the handler itself has to pick the move.
    EXPECT_EQ(over.dropAction(), Qt::MoveAction);
    QDropEvent dropped(onApp.center(), Qt::CopyAction | Qt::MoveAction, moved.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(viewport, &dropped);
    EXPECT_TRUE(dropped.isAccepted());
    EXPECT_EQ(triggers[0]->gestures(), QList<APP*>{other});
    EXPECT_FALSE(context->hasChanges()); // kept at once
}

} // namespace
