#pragma once

#include "platform/core/Clock.h"
#include "preferences/PVLLevel1VC.h"
#include "preferences/PVLPreferencesBaseVC.h"
#include "preferences/PVLPreferencesColumns.h"
#include "preferences/PVLPreferencesTableView.h"
#include "preferences/PVLTableDrops.h"

#include <QList>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class Gesture;
class PVLDraggingActionButton;
class PVLSearchField;
class PVLSegueSlideAnimator;
class PVLTriggerListModel;
class QLabel;
class QMimeData;
class QToolButton;
namespace pvl {
class Pasteboard;
}

// The table of the group list: the arrow keys to the sides move between the columns.
class PVLLevel2TableView : public PVLPreferencesTableView
{
    Q_OBJECT
public:
    // The table's tag, by which the other lists know a drag from the group list.
    static constexpr int kTag = 2;
    explicit PVLLevel2TableView(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The group list (level two): the items of one opened group in their stored order, over
// the level-one list while the group is open. It selects (debounced while an arrow key
// repeats), adds, deletes and searches items; groups never enter it, so groups do not
// nest. It exchanges items with the pasteboard and with drags, and takes triggers dropped
// from other lists as copies. The window controller holds it as "PVLLevel2VC" exactly
// while a group is open.
class PVLLevel2VC : public PVLPreferencesBaseVC,
                    public PVLLevel2Column,
                    public PVLGroupListOpening,
                    public PVLTableDropHandler
{
    Q_OBJECT
public:
    explicit PVLLevel2VC(QWidget* parent = nullptr);
    ~PVLLevel2VC() override;

    static constexpr double kClickWindow = 0.2;
    static constexpr double kArrowDebounce = 0.24;
    static constexpr double kDropQuietTime = 0.2;
    static constexpr double kActivateFirstFocusDelay = 0.1;
    static constexpr double kRestyleDelay = 0.1;

    // ---- state
    const QList<Gesture*>& level2Triggers() const { return m_level2Triggers; }
    const std::optional<QList<Gesture*>>& level2Triggers_temp() const { return m_level2TriggersTemp; }
    Gesture* currentParent() const { return m_currentParent; }
    bool showNoItemCell() const { return m_showNoItemCell; }
    double lastDropTime() const { return m_lastDropTime; }
    bool debouncePending() const { return m_debounceShowGroupBlock.isValid(); }
    PVLPreferencesTableView* level2Table() const { return m_table; }
    PVLTriggerListModel* tableModel() const { return m_model; }
    PVLSearchField* level2SearchField() const { return m_searchField; }
    QLabel* groupLabelField() const { return m_groupLabelField; }
    QLabel* groupIconView() const { return m_groupIconView; }
    QToolButton* addButton() const { return m_addButton; }
    QToolButton* deleteButton() const { return m_deleteButton; }
    QToolButton* level2SearchButton() const { return m_searchButton; }
    PVLDraggingActionButton* goBackButton() const { return m_goBackButton; }
    // The slide that brought the list in (and takes it out).
    PVLSegueSlideAnimator* animator() const;
    // The text of the placeholder row.
    static QString placeholderTitle();

    // ---- PVLGroupListOpening
    // Opens the list on a group or re-targets it; with the open group (or anything that
    // is not a group) it only refetches the rows.
    void firstLevelDataChanged(bool changed, Gesture* parent) override;
    QWidget* level2TableView() const override { return m_table; }

    // ---- PVLTriggerListColumn / PVLLevel2Column
    void reloadTableViewKeepingSelection() override;
    PVLPreferencesTableView* tableView() const override { return m_table; }

    // ---- fetching
    void updateCurrentTriggersWithoutReload();
    void updateCurrentTriggers();
    void updateSelectedCell();
    void updateAppearance(const pvl::Notification& n) override;

    // ---- selection and focus
    void tableViewSelectionDidChange(const void* sender);
    void tableFocused(const pvl::Notification& n);
    void moveRight();
    void moveLeft();

    // ---- search
    void startSearch();
    void controlTextDidChange();
    void searchFieldBecameInActive(const pvl::Notification& n);

    // ---- adding and deleting
    void addNewTriggerToBottom();
    bool deleteSelection();
    void pasteStringData(const QByteArray& data);
    // Imports the JSON text's triggers (groups skipped) into the open group at the row;
    // the imported triggers.
    QList<Gesture*> insertData(const QByteArray& data, int atRow);
    Gesture* moveGestureWithUUID(const QString& uuid, int toPosition);

    // ---- pasteboard, drags and undo
    // Writes the rows' triggers as trigger rows; a row outside the list writes nothing
    // (the pasteboard is left empty).
    void writeRowIndexes(const QList<int>& rows, pvl::Pasteboard& pasteboard);
    QMimeData* dragDataForRows(const QList<int>& rows) override;
    Qt::DropAction validateDrop(const PVLDropInfo& drop) override;
    bool acceptDrop(const PVLDropInfo& drop) override;
    void draggingSessionEnded(Qt::DropAction action) override;
    PVLTableDrops* tableDrops() const { return m_drops; }

public slots:
    void addTriggerToGroup(QObject* sender = nullptr) override;
    void goBack(QObject* sender = nullptr) override;
    void doubleClickAction();
    void forceUpdateOnKeyUp();
    void deleteItems() { deleteSelection(); }
    // The Edit menu's "delete:" (delete is a word of the language).
    void delete_() { deleteSelection(); }
    void copy();
    void cut();
    void paste();
    void undo();
    void redo();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setupTableView();
    void setupNotifications();
    void showButtons(bool on);
    void installRowWidgets();
    void endSearch();
    void applySearch(const QString& text);
    void showSelectedItem();
    QList<int> selectedRows() const;
    QList<Gesture*> selectedTriggers() const;
    void selectRows(const QList<int>& rows);
    bool tableIsFirstResponder() const;
    PVLLevel1VC* level1() const;
    void tellActionList();
    void after(double delay, std::function<void(PVLLevel2VC&)> fn);
    // The triggers of the rows, ascending; none when a row is outside the list.
    QList<Gesture*> triggersAtRows(const QList<int>& rows) const;
    void afterUndoOrRedo(bool tellActions);

    QList<Gesture*> m_level2Triggers;
    std::optional<QList<Gesture*>> m_level2TriggersTemp;
    Gesture* m_currentParent = nullptr;
    bool m_showNoItemCell = false;
    double m_lastDropTime = 0;
    pvl::Timer m_debounceShowGroupBlock;
    PVLLevel2TableView* m_table = nullptr;
    PVLTriggerListModel* m_model = nullptr;
    QLabel* m_groupIconView = nullptr;
    QLabel* m_groupLabelField = nullptr;
    QToolButton* m_addButton = nullptr;
    QToolButton* m_deleteButton = nullptr;
    QToolButton* m_searchButton = nullptr;
    PVLDraggingActionButton* m_goBackButton = nullptr;
    PVLSearchField* m_searchField = nullptr;
    PVLTableDrops* m_drops = nullptr;
    bool m_closing = false;
    bool m_removeAfterDrag = false;
    std::vector<pvl::ScopedObserver> m_observers;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
