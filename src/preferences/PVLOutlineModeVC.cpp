// Outline mode: the tree of the selected app's triggers, its selection and the debounced
// form load, clicks and keys between the columns, and redrawing rows.

#include "preferences/PVLOutlineModeVC.h"

#include "app/PVLLog.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/UserDefaults.h"
#include "preferences/PVLConfigurationVC.h"
#include "preferences/PVLMainUIStructureVC.h"
#include "preferences/PVLPreferencesNotifications.h"
#include "preferences/PVLPreferencesTableView.h"
#include "preferences/PVLRootPreferencesWC.h"
#include "preferences/PVLWindowFormService.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

namespace N = PVLPreferencesNotifications;
using namespace PVLOutlineKinds;

} // namespace

PVLOutlineModeVC::PVLOutlineModeVC(QWidget* parent) : PVLPreferencesBaseVC(parent)
{
    setObjectName(QStringLiteral("PVLOutlineModeVC"));
    // viewDidLoad, in its order: the preset indicators, the notifications, the outline,
    // its drags, the node cache (the model's), the buttons.
    m_alwaysShowPresetIndicators =
        pvl::UserDefaults::standard().boolForKey(QStringLiteral("PVLAlwaysShowPresetIndicators"));
    // The handlers use the outline, the model and the buttons, which are created further down, so
    // none of these notifications may be posted before the constructor is done.
    setupNotifications();
    m_outlineView = new PVLOutlineView(this);
    m_outlineView->setObjectName(QStringLiteral("outlineView"));
    m_model = new PVLOutlineModel(this);
    const auto button = [this](const char* name, const QString& tip, const QString& text) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(tip);
        b->setText(text);
        b->setAutoRaise(true);
        return b;
    };
    m_addButton = button("addButton", pvl::localizedString("Add Trigger"), QStringLiteral("+"));
    m_addGroupButton = button("addGroupButton", pvl::localizedString("Add Group"), QString());
    m_addGroupButton->setIcon(style()->standardIcon(QStyle::SP_DirIcon));
    m_additionalActionButton =
        button("additionalActionButton", pvl::localizedString("Add Action"), QStringLiteral("+ ►"));
    m_deleteButton = button("deleteButton", pvl::localizedString("Delete"), QString());
    m_deleteButton->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 2, 4, 2);
    bar->addWidget(m_addButton);
    bar->addWidget(m_addGroupButton);
    bar->addWidget(m_additionalActionButton);
    bar->addStretch(1);
    bar->addWidget(m_deleteButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_outlineView, 1);
    layout->addLayout(bar);
    connect(m_addButton, &QToolButton::clicked, this, [this] { addNewRootTrigger(this); });
    connect(m_addGroupButton, &QToolButton::clicked, this, [this] { addNewRootGroup(this); });
    connect(m_additionalActionButton, &QToolButton::clicked, this, [this] { attachAdditionalAction(this); });
    connect(m_deleteButton, &QToolButton::clicked, this, [this] { deleteSelection(); });
    setupOutlineView();
    // Nothing is selected yet, and both buttons act on a selection; updateButtons enables them
    // once there is one.
    m_additionalActionButton->setEnabled(false);
    m_deleteButton->setEnabled(false);
}

PVLOutlineModeVC::~PVLOutlineModeVC()
{
    m_pendingLoad.cancel();
}

void PVLOutlineModeVC::after(double delay, std::function<void(PVLOutlineModeVC&)> fn)
{
    // The controller is passed to fn as an argument, so callers can write lambdas without
    // captures.
    afterDelay(delay, [this, fn = std::move(fn)] { fn(*this); });
}

void PVLOutlineModeVC::setupOutlineView()
{
    // The text comes from the same cellFor that cellForIndex uses for drawing, so the model's
    // plain text and the painted cell have one source.
    m_model->setTextProvider([this](const PVLOutlineHelperItem* item, int column) {
        PVLOutlineViewTriggerCell::Context context;
        context.font = m_outlineView->font();
        return PVLOutlineViewTriggerCell::cellFor(item, column, context).text.plainText();
    });
    m_outlineView->setModel(m_model);
    // The delegate asks for cells and for the level through callbacks, at the time it needs them.
    // The level counts as 1 while no root is known.
    m_outlineView->setItemDelegate(new PVLOutlineCellDelegate(
        m_outlineView, [this](const QModelIndex& index) { return cellForIndex(index); },
        [this]() -> qint64 { return rootWC() ? rootWC()->lastSelectedTableViewLevel() : 1; }));
    m_outlineView->setOutlineDelegate(this);
    QHeaderView* header = m_outlineView->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(PVLOutlineModel::DecorationColumn, QHeaderView::Fixed);
    header->resizeSection(PVLOutlineModel::DecorationColumn, 0);
    // The two stretched columns share evenly what the fixed ones leave: in a header 890 wide, with
    // 0 and 90 taken, each gets 400.
    header->setSectionResizeMode(PVLOutlineModel::TriggerNameColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(PVLOutlineModel::ActionColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(PVLOutlineModel::VisibilityColumn, QHeaderView::Fixed);
    header->resizeSection(PVLOutlineModel::VisibilityColumn, 90);
    // The tree's indentation and disclosure sit in front of the trigger cell.
    m_outlineView->setTreePosition(PVLOutlineModel::TriggerNameColumn);
    // This has to come after setModel, which gives the view a new selection model; a connection
    // made earlier would stay with the old one.
    connect(m_outlineView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectionDidChange(); });
    m_drops = new PVLTableDrops(m_outlineView, this);
    m_outlineView->takeClickTracking();
}

void PVLOutlineModeVC::setupNotifications()
{
    pvl::NotificationCenter& center = pvl::NotificationCenter::defaultCenter();
    // The handlers need to know only that something changed, so the notification itself is dropped
    // and they read the current state from the root.
    const auto observe = [&](const char* name, std::function<void()> fn) {
        m_observers.emplace_back(
            center,
            center.addObserver(QLatin1String(name), nullptr, [fn = std::move(fn)](const pvl::Notification&) { fn(); }));
    };
    observe(N::kPresetImportFinished, [this] { refreshRootTriggers(); });
    observe(N::kSelectedAppChanged, [this] { refreshRootTriggers(); });
    observe(N::kSelectedTriggerTypeChanged, [this] { triggerTypeChanged(); });
}

void PVLOutlineModeVC::updateRootWC(const pvl::Notification& n)
{
    // Read before the base class takes in the notification, so that the context menu is attached
    // just once, on the step from no root to a root.
    const bool had = rootWC();
    PVLPreferencesBaseVC::updateRootWC(n);
    PVLRootPreferencesWC* root = rootWC();
    if (had || !root)
        return;
    m_outlineView->setContextMenu(root->window() ? root->window()->findChild<QMenu*>(QStringLiteral("rightClickMenu"))
                                                 : nullptr);
}

void PVLOutlineModeVC::updateAppearance(const pvl::Notification&)
{
    refreshRootTriggers();
}

bool PVLOutlineModeVC::outlineIsFirstResponder() const
{
    // Asks the window for its focus widget rather than the outline for hasFocus, so the answer can
    // stay true while the window is inactive.
    return m_outlineView->window()->focusWidget() == m_outlineView;
}

QWidget* PVLOutlineModeVC::outlineView() const
{
    return m_outlineView;
}

// ---- rows and cells

PVLOutlineHelperItem* PVLOutlineModeVC::itemAtRow(int row) const
{
    return m_model->itemForIndex(m_outlineView->indexForRow(row));
}

QList<Gesture*> PVLOutlineModeVC::selectedTriggers() const
{
    QList<Gesture*> out;
    // Rows without a trigger and deleted triggers are left out, so the list can be shorter than
    // the selection: two selected rows, one of them deleted, give one trigger, and debouncedLoad
    // then treats it as a single selection.
    for (int row : m_outlineView->selectedRowNumbers())
        if (const PVLOutlineHelperItem* item = itemAtRow(row); item && item->trigger && !item->trigger->isDeleted())
            out << item->trigger;
    return out;
}

PVLOutlineViewTriggerCell PVLOutlineModeVC::cellForIndex(const QModelIndex& index) const
{
    PVLOutlineViewTriggerCell::Context context;
    context.dark = pvl::PVLData::isDarkMode(&m_outlineView->palette());
    context.alwaysShowPresetIndicators = m_alwaysShowPresetIndicators;
    // Rows are selected whole, so column 0 answers for every cell in the row.
    context.selectedRow =
        m_outlineView->selectionModel() && m_outlineView->selectionModel()->isSelected(index.siblingAtColumn(0));
    context.font = m_outlineView->font();
    if (const PVLRootPreferencesWC* root = rootWC())
        context.otherImages = root->otherImages();
    return PVLOutlineViewTriggerCell::cellFor(m_model->itemForIndex(index), index.column(), context);
}

PVLOutlineViewTriggerCell PVLOutlineModeVC::cellAt(int row, int column) const
{
    const QModelIndex index = m_outlineView->indexForRow(row);
    // A row that does not exist gives an empty default cell.
    return index.isValid() ? cellForIndex(index.siblingAtColumn(column)) : PVLOutlineViewTriggerCell();
}

// ---- refreshing

void PVLOutlineModeVC::resetTreeKeepingExpansion()
{
    // The expanded rows by trigger: after the reset they may sit at other rows.
    QList<Gesture*> expanded;
    // indexBelow steps through the rows that are laid out, so children of a collapsed parent are
    // not visited and an expansion hidden inside one is not carried over. Parents come before
    // their children, which is also the order they are expanded in again.
    for (QModelIndex i = m_model->index(0, 0); i.isValid(); i = m_outlineView->indexBelow(i))
        if (m_outlineView->isExpanded(i))
            expanded << m_model->triggerForIndex(i);
    // Selection changes during the rebuild must not reach selectionDidChange, which would save the
    // form and schedule a load for a passing state. The callers set the selection afterwards.
    const QSignalBlocker block(m_outlineView->selectionModel());
    m_model->resetRootTriggers(rootWC() ? rootWC()->fetchCurrentRootTriggers() : QList<Gesture*>());
    // A trigger that has left the tree gives an invalid index and is passed over.
    for (Gesture* g : std::as_const(expanded))
        if (const QModelIndex i = m_model->indexForTrigger(g); i.isValid())
            m_outlineView->expand(i);
}

void PVLOutlineModeVC::reloadKeepingState(const QList<Gesture*>& select)
{
    // Must be read before the reset, because selectedTriggers goes through the current rows. An
    // empty argument means keep what is selected now.
    const QList<Gesture*> selected = select.isEmpty() ? selectedTriggers() : select;
    resetTreeKeepingExpansion();
    selectTriggers(selected);
}

void PVLOutlineModeVC::selectTriggers(const QList<Gesture*>& triggers)
{
    QItemSelection selection;
    QModelIndex last;
    for (const Gesture* g : triggers) {
        const QModelIndex i = m_model->indexForTrigger(g);
        if (!i.isValid())
            continue;
        // A row inside a collapsed parent is shown before it is selected.
        for (QModelIndex p = i.parent(); p.isValid(); p = p.parent())
            m_outlineView->expand(p);
        selection.select(i, i.siblingAtColumn(PVLOutlineModel::ColumnCount - 1));
        last = i;
    }
    // If none of the triggers is in the tree, the present selection stays as it is instead of
    // being cleared.
    if (selection.isEmpty())
        return;
    // The rows are selected in a single call, so selectionDidChange sees the finished selection
    // rather than one row after another.
    m_outlineView->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // NoUpdate moves the current row, from which the arrow keys go on, without touching the
    // selection just made.
    m_outlineView->selectionModel()->setCurrentIndex(last, QItemSelectionModel::NoUpdate);
}

void PVLOutlineModeVC::refreshRootTriggers()
{
    m_additionalActionButton->setEnabled(false);
    m_deleteButton->setEnabled(false);
    PVLRootPreferencesWC* root = rootWC();
    // Remembered by row number, not by trigger as in reloadKeepingState: after a change of app the
    // old triggers are no longer in the tree, and the position is what can be kept.
    const QList<int> rows = m_outlineView->selectedRowNumbers();
    resetTreeKeepingExpansion();
    // Hidden in column mode, the outline keeps its rows current but leaves the focus and
    // the window's selection to the lists.
    if (!outlineModeEnabled()) {
        // Blocked because selectionDidChange saves the form before any check of the mode; that
        // check comes only in reloadFormConfigIfNecessary.
        const QSignalBlocker block(m_outlineView->selectionModel());
        m_outlineView->selectRowNumbers(rows);
        return;
    }
    m_outlineView->selectRowNumbers(rows);
    if (!m_model->rootTriggers().isEmpty()) {
        // Level 0 is what moveLeft sets for the app list. Someone stepping through the apps there
        // keeps the focus, and no first row is selected for them.
        if (root && root->lastSelectedTableViewLevel() > 0) {
            m_outlineView->setFocus(Qt::OtherFocusReason);
            if (m_outlineView->selectedRowNumbers().isEmpty())
                m_outlineView->selectRowNumbers({0});
        }
        return;
    }
    // With no rows left, the focus goes to the app list. The root's selection is emptied before
    // the forced load, so the form does not go on showing a trigger of the previous list.
    moveLeft();
    if (root) {
        root->setMultiSelectedOverallTriggers({});
        root->setSelectedOverallTrigger(nullptr);
        if (PVLWindowFormService* forms = root->windowFormService())
            forms->loadConfigurationForCurrentSelectionForceReload(true);
    }
}

void PVLOutlineModeVC::reloadOutlineView()
{
    // Only repaints from the items the model holds; unlike refreshRootTriggers it fetches nothing.
    m_outlineView->viewport()->update();
}

void PVLOutlineModeVC::triggerTypeChanged()
{
    if (!outlineModeEnabled())
        return;
    // The focus is taken first because the refresh may pass it on to the app list when there are
    // no triggers; the other order would take it back.
    m_outlineView->setFocus(Qt::OtherFocusReason);
    refreshRootTriggers();
}

void PVLOutlineModeVC::reloadSelectedCell()
{
    if (!outlineModeEnabled())
        return;
    // The selected rows ask for fresh cells built from their stored triggers.
    m_model->refreshTriggers(selectedTriggers());
    m_outlineView->viewport()->update();
}

void PVLOutlineModeVC::expandSelectedItem()
{
    // The first selected row counts. With nothing selected, row -1 is asked for, and an invalid
    // index ends the matter.
    const QModelIndex i = m_outlineView->indexForRow(m_outlineView->selectedRowNumbers().value(0, -1));
    if (i.isValid())
        m_outlineView->expand(i);
}

void PVLOutlineModeVC::collapseSelectedItem()
{
    const QModelIndex i = m_outlineView->indexForRow(m_outlineView->selectedRowNumbers().value(0, -1));
    if (i.isValid())
        m_outlineView->collapse(i);
}

void PVLOutlineModeVC::expandTrigger(Gesture* g, bool expand)
{
    const QModelIndex i = m_model->indexForTrigger(g);
    if (i.isValid())
        m_outlineView->setExpanded(i, expand);
}

void PVLOutlineModeVC::setLastClickedColumn(int column)
{
    m_outlineView->setLastClickedColumn(column);
}

// ---- selection

void PVLOutlineModeVC::saveFormIfNecessary()
{
    PVLRootPreferencesWC* root = rootWC();
    PVLWindowFormService* forms = root ? root->windowFormService() : nullptr;
    // The row shows data of the trigger being edited, so its cell is renewed only if something was
    // really saved.
    if (forms && forms->saveIfNecessary())
        reloadSelectedCell();
}

void PVLOutlineModeVC::updateButtons()
{
    const QList<int> rows = m_outlineView->selectedRowNumbers();
    // The first selected row alone decides the button states, even in a multiple selection.
    const PVLOutlineHelperItem* item = rows.isEmpty() ? nullptr : itemAtRow(rows.first());
    const Gesture* g = item ? item->trigger : nullptr;
    // No group is offered while the selected trigger sits inside a group.
    m_addGroupButton->setEnabled(!(g && isGroup(g->parent())));
    m_deleteButton->setEnabled(!rows.isEmpty());
    // An additional action needs a trigger to hang on, which a group is not.
    m_additionalActionButton->setEnabled(!rows.isEmpty() && !isGroup(g));
    const PVLRootPreferencesWC* root = rootWC();
    const qint64 triggerClass = root && root->topMenu() ? root->topMenu()->selectedTriggerType() : -1;
    m_addGroupButton->setHidden(triggerClass == kRemoteAppClass);
}

void PVLOutlineModeVC::selectionDidChange()
{
    // A form being edited is saved before the next one loads.
    saveFormIfNecessary();
    const QList<int> rows = m_outlineView->selectedRowNumbers();
    const PVLOutlineHelperItem* item = rows.isEmpty() ? nullptr : itemAtRow(rows.first());
    // A separator has nothing to edit: the buttons stay as they were and no load is scheduled.
    if (item && isSeparator(item->trigger))
        return;
    updateButtons();
    // The column clicked last chooses the side of the form: after a click in the action column,
    // arrow keys go on showing the action's configuration.
    reloadFormConfigIfNecessary(m_outlineView->lastClickedColumn() == PVLOutlineModel::ActionColumn);
}

void PVLOutlineModeVC::reloadFormConfigIfNecessary(bool showActionConfig)
{
    if (!outlineModeEnabled())
        return;
    m_pendingLoad.cancel();
    debounced(showActionConfig);
}

void PVLOutlineModeVC::forceUpdateOnKeyUp()
{
    // Starts the wait afresh from the key release, without the mode check that
    // reloadFormConfigIfNecessary makes.
    m_pendingLoad.cancel();
    debounced(m_outlineView->lastClickedColumn() == PVLOutlineModel::ActionColumn);
}

void PVLOutlineModeVC::debounced(bool showActionConfig)
{
    // Stepping through rows with the arrow keys takes the longer path: each step cancels the load
    // before it, so passing rows 3, 4 and 5 quickly loads the form for row 5 alone.
    double delay = kImmediateLoadDelay;
    if (!m_outlineView->selectedRowNumbers().isEmpty() && outlineIsFirstResponder())
        delay = kArrowLoadDelay;
    // Checked last so that it overrides the arrow delay: a click also leaves the outline focused
    // with a row selected, but should load at once.
    if (pvl::clock().absoluteTime() - m_outlineView->lastClickTime() < kClickWindow)
        delay = kImmediateLoadDelay;
    m_pendingLoad.cancel();
    m_pendingLoad = pvl::clock().callAfter(delay, [self = QPointer<PVLOutlineModeVC>(this), showActionConfig] {
        if (self) {
            // The handle is cleared before the load, so that a load scheduled while this one runs
            // keeps its own handle.
            self->m_pendingLoad = {};
            self->debouncedLoad(showActionConfig);
        }
    });
}

void PVLOutlineModeVC::debouncedLoad(bool showActionConfig)
{
    PVLRootPreferencesWC* root = rootWC();
    if (!root)
        return;
    PVLWindowFormService* forms = root->windowFormService();
    // The selection is read when the timer fires, not when it was set, so the form follows the
    // rows selected by then; only showActionConfig dates from the request.
    const QList<Gesture*> triggers = selectedTriggers();
    if (triggers.size() >= 2) {
        if (forms)
            forms->loadFormForMultiSelection(triggers, showActionConfig);
        root->setMultiSelectedOverallTriggers(triggers);
        // The root holds either a list of several triggers or one selected trigger. Each path
        // clears the other's value, so no stale selection remains beside the new one.
        root->setSelectedOverallTrigger(nullptr);
        return;
    }
    // Null when nothing is selected; the root's selection is then cleared, and the form is asked
    // to load for no trigger.
    Gesture* g = triggers.value(0);
    if (g)
        PVLLog("NEWUI", "outline selected %1 (action %2)", g->desc(), g->action());
    root->setMultiSelectedActions({});
    root->setMultiSelectedOverallTriggers({});
    root->setSelectedOverallTrigger(g);
    // An attached action's row is itself an action, so its action configuration is shown whichever
    // column was clicked.
    if (forms)
        forms->loadFormForTrigger(g, showActionConfig || isAttachedAction(g));
}

// ---- clicks and keys

void PVLOutlineModeVC::outlineViewDidClickRow(PVLOutlineView*, int row, int column, bool refresh)
{
    PVLRootPreferencesWC* root = rootWC();
    // Edits are saved while the form still belongs to the previous selection, before the level
    // changes or another load is scheduled.
    saveFormIfNecessary();
    const PVLOutlineHelperItem* item = itemAtRow(row);
    if (item && isSeparator(item->trigger)) {
        reloadFormConfigIfNecessary(false);
        return;
    }
    // The column number serves as the level. Column 0 is left out because level 0 stands for the
    // app list.
    if (column > 0 && root)
        root->setLastSelectedTableViewLevel(column);
    if (row >= 0 && item) {
        // A click on a row already selected changes no selection, so the load is requested here
        // too. If the selection did change, this request replaces the waiting one and the form
        // still loads once.
        if (!m_model->rootTriggers().isEmpty())
            reloadFormConfigIfNecessary(column == PVLOutlineModel::ActionColumn);
        m_outlineView->viewport()->update();
    }
    if (refresh)
        after(kRefreshAfterClickDelay, [](PVLOutlineModeVC& self) { self.reloadSelectedCell(); });
}

void PVLOutlineModeVC::outlineViewDidDoubleClickRow(PVLOutlineView*, int, int)
{
    if (PVLRootPreferencesWC* root = rootWC())
        root->focusConfiguration(this);
    after(kActivateFirstFocusDelay, [](PVLOutlineModeVC& self) {
        // Sent with the outline's window as the object, so that observers can tell which window is
        // meant.
        pvl::NotificationCenter::defaultCenter().post(QLatin1String(N::kActivateFirstFocus),
                                                      static_cast<const void*>(self.m_outlineView->window()));
    });
}

void PVLOutlineModeVC::moveLeft()
{
    PVLRootPreferencesWC* root = rootWC();
    if (!root)
        return;
    // Set even if the app list is not found. At level 0, refreshRootTriggers leaves the focus
    // alone.
    root->setLastSelectedTableViewLevel(0);
    if (QObject* apps = root->columnController(QStringLiteral("PVLAppListVC")))
        if (auto* table = apps->findChild<PVLPreferencesTableView*>())
            table->setFocus(Qt::OtherFocusReason);
    // The delegate gets the level through its callback while drawing, so a changed level shows
    // only after a repaint.
    m_outlineView->viewport()->update();
}

void PVLOutlineModeVC::moveRight()
{
    PVLRootPreferencesWC* root = rootWC();
    if (!root)
        return;
    // Level 3 stands for the configuration column. As it is above 0, a later refresh that finds
    // triggers brings the focus back to the outline.
    root->setLastSelectedTableViewLevel(3);
    // Without a key view to go to, the focus stays where it is, though the level has already
    // changed.
    if (PVLConfigurationVC* configuration = root->configurationVC())
        if (QWidget* view = configuration->currentKeyView())
            view->setFocus(Qt::OtherFocusReason);
    m_outlineView->viewport()->update();
}
