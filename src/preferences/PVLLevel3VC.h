#pragma once

#include "preferences/PVLLevel1VC.h"
#include "preferences/PVLLevel3RowView.h"
#include "preferences/PVLPreferencesColumns.h"
#include "preferences/PVLPreferencesTableView.h"
#include "preferences/PVLTableDrops.h"

#include <QAbstractTableModel>
#include <QImage>
#include <QList>

#include <functional>
#include <memory>
#include <vector>

class Gesture;
class PVLLevel3VC;
class QMimeData;
class QToolButton;

namespace pvl {
class Pasteboard;
}

// The table of the action list: the arrow keys to the sides move between the columns and
// the edit keys act on the list's rows.
class PVLLevel3TableView : public PVLPreferencesTableView
{
    Q_OBJECT
public:
    explicit PVLLevel3TableView(PVLLevel3VC* list, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    PVLLevel3VC* m_list;
};

// The rows of the action list as the list controller last worked them out.
class PVLLevel3ListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum class RowKind
    {
        NoAction,
        Action,
        Add
    };

    explicit PVLLevel3ListModel(PVLLevel3VC* list);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    RowKind kindAt(int row) const;
    void reset()
    {
        beginResetModel();
        endResetModel();
    }
    void refreshRow(int row);

private:
    PVLLevel3VC* m_list;
};

// What one action row shows.
struct PVLLevel3Cell
{
    QString identifier; // "PVLTriggerCellView" for a group, else "PVLActionCellWithoutDetails"
    QString title;
    QString detail;
    QImage icon;
    bool iconInverted = false;
    qint64 level = 3;
};

// The action list of column mode: the action sequence of the selected trigger T (its own
// first action in row 0, its attached actions in rows 1 to n by ascending order, the add
// row last), or the single row that invites to assign a first action. It assigns, adds,
// selects and deletes actions, reorders them, copies, cuts and pastes them as trigger
// records, takes drops, and undoes and redoes through the store's undo manager.
class PVLLevel3VC : public PVLPreferencesBaseVC,
                    public PVLLevel3Column,
                    public PVLActionListUpdates,
                    public PVLTableDropHandler
{
    Q_OBJECT
public:
    explicit PVLLevel3VC(QWidget* parent = nullptr);
    ~PVLLevel3VC() override;

    static constexpr qint64 kGroupType = 630;
    static constexpr qint64 kRemoteAppClass = 7;
    static constexpr double kRowHeightNoteDelay = 0.1;
    static constexpr double kHideOpenGroupDelay = 0.1;

    // ---- state
    const QList<Gesture*>& thirdLevelActions() const { return m_thirdLevelActions; }
    bool showNoActionCell() const { return m_showNoActionCell; }
    PVLPreferencesTableView* actionsTableView() const override { return m_table; }
    PVLLevel3ListModel* tableModel() const { return m_model; }
    QToolButton* addButton() const { return m_addButton; }
    QToolButton* deleteButton() const { return m_deleteButton; }
    QToolButton* openGroupButton() const { return m_openGroupButton; }
    QWidget* rightView() const { return m_rightView; }
    // The selected trigger T (level one or level two), or none.
    Gesture* selectedTrigger() const;
    // The rows worked out by the last refresh.
    int numberOfRows() const { return m_rowCount; }
    // The object behind a row: T for row 0, attached action row - 1 after it; none for
    // the no-action and add rows.
    Gesture* objectForRow(int row) const;
    bool isAddRow(int row) const;
    bool shouldSelectRow(int row) const;
    PVLLevel3Cell cellForRow(int row) const;
    PVLLevel3RowView rowViewForRow(int row) const;

    // ---- PVLTriggerListColumn / PVLLevel3Column / PVLActionListUpdates
    void reloadTableViewKeepingSelection() override;
    PVLPreferencesTableView* tableView() const override { return m_table; }
    void addAction(QObject* sender) override;
    void firstLevelDataChanged(bool changed) override;
    void colorizeForTwoColLayout() override;
    void colorizeForThreeColLayout() { }

    // ---- refresh
    void updateWithoutReloading();
    void updateCurrentTriggers();
    void secondLevelDataChanged();
    void updateSelectedCell();
    void updateAppearance(const pvl::Notification& n) override;
    void updateRootWC(const pvl::Notification& n) override;

    // ---- selection and focus
    void tableViewSelectionDidChange(const void* sender);
    void tableFocused(const pvl::Notification& n);

    // ---- actions
    void addFirstAction();
    bool deleteSelection();
    void openSelectedGroup();
    void moveRight();
    void moveLeft();
    // Whether the row has an action: action 0 or more, or a shortcut that is neither
    // empty nor "-1". No row has none.
    static bool isConfiguredTrigger(const Gesture* gesture);
    // The seven action attributes, in their order.
    static void copyActionRelatedAttributesFrom(const Gesture* from, Gesture* to);

    // ---- pasteboard, moves and drops
    // Writes the rows' records; nothing (NO) for rows without an object behind them.
    bool writeRowIndexesToClipboard(const QList<int>& rows, pvl::Pasteboard& pasteboard) const;
    QMimeData* mimeDataForRows(const QList<int>& rows) const;
    QList<Gesture*> insertData(const QByteArray& data, int atRow);
    Gesture* moveGestureWithUUID(const QString& uuid, int toPosition);
    // Drags of this list's rows and drops onto it: rows of this list move, rows of
    // another window or program are copied in; only drops between rows are taken.
    QMimeData* dragDataForRows(const QList<int>& rows) override { return mimeDataForRows(rows); }
    Qt::DropAction validateDrop(const PVLDropInfo& drop) override;
    bool acceptDrop(const PVLDropInfo& drop) override;
    PVLTableDrops* tableDrops() const { return m_drops; }

public slots:
    void doubleClickAction();
    void copy();
    void cut();
    void paste();
    void undo();
    void redo();
    // The Edit menu's "delete:" (delete is a word of the language).
    void delete_();

private:
    void setupTableView();
    void setupDragDrop();
    void setupNotifications();
    void applyRowRules();
    void setTableSettings(bool showNoAction);
    void installRowWidgets();
    void reloadKeepingSelection();
    QList<int> selectedRows() const;
    void selectRows(const QList<int>& rows);
    bool tableIsFirstResponder() const;
    void updateOtherListsSelectedCell();
    void reloadFormForced();
    void selectResults(const QList<Gesture*>& results);
    void rowUpdateAfterDelete(int firstDeleted);
    bool isRefusedSource(const QObject* source) const;
    // The objects of the rows, in row order, without the rows that have none.
    QList<Gesture*> objectsForRows(const QList<int>& rows) const;
    void undoOrRedo(bool redo);
    void after(double delay, std::function<void(PVLLevel3VC&)> fn);

    QList<Gesture*> m_thirdLevelActions;
    bool m_showNoActionCell = false;
    int m_rowCount = 0;
    PVLLevel3TableView* m_table = nullptr;
    PVLLevel3ListModel* m_model = nullptr;
    PVLTableDrops* m_drops = nullptr;
    QWidget* m_rightView = nullptr;
    QToolButton* m_openGroupButton = nullptr;
    QToolButton* m_addButton = nullptr;
    QToolButton* m_deleteButton = nullptr;
    std::vector<pvl::ScopedObserver> m_observers;
};
