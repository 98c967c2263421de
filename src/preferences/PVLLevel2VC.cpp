// The group list: opening and re-targeting, its rows and cells, the debounced selection,
// the keyboard between the columns, search, adding, deleting and going back.

#include "preferences/PVLLevel2VC.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "app/ui/PVLSharedControls.h"
#include "dispatch/PVLSwitchObserver.h"
#include "model/APP.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/Preset.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/store/ObjectContext.h"
#include "preferences/PVLConfigurationVC.h"
#include "preferences/PVLDraggingActionButton.h"
#include "preferences/PVLInterfaceFiles.h"
#include "preferences/PVLLevel2Segue.h"
#include "preferences/PVLMainSplitViewController.h"
#include "preferences/PVLMainUIStructureVC.h"
#include "preferences/PVLOutlineModel.h"
#include "preferences/PVLPreferencesNotifications.h"
#include "preferences/PVLRootPreferencesWC.h"
#include "preferences/PVLTriggerCellView.h"
#include "preferences/PVLTriggerListModel.h"
#include "preferences/PVLTriggerListSupport.h"
#include "preferences/PVLTriggerPasteboard.h"
#include "preferences/PVLWindowFormService.h"
#include "presets/PVLJSONImporter.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using PVLOutlineKinds::isGroup;
using PVLOutlineKinds::kGroupType;

namespace {

namespace N = PVLPreferencesNotifications;

// Null without an application delegate; deleteSelection then skips its whole deletion branch.
pvl::ObjectContext* storeContext()
{
    PivolanAppDelegate* d = PivolanAppDelegate::shared();
    return d ? d->managedObjectContext() : nullptr;
}

} // namespace

// ---- table

PVLLevel2TableView::PVLLevel2TableView(QWidget* parent) : PVLPreferencesTableView(parent)
{
    setProperty("tag", kTag);
}

// A key that the shared list routing takes stops here; the others get the base table's normal
// handling.
void PVLLevel2TableView::keyPressEvent(QKeyEvent* event)
{
    if (PVLTriggerListSupport::routeListKey(qobject_cast<PVLLevel2VC*>(listDelegate()), event))
        return;
    PVLPreferencesTableView::keyPressEvent(event);
}

// ---- set-up

PVLLevel2VC::PVLLevel2VC(QWidget* parent) : PVLPreferencesBaseVC(parent)
{
    setObjectName(QStringLiteral("PVLLevel2VC"));
    setAutoFillBackground(true);
    m_table = new PVLLevel2TableView(this);
    m_table->setObjectName(QStringLiteral("level2TableView"));
    m_model = new PVLTriggerListModel(
        [this](const Gesture* g) {
            if (PVLLevel1VC* l = level1())
                return l->createTriggerCellForTrigger(g, m_table);
            // Without a registered level one the cell is built here, from this table's font and
            // this view's palette.
            PVLTriggerCellContext context;
            context.level = 2;
            context.dark = pvl::PVLData::isDarkMode(&palette());
            context.baseFont = m_table->font();
            return PVLTriggerCellView::cellForTrigger(g, context);
        },
        this);
    m_searchField = new PVLSearchField(this);
    m_searchField->setObjectName(QStringLiteral("level2SearchField"));
    m_searchField->setPlaceholderText(pvl::localizedString("Search"));
    m_searchField->hide();
    const auto button = [this](QToolButton* b, const char* name, const QString& text, QStyle::StandardPixmap icon) {
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setToolTip(text);
        b->setIcon(style()->standardIcon(icon));
        b->setAutoRaise(true);
        return b;
    };
    m_goBackButton = new PVLDraggingActionButton(this);
    button(m_goBackButton, "goBackButton", pvl::localizedString("Back"), QStyle::SP_ArrowBack);
    m_goBackButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_groupIconView = new QLabel(this);
    m_groupIconView->setObjectName(QStringLiteral("groupIconView"));
    m_groupIconView->setFixedSize(22, 22);
    m_groupIconView->setScaledContents(true);
    m_groupLabelField = new QLabel(this);
    m_groupLabelField->setObjectName(QStringLiteral("groupLabelField"));
    m_groupLabelField->setTextFormat(Qt::PlainText);
    m_searchButton = button(new QToolButton(this), "level2SearchButton", pvl::localizedString("Search"),
                            QStyle::SP_FileDialogContentsView);
    m_deleteButton =
        button(new QToolButton(this), "deleteButton", pvl::localizedString("Delete"), QStyle::SP_TrashIcon);
    m_addButton =
        button(new QToolButton(this), "addButton", pvl::localizedString("Add Trigger"), QStyle::SP_FileDialogNewFolder);
    // Undoes the icon and the text that the helper has just set, but keeps its tooltip, so the
    // plus sign still explains itself.
    m_addButton->setIcon(QIcon());
    m_addButton->setText(QStringLiteral("+"));

    auto* header = new QHBoxLayout;
    header->setContentsMargins(4, 2, 4, 2);
    header->addWidget(m_goBackButton);
    header->addWidget(m_groupIconView);
    header->addWidget(m_groupLabelField, 1);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 2, 4, 2);
    bar->addWidget(m_searchField, 1);
    bar->addWidget(m_searchButton);
    bar->addStretch(1);
    bar->addWidget(m_deleteButton);
    bar->addWidget(m_addButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(m_table, 1);
    layout->addLayout(bar);

    connect(m_searchButton, &QToolButton::clicked, this, [this] { startSearch(); });
    connect(m_addButton, &QToolButton::clicked, this, [this] { addTriggerToGroup(this); });
    connect(m_deleteButton, &QToolButton::clicked, this, [this] { deleteSelection(); });
    connect(m_goBackButton, &QToolButton::clicked, this, [this] { goBack(this); });
    // Holding a drag over the back button closes the group, so that the drag can end in
    // level one.
    m_goBackButton->setTarget(this);
    m_goBackButton->setDragDidHoldAction("goBack");

    // Everything above must exist by now: the set-up connects to the table and the search field,
    // and updateAppearance refreshes the model.
    setupTableView();
    setupNotifications();
    updateAppearance({});
}

PVLLevel2VC::~PVLLevel2VC()
{
    *m_alive = false;
    // The pending selection holds a raw pointer to this list, so it is cancelled here; the flag
    // cleared above stops it as well if it should still run.
    m_debounceShowGroupBlock.cancel();
    // A list that goes while it is still registered (its window closes) unregisters.
    if (PVLRootPreferencesWC* root = rootWC())
        if (root->columnController(QStringLiteral("PVLLevel2VC")) == this)
            root->setColumnController(QStringLiteral("PVLLevel2VC"), nullptr);
}

void PVLLevel2VC::after(double delay, std::function<void(PVLLevel2VC&)> fn)
{
    afterDelay(delay, [this, fn = std::move(fn)] { fn(*this); });
}

void PVLLevel2VC::setupTableView()
{
    PVLTriggerListSupport::configureTable(
        m_table, m_model,
        new PVLTriggerCellDelegate(
            m_table, [this] { return rootWC() ? rootWC()->lastSelectedTableViewLevel() : -1; }, true),
        this);
    connect(m_table, &QAbstractItemView::doubleClicked, this, [this] { doubleClickAction(); });
    // A view gets a new selection model when its model is set, so this connection has to come
    // after configureTable has been given the model.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tableViewSelectionDidChange(m_table); });
    m_drops = new PVLTableDrops(m_table, this);
}

void PVLLevel2VC::setupNotifications()
{
    pvl::NotificationCenter& center = pvl::NotificationCenter::defaultCenter();
    const auto observe = [&](const char* name, std::function<void(const pvl::Notification&)> fn) {
        // No sender is named, so the handlers themselves compare n.object with this list's own
        // field or table.
        m_observers.emplace_back(center, center.addObserver(QLatin1String(name), nullptr, std::move(fn)));
    };
    observe(N::kSearchFieldBecameInActive, [this](const pvl::Notification& n) { searchFieldBecameInActive(n); });
    observe(N::kTableFocused, [this](const pvl::Notification& n) { tableFocused(n); });
    connect(m_searchField, &QLineEdit::textEdited, this, [this] { controlTextDidChange(); });
}

// Finds the animator that PVLLevel2Segue::perform put on this view. The result is null for a list
// that was not opened by the segue, and goBack then makes its own.
PVLSegueSlideAnimator* PVLLevel2VC::animator() const
{
    return findChild<PVLSegueSlideAnimator*>(QStringLiteral("PVLSegueSlideAnimator"), Qt::FindDirectChildrenOnly);
}

PVLLevel1VC* PVLLevel2VC::level1() const
{
    PVLRootPreferencesWC* root = rootWC();
    return root ? qobject_cast<PVLLevel1VC*>(root->columnController(QStringLiteral("PVLLevel1VC"))) : nullptr;
}

// Does nothing when no level-three controller is registered or when it does not take action list
// updates.
void PVLLevel2VC::tellActionList()
{
    PVLRootPreferencesWC* root = rootWC();
    if (auto* actions =
            root ? dynamic_cast<PVLActionListUpdates*>(root->columnController(QStringLiteral("PVLLevel3VC"))) : nullptr)
        actions->firstLevelDataChanged(false);
}

bool PVLLevel2VC::tableIsFirstResponder() const
{
    // Asks the window which child holds its focus rather than asking the table hasFocus(), so the
    // answer stays true while the window itself is inactive.
    return m_table->window()->focusWidget() == m_table;
}

QString PVLLevel2VC::placeholderTitle()
{
    return pvl::localizedString("Add  first item to\nselected group");
}

void PVLLevel2VC::showEvent(QShowEvent* event)
{
    PVLPreferencesBaseVC::showEvent(event);
    updateAppearance({});
}

void PVLLevel2VC::updateAppearance(const pvl::Notification& n)
{
    // An object in the notification must point to a QWidget, whose palette then decides between
    // dark and light. The empty notification sent from the constructor and showEvent falls back to
    // this view's palette.
    const QWidget* view = n.object ? static_cast<const QWidget*>(n.object) : this;
    const bool dark = pvl::PVLData::isDarkMode(&view->palette());
    QPalette table = m_table->palette();
    table.setColor(QPalette::Base, dark ? QColor::fromRgbF(0.133, 0.133, 0.133) : QColor(Qt::white));
    m_table->setPalette(table);
    QPalette own = palette();
    own.setColor(QPalette::Window, dark ? QColor::fromRgbF(0.09, 0.09, 0.09) : QColor::fromRgbF(0.941, 0.941, 0.941));
    setPalette(own);
    // Cells take their dark or light look when they are made, so they have to be refreshed after
    // the palette has changed.
    m_model->refreshAll();
}

// ---- opening

void PVLLevel2VC::firstLevelDataChanged(bool, Gesture* parent)
{
    // Only a group is ever opened here: level one reports a trigger taken out of the
    // group, or its own selection, after pastes and drops; the open group then stays
    // and only its rows are refetched.
    if (!isGroup(parent) || (m_currentParent && parent->uniqueIdentifier() == m_currentParent->uniqueIdentifier())) {
        // Also reached for the group that is already open, which is matched by its identifier and
        // not by pointer. With no group open there is nothing to refetch.
        if (m_currentParent)
            after(0, [](PVLLevel2VC& self) { self.reloadTableViewKeepingSelection(); });
        return;
    }
    // The group, its title and its icon change right away, while the rows follow in the delayed
    // call. Until that runs, m_level2Triggers still holds the rows of the previous group.
    m_currentParent = parent;
    m_groupLabelField->setText(pvl::PVLData::newGestureDescriptionForGesture(parent, false, false, false).plainText());
    const QImage icon = QImage::fromData(parent->icondata());
    // A group without a readable icon clears the label, or the icon of the previous group would
    // stay.
    m_groupIconView->setPixmap(icon.isNull() ? QPixmap() : QPixmap::fromImage(icon));
    after(0, [](PVLLevel2VC& self) { self.updateCurrentTriggers(); });
}

// ---- fetching

void PVLLevel2VC::updateCurrentTriggersWithoutReload()
{
    // Rebuilds m_level2Triggers from the store but leaves the model alone. Callers that want the
    // change on screen pass the list on with resetTo or syncTo and then install the row widgets.
    m_level2Triggers.clear();
    // A group deleted while it was open is let go here, which leaves the list empty and brings up
    // the placeholder.
    if (m_currentParent && m_currentParent->isDeleted())
        m_currentParent = nullptr;
    if (m_currentParent) {
        for (Gesture* g : m_currentParent->children())
            if (!g->isDeleted())
                m_level2Triggers << g;
        // Triggers with equal order keep the sequence of children(): orders 2, 0, 0 come out as
        // the second, the third and then the first child.
        std::stable_sort(m_level2Triggers.begin(), m_level2Triggers.end(),
                         [](const Gesture* a, const Gesture* b) { return a->order() < b->order(); });
    }
    // Set before the search filter runs, so it tells whether the group is empty and not whether
    // the search is. A group of five triggers without a match shows no rows, yet no placeholder
    // either.
    m_showNoItemCell = m_level2Triggers.isEmpty();
    if (m_level2TriggersTemp) {
        // A search keeps its unfiltered rows in step with the group.
        m_level2TriggersTemp = m_level2Triggers;
        applySearch(m_searchField->text().toLower());
    }
}

void PVLLevel2VC::endSearch()
{
    // The presence of m_level2TriggersTemp is what marks a running search. setText does not emit
    // textEdited, so emptying the field does not start a new one through controlTextDidChange.
    m_level2TriggersTemp.reset();
    m_searchField->setText(QString());
    m_searchField->hide();
    showButtons(true);
}

void PVLLevel2VC::updateCurrentTriggers()
{
    // Must come before the fetch, which would otherwise see a running search and filter the rows
    // of the newly opened group.
    endSearch();
    updateCurrentTriggersWithoutReload();
    m_model->resetTo(m_level2Triggers, m_showNoItemCell);
    installRowWidgets();
}

void PVLLevel2VC::reloadTableViewKeepingSelection()
{
    updateCurrentTriggersWithoutReload();
    // The selection is remembered by row number and read before the reset drops it. Numbers beyond
    // the new end are discarded by selectRows.
    const QList<int> rows = selectedRows();
    // Without the blocker, losing and restoring the selection would look like a choice by the user
    // and start the debounced reload of the form.
    const QSignalBlocker block(m_table->selectionModel());
    m_model->resetTo(m_level2Triggers, m_showNoItemCell);
    installRowWidgets();
    selectRows(rows);
}

void PVLLevel2VC::installRowWidgets()
{
    // Each resetTo in this class is followed by this call, because an item view gives up the
    // widgets set on its rows when the model resets.
    PVLTriggerListSupport::installRowWidgets(
        m_table, m_model, this, QStringLiteral("PVLFormTypeNoAction"), placeholderTitle(),
        [this] { addTriggerToGroup(this); }, [this] { addNewTriggerToBottom(); });
}

void PVLLevel2VC::updateSelectedCell()
{
    if (outlineModeEnabled())
        return;
    const QList<int> rows = selectedRows();
    m_model->refreshRows(rows);
    after(kRestyleDelay, [](PVLLevel2VC& self) { self.m_table->viewport()->update(); });
}

// ---- selection

QList<int> PVLLevel2VC::selectedRows() const
{
    return m_table->selectedRowNumbers();
}

QList<Gesture*> PVLLevel2VC::selectedTriggers() const
{
    QList<Gesture*> out;
    // While the placeholder is shown its row can be selected, but no trigger stands behind it.
    if (m_showNoItemCell)
        return out;
    for (int row : selectedRows())
        if (row < m_level2Triggers.size())
            out << m_level2Triggers[row];
    return out;
}

void PVLLevel2VC::selectRows(const QList<int>& rows)
{
    QList<int> triggerRows;
    for (int row : rows)
        if (row < m_level2Triggers.size() && !m_showNoItemCell)
            triggerRows << row;
    m_table->selectRowNumbers(triggerRows);
}

void PVLLevel2VC::tableViewSelectionDidChange(const void* sender)
{
    // Selection changes that follow closely on a drop are side effects of the moved rows and are
    // ignored.
    if (pvl::clock().absoluteTime() - m_lastDropTime < kDropQuietTime)
        return;
    // tableFocused passes on the focus of other tables too. In that case the selection here has
    // not changed, and just the look of the selected cells needs an update.
    if (sender != m_table) {
        after(0, [](PVLLevel2VC& self) { self.updateSelectedCell(); });
        return;
    }
    PVLRootPreferencesWC* root = rootWC();
    if (PVLMainSplitViewController* split = root ? root->mainSplitViewController() : nullptr)
        split->showConfigColumn();
    // A selection made while the focus is elsewhere, for example in the search field, ends here
    // and does not replace what the form shows.
    if (!tableIsFirstResponder())
        return;
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    if (const int add = m_model->addRow(); (add >= 0 && rows.contains(add)) || m_showNoItemCell) {
        // The add row and the placeholder cannot stay selected. Clearing emits selectionChanged
        // again, and that nested call returns at the check for empty rows above.
        m_table->clearSelection();
        return;
    }
    m_debounceShowGroupBlock.cancel();
    // A selection that follows a mouse click is shown without delay. Moving with the arrow keys
    // waits, and since each change cancels the pending one, running through ten rows loads the
    // last row and not the nine before it.
    const double delay = pvl::clock().absoluteTime() - m_table->lastClickTime() < kClickWindow ? 0 : kArrowDebounce;
    // The weak pointer lets the callback find out that the list has been destroyed before it
    // touches self.
    m_debounceShowGroupBlock = pvl::clock().callAfter(delay, [alive = std::weak_ptr<bool>(m_alive), self = this] {
        const auto a = alive.lock();
        if (a && *a)
            self->showSelectedItem();
    });
}

void PVLLevel2VC::forceUpdateOnKeyUp()
{
    // The pending show runs now; it reloads the form itself.
    if (m_debounceShowGroupBlock.isValid()) {
        m_debounceShowGroupBlock.cancel();
        showSelectedItem();
        return;
    }
    // Nothing was pending, so the selection is already with the window controller and the form
    // alone is loaded again.
    if (PVLRootPreferencesWC* root = rootWC())
        if (PVLWindowFormService* forms = root->windowFormService())
            forms->forceReoadConfigurationForCurrentSelectionWithoutDebounce();
}

void PVLLevel2VC::showSelectedItem()
{
    PVLRootPreferencesWC* root = rootWC();
    const QList<Gesture*> triggers = selectedTriggers();
    if (!root || triggers.isEmpty())
        return;
    if (PVLMainSplitViewController* split = root->mainSplitViewController())
        split->showActionColumn();
    root->setLastSelectedTableViewLevel(2);
    // Exactly one of the two selections is filled afterwards: a single trigger empties the
    // multiple selection, and several triggers clear the single one. Setting one without clearing
    // the other would leave the window controller with two answers.
    if (triggers.size() == 1) {
        root->setMultiSelectedOverallTriggers({});
        PVLLog("FORM", "SETTING LEVEL 2 TRIGGER");
        root->setSelectedOverallTrigger(triggers.first());
    } else {
        root->setSelectedOverallTrigger(nullptr);
        root->setMultiSelectedOverallTriggers(triggers);
    }
    tellActionList();
    // Comes last, when the window controller already holds the new selection. The form need not
    // wait again: the delay has passed in tableViewSelectionDidChange or was cut short by
    // forceUpdateOnKeyUp.
    if (PVLWindowFormService* forms = root->windowFormService())
        forms->forceReoadConfigurationForCurrentSelectionWithoutDebounce();
}

void PVLLevel2VC::tableFocused(const pvl::Notification& n)
{
    PVLRootPreferencesWC* root = rootWC();
    if (n.object == m_table && root) {
        if (PVLWindowFormService* forms = root->windowFormService())
            forms->saveIfNecessary();
        root->setLastSelectedTableViewLevel(2);
    }
    // For this table the focus counts as a fresh selection, so the selected trigger is shown
    // again; for another table it just restyles the cells.
    tableViewSelectionDidChange(n.object);
}

// ---- keyboard

void PVLLevel2VC::doubleClickAction()
{
    // Groups do not nest: the only thing to open is the first editor of the form.
    after(kActivateFirstFocusDelay, [](PVLLevel2VC& self) {
        PVLRootPreferencesWC* r = self.rootWC();
        pvl::NotificationCenter::defaultCenter().post(QLatin1String(N::kActivateFirstFocus),
                                                      r ? static_cast<const void*>(r->window()) : nullptr);
    });
}

void PVLLevel2VC::moveRight()
{
    PVLRootPreferencesWC* root = rootWC();
    if (!root)
        return;
    QAbstractItemView* target = nullptr;
    // The registered controller is asked first; the window controller's own level-three column is
    // used when there is none or when it does not take action list updates.
    if (auto* actions = dynamic_cast<PVLActionListUpdates*>(root->columnController(QStringLiteral("PVLLevel3VC"))))
        target = qobject_cast<QAbstractItemView*>(actions->actionsTableView());
    else if (PVLLevel3Column* level3 = root->level3())
        target = level3->tableView();
    if (!target)
        return;
    target->setFocus(Qt::OtherFocusReason);
    // Selects the first row just when the target has rows and nothing is selected yet, so going
    // back and forth keeps the earlier choice.
    if (target->selectionModel() && !target->selectionModel()->hasSelection() && target->model() &&
        target->model()->rowCount() > 0)
        target->selectionModel()->select(target->model()->index(0, 0),
                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    root->setLastSelectedTableViewLevel(3);
}

void PVLLevel2VC::moveLeft()
{
    PVLRootPreferencesWC* root = rootWC();
    if (!root)
        return;
    if (PVLLevel1VC* l = level1())
        l->level1TableView()->setFocus(Qt::OtherFocusReason);
    // Recorded even when level one is not registered and the focus has therefore stayed where it
    // was.
    root->setLastSelectedTableViewLevel(1);
}

// ---- search

void PVLLevel2VC::showButtons(bool on)
{
    for (QToolButton* b : {m_addButton, m_searchButton, m_deleteButton})
        b->setVisible(on);
}

void PVLLevel2VC::startSearch()
{
    m_searchField->show();
    showButtons(false);
    m_searchField->setFocus(Qt::OtherFocusReason);
}

void PVLLevel2VC::applySearch(const QString& text)
{
    // Filters the full list and not the rows on screen, so deleting a letter brings rows back. It
    // has to be a copy, because m_level2Triggers is cleared below before the loop reads it.
    const QList<Gesture*> all = m_level2TriggersTemp.value_or(m_level2Triggers);
    // Empty text shows the whole group again but does not end the search: the unfiltered rows are
    // kept until the field loses focus or the group is reloaded.
    if (text.isEmpty()) {
        m_level2Triggers = all;
        return;
    }
    m_level2Triggers.clear();
    for (Gesture* g : all)
        if (pvl::PVLData::getDetailDescriptionForTrigger(g).plainText().toLower().contains(text) ||
            pvl::PVLData::newGestureDescriptionForGesture(g, false, false, false).plainText().toLower().contains(text))
            m_level2Triggers << g;
}

void PVLLevel2VC::controlTextDidChange()
{
    // The first edit takes the copy. Later edits must not, or the rows already filtered would pass
    // for the whole group.
    if (!m_level2TriggersTemp) {
        PVLLog("NEWUI", "resetting temp");
        m_level2TriggersTemp = m_level2Triggers;
    }
    // Remembers the trigger and not its row, since filtering shifts the rows. If C is selected in
    // A, B, C and the filter leaves A and C, C is found again in row 1. With no selection the
    // first trigger is remembered instead.
    Gesture* remembered = nullptr;
    if (!m_level2Triggers.isEmpty()) {
        const QList<int> rows = selectedRows();
        const int row = rows.isEmpty() ? 0 : rows.first();
        remembered = row < m_level2Triggers.size() ? m_level2Triggers[row] : nullptr;
    }
    applySearch(m_searchField->text().toLower());
    m_model->resetTo(m_level2Triggers, m_showNoItemCell);
    installRowWidgets();
    if (const qsizetype row = m_level2Triggers.indexOf(remembered); remembered && row >= 0)
        selectRows({int(row)});
}

void PVLLevel2VC::searchFieldBecameInActive(const pvl::Notification& n)
{
    // A field left with text in it keeps its filter; the search ends just when the field is empty.
    if (n.object != m_searchField || !m_searchField->text().isEmpty())
        return;
    m_searchField->hide();
    showButtons(true);
    if (m_level2TriggersTemp)
        m_level2Triggers = *m_level2TriggersTemp;
    m_level2TriggersTemp.reset();
    // The search is marked as over before this fetch, which would otherwise filter again. Fetching
    // also settles anew whether the placeholder is due.
    if (m_level2Triggers.isEmpty())
        updateCurrentTriggersWithoutReload();
    m_model->resetTo(m_level2Triggers, m_showNoItemCell);
    installRowWidgets();
}

// ---- adding

void PVLLevel2VC::addTriggerToGroup(QObject*)
{
    PVLRootPreferencesWC* root = rootWC();
    if (!root || !m_currentParent)
        return;
    // Set before the paste, because selecting the pasted trigger is what leads to the form being
    // loaded.
    if (PVLConfigurationVC* configuration = root->configurationVC())
        configuration->setTriggerDoubleClickActionAfterLoading(true);
    const qint64 triggerClass = root->topMenu() ? root->topMenu()->selectedTriggerType() : 0;
    pasteStringData(root->jsonDataForNewTriggerOfTriggerClass(triggerClass, 0));
    root->finishAddNewTrigger(triggerClass);
}

void PVLLevel2VC::addNewTriggerToBottom()
{
    // Selecting the last trigger steers pasteStringData to the end: with four triggers row 3 is
    // selected, and the new one goes to position 4.
    if (!m_level2Triggers.isEmpty() && !m_showNoItemCell)
        selectRows({int(m_level2Triggers.size()) - 1});
    addTriggerToGroup(this);
    if (const int add = m_model->addRow(); add >= 0)
        m_table->scrollTo(m_model->index(add, 0));
}

void PVLLevel2VC::pasteStringData(const QByteArray& data)
{
    const QList<int> rows = m_showNoItemCell ? QList<int>() : selectedRows();
    int row = int(m_level2Triggers.size());
    if (!rows.isEmpty())
        row = std::min(rows.last() + 1, int(m_level2Triggers.size()));
    insertData(data, row);
}

QList<Gesture*> PVLLevel2VC::insertData(const QByteArray& data, int atRow)
{
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    PVLRootPreferencesWC* root = rootWC();
    APP* app = root && root->appList() ? root->appList()->selectedApp() : nullptr;
    Preset* master = delegate ? delegate->masterPreset() : nullptr;
    QList<Gesture*> inserted;
    // Checked before anything is imported, so a missing app, preset or group cannot leave a
    // trigger behind that belongs to no list.
    if (!delegate || !app || !master || !m_currentParent)
        return inserted;
    // Text that holds no records becomes an empty array, and the method then returns an empty
    // list.
    const QJsonArray records = PVLTriggerPasteboard::recordsFromText(data).value_or(QJsonArray());
    PVLJSONImporter importer;
    for (const QJsonValue& v : std::as_const(records)) {
        // Groups do not nest, so a group record is passed over while the triggers around it are
        // still imported.
        if (!v.isObject() || v.toObject().value(QStringLiteral("PVLTriggerType")).toInteger() == kGroupType)
            continue;
        Gesture* t = importer.importTriggerAndApp(v.toObject(), master, app);
        if (!t)
            continue;
        // The importer knows nothing of the open group; this call puts the trigger into it.
        // Counting inserted triggers instead of records leaves no gaps: from row 2, three records
        // of which the second is skipped land at 2 and 3.
        moveGestureWithUUID(t->uniqueIdentifier(), atRow + int(inserted.size()));
        inserted << t;
    }
    if (inserted.isEmpty()) {
        updateCurrentTriggersWithoutReload();
        return inserted;
    }
    QList<int> rows;
    {
        const QSignalBlocker block(m_table->selectionModel());
        updateCurrentTriggersWithoutReload();
        m_model->syncTo(m_level2Triggers, m_showNoItemCell);
        installRowWidgets();
        for (Gesture* t : std::as_const(inserted))
            if (const qsizetype row = m_level2Triggers.indexOf(t); row >= 0)
                rows << int(row);
        selectRows(rows);
    }
    // The signals were blocked while the rows changed, so the handler is called once by hand,
    // after the final selection is in place.
    tableViewSelectionDidChange(m_table);
    return inserted;
}

Gesture* PVLLevel2VC::moveGestureWithUUID(const QString& uuid, int position)
{
    bool listed = false;
    Gesture* moved = PVLTriggerListSupport::moveInList(
        m_level2Triggers, uuid, position,
        [&]() -> Gesture* {
            // A trigger enters the open group: never a group (groups do not nest), never the
            // group itself.
            Gesture* adopted = PVLLevel1VC::findGestureWithUUID(uuid);
            if (!adopted || !m_currentParent || isGroup(adopted) || adopted == m_currentParent)
                return nullptr;
            // Taken out of its old group first, so that the trigger does not remain among the
            // children of two groups.
            if (Gesture* old = adopted->parent(); old && old != m_currentParent)
                old->removeChildrenObject(adopted);
            adopted->setParent(m_currentParent);
            return adopted;
        },
        &listed);
    // The model follows just when moveInList has set the flag; otherwise the rows on screen stay
    // as they are.
    if (listed)
        m_model->syncTo(m_level2Triggers, m_showNoItemCell);
    return moved;
}

// ---- deleting

bool PVLLevel2VC::deleteSelection()
{
    PVLRootPreferencesWC* root = rootWC();
    // Read before the deletion, because the row to select afterwards is worked out from the old
    // numbers.
    const QList<int> rows = m_showNoItemCell ? QList<int>() : selectedRows();
    const QList<Gesture*> doomed = selectedTriggers();
    bool deleted = false;
    if (doomed.isEmpty()) {
        updateCurrentTriggersWithoutReload();
    } else if (pvl::ObjectContext* context = storeContext()) {
        for (Gesture* g : doomed)
            context->deleteObject(g);
        if (root) {
            // The window controller must let go of a trigger that is being deleted. A single
            // selection outside the deleted ones, such as a trigger of another list, is kept.
            if (doomed.contains(root->selectedOverallTrigger()))
                root->setSelectedOverallTrigger(nullptr);
            root->setMultiSelectedOverallTriggers({});
        }
        {
            // Keeps the clearing and the row changes from reaching the selection handler, which
            // would act on a half-updated list.
            const QSignalBlocker block(m_table->selectionModel());
            updateCurrentTriggersWithoutReload();
            m_table->clearSelection();
            if (!m_level2Triggers.isEmpty()) {
                m_model->syncTo(m_level2Triggers, m_showNoItemCell);
                installRowWidgets();
            }
        }
        if (m_level2Triggers.isEmpty()) {
            // An empty list can also mean that a search has no matches left. This call then ends
            // the search and lists the rest of the group, which is why emptiness is tested again
            // below.
            updateCurrentTriggers();
        } else if (const int above = rows.first() - 1; above >= 0 && above < m_level2Triggers.size()) {
            // Moves to the row above the first deleted one: after deleting rows 2 and 3 of five,
            // row 1 is selected. Deleting from row 0 gives -1, and nothing is selected.
            selectRows({above});
        }
        if (m_level2Triggers.isEmpty()) {
            tellActionList();
            if (PVLMainSplitViewController* split = root ? root->mainSplitViewController() : nullptr)
                split->hideActionColumn();
        }
        if (PVLLevel1VC* l = level1())
            l->updateSelectedCell();
        deleted = true;
    }
    // Runs even when nothing was selected or deleted; the return value tells the two cases apart.
    if (PivolanAppDelegate* delegate = PivolanAppDelegate::shared()) {
        if (PVLSwitchObserver* tracker = delegate->switchObserver())
            tracker->changedApp();
        delegate->saveAction();
    }
    if (root && root->topMenu())
        root->topMenu()->refreshPopupButton();
    return deleted;
}

// ---- closing

void PVLLevel2VC::goBack(QObject*)
{
    // A click and a held drag can both ask to close, and the slide takes time. The flag lets the
    // first call through and turns later ones away.
    if (m_closing)
        return;
    m_closing = true;
    // A selection still waiting would otherwise be shown for a list that is on its way out.
    m_debounceShowGroupBlock.cancel();
    PVLRootPreferencesWC* root = rootWC();
    {
        const QSignalBlocker block(m_table->selectionModel());
        m_table->clearSelection();
    }
    // Unregistered before the slide and not after it, so a new group list can take the name while
    // this one is still moving. The destructor then finds another entry or none and leaves it
    // alone.
    if (root && root->columnController(QStringLiteral("PVLLevel2VC")) == this)
        root->setColumnController(QStringLiteral("PVLLevel2VC"), nullptr);
    PVLSegueSlideAnimator* slide = animator();
    if (!slide)
        slide = new PVLSegueSlideAnimator(this);
    // A drag from this list may still go on (it closed the list from the back button):
    // the list then goes when the drag ends.
    slide->setRemoval([](QWidget* view) {
        PVLLog("NEWUI", "group list closed");
        auto* self = qobject_cast<PVLLevel2VC*>(view);
        if (self && self->m_drops && self->m_drops->isDragging())
            self->m_removeAfterDrag = true;
        else
            view->deleteLater();
    });
    // The parent is the presenting view, so the list moves right by the parent's width; without a
    // parent its own width is used.
    slide->animateDismissalOfViewController(this, parentWidget());
    if (PVLLevel1VC* l = level1())
        l->level1TableView()->setFocus(Qt::OtherFocusReason);
}
