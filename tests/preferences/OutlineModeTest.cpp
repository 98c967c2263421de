// Outline mode in a window on the delegate's store: the tree and its nodes, the selection
// and the debounced form load, clicks and keys, the cells, and the edits (adding,
// deleting, the pasteboard, drops, undo).

#include "ChoosersTestSupport.h"

#include "model/Gesture.h"
#include "platform/archive/Archive.h"
#include "platform/core/UserDefaults.h"
#include "platform/pasteboard/Pasteboard.h"
#include "platform/sim/SimPasteboard.h"
#include "platform/store/UndoManager.h"
#include "preferences/PVLAppListVC.h"
#include "preferences/PVLMainUIStructureVC.h"
#include "preferences/PVLOutlineModeVC.h"
#include "preferences/PVLPreferencesEnvironment.h"
#include "preferences/PVLTopMenuVC.h"
#include "preferences/PVLTriggerCellView.h"
#include "preferences/PVLTriggerPasteboard.h"
#include "preferences/PVLWindowFormService.h"
#include "presets/PVLTriggerRecordsCodec.h"

#include <QDir>
#include <QHeaderView>
#include <QHelpEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMimeData>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

namespace {

namespace TP = PVLTriggerPasteboard;
// Passed as the third argument of trigger() to make G, and later G2, a group. Rows built with 0
// there, or without that argument, are ordinary triggers.
constexpr qint64 kGroup = 630;
constexpr qint64 kSeparator = 202;
using Op = PVLDropOperation;

// The forms the outline asks for, in order.
struct FormLoad
{
    // A load for a single trigger is stored as a list of one, so tests compare single and multi
    // loads in the same way.
    QList<Gesture*> triggers;
    bool showAction = false;
};

// Stands in for the window's form service and notes which form was asked for instead of building
// one. It writes to a list it does not own, so that list has to outlive the window holding the
// service.
class RecordingFormService : public PVLWindowFormService
{
public:
    explicit RecordingFormService(QList<FormLoad>* loads) : m_loads(loads) { }
    void setRootWC(PVLRootPreferencesWC* root) override { m_root = root; }
    PVLRootPreferencesWC* rootWC() const override { return m_root; }
    // The reload calls leave no record, so the list counts just the requests made through the two
    // loadForm methods below.
    void loadConfigurationForCurrentSelectionForceReload(bool) override { }
    void forceReoadConfigurationForCurrentSelectionWithoutDebounce() override { }
    void loadFormForTrigger(Gesture* trigger, bool showActionConfig) override
    {
        m_loads->append({{trigger}, showActionConfig});
    }
    void loadFormForMultiSelection(const QList<Gesture*>& triggers, bool showActionConfig) override
    {
        m_loads->append({triggers, showActionConfig});
    }
    bool saveIfNecessary() override { return false; }
    void save() override { }
    void reset() override { }
    PVLFormDescription currentForm() const override { return {}; }
    PVLFormHeader currentFormHeader() const override { return {}; }

private:
    QList<FormLoad>* m_loads;
    PVLRootPreferencesWC* m_root = nullptr;
};

// The fixture builds a fixed tree of triggers, then opens the window lazily: the first outline()
// call in a test does it, so rows and settings prepared before that call are what the window
// starts with. Tests then drive the view by trigger rather than by row number, through rowOf(),
// expand() and select(), and read the result back with shape() for the visible tree and with loads
// for the form requests.
class OutlineModeTest : public KeyboardListsTest
{
protected:
    void SetUp() override
    {
        KeyboardListsTest::SetUp();
        PVLInstallTriggerRecords();
        // The factory has to be in place before the window opens, since that is when the form
        // service is wanted. It hands out the address of the fixture's own list.
        PVLPreferencesEnvironment::shared().makeFormService = [this] {
            return std::make_unique<RecordingFormService>(&loads);
        };
        // Stored before the window opens, because the window picks its mode while loading; the
        // first test checks that this value leads to outline mode.
        pvl::UserDefaults::standard().setInteger(QStringLiteral("PVLLastViewMode"), 2);
        // Roots T0 ... T3; T0 with the actions a1, a2; the group G with g1 (one action)
        // and g2.
        for (int i = 0; i < 4; ++i)
            roots << trigger(QStringLiteral("T%1").arg(i), i);
        t0Actions << child(roots[0], 0) << child(roots[0], 1);
        group = trigger(QStringLiteral("G"), 4, kGroup);
        g1 = child(group, 0);
        g2 = child(group, 1);
        // An action of a trigger inside a group, the deepest row of the tree: shape() gives it two
        // dots, as in "..a20".
        g1Action = child(g1, 0);
        ASSERT_TRUE(context->save());
    }
    void TearDown() override
    {
        // The environment is shared between tests and the factory captures this fixture, so it is
        // cleared before the fixture goes away. Left in place, a later window would write through
        // a dangling pointer.
        PVLPreferencesEnvironment::shared().makeFormService = {};
        KeyboardListsTest::TearDown();
    }
    // Adds a row below parent, as an action of a trigger or a trigger of a group. It has no
    // description, so name() falls back to its action number: order 1 gives "a21", and first
    // children of different parents share the name "a20". Nothing is saved here; the caller saves
    // once its rows are complete.
    Gesture* child(Gesture* parent, int order)
    {
        Gesture* g = PvlRows::addTrigger(*context, global, master, 0, kKeyboard, 20 + order);
        g->setOrder(order);
        g->setParent(parent);
        return g;
    }
    PVLOutlineModeVC& outline()
    {
        // Opens the window and sets root, which the next line needs. A test that works with root
        // or needs the window early therefore calls outline() first, even if it ignores the
        // result.
        keyboardWindow();
        auto* o = qobject_cast<PVLOutlineModeVC*>(root->columnController("PVLOutlineModeVC"));
        EXPECT_TRUE(o);
        return *o;
    }
    PVLOutlineView& view() { return *outline().outlineTreeView(); }
    // A child has a row only while the rows above it are expanded, so tests expand the parents
    // before asking. Row numbers shift with each expansion, move or deletion and are looked up
    // afresh instead of being kept.
    int rowOf(const Gesture* g) { return view().rowForIndex(outline().outlineModel()->indexForTrigger(g)); }
    void expand(const Gesture* g) { view().expand(outline().outlineModel()->indexForTrigger(g)); }
    void select(const QList<const Gesture*>& triggers)
    {
        QList<int> rows;
        for (const Gesture* g : triggers)
            rows << rowOf(g);
        // The rows are collected first and selected in one step, so the outline sees one selection
        // change rather than a series of growing ones. Settling afterwards gives the debounced
        // form load time to run before the test looks at loads.
        view().selectRowNumbers(rows);
        settle();
    }
    // The triggers of the shown rows, with their depth as leading dots.
    QStringList shape()
    {
        QStringList out;
        for (int row = 0; row < view().numberOfRows(); ++row) {
            const Gesture* g = outline().itemAtRow(row)->trigger;
            int depth = 0;
            // Depth is counted through the parent links of the model, not the indentation of the
            // view: g1Action has the parents g1 and G, hence two dots. The walk ends only if the
            // links form no cycle.
            for (const Gesture* p = g->parent(); p; p = p->parent())
                ++depth;
            out << QString(depth, QLatin1Char('.')) + name(g);
        }
        return out;
    }
    QString name(const Gesture* g)
    {
        if (!g->desc().isEmpty())
            return g->desc();
        return QStringLiteral("a%1").arg(g->action());
    }
    // True if the orders run 0, 1, 2 and so on in list order, without gaps or duplicates. Orders
    // 0, 2 fail at position 1; an empty list passes.
    static bool numbered(const QList<Gesture*>& siblings)
    {
        for (qsizetype i = 0; i < siblings.size(); ++i)
            if (siblings[i]->order() != i)
                return false;
        return true;
    }
    // Goes through a drop as a drag would: validate first, and accept only if the outline did not
    // refuse. False can thus come from either step. Without a source the drop counts as coming
    // from the outline itself, which makes it a move within the view.
    bool drop(const QList<Gesture*>& dragged, int row, Op op, const QObject* source = nullptr)
    {
        // The drop info holds a bare pointer to this data, so the data has to live until
        // acceptDrop() has returned.
        std::unique_ptr<QMimeData> data(TP::mimeDataForRows(dragged));
        PVLDropInfo info{data.get(), source ? source : &view(), row, op, {}};
        if (outline().validateDrop(info) == Qt::IgnoreAction)
            return false;
        const bool ok = outline().acceptDrop(info);
        settle();
        return ok;
    }
    // Asks for the verdict alone and moves nothing, so several refused cases can run one after
    // another on the same tree.
    Qt::DropAction validate(const QList<Gesture*>& dragged, int row, Op op)
    {
        std::unique_ptr<QMimeData> data(TP::mimeDataForRows(dragged));
        return outline().validateDrop({data.get(), &view(), row, op, {}});
    }

    // Grows over the whole test. Tests clear it just before the step whose requests they want to
    // count.
    QList<FormLoad> loads;
    QList<Gesture*> roots;
    QList<Gesture*> t0Actions;
    Gesture* group = nullptr;
    Gesture* g1 = nullptr;
    Gesture* g2 = nullptr;
    Gesture* g1Action = nullptr;
};

TEST_F(OutlineModeTest, TreeShowsRootsGroupsAndActionsWithTheSameNodesAfterRefresh)
{
    PVLOutlineModeVC& o = outline();
    ASSERT_TRUE(root->mainUIStructureVC()->outlineModeEnabled());
    EXPECT_EQ(shape(), (QStringList{"T0", "T1", "T2", "T3", "G"}));
    expand(roots[0]);
    expand(group);
    expand(g1);
    EXPECT_EQ(shape(), (QStringList{"T0", ".a20", ".a21", "T1", "T2", "T3", "G", ".a20", "..a20", ".a21"}));
    // Action flags: roots and attached actions invite an action, a group and a trigger in
    // a group do not.
    struct Case
    {
        Gesture* g;
        bool actionItem;
    };
    // g1 is the telling case: it has an action below it and sits at the same depth as T0's
    // actions, yet it is a trigger and not an action item, because its parent is a group.
    for (const Case& c :
         {Case{roots[0], true}, Case{t0Actions[0], true}, Case{group, false}, Case{g1, false}, Case{g1Action, true}})
        EXPECT_EQ(o.itemAtRow(rowOf(c.g))->actionItem, c.actionItem) << name(c.g).toStdString();

    QList<PVLOutlineHelperItem*> before;
    for (int row = 0; row < view().numberOfRows(); ++row)
        before << o.itemAtRow(row);
    select({roots[2], group});
    o.refreshRootTriggers();
    settle();
    QList<PVLOutlineHelperItem*> after;
    for (int row = 0; row < view().numberOfRows(); ++row)
        after << o.itemAtRow(row);
    // Compares node addresses, not contents: a refresh has to reuse the nodes it already handed
    // out. Rebuilt nodes would show the same tree but fail here.
    EXPECT_EQ(after, before);
    EXPECT_EQ(view().selectedRowNumbers(), (QList<int>{rowOf(roots[2]), rowOf(group)}));
}

TEST_F(OutlineModeTest, ANodeNeverServesADeletedRow)
{
    PVLOutlineModeVC& o = outline();
    expand(roots[0]);
    // Copied before the deletion, as the trigger should not be asked for its identifier once it is
    // deleted.
    const QString id = t0Actions[0]->uniqueIdentifier();
    // Without this check the later one would prove nothing, since a node that was never cached is
    // missing too.
    ASSERT_TRUE(o.outlineModel()->cachedNode(id));
    select({t0Actions[0]});
    o.deleteSelection();
    // There is no settle() between the deletion and these checks, so the cache and the rows have
    // to be right as soon as deleteSelection() returns, not after a later refresh.
    EXPECT_FALSE(o.outlineModel()->cachedNode(id));
    for (int row = 0; row < view().numberOfRows(); ++row)
        EXPECT_FALSE(o.itemAtRow(row)->trigger->isDeleted());
    EXPECT_EQ(shape(), (QStringList{"T0", ".a21", "T1", "T2", "T3", "G"}));
}

TEST_F(OutlineModeTest, HeldArrowLoadsNoFormUntilTheKeyIsReleased)
{
    outline();
    view().setFocus();
    select({roots[0]});
    view().setLastClickTime(0);
    loads.clear();
    for (int i = 0; i < 3; ++i) {
        // The first press is a fresh one and the next two are marked as auto-repeat, like a key
        // held down. Three steps down from T0 end on T3.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), i > 0);
        QCoreApplication::sendEvent(&view(), &press);
        advance(0.1);
    }
    EXPECT_TRUE(loads.isEmpty());
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(&view(), &release);
    // One millisecond is enough after the release: the load follows the key and does not wait for
    // another debounce period. Exactly one form is asked for, that of the last row, and none for
    // T1 and T2 on the way.
    advance(0.001);
    ASSERT_EQ(loads.size(), 1);
    EXPECT_EQ(loads[0].triggers, (QList<Gesture*>{roots[3]}));
    EXPECT_EQ(root->selectedOverallTrigger(), roots[3]);
}

TEST_F(OutlineModeTest, SelectionIsReportedAsTriggersAlsoForActions)
{
    outline();
    expand(roots[0]);
    expand(group);
    expand(g1);
    struct Case
    {
        QList<const Gesture*> rows;
        int clickedColumn;
        bool showAction;
    };
    const Case cases[] = {
        {{t0Actions[1]}, 1, true}, // an attached action shows its action part anyway
        {{g1}, 1, false}, // a trigger in a group its trigger part
        {{roots[1]}, 2, true}, // the action column asks for the action part
    };
    for (const Case& c : cases) {
        // The selection is made by code here, so the column a real click would have left behind is
        // set by hand; it decides which part of the form is asked for.
        view().setLastClickedColumn(c.clickedColumn);
        loads.clear();
        select(c.rows);
        // Stops the test before last() is called on an empty list.
        ASSERT_FALSE(loads.isEmpty());
        EXPECT_EQ(loads.last().showAction, c.showAction) << name(c.rows[0]).toStdString();
        EXPECT_EQ(root->selectedOverallTrigger(), c.rows[0]);
    }
    // Actions of two triggers: the multi-selected triggers, no selected trigger.
    root->setMultiSelectedActions({t0Actions[0]});
    // The two actions belong to different triggers, T0 and g1. The multi-selection has to replace
    // the list set just before, and the selected trigger has to become null rather than stay on T1
    // from the last case.
    select({t0Actions[0], g1Action});
    EXPECT_EQ(root->multiSelectedOverallTriggers(), (QList<Gesture*>{t0Actions[0], g1Action}));
    EXPECT_EQ(root->selectedOverallTrigger(), nullptr);
    EXPECT_EQ(loads.last().triggers, (QList<Gesture*>{t0Actions[0], g1Action}));
}

TEST_F(OutlineModeTest, KeysMoveTheFocusedColumnThenTheFocus)
{
    outline();
    view().setFocus();
    select({roots[1]});
    struct Case
    {
        Qt::Key key;
        int columnBefore;
        int columnAfter;
        qint64 levelAfter; // -1: unchanged by the key
    };
    const Case cases[] = {
        {Qt::Key_Right, 1, 2, 2}, // frames the action cell, the delayed click sets level 2
        {Qt::Key_Right, 2, 2, 3}, // into the configuration column
        {Qt::Key_Left, 2, 1, 1},
        {Qt::Key_Left, 1, 1, 0}, // to the app list
    };
    for (const Case& c : cases) {
        view().setLastClickedColumn(c.columnBefore);
        // A value that no case expects, so a level left over from the case before cannot pass for
        // one set by this key.
        root->setLastSelectedTableViewLevel(-1);
        loads.clear();
        QTest::keyClick(&view(), c.key);
        // The arrow key acts through a delayed click, so the wait has to be a little longer than
        // that delay before column and level are read.
        advance(PVLOutlineView::kArrowClickDelay + 0.05);
        EXPECT_EQ(view().lastClickedColumn(), c.columnAfter) << c.key << " " << c.columnBefore;
        EXPECT_EQ(root->lastSelectedTableViewLevel(), c.levelAfter) << c.key << " " << c.columnBefore;
        // Holds for the first case alone: moving from the trigger column to the action column also
        // asks for the form again, now with its action part.
        if (c.columnAfter == 2 && c.columnBefore == 1) {
            ASSERT_FALSE(loads.isEmpty());
            EXPECT_TRUE(loads.last().showAction);
        }
    }
    // Return asks the configuration column to take the focus and activates its first field.
    const QStringList posted = postedDuring({QStringLiteral("PVLActivateFirstFocus")}, [&] {
        QTest::keyClick(&view(), Qt::Key_Return);
        // The wait belongs inside the function: postedDuring() drops its observers when it
        // returns, so a notification posted later would be missed.
        advance(0.2);
    });
    EXPECT_EQ(posted, QStringList{QStringLiteral("PVLActivateFirstFocus")});
}

TEST_F(OutlineModeTest, ClickBelowTheRowsKeepsTheSelectionAndFocusesLevelTwo)
{
    outline();
    // Makes the window tall enough to leave free ground below the five rows; the check on
    // indexAt() below confirms it.
    root->window()->resize(900, 700);
    settle();
    select({roots[1]});
    loads.clear();
    // Below the rows, in the action column.
    const QPoint below(view().header()->sectionViewportPosition(PVLOutlineModel::ActionColumn) + 5,
                       view().viewport()->height() - 5);
    ASSERT_FALSE(view().indexAt(below).isValid());
    // Starts from another level, so that the 2 expected after the click must come from the click.
    root->setLastSelectedTableViewLevel(0);
    QTest::mouseClick(view().viewport(), Qt::LeftButton, {}, below);
    settle();
    // The click is recorded as being on no row, yet the selection stays on T1 and no form is
    // loaded, while the focus level still changes.
    EXPECT_EQ(view().lastClickedRow(), -1);
    EXPECT_EQ(root->lastSelectedTableViewLevel(), 2);
    EXPECT_EQ(view().selectedRowNumbers(), QList<int>{rowOf(roots[1])});
    EXPECT_TRUE(loads.isEmpty());
}

// A click on a row's disclosure triangle opens and closes the row, whether or not the row
// is selected: a press on the selection must not be kept for a drag there.
TEST_F(OutlineModeTest, TheDisclosureTriangleOpensAndClosesItsRow)
{
    outline();
    root->window()->resize(900, 700);
    settle();
    // The triangle is drawn in the indentation to the left of the cell, so its middle is half an
    // indentation before the cell's left edge. With an indentation of 20 and a cell starting at
    // 20, the click lands at x = 10.
    const auto triangle = [&](const Gesture* g) {
        const QModelIndex i =
            outline().outlineModel()->indexForTrigger(g).siblingAtColumn(PVLOutlineModel::TriggerNameColumn);
        const QRect cell = view().visualRect(i);
        return QPoint(cell.left() - view().indentation() / 2, cell.center().y());
    };
    const auto clickTriangle = [&](const Gesture* g) {
        QTest::mouseClick(view().viewport(), Qt::LeftButton, {}, triangle(g));
        settle();
    };
    for (const bool selected : {false, true}) {
        SCOPED_TRACE(selected ? "selected" : "not selected");
        // Selecting T1 leaves T0 unselected for the first pass. Both passes start and end with T0
        // closed, which the assertion below relies on.
        select({selected ? roots[0] : roots[1]});
        ASSERT_FALSE(view().isExpanded(outline().outlineModel()->indexForTrigger(roots[0])));
        clickTriangle(roots[0]);
        EXPECT_TRUE(view().isExpanded(outline().outlineModel()->indexForTrigger(roots[0])));
        EXPECT_TRUE(shape().contains(QStringLiteral(".") + name(t0Actions[1]))) << shape().join(' ').toStdString();
        clickTriangle(roots[0]);
        EXPECT_FALSE(view().isExpanded(outline().outlineModel()->indexForTrigger(roots[0])));
        // Back to the five roots: the second click took T0's two actions out of the rows again.
        EXPECT_EQ(view().numberOfRows(), 5) << shape().join(' ').toStdString();
    }
}

TEST_F(OutlineModeTest, CellsLabelActionsAndLeaveSeparatorsEmpty)
{
    Gesture* separator = trigger(QStringLiteral("---"), 5, kSeparator);
    separator->setGestureConfig(QStringLiteral("255,0,0,1"));
    Gesture* none = trigger(QStringLiteral("T6"), 6);
    // A trigger without an action, whose action cell shows an invitation instead of a name.
    none->setAction(-1);
    PVLOutlineModeVC& o = outline();
    expand(roots[0]);
    const int first = rowOf(t0Actions[0]);
    // Labels start at 2 because the trigger's own action counts as the first: the child with order
    // 0 is "Action 2:", the one with order 1 "Action 3:".
    EXPECT_EQ(o.cellAt(first, PVLOutlineModel::TriggerNameColumn).text.plainText(), QStringLiteral("Action 2:"));
    EXPECT_EQ(o.cellAt(first + 1, PVLOutlineModel::TriggerNameColumn).text.plainText(), QStringLiteral("Action 3:"));
    EXPECT_TRUE(o.cellAt(first, PVLOutlineModel::TriggerNameColumn).alignment & Qt::AlignRight);
    const int sep = rowOf(separator);
    EXPECT_EQ(o.cellAt(sep, PVLOutlineModel::TriggerNameColumn).text.plainText(), QStringLiteral("---"));
    EXPECT_TRUE(o.cellAt(sep, PVLOutlineModel::ActionColumn).isEmpty());
    EXPECT_TRUE(o.cellAt(sep, PVLOutlineModel::VisibilityColumn).isEmpty());
    const QColor red = PVLOutlineViewTriggerCell::separatorRowColor(separator);
    // Checked separately, since two invalid colours would also compare equal in the next line.
    EXPECT_TRUE(red.isValid());
    EXPECT_EQ(red, PVLTriggerCellView::colorFromString(QStringLiteral("255,0,0,1")));
    EXPECT_EQ(o.cellAt(rowOf(none), PVLOutlineModel::ActionColumn).text.plainText(),
              QStringLiteral("Click here & select action ►"));
    EXPECT_EQ(o.cellAt(rowOf(none), PVLOutlineModel::VisibilityColumn).identifier,
              QStringLiteral("PVLOutlineConfigCell"));
}

// Hovering a row's visibility cell names the row's preset; the other cells have no tip.
TEST_F(OutlineModeTest, TheVisibilityCellsTipNamesThePreset)
{
    // The spaces around the name are deliberate: the tip has to show "Work" without them.
    master->setName(QStringLiteral("  Work "));
    outline();
    root->window()->resize(900, 600);
    root->window()->show();
    settle();
    const QModelIndex row = outline().outlineModel()->indexForTrigger(roots[0]);
    const auto tipOver = [&](int column) {
        const QRect cell = view().visualRect(row.siblingAtColumn(column));
        // Sent straight to the viewport, so the test does not depend on the hover delay. The event
        // carries the same point twice, in viewport and in screen coordinates.
        QHelpEvent help(QEvent::ToolTip, cell.center(), view().viewport()->mapToGlobal(cell.center()));
        QCoreApplication::sendEvent(view().viewport(), &help);
        return QToolTip::text();
    };
    // Asked first, while no tip is up. After the visibility cell, an empty text here would also
    // depend on the old tip having been taken down.
    EXPECT_EQ(tipOver(PVLOutlineModel::TriggerNameColumn), QString());
    EXPECT_EQ(tipOver(PVLOutlineModel::VisibilityColumn), QStringLiteral("Preset: Work"));
    // The tip is shared by the whole application and would otherwise stay up into the next test.
    QToolTip::hideText();
}

// Light and dark palettes: the rows' texts read on the ground. The shots are kept in the
// temporary folder.
TEST_F(OutlineModeTest, RowsReadInLightAndDarkPalettes)
{
    outline();
    root->window()->resize(900, 600);
    expand(roots[0]);
    // T1 is selected so that T0, the row measured below, is painted without the selection's
    // highlight.
    select({roots[1]});
    const auto shot = [&](const QPalette& palette, const char* name) {
        root->window()->setPalette(palette);
        view().setPalette(palette);
        settle();
        QImage image = view().viewport()->grab().toImage();
        image.save(QDir::temp().filePath(QStringLiteral("pivolan-outline-%1.png").arg(QLatin1String(name))));
        return image;
    };
    // Pixels of the area far from the ground's lightness.
    const auto contrasting = [](const QImage& image, const QRect& area, const QColor& ground) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom() && y < image.height(); ++y)
            for (int x = area.left(); x <= area.right() && x < image.width(); ++x)
                n += std::abs(QColor(image.pixel(x, y)).lightness() - ground.lightness()) > 100;
        return n;
    };
    QPalette light;
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Text, Qt::black);
    light.setColor(QPalette::WindowText, Qt::black);
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::AlternateBase, QColor(40, 40, 40));
    dark.setColor(QPalette::Text, QColor(235, 235, 235));
    dark.setColor(QPalette::WindowText, QColor(235, 235, 235));
    const QRect t0 = view().visualRect(outline().outlineModel()->indexForTrigger(roots[0]).siblingAtColumn(1));
    for (const auto& [palette, name] : {std::pair{light, "light"}, std::pair{dark, "dark"}}) {
        const QImage image = shot(palette, name);
        ASSERT_FALSE(image.isNull());
        // A low bar that any readable text clears; it fails if the text is missing or painted
        // close to the colour of the ground.
        EXPECT_GT(contrasting(image, t0, palette.color(QPalette::Base)), 20) << name;
    }
}

// ---- editing

TEST_F(OutlineModeTest, CopiedRowsPasteIntoAnotherAppAfterItsSelectedRowInOrder)
{
    APP* other = PvlRows::addApp(*context, "com.example.other", {master}, "Other");
    Gesture* x = trigger(QStringLiteral("X"), 0, 0, other);
    Gesture* y = trigger(QStringLiteral("Y"), 1, 0, other);
    ASSERT_TRUE(context->save());
    PVLOutlineModeVC& o = outline();
    select({roots[1], roots[2]});
    o.copy();
    // Copying puts the rows on the pasteboard twice, as the outline's own type and as JSON text
    // with one record per row.
    EXPECT_FALSE(pasteboard.dataForType(QLatin1String(TP::kDragType)).isEmpty());
    const QJsonDocument text = QJsonDocument::fromJson(TP::textOf(pasteboard));
    ASSERT_TRUE(text.isArray());
    EXPECT_EQ(text.array().size(), 2);

    auto* apps = qobject_cast<PVLAppListVC*>(root->columnController("PVLAppListVC"));
    ASSERT_TRUE(apps);
    apps->selectApp(other);
    settle();
    ASSERT_EQ(shape(), (QStringList{"X", "Y"}));
    // The paste goes after the selected row: X stays first, T1 and T2 follow in their copied
    // order, and Y moves from order 1 to 3.
    select({x});
    o.paste();
    settle();
    EXPECT_EQ(shape(), (QStringList{"X", "T1", "T2", "Y"}));
    EXPECT_TRUE(numbered(o.rootTriggers()));
    EXPECT_EQ(root->multiSelectedOverallTriggers().size(), 2);
    // The originals stay with their app; the copies are new rows of the other app.
    EXPECT_EQ(roots[1]->gestures().value(0), global);
    EXPECT_NE(o.rootTriggers()[1], roots[1]);
    // Text that is no trigger records places nothing.
    static_cast<pvl::Pasteboard&>(pasteboard).setString(QStringLiteral("[{\"hello\": 1}]"));
    o.paste();
    settle();
    EXPECT_EQ(o.rootTriggers().size(), 4);
    Q_UNUSED(y);
}

TEST_F(OutlineModeTest, DropsPlaceRowsWhereTheyAreShown)
{
    PVLOutlineModeVC& o = outline();
    // Three rows to index 0 of the root keep their order.
    EXPECT_TRUE(drop({roots[1], roots[2], roots[3]}, 0, Op::Above));
    EXPECT_EQ(shape(), (QStringList{"T1", "T2", "T3", "T0", "G"}));
    EXPECT_TRUE(numbered(o.rootTriggers()));
    // A root row dragged down lands in the gap it was dropped in.
    EXPECT_TRUE(drop({roots[1]}, rowOf(group), Op::Above));
    EXPECT_EQ(shape(), (QStringList{"T2", "T3", "T0", "T1", "G"}));
    // Onto a collapsed root: right after it.
    EXPECT_TRUE(drop({roots[2]}, rowOf(roots[0]), Op::On));
    EXPECT_EQ(shape(), (QStringList{"T3", "T0", "T2", "T1", "G"}));
    EXPECT_TRUE(numbered(o.rootTriggers()));
    EXPECT_FALSE(roots[2]->parent());
}

TEST_F(OutlineModeTest, AnActionDroppedOntoAnExpandedTriggerBecomesItsAction)
{
    Gesture* b = roots[1];
    Gesture* bAction = child(b, 0);
    ASSERT_TRUE(context->save());
    outline();
    expand(roots[0]);
    expand(b);
    // The row above which the action is dropped belongs to T1, so the drop changes the parent as
    // well as the order: the moved action gets 0 and bAction goes from 0 to 1.
    EXPECT_TRUE(drop({t0Actions[1]}, rowOf(bAction), Op::Above));
    EXPECT_EQ(t0Actions[1]->parent(), b);
    const QList<Gesture*> bActions = PVLOutlineKinds::sortedChildren(b);
    EXPECT_EQ(bActions, (QList<Gesture*>{t0Actions[1], bAction}));
    EXPECT_TRUE(numbered(bActions));
    // Onto the trigger itself: its first action.
    EXPECT_TRUE(drop({t0Actions[0]}, rowOf(b), Op::On));
    EXPECT_EQ(PVLOutlineKinds::sortedChildren(b), (QList<Gesture*>{t0Actions[0], t0Actions[1], bAction}));
    EXPECT_TRUE(numbered(PVLOutlineKinds::sortedChildren(b)));
    // Both actions were moved, not copied, so T0 has none left.
    EXPECT_TRUE(PVLOutlineKinds::sortedChildren(roots[0]).isEmpty());
}

TEST_F(OutlineModeTest, RefusedDrops)
{
    Gesture* other = trigger(QStringLiteral("G2"), 5, kGroup);
    ASSERT_TRUE(context->save());
    outline();
    expand(group);
    expand(roots[0]);
    struct Case
    {
        const char* name;
        QList<Gesture*> dragged;
        Gesture* at;
        Op op;
    };
    // The first two would nest a group in a group. The last two would make a row its own ancestor,
    // and walking up the parents, as shape() does, would then never end.
    const Case cases[] = {
        {"group onto group", {other}, group, Op::On},
        {"group between a group's triggers", {other}, g2, Op::Above},
        {"trigger into its own actions", {roots[0]}, t0Actions[1], Op::Above},
        {"group into itself", {group}, g2, Op::Above},
    };
    for (const Case& c : cases)
        EXPECT_EQ(validate(c.dragged, rowOf(c.at), c.op), Qt::IgnoreAction) << c.name;
    // Accepting anyway changes nothing.
    std::unique_ptr<QMimeData> data(TP::mimeDataForRows({roots[0]}));
    // Called without validateDrop() on purpose: acceptDrop() has to refuse by itself and not rely
    // on the caller having asked.
    EXPECT_FALSE(outline().acceptDrop({data.get(), &view(), rowOf(t0Actions[1]), Op::Above, {}}));
    EXPECT_FALSE(roots[0]->parent());
}

TEST_F(OutlineModeTest, TriggersOfOtherWindowsAreCopiedUnknownOnesSkipped)
{
    APP* other = PvlRows::addApp(*context, "com.example.other", {master}, "Other");
    Gesture* foreign = trigger(QStringLiteral("F"), 0, 0, other);
    ASSERT_TRUE(context->save());
    PVLOutlineModeVC& o = outline();
    // Any source other than the outline's view makes the drag come from elsewhere, and
    // validateDrop() answers with a copy instead of a move.
    QWidget otherList;
    std::unique_ptr<QMimeData> data(TP::mimeDataForRows({foreign, roots[1]}));
    // One record names a trigger the store does not have: skipped, the rest placed.
    QVariantList records;
    for (const QVariantMap& r : TP::archivedRecords(TP::archiveOf(data.get())))
        records << r;
    // Starts as a copy of F's record and gets an identifier the store does not know, so it is well
    // formed in the rest. It goes to the front, where counting the skipped record would shift the
    // places of the rows behind it.
    QVariantMap unknown = records[0].toMap();
    unknown.insert(QStringLiteral("PVLUUID"), QStringLiteral("no-such-trigger"));
    records.prepend(unknown);
    data->setData(QLatin1String(TP::kDragMimeType), pvl::Archive::archivedDataWithRootObject(records));
    const PVLDropInfo info{data.get(), &otherList, 0, Op::Above, {}};
    EXPECT_EQ(o.validateDrop(info), Qt::CopyAction);
    EXPECT_TRUE(o.acceptDrop(info));
    settle();
    // The foreign trigger stays where it is; a copy comes first, then the moved T1.
    EXPECT_EQ(foreign->gestures().size(), 1);
    EXPECT_FALSE(foreign->isDeleted());
    EXPECT_EQ(shape().mid(0, 3), (QStringList{"F", "T1", "T0"}));
    // F at the top has the same name as the original but has to be a different trigger.
    EXPECT_NE(o.itemAtRow(0)->trigger, foreign);
}

TEST_F(OutlineModeTest, AddingFollowsTheSelectedGroup)
{
    PVLOutlineModeVC& o = outline();
    // A collapsed group with triggers: the new trigger after it, the group stays shut.
    select({group});
    // G is the last root, so "after the group" and "at the end" are the same place here: the sixth
    // root, without a parent.
    o.addNewRootTrigger(nullptr);
    settle();
    EXPECT_EQ(o.rootTriggers().size(), 6);
    EXPECT_EQ(o.rootTriggers().last()->parent(), nullptr);
    EXPECT_FALSE(view().isExpanded(o.outlineModel()->indexForTrigger(group)));
    // Expanded: inside the group, last.
    expand(group);
    select({group});
    o.addNewRootTrigger(nullptr);
    settle();
    EXPECT_EQ(PVLOutlineKinds::sortedChildren(group).size(), 3);
    // The new trigger is last in the group and also becomes the selected one.
    EXPECT_EQ(PVLOutlineKinds::sortedChildren(group).last(), root->selectedOverallTrigger());
    // Add-action with a group selected does nothing; with an action selected it appends
    // to that action's trigger.
    const int before = int(context->fetch<Gesture>(pvl::FetchRequest("Gesture")).size());
    select({group});
    EXPECT_FALSE(o.additionalActionButton()->isEnabled());
    // Called although the button is disabled: the method has to do nothing by itself, as it can be
    // reached without the button.
    o.attachAdditionalAction(nullptr);
    EXPECT_EQ(int(context->fetch<Gesture>(pvl::FetchRequest("Gesture")).size()), before);
    expand(roots[0]);
    select({t0Actions[0]});
    o.attachAdditionalAction(nullptr);
    settle();
    const QList<Gesture*> actions = PVLOutlineKinds::sortedChildren(roots[0]);
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions.mid(0, 2), t0Actions);
    EXPECT_TRUE(numbered(actions));
    // A group is never added inside a group.
    select({g2});
    EXPECT_FALSE(o.addGroupButton()->isEnabled());
    o.addNewRootGroup();
    // Still g1, g2 and the trigger added above; the refused group has not joined them.
    EXPECT_EQ(PVLOutlineKinds::sortedChildren(group).size(), 3);
}

TEST_F(OutlineModeTest, DeletingSpansParentsAndSavesTheLastRoot)
{
    PVLOutlineModeVC& o = outline();
    expand(roots[0]);
    expand(group);
    // One removal per parent, each announced under its own parent row.
    QList<std::pair<Gesture*, int>> removals;
    const QMetaObject::Connection watch =
        QObject::connect(o.outlineModel(), &QAbstractItemModel::rowsAboutToBeRemoved,
                         [&](const QModelIndex& parent, int first, int last) {
                             EXPECT_EQ(first, last);
                             removals.append({o.outlineModel()->triggerForIndex(parent), first});
                         });
    select({t0Actions[0], g2});
    o.deleteSelection();
    settle();
    // The watcher writes to a local list and expects single rows, so it is taken off before the
    // deletions that follow.
    QObject::disconnect(watch);
    EXPECT_EQ(removals.size(), 2);
    // Positions are counted within the parent, not in the view: a1 was child 0 of T0 and g2 child
    // 1 of G.
    EXPECT_TRUE(removals.contains(std::pair<Gesture*, int>{roots[0], 0}));
    EXPECT_TRUE(removals.contains(std::pair<Gesture*, int>{group, 1}));
    EXPECT_TRUE(t0Actions[0]->isDeleted());
    EXPECT_TRUE(g2->isDeleted());
    EXPECT_EQ(shape(), (QStringList{"T0", ".a21", "T1", "T2", "T3", "G", ".a20"}));
    // The first row deleted: the new first row is selected.
    select({roots[0]});
    o.deleteSelection();
    settle();
    EXPECT_EQ(view().selectedRowNumbers(), QList<int>{0});
    EXPECT_EQ(o.itemAtRow(0)->trigger, roots[1]);
    // Deleting every root empties the outline and the store keeps it.
    select({roots[1], roots[2], roots[3], group});
    o.deleteSelection();
    settle();
    EXPECT_EQ(view().numberOfRows(), 0);
    // Deleting saves by itself, also when no root is left; the test never calls save() after the
    // setup.
    EXPECT_FALSE(context->hasChanges());
}

TEST_F(OutlineModeTest, UndoBringsADeletedRowBack)
{
    PVLOutlineModeVC& o = outline();
    select({roots[2]});
    o.deleteSelection();
    settle();
    EXPECT_EQ(shape(), (QStringList{"T0", "T1", "T3", "G"}));
    o.undo();
    settle();
    // The row returns to its old place between T1 and T3, not to the end.
    EXPECT_EQ(shape(), (QStringList{"T0", "T1", "T2", "T3", "G"}));
}

} // namespace
