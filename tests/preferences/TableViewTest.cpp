// The lists' table: Return and Space, the arrow keys, right clicks and mouse downs.

#include "PreferencesTestSupport.h"

#include "preferences/PVLMainUIStructureVC.h"
#include "preferences/PVLPreferencesNotifications.h"
#include "preferences/PVLPreferencesTableView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStandardItemModel>

namespace {

// Sends key and mouse events to the lists' table and checks what reaches its delegate, its
// selection and the preferences window. The delegate counts the calls of its two slots, one for
// the double action and one for the refresh after an arrow key. The fixture shows a table of five
// rows, and the last test adds a second table inside a real window to compare the two. Time comes
// from the fixture's clock, so the recorded click times can be compared exactly.
class ListDelegate : public QObject
{
    Q_OBJECT
public:
    int doubleClicks = 0;
    int keyUps = 0;
public slots:
    void doubleClickAction() { ++doubleClicks; }
    void forceUpdateOnKeyUp() { ++keyUps; }
};

class TableViewTest : public PreferencesTest
{
protected:
    void SetUp() override
    {
        PreferencesTest::SetUp();
        model.setColumnCount(1);
        for (int i = 0; i < 5; ++i)
            model.appendRow(new QStandardItem(QStringLiteral("row %1").arg(i)));
        table.setModel(&model);
        table.setListDelegate(&list);
        // The action is given by name, so it has to match a slot of ListDelegate; that is why the
        // delegate is a QObject with its own moc include at the end.
        table.setDoubleAction("doubleClickAction");
        table.setContextMenu(&menu);
        table.resize(300, 300);
        table.show();
        // The table is shown and its events are processed before the tests ask for row positions.
        processEvents();
    }
    void key(QEvent::Type type, int k, bool repeat = false)
    {
        QKeyEvent e(type, k, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(&table, &e);
    }
    QPoint rowCentre(int row) const { return table.visualRect(model.index(row, 0)).center(); }
    QList<int> selectedRows() const
    {
        QList<int> rows;
        for (const QModelIndex& i : table.selectionModel()->selectedRows())
            rows << i.row();
        // selectedRows promises no order, so the rows are sorted before they are compared.
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    QStandardItemModel model;
    PVLPreferencesTableView table;
    ListDelegate list;
    QMenu menu;
};

TEST_F(TableViewTest, ReturnAndSpacePerformTheDoubleActionOncePerPress)
{
    // Of these five presses, the two auto-repeats and the letter do not count, which leaves one
    // call for Return and one for Space.
    key(QEvent::KeyPress, Qt::Key_Return);
    key(QEvent::KeyPress, Qt::Key_Return, true);
    key(QEvent::KeyPress, Qt::Key_Space);
    key(QEvent::KeyPress, Qt::Key_Space, true);
    key(QEvent::KeyPress, Qt::Key_A);
    EXPECT_EQ(list.doubleClicks, 2);
    // Without a delegate the keys do nothing.
    table.setListDelegate(nullptr);
    key(QEvent::KeyPress, Qt::Key_Return);
    EXPECT_EQ(list.doubleClicks, 2);
}

TEST_F(TableViewTest, ReleasingAnArrowKeyRefreshesOnce)
{
    // Moves the clock on, so that a click time left over from the setup would not match.
    clock.advance(5);
    key(QEvent::KeyRelease, Qt::Key_Down);
    key(QEvent::KeyRelease, Qt::Key_Up);
    key(QEvent::KeyRelease, Qt::Key_Left);
    key(QEvent::KeyRelease, Qt::Key_Down, true);
    // Down and Up count. Left does not move between rows, and a release marked as auto-repeat
    // means the key is still held.
    EXPECT_EQ(list.keyUps, 2);
    EXPECT_DOUBLE_EQ(table.lastClickTime(), clock.absoluteTime());
}

TEST_F(TableViewTest, ARightClickSelectsTheClickedRowUnlessItIsSelected)
{
    // Select without Clear adds to the selection, so rows 1 and 2 end up selected together.
    table.selectionModel()->select(model.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table.selectionModel()->select(model.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // On a selected row: the selection stays.
    EXPECT_EQ(table.menuForEvent(rowCentre(2)), &menu);
    EXPECT_EQ(selectedRows(), (QList<int>{1, 2}));
    // On another row: that row alone.
    EXPECT_EQ(table.menuForEvent(rowCentre(4)), &menu);
    EXPECT_EQ(selectedRows(), (QList<int>{4}));
    // Below every row: no menu, no change.
    EXPECT_EQ(table.menuForEvent(QPoint(5, 290)), nullptr);
    EXPECT_EQ(selectedRows(), (QList<int>{4}));
}

TEST_F(TableViewTest, AMouseDownSavesThePendingFormAndTheAppTableTakesLevelZero)
{
    PVLRootPreferencesWC& root = openWindow();
    auto* apps = new PVLPreferencesTableView(root.mainUIStructureVC()->leftAppSelectionView());
    // The object name and the parent view set this table apart from the fixture's own, which has
    // neither.
    apps->setObjectName("apptv");
    apps->setModel(&model);
    apps->show();
    clock.advance(3);
    const QStringList posted = postedDuring({PVLPreferencesNotifications::kSaveFormIfNecessary}, [&] {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), apps->viewport()->mapToGlobal(QPointF(5, 5)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // A Qt item view receives its mouse events through the viewport, so the press goes there
        // and not to the table itself.
        QApplication::sendEvent(apps->viewport(), &press);
    });
    EXPECT_EQ(posted.size(), 1);
    EXPECT_EQ(root.lastSelectedTableViewLevel(), 0);
    EXPECT_DOUBLE_EQ(apps->lastClickTime(), clock.absoluteTime());
    // Another table leaves the level alone.
    root.setLastSelectedTableViewLevel(2);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(table.viewport(), &press);
    EXPECT_EQ(root.lastSelectedTableViewLevel(), 2);
    // Deleting the table here also takes it off its parent view, so the window will not delete it
    // a second time, and it is gone before the fixture's model.
    delete apps;
}

} // namespace

#include "TableViewTest.moc"
