#pragma once

#include "platform/core/Clock.h"
#include "preferences/PVLOutlineModel.h"
#include "preferences/PVLOutlineView.h"
#include "preferences/PVLPreferencesBaseVC.h"
#include "preferences/PVLPreferencesColumns.h"
#include "preferences/PVLTableDrops.h"

#include <QList>
#include <QPointer>

#include <memory>
#include <vector>

class Gesture;
class QToolButton;
namespace pvl {
class Pasteboard;
}

// The controller of outline mode: the root triggers of the selected app and trigger class
// in one outline, groups and triggers expanding in place to their triggers and attached
// actions. It publishes every selection, action rows included, as the window's selected
// trigger or multi-selected triggers and loads the form (debounced while an arrow key is
// held), moves the focus between the columns, and adds, deletes, copies, pastes, drags,
// drops, undoes and redoes rows.
class PVLOutlineModeVC : public PVLPreferencesBaseVC,
                         public PVLOutlineColumn,
                         public PVLOutlineViewDelegate,
                         public PVLTableDropHandler
{
    Q_OBJECT
public:
    explicit PVLOutlineModeVC(QWidget* parent = nullptr);
    ~PVLOutlineModeVC() override;

    // The form of a clicked row or a released key loads at once, the one reached while an
    // arrow key is held once the rows stop changing.
    static constexpr double kImmediateLoadDelay = 0.001;
    static constexpr double kArrowLoadDelay = 0.25;
    static constexpr double kClickWindow = 0.2;
    static constexpr double kActivateFirstFocusDelay = 0.1;
    static constexpr double kRefreshAfterClickDelay = 0.01;
    static constexpr qint64 kTouchBarClass = 12;
    static constexpr qint64 kRemoteAppClass = 7;

    // ---- state
    PVLOutlineView* outlineTreeView() const { return m_outlineView; }
    PVLOutlineModel* outlineModel() const { return m_model; }
    const QList<Gesture*>& rootTriggers() const { return m_model->rootTriggers(); }
    bool doNotExpandAdd() const { return m_doNotExpandAdd; }
    bool formLoadPending() const { return m_pendingLoad.isValid(); }
    QToolButton* addButton() const { return m_addButton; }
    QToolButton* addGroupButton() const { return m_addGroupButton; }
    QToolButton* additionalActionButton() const { return m_additionalActionButton; }
    QToolButton* deleteButton() const { return m_deleteButton; }
    PVLTableDrops* tableDrops() const { return m_drops; }
    // The node item of a row (none outside).
    PVLOutlineHelperItem* itemAtRow(int row) const;
    // The triggers of the selected rows, in row order.
    QList<Gesture*> selectedTriggers() const;
    // The cell of a row's column as the outline shows it.
    PVLOutlineViewTriggerCell cellAt(int row, int column) const;
    PVLOutlineViewTriggerCell cellForIndex(const QModelIndex& index) const;

    // ---- PVLOutlineColumn
    QWidget* outlineView() const override;
    void addNewRootTrigger(QObject* sender) override;
    void attachAdditionalAction(QObject* sender) override;
    void refreshRootTriggers() override;
    void expandSelectedItem() override;
    void collapseSelectedItem() override;
    void setLastClickedColumn(int column) override;
    void reloadSelectedCell() override;
    void reloadFormConfigIfNecessary(bool showActionConfig) override;
    bool alwaysShowPresetIndicators() const override { return m_alwaysShowPresetIndicators; }
    void setAlwaysShowPresetIndicators(bool on) override { m_alwaysShowPresetIndicators = on; }
    void reloadOutlineView() override;

    // ---- PVLOutlineViewDelegate
    void outlineViewDidClickRow(PVLOutlineView* view, int row, int column, bool refresh) override;
    void outlineViewDidDoubleClickRow(PVLOutlineView* view, int row, int column) override;
    void moveLeft() override;
    void moveRight() override;
    void forceUpdateOnKeyUp() override;

    // ---- notifications
    void triggerTypeChanged();
    void updateAppearance(const pvl::Notification& n) override;
    void updateRootWC(const pvl::Notification& n) override;

    // ---- editing
    void addNewRootGroup(QObject* sender = nullptr);
    // Places the data: appended under the explicit parent, or after the selected row.
    void pasteStringData(const QByteArray& data, Gesture* explicitParent);
    // Imports the JSON text's triggers at the child index of the parent (none: the root)
    // and selects them; the new triggers in their order.
    QList<Gesture*> insertData(const QByteArray& data, int atIndex, Gesture* parent);
    // Places the trigger at the child index of the parent (none: the root) and numbers the
    // siblings 0, 1, 2, ...; the trigger.
    Gesture* moveGesture(Gesture* g, int toPosition, Gesture* inParent);
    bool deleteSelection();
    // Writes the triggers of the rows to the pasteboard.
    bool writeItemsToPasteboard(const QList<Gesture*>& triggers, pvl::Pasteboard& pasteboard) const;

    // ---- drops (rows are the outline's row numbers)
    // A proposed drop in the outline's terms: onto a row's trigger (index -1) or at a child
    // index of a parent (none: the root).
    struct DropTarget
    {
        Gesture* item = nullptr;
        int childIndex = -1;
        bool operator==(const DropTarget&) const = default;
    };
    DropTarget proposalFor(const PVLDropInfo& drop) const;
    // The validated target and operation of a proposal (IgnoreAction: refused).
    std::pair<DropTarget, Qt::DropAction> validateProposal(const QMimeData* data, const QObject* source,
                                                           DropTarget proposal) const;
    // Performs the drop at the target; whether it was taken.
    bool acceptDropAt(const QMimeData* data, const QObject* source, DropTarget target);
    QMimeData* dragDataForRows(const QList<int>& rows) override;
    Qt::DropAction validateDrop(const PVLDropInfo& drop) override;
    bool acceptDrop(const PVLDropInfo& drop) override;

public slots:
    // The menu items reach these through the focused outline.
    void copy();
    void cut();
    void paste();
    void undo();
    void redo();
    // The Edit menu's "delete:" (delete is a word of the language).
    void delete_();

private:
    void setupOutlineView();
    void setupNotifications();
    void selectionDidChange();
    void debounced(bool showActionConfig);
    void debouncedLoad(bool showActionConfig);
    bool outlineIsFirstResponder() const;
    void saveFormIfNecessary();
    void updateButtons();
    void resetTreeKeepingExpansion();
    // Reloads the whole tree keeping the expanded rows and the selection.
    void reloadKeepingState(const QList<Gesture*>& select = {});
    void selectTriggers(const QList<Gesture*>& triggers);
    void expandTrigger(Gesture* g, bool expand);
    void afterUndoOrRedo();
    void after(double delay, std::function<void(PVLOutlineModeVC&)> fn);

    PVLOutlineView* m_outlineView = nullptr;
    PVLOutlineModel* m_model = nullptr;
    QToolButton* m_addButton = nullptr;
    QToolButton* m_addGroupButton = nullptr;
    QToolButton* m_additionalActionButton = nullptr;
    QToolButton* m_deleteButton = nullptr;
    PVLTableDrops* m_drops = nullptr;
    bool m_alwaysShowPresetIndicators = true;
    bool m_doNotExpandAdd = false;
    pvl::Timer m_pendingLoad;
    std::vector<pvl::ScopedObserver> m_observers;
};
