#pragma once

#include "platform/core/Clock.h"
#include "preferences/PVLPreferencesBaseVC.h"
#include "preferences/PVLPreferencesColumns.h"
#include "preferences/PVLPreferencesTableView.h"
#include "preferences/PVLTableDrops.h"
#include "preferences/PVLTriggerCellView.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class Gesture;
class PVLSearchField;
class PVLTriggerListModel;
class QMimeData;
class QToolButton;
namespace pvl {
class Pasteboard;
}

// What the level-one list asks of the group list (level two) when it opens a group and
// of the action list (level three) when the selected trigger changes. The lists of those
// columns implement them; a column without them is skipped.
class PVLGroupListOpening
{
public:
    virtual ~PVLGroupListOpening() = default;
    virtual void firstLevelDataChanged(bool changed, Gesture* parent) = 0;
    virtual QWidget* level2TableView() const = 0;
};

class PVLActionListUpdates
{
public:
    virtual ~PVLActionListUpdates() = default;
    virtual void firstLevelDataChanged(bool changed) = 0;
    virtual void colorizeForTwoColLayout() = 0;
    virtual QWidget* actionsTableView() const = 0;
};

// The table of the level-one list: the arrow keys to the sides move between columns.
class PVLLevel1TableView : public PVLPreferencesTableView
{
    Q_OBJECT
public:
    using PVLPreferencesTableView::PVLPreferencesTableView;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The level-one list: the root triggers of the selected app for the selected trigger
// class, one row per trigger, separator and group, then the add row (or the placeholder
// alone when there are none). It owns the column's search field and its buttons, turns
// the row selection into the window's selection (debounced while an arrow key repeats),
// opens groups into level two, adds and deletes triggers, and exchanges them with the
// pasteboard and with drags.
class PVLLevel1VC : public PVLPreferencesBaseVC, public PVLLevel1Column, public PVLTableDropHandler
{
    Q_OBJECT
public:
    explicit PVLLevel1VC(QWidget* parent = nullptr);
    ~PVLLevel1VC() override;

    static constexpr double kClickWindow = 0.2;
    static constexpr double kArrowDebounce = 0.3;
    static constexpr double kActivateFirstFocusDelay = 0.1;

    // ---- state
    const QList<Gesture*>& level1Triggers() const { return m_level1Triggers; }
    // While a search is active: the identifiers of the unfiltered list, in order.
    const std::optional<QStringList>& level1Triggers_temp() const { return m_level1TriggersTemp; }
    Gesture* selectedFirstLevelTrigger() const { return m_selectedFirstLevelTrigger; }
    bool showNoTriggerCell() const { return m_showNoTriggerCell; }
    bool alwaysShowPresetIndicators() const { return m_alwaysShowPresetIndicators; }
    void setAlwaysShowPresetIndicators(bool on);
    bool initialized() const { return m_initialized; }
    bool debouncePending() const { return m_debounceShowGroupBlock.isValid(); }
    PVLPreferencesTableView* level1TableView() const { return m_table; }
    PVLSearchField* level1SearchField() const { return m_searchField; }
    QToolButton* level1SearchButton() const { return m_searchButton; }
    QToolButton* level1AddTriggerButton() const { return m_addTriggerButton; }
    QToolButton* addNewGroupButton() const { return m_addGroupButton; }
    QToolButton* deleteButton() const { return m_deleteButton; }
    PVLTriggerListModel* tableModel() const { return m_model; }

    // ---- PVLTriggerListColumn / PVLLevel1Column
    void reloadTableViewKeepingSelection() override;
    PVLPreferencesTableView* tableView() const override { return m_table; }
    void addNewTrigger(QObject* sender) override;

    // ---- fetching and reloading
    void updateCurrentTriggersWithoutReload();
    void updateCurrentTriggers();
    void simpleReload() { reloadTableViewKeepingSelection(); }
    void updateAppearance(const pvl::Notification& n) override;
    void updateRootWC(const pvl::Notification& n) override;
    void updateSelectedCell();
    void updateSelectedCellWithoutNotification();

    // ---- cells
    PVLTriggerCellContent createTriggerCellForTrigger(const Gesture* trigger, const QWidget* inTable) const;
    // The text of the placeholder row.
    QString placeholderTitle() const;

    // ---- search
    void startSearch();
    void controlTextDidChange();
    void selectEditedTriggerOrFirst(Gesture* edited);
    void filterTriggersWithString(const QString& text);
    void searchFieldBecameInActive(const pvl::Notification& n);

    // ---- selection
    void tableViewSelectionDidChange(const void* sender);
    void tableFocused(const pvl::Notification& n);
    void appChanged();
    void triggerTypeChanged();

    // ---- keyboard and columns
    void moveRight();
    void moveLeft();

    // ---- adding and deleting
    void addNewTriggerToBottom();
    void addNewGroup();
    // Imports the JSON text's triggers at the row; the imported triggers.
    QList<Gesture*> insertData(const QByteArray& data, int atRow);
    void pasteStringData(const QByteArray& data);
    Gesture* moveGestureWithUUID(const QString& uuid, int toPosition, Gesture* imported = nullptr);
    // The stored trigger with the identifier, wherever it is in the store; none when there
    // is none.
    static Gesture* findGestureWithUUID(const QString& uuid);

    // ---- pasteboard, drags and undo
    // Writes the triggers of the rows (rows past the list are skipped) as trigger rows;
    // an empty list leaves the pasteboard as it is.
    void writeRowIndexes(const QList<int>& rows, pvl::Pasteboard& pasteboard);
    QMimeData* dragDataForRows(const QList<int>& rows) override;
    Qt::DropAction validateDrop(const PVLDropInfo& drop) override;
    bool acceptDrop(const PVLDropInfo& drop) override;
    PVLTableDrops* tableDrops() const { return m_drops; }
    bool deleteSelection();

public slots:
    void doubleClickAction() override;
    void forceUpdateOnKeyUp();
    // The menu items reach these through the focused table.
    void copy();
    void cut();
    void paste();
    void undo();
    void redo();
    // The Edit menu's "delete:" (delete is a word of the language).
    void delete_() { deleteSelection(); }

private:
    void setupTableView();
    void setupNotifications();
    void showButtons(bool addAndDelete, bool search);
    void debounced();
    void debouncedUpdate();
    void applySearchSnapshot();
    void installRowWidgets();
    QList<int> selectedRows() const;
    // The triggers of the selected rows in row order; rows past the list are skipped.
    QList<Gesture*> selectedTriggers() const;
    // The trigger of a row, the last trigger for a row past the list.
    Gesture* triggerForSelectedRow(int row) const;
    void selectRows(const QList<int>& rows);
    bool tableIsFirstResponder() const;
    // showActionColumn of the split view; whether it had to open the column.
    bool showActionColumn();
    void tellActionList();
    void after(double delay, std::function<void(PVLLevel1VC&)> fn);
    // The work after a drop, on the next turn: selection, group list, Touch Bar, phones.
    void finishDrop(const QList<Gesture*>& placed, PVLDropOperation operation);
    void afterUndoOrRedo();
    void reloadFormSoon();

    QList<Gesture*> m_level1Triggers;
    // The latest unfiltered fetch (the search filters it).
    QList<Gesture*> m_fetched;
    std::optional<QStringList> m_level1TriggersTemp;
    Gesture* m_selectedFirstLevelTrigger = nullptr;
    bool m_showNoTriggerCell = false;
    bool m_alwaysShowPresetIndicators = true;
    bool m_initialized = false;
    pvl::Timer m_debounceShowGroupBlock;
    PVLLevel1TableView* m_table = nullptr;
    PVLTriggerListModel* m_model = nullptr;
    PVLSearchField* m_searchField = nullptr;
    QToolButton* m_searchButton = nullptr;
    QToolButton* m_addTriggerButton = nullptr;
    QToolButton* m_addGroupButton = nullptr;
    QToolButton* m_deleteButton = nullptr;
    PVLTableDrops* m_drops = nullptr;
    std::vector<pvl::ScopedObserver> m_observers;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
