// The level-one trigger list: fetching and reloading, its rows and cells, search, the
// debounced selection, the keyboard between the columns, adding and deleting.

#include "preferences/PVLLevel1VC.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "app/ui/PVLSharedControls.h"
#include "model/APP.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/Preset.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/AppResolver.h"
#include "platform/store/ObjectContext.h"
#include "preferences/PVLConfigurationVC.h"
#include "preferences/PVLInterfaceFiles.h"
#include "preferences/PVLLevel2Segue.h"
#include "preferences/PVLMainSplitViewController.h"
#include "preferences/PVLMainUIStructureVC.h"
#include "preferences/PVLOutlineModel.h"
#include "preferences/PVLPreferencesNotifications.h"
#include "preferences/PVLRootPreferencesWC.h"
#include "preferences/PVLTriggerListModel.h"
#include "preferences/PVLTriggerListSupport.h"
#include "preferences/PVLTriggerPasteboard.h"
#include "preferences/PVLWindowFormService.h"
#include "presets/PVLJSONImporter.h"

#include <QHBoxLayout>
#include <QJsonArray>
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

// Gives null while there is no application delegate; the callers test for that and then leave the
// store alone.
pvl::ObjectContext* storeContext()
{
    PivolanAppDelegate* d = PivolanAppDelegate::shared();
    return d ? d->managedObjectContext() : nullptr;
}

// The search text is lowered before it is compared with this, which makes the match ignore case.
QString lowerPlain(const pvl::PVLRichText& text)
{
    return text.plainText().toLower();
}

} // namespace

// ---- table

void PVLLevel1TableView::keyPressEvent(QKeyEvent* event)
{
    // The shared routing sees the key first; only a key it does not take goes on to the base
    // table.
    if (PVLTriggerListSupport::routeListKey(qobject_cast<PVLLevel1VC*>(listDelegate()), event))
        return;
    PVLPreferencesTableView::keyPressEvent(event);
}

// ---- set-up

PVLLevel1VC::PVLLevel1VC(QWidget* parent) : PVLPreferencesBaseVC(parent)
{
    // PVLInterfaceFiles::outlet() finds objects by object name, so changing one of the names set
    // in this constructor breaks a lookup by the old name.
    setObjectName(QStringLiteral("PVLLevel1VC"));
    m_table = new PVLLevel1TableView(this);
    m_table->setObjectName(QStringLiteral("level1TableView"));
    // The model asks back here for a row's content and names the level-one table, so its rows are
    // made with level 1.
    m_model =
        new PVLTriggerListModel([this](const Gesture* g) { return createTriggerCellForTrigger(g, m_table); }, this);
    m_searchField = new PVLSearchField(this);
    m_searchField->setObjectName(QStringLiteral("level1SearchField"));
    m_searchField->setPlaceholderText(pvl::localizedString("Search"));
    m_searchField->hide();
    const auto button = [this](const char* name, const QString& text, QStyle::StandardPixmap icon) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setToolTip(text);
        b->setIcon(style()->standardIcon(icon));
        b->setAutoRaise(true);
        return b;
    };
    m_searchButton = button("level1SearchButton", pvl::localizedString("Search"), QStyle::SP_FileDialogContentsView);
    m_addTriggerButton =
        button("level1AddTriggerButton", pvl::localizedString("Add Trigger"), QStyle::SP_FileDialogNewFolder);
    // A tool button in its default style shows its text only when it has no icon, so the icon set
    // by the helper is removed for the "+" to appear. The tooltip keeps the full words.
    m_addTriggerButton->setIcon(QIcon());
    m_addTriggerButton->setText(QStringLiteral("+"));
    m_addGroupButton = button("addNewGroupButton", pvl::localizedString("Add Group"), QStyle::SP_DirIcon);
    m_deleteButton = button("deleteButton", pvl::localizedString("Delete"), QStyle::SP_TrashIcon);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 2, 4, 2);
    bar->addWidget(m_searchField, 1);
    bar->addWidget(m_searchButton);
    bar->addStretch(1);
    bar->addWidget(m_addGroupButton);
    bar->addWidget(m_deleteButton);
    bar->addWidget(m_addTriggerButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_table, 1);
    layout->addLayout(bar);

    connect(m_searchButton, &QToolButton::clicked, this, [this] { startSearch(); });
    connect(m_addTriggerButton, &QToolButton::clicked, this, [this] { addNewTrigger(this); });
    connect(m_addGroupButton, &QToolButton::clicked, this, [this] { addNewGroup(); });
    connect(m_deleteButton, &QToolButton::clicked, this, [this] { deleteSelection(); });

    // Read once; a later change has to come through setAlwaysShowPresetIndicators(), which also
    // refreshes the rows.
    m_alwaysShowPresetIndicators =
        pvl::UserDefaults::standard().boolForKey(QStringLiteral("PVLAlwaysShowPresetIndicators"));
    setupTableView();
    setupNotifications();
}

// The debounced callback holds a plain pointer to this object. Clearing the shared flag and
// cancelling the timer each keep it from calling into a destroyed controller.
PVLLevel1VC::~PVLLevel1VC()
{
    *m_alive = false;
    m_debounceShowGroupBlock.cancel();
}

// Wraps afterDelay() so that callbacks need no captures: they get the controller as their argument
// and read its members when they run, not when they are queued.
void PVLLevel1VC::after(double delay, std::function<void(PVLLevel1VC&)> fn)
{
    afterDelay(delay, [this, fn = std::move(fn)] { fn(*this); });
}

void PVLLevel1VC::setupTableView()
{
    // The delegate asks for the level through a function because the root window controller can
    // arrive later, in updateRootWC(). Without one the answer is -1.
    PVLTriggerListSupport::configureTable(
        m_table, m_model,
        new PVLTriggerCellDelegate(m_table, [this] { return rootWC() ? rootWC()->lastSelectedTableViewLevel() : -1; }),
        this);
    connect(m_table, &QAbstractItemView::doubleClicked, this, [this] { doubleClickAction(); });
    // Has to follow configureTable(): a view gets its selection model together with its model, and
    // the constructor has not set one itself.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tableViewSelectionDidChange(m_table); });
    m_drops = new PVLTableDrops(m_table, this);
}

void PVLLevel1VC::setupNotifications()
{
    pvl::NotificationCenter& center = pvl::NotificationCenter::defaultCenter();
    const auto observe = [&](const char* name, std::function<void(const pvl::Notification&)> fn) {
        // No sender is named for these observations, so the focus and search handlers compare
        // n.object with their own widgets.
        m_observers.emplace_back(center, center.addObserver(QLatin1String(name), nullptr, std::move(fn)));
    };
    observe(N::kPresetImportFinished, [this](const pvl::Notification&) { appChanged(); });
    observe(N::kSelectedAppChanged, [this](const pvl::Notification&) { appChanged(); });
    observe(N::kSelectedTriggerTypeChanged, [this](const pvl::Notification&) { triggerTypeChanged(); });
    observe(N::kSearchFieldBecameInActive, [this](const pvl::Notification& n) { searchFieldBecameInActive(n); });
    observe(N::kTableFocused, [this](const pvl::Notification& n) { tableFocused(n); });
    // Only the user's own edits of the field filter (setting its text from code does not).
    connect(m_searchField, &QLineEdit::textEdited, this, [this] { controlTextDidChange(); });
}

void PVLLevel1VC::setAlwaysShowPresetIndicators(bool on)
{
    m_alwaysShowPresetIndicators = on;
    // The flag is read while a cell is made, so rows already shown change only when they are
    // refreshed.
    m_model->refreshAll();
}

bool PVLLevel1VC::tableIsFirstResponder() const
{
    // Asks the window instead of the application: a window remembers its focus widget while
    // another window is active, so the table still counts as focused then.
    return m_table->window()->focusWidget() == m_table;
}

// Not a plain query: it asks the split view to show the column. Callers use the result to decide
// whether the action list is worth telling, and false also covers a missing root or split view.
bool PVLLevel1VC::showActionColumn()
{
    PVLRootPreferencesWC* root = rootWC();
    PVLMainSplitViewController* split = root ? root->mainSplitViewController() : nullptr;
    return split && split->showActionColumn();
}

// The action column is looked up at each call and reached through its interface, so the call does
// nothing while the column is absent or does not offer PVLActionListUpdates.
void PVLLevel1VC::tellActionList()
{
    PVLRootPreferencesWC* root = rootWC();
    if (auto* actions =
            root ? dynamic_cast<PVLActionListUpdates*>(root->columnController(QStringLiteral("PVLLevel3VC"))) : nullptr)
        actions->firstLevelDataChanged(false);
}

// ---- cells

PVLTriggerCellContent PVLLevel1VC::createTriggerCellForTrigger(const Gesture* trigger, const QWidget* inTable) const
{
    PVLTriggerCellContext context;
    context.dark = pvl::PVLData::isDarkMode(&palette());
    const PVLRootPreferencesWC* root = rootWC();
    // The level follows from the table that will show the cell: 1 for this list, 2 for the table
    // of the open group list. With another table, or without a root to ask, the context keeps its
    // default level.
    if (inTable == m_table) {
        context.level = 1;
    } else if (root) {
        if (auto* groups = dynamic_cast<PVLGroupListOpening*>(root->columnController(QStringLiteral("PVLLevel2VC"))))
            if (groups->level2TableView() == inTable)
                context.level = 2;
    }
    context.alwaysShowPresetIndicators = m_alwaysShowPresetIndicators;
    if (root)
        context.otherImages = root->otherImages();
    context.baseFont = inTable ? inTable->font() : font();
    return PVLTriggerCellView::cellForTrigger(trigger, context);
}

QString PVLLevel1VC::placeholderTitle() const
{
    const PVLRootPreferencesWC* root = rootWC();
    const PVLTopMenuColumn* menu = root ? root->topMenu() : nullptr;
    const PVLAppListColumn* apps = root ? root->appList() : nullptr;
    const APP* app = apps ? apps->selectedApp() : nullptr;
    const QString className =
        pvl::PVLData::getTriggerDescriptionStringForTriggerType(menu ? menu->selectedTriggerType() : 0);
    QString appName = app ? pvl::AppResolver::shownName(app->bundleIdentifier(), app->name()) : QString();
    // The app that stands for all apps is shown under a fixed title, whatever its own name is.
    if (app && app->bundleIdentifier() == APP::globalBundleIdentifier())
        appName = pvl::localizedString("All Apps");
    QString title = pvl::localizedString("Add first %@ for\n %@");
    // Each pass replaces the first %@ still left, so the trigger type goes in first and the app
    // second. With "Swipe" and "All Apps" the English text becomes "Add first Swipe for", a line
    // break and "All Apps". Without a selected app the second place is filled with nothing.
    for (const QString& part : {className, appName}) {
        const qsizetype at = title.indexOf(QStringLiteral("%@"));
        if (at >= 0)
            title.replace(at, 2, part);
    }
    return title;
}

// Callers run this after they have put new rows in the model. The placeholder title is worked out
// again each time, so it follows the selected app and trigger type.
void PVLLevel1VC::installRowWidgets()
{
    PVLTriggerListSupport::installRowWidgets(
        m_table, m_model, this, QStringLiteral("PVLFormNoTrigger"), placeholderTitle(), [this] { addNewTrigger(this); },
        [this] { addNewTriggerToBottom(); });
}

// ---- fetching

void PVLLevel1VC::updateRootWC(const pvl::Notification& n)
{
    // The set-up below runs only on the change from no root to a root. The old state has to be
    // read before the base call stores the new root, or the two could not be told apart.
    const bool had = rootWC();
    PVLPreferencesBaseVC::updateRootWC(n);
    PVLRootPreferencesWC* root = rootWC();
    if (had || !root)
        return;
    m_table->setContextMenu(root->window() ? root->window()->findChild<QMenu*>(QStringLiteral("rightClickMenu"))
                                           : nullptr);
    if (PVLWindowFormService* forms = root->windowFormService())
        forms->loadConfigurationForCurrentSelection();
}

void PVLLevel1VC::showButtons(bool addAndDelete, bool search)
{
    for (QToolButton* b : {m_addTriggerButton, m_addGroupButton, m_deleteButton})
        b->setVisible(addAndDelete);
    m_searchButton->setVisible(search);
}

// Fetches the root triggers again and brings the model in line. m_fetched keeps the whole result,
// while m_level1Triggers is the list on show and may be narrowed by the search. Deleted objects
// that the fetch still returns are left out, so later code does not meet them.
void PVLLevel1VC::updateCurrentTriggersWithoutReload()
{
    PVLRootPreferencesWC* root = rootWC();
    m_fetched.clear();
    if (root)
        for (Gesture* g : root->fetchCurrentRootTriggers())
            if (!g->isDeleted())
                m_fetched << g;
    m_level1Triggers = m_fetched;
    // While a search is active its snapshot follows the store: new triggers join it,
    // deleted ones leave it.
    if (m_level1TriggersTemp) {
        QStringList ids;
        for (const Gesture* g : m_fetched)
            ids << g->uniqueIdentifier();
        m_level1TriggersTemp = ids;
    }
    PVLMainSplitViewController* split = root ? root->mainSplitViewController() : nullptr;
    if (!m_level1Triggers.isEmpty()) {
        m_showNoTriggerCell = false;
        m_table->setAlternatingRowColors(true);
        showButtons(true, m_searchField->isHidden());
        // The trigger is read when the callback runs, so a selection made in the meantime counts.
        // A group shows all columns and a configured trigger the action column; for anything else
        // the columns stay as they are.
        after(0, [](PVLLevel1VC& self) {
            PVLRootPreferencesWC* r = self.rootWC();
            PVLMainSplitViewController* s = r ? r->mainSplitViewController() : nullptr;
            if (!s)
                return;
            if (isGroup(self.m_selectedFirstLevelTrigger))
                s->showAll();
            else if (pvl::PVLData::isConfiguredTrigger(self.m_selectedFirstLevelTrigger))
                s->showActionColumn();
        });
    } else {
        if (root) {
            // An empty list leaves nothing to edit, so the window's selection is emptied too.
            // Which columns stay depends on where the user was last: from level 1 only the first
            // remains, from another level the last one as well.
            root->setMultiSelectedOverallTriggers({});
            root->setSelectedOverallTrigger(nullptr);
            if (split) {
                if (root->lastSelectedTableViewLevel() == 1)
                    split->hideAllButFirstColumn();
                else
                    split->hideAllButFirstAndLastColumn();
            }
        }
        m_showNoTriggerCell = true;
        m_table->setAlternatingRowColors(false);
        showButtons(false, m_searchField->isHidden());
    }
    if (!m_searchField->text().isEmpty()) {
        // Text in the search field sends the new list through the filter, which resets the model,
        // installs the row widgets and selects a row itself. Going on to the sync below would show
        // the unfiltered rows.
        filterTriggersWithString(m_searchField->text().toLower());
        return;
    }
    m_model->syncTo(m_level1Triggers, m_showNoTriggerCell);
    installRowWidgets();
}

QList<int> PVLLevel1VC::selectedRows() const
{
    return m_table->selectedRowNumbers();
}

void PVLLevel1VC::selectRows(const QList<int>& rows)
{
    m_table->selectRowNumbers(rows);
}

QList<Gesture*> PVLLevel1VC::selectedTriggers() const
{
    QList<Gesture*> out;
    // Row numbers at or past the end of the list are not triggers, such as the row for adding.
    // With three triggers, the rows 1 and 3 give only the trigger of row 1. The result can
    // therefore be shorter than the selection.
    for (int row : selectedRows())
        if (row < m_level1Triggers.size() && !m_showNoTriggerCell)
            out << m_model->triggerAt(row);
    out.removeAll(nullptr);
    return out;
}

// More lenient than selectedTriggers(): a row past the end gives the last trigger, so with three
// triggers row 5 gives that of row 2. The placeholder, an empty list and a negative row give null,
// which callers must expect.
Gesture* PVLLevel1VC::triggerForSelectedRow(int row) const
{
    if (m_showNoTriggerCell || m_level1Triggers.isEmpty() || row < 0)
        return nullptr;
    if (row >= m_level1Triggers.size())
        return m_level1Triggers.last();
    return m_model->triggerAt(row);
}

void PVLLevel1VC::reloadTableViewKeepingSelection()
{
    updateCurrentTriggersWithoutReload();
    // Noted before the reset, which clears a view's selection. What is kept is the row number, not
    // the trigger: if the list has changed above it, the same row may now hold another trigger.
    const QList<int> rows = selectedRows();
    m_model->resetTo(m_level1Triggers, m_showNoTriggerCell);
    installRowWidgets();
    if (!rows.isEmpty())
        selectRows(rows);
}

// Ends a search and reloads in one queued step. Snapshot and text have to be cleared before the
// reload, which would otherwise filter the new list with the old text. The list is still the old
// one when this returns, so callers that need the new one queue their own step behind it.
void PVLLevel1VC::updateCurrentTriggers()
{
    after(0, [](PVLLevel1VC& self) {
        self.m_level1TriggersTemp.reset();
        self.m_searchField->setText(QString());
        self.m_searchField->hide();
        self.showButtons(true, true);
        self.reloadTableViewKeepingSelection();
    });
}

void PVLLevel1VC::updateAppearance(const pvl::Notification&)
{
    reloadTableViewKeepingSelection();
}

void PVLLevel1VC::updateSelectedCell()
{
    if (outlineModeEnabled())
        return;
    // Refreshes every selected row; the action list is told only for a configured trigger, and
    // only once its column is showing.
    m_model->refreshRows(selectedRows());
    if (pvl::PVLData::isConfiguredTrigger(m_selectedFirstLevelTrigger) && showActionColumn())
        tellActionList();
}

// Unlike updateSelectedCell() this refreshes just the first selected row, and it works in outline
// mode too.
void PVLLevel1VC::updateSelectedCellWithoutNotification()
{
    const QList<int> rows = selectedRows();
    if (!rows.isEmpty())
        m_model->refreshRows({rows.first()});
    if (pvl::PVLData::isConfiguredTrigger(m_selectedFirstLevelTrigger) && showActionColumn())
        tellActionList();
}

// ---- search

void PVLLevel1VC::startSearch()
{
    // The field is shown before it is given the focus, since a hidden widget cannot take the
    // keyboard at once. The snapshot for the search is not taken here but at the first edit.
    m_searchField->show();
    showButtons(false, false);
    m_searchField->setFocus(Qt::OtherFocusReason);
}

void PVLLevel1VC::controlTextDidChange()
{
    // The first edit of a search keeps the current list as its snapshot, and later edits leave it
    // alone. It is what allows "ab" shortened to "a" to bring back rows that "ab" had removed.
    if (!m_level1TriggersTemp) {
        PVLLog("NEWUI", "resetting temp");
        QStringList ids;
        for (const Gesture* g : m_level1Triggers)
            ids << g->uniqueIdentifier();
        m_level1TriggersTemp = ids;
    }
    filterTriggersWithString(m_searchField->text().toLower());
}

void PVLLevel1VC::applySearchSnapshot()
{
    // The snapshot holds identifiers: a trigger deleted meanwhile is not there any more.
    QHash<QString, Gesture*> live;
    for (Gesture* g : m_fetched)
        if (!g->isDeleted())
            live.insert(g->uniqueIdentifier(), g);
    m_level1Triggers.clear();
    // Going through the identifiers and not through the hash keeps the order the list had when the
    // snapshot was made.
    for (const QString& id : m_level1TriggersTemp.value_or(QStringList()))
        if (Gesture* g = live.value(id))
            m_level1Triggers << g;
}

void PVLLevel1VC::filterTriggersWithString(const QString& text)
{
    Gesture* remembered = nullptr;
    // The trigger to keep is looked up before the list and the model are replaced, because its row
    // number means nothing afterwards. With no selection the first row counts as the edited one.
    if (!m_level1Triggers.isEmpty()) {
        const QList<int> rows = selectedRows();
        remembered = triggerForSelectedRow(rows.isEmpty() ? 0 : rows.first());
    }
    // Each filtering starts from the full set and not from the previous result, so a match lost to
    // a longer text can return.
    if (m_level1TriggersTemp)
        applySearchSnapshot();
    else
        m_level1Triggers = m_fetched;
    // One of the two descriptions containing the text is enough. An empty text skips the test and
    // keeps the whole set.
    if (!text.isEmpty()) {
        QList<Gesture*> matching;
        for (Gesture* g : std::as_const(m_level1Triggers))
            if (lowerPlain(pvl::PVLData::getDetailDescriptionForTrigger(g)).contains(text) ||
                lowerPlain(pvl::PVLData::newGestureDescriptionForGesture(g)).contains(text))
                matching << g;
        m_level1Triggers = matching;
    }
    m_model->resetTo(m_level1Triggers, m_showNoTriggerCell);
    installRowWidgets();
    selectEditedTriggerOrFirst(remembered);
}

void PVLLevel1VC::selectEditedTriggerOrFirst(Gesture* edited)
{
    // The highlighted row is always the trigger whose form is shown: the edited one where
    // the list still holds it, else the first row, which then becomes the edited one.
    if (const qsizetype row = m_level1Triggers.indexOf(edited); edited && row >= 0)
        selectRows({int(row)});
    else if (!m_level1Triggers.isEmpty() && !m_showNoTriggerCell)
        selectRows({0});
    else
        return;
    // The search field has the focus, so the table's own selection change did not reach
    // the form: it is told here.
    PVLRootPreferencesWC* root = rootWC();
    const QList<int> rows = selectedRows();
    // The update runs directly, without the debounce, and only when the selected row is not the
    // trigger the window already edits. Typing that leaves the same trigger selected therefore
    // does not reload its form.
    if (root && !rows.isEmpty() && triggerForSelectedRow(rows.first()) != root->selectedOverallTrigger())
        debouncedUpdate();
}

void PVLLevel1VC::searchFieldBecameInActive(const pvl::Notification& n)
{
    // Only this list's own field counts, and only when it was left empty; with text in it the
    // search stays open.
    if (n.object != m_searchField || !m_searchField->text().isEmpty())
        return;
    // The row is turned into a trigger while the filtered rows still stand, so the same trigger
    // can be selected in the full list.
    const QList<int> rows = selectedRows();
    Gesture* edited = triggerForSelectedRow(rows.isEmpty() ? 0 : rows.first());
    m_searchField->hide();
    showButtons(true, true);
    applySearchSnapshot();
    m_level1TriggersTemp.reset();
    // The list is empty here when the field was opened and left without typing, as no snapshot was
    // made then, or when no trigger of the snapshot is left. Both cases fall back to a new fetch.
    if (m_level1Triggers.isEmpty())
        updateCurrentTriggersWithoutReload();
    m_model->resetTo(m_level1Triggers, m_showNoTriggerCell);
    installRowWidgets();
    selectEditedTriggerOrFirst(edited);
}

// ---- selection

void PVLLevel1VC::tableViewSelectionDidChange(const void* sender)
{
    // Cancelled ahead of the early returns below, so an update armed by the previous selection
    // does not run on after this change.
    m_debounceShowGroupBlock.cancel();
    // tableFocused() passes other tables on to here as well. For those this list only refreshes
    // its selected row and does not take over the window's selection.
    if (sender != m_table) {
        after(0, [](PVLLevel1VC& self) { self.updateSelectedCellWithoutNotification(); });
        return;
    }
    PVLRootPreferencesWC* root = rootWC();
    PVLMainSplitViewController* split = root ? root->mainSplitViewController() : nullptr;
    if (split)
        split->showConfigColumn();
    const QList<int> rows = selectedRows();
    const int add = m_model->addRow();
    // The placeholder and the row for adding cannot stay selected. Clearing the selection signals
    // another change, which comes back here without rows. A negative number from addRow() means
    // there is no such row.
    if ((m_showNoTriggerCell && rows.contains(0)) || (add >= 0 && rows.contains(add))) {
        m_table->clearSelection();
        return;
    }
    // Selection changes made by code while the focus is elsewhere stop here and do not reach the
    // form. The very first one is let through, so the form is filled once after set-up. Code that
    // selects a row without the focus has to publish the trigger itself.
    if (!tableIsFirstResponder() && m_initialized)
        return;
    m_initialized = true;
    if (root)
        root->setLastSelectedTableViewLevel(1);
    if (m_showNoTriggerCell) {
        if (split) {
            split->hideActionColumn();
            split->hideGroupColumn();
        }
        return;
    }
    debounced();
}

void PVLLevel1VC::debounced()
{
    double delay = 0;
    // A recent click updates at once, and so does an empty selection or a table without the focus.
    // Otherwise the selection is taken to come from the keyboard and waits for kArrowDebounce;
    // each further change restarts the wait, so running through ten rows loads only the last.
    if (pvl::clock().absoluteTime() - m_table->lastClickTime() < kClickWindow)
        delay = 0;
    else if (!selectedRows().isEmpty() && tableIsFirstResponder())
        delay = kArrowDebounce;
    m_debounceShowGroupBlock.cancel();
    m_debounceShowGroupBlock = pvl::clock().callAfter(delay, [alive = std::weak_ptr<bool>(m_alive), self = this] {
        const auto a = alive.lock();
        if (a && *a)
            self->debouncedUpdate();
    });
}

// Arms the update again although the selection itself has not changed.
void PVLLevel1VC::forceUpdateOnKeyUp()
{
    m_debounceShowGroupBlock.cancel();
    debounced();
}

// Hands the table's selection to the root controller, the form and the action list. The root's
// selected trigger has to be set before the form is reloaded, because the form service is given no
// trigger and works from the current selection. The rows are read here and not when the timer was
// armed, so the latest selection counts.
void PVLLevel1VC::debouncedUpdate()
{
    PVLRootPreferencesWC* root = rootWC();
    if (!root)
        return;
    PVLWindowFormService* forms = root->windowFormService();
    const QList<int> rows = selectedRows();
    // With several rows there is no single trigger: both single-trigger fields become null and the
    // root gets the list instead. The other path empties that list, so the two kinds of selection
    // do not exist side by side.
    if (rows.size() >= 2) {
        const QList<Gesture*> triggers = selectedTriggers();
        m_selectedFirstLevelTrigger = nullptr;
        root->setSelectedOverallTrigger(nullptr);
        root->setMultiSelectedOverallTriggers(triggers);
        tellActionList();
        if (forms)
            forms->forceReoadConfigurationForCurrentSelectionWithoutDebounce();
        return;
    }
    root->setMultiSelectedOverallTriggers({});
    Gesture* trigger = rows.isEmpty() ? nullptr : triggerForSelectedRow(rows.first());
    // This reads the stored trigger, which is why appChanged(), triggerTypeChanged() and
    // deleteSelection() clear it when it may no longer be valid.
    const bool same = trigger && m_selectedFirstLevelTrigger &&
        trigger->uniqueIdentifier() == m_selectedFirstLevelTrigger->uniqueIdentifier();
    // Selecting the same trigger again makes level 1 current and reloads the form, but leaves the
    // columns as they are.
    if (same) {
        root->setLastSelectedTableViewLevel(1);
        PVLLog("FORM", "SETTING LEVEL 1 TRIGGER");
        root->setSelectedOverallTrigger(m_selectedFirstLevelTrigger);
        if (forms)
            forms->forceReoadConfigurationForCurrentSelectionWithoutDebounce();
        tellActionList();
        return;
    }
    m_selectedFirstLevelTrigger = trigger;
    root->setSelectedOverallTrigger(trigger);
    // For a group the second column is left alone; doubleClickAction() opens it. Another trigger,
    // or none, has no children to list, so that column is folded away and the action list is
    // coloured for the two-column layout.
    if (isGroup(trigger)) {
        tellActionList();
    } else {
        if (pvl::PVLData::isConfiguredTrigger(trigger) && showActionColumn())
            tellActionList();
        root->setLevel2Collapsed(true);
        PVLMainSplitViewController* split = root->mainSplitViewController();
        if (split)
            split->hideGroupColumn();
        PVLRootPreferencesWC* r = root;
        if (auto* actions = dynamic_cast<PVLActionListUpdates*>(r->columnController(QStringLiteral("PVLLevel3VC")))) {
            actions->colorizeForTwoColLayout();
            actions->firstLevelDataChanged(false);
        }
    }
    if (forms)
        forms->forceReoadConfigurationForCurrentSelectionWithoutDebounce();
}

void PVLLevel1VC::tableFocused(const pvl::Notification& n)
{
    PVLRootPreferencesWC* root = rootWC();
    if (n.object == m_table && root) {
        // The focus came back to the level that was already current, so the form and the pending
        // update are left undisturbed.
        if (root->lastSelectedTableViewLevel() == 1)
            return;
        // Saved while the old level is still the current one, before the form turns to this list's
        // selection.
        if (PVLWindowFormService* forms = root->windowFormService())
            forms->saveIfNecessary();
        PVLLog("UI", "Level 1 Focused");
        root->setLastSelectedTableViewLevel(1);
        PVLMainSplitViewController* split = root->mainSplitViewController();
        const QList<int> rows = selectedRows();
        if (m_showNoTriggerCell) {
            if (split)
                split->hideActionColumn();
        } else if (rows.isEmpty()) {
            // Selecting the first row may already arm the update through the selection change, and
            // the call at the end arms it again. The debounce cancels the first, so only one runs.
            selectRows({0});
        } else {
            Gesture* t = triggerForSelectedRow(rows.first());
            if (isGroup(t) && !t->children().isEmpty()) {
                if (split)
                    split->showActionColumn();
            } else if (isGroup(t)) {
                tellActionList();
            } else if (pvl::PVLData::isConfiguredTrigger(t) && showActionColumn()) {
                tellActionList();
            }
        }
    }
    // Other tables' notifications arrive here too and are sorted out by the sender check there.
    tableViewSelectionDidChange(n.object);
}

void PVLLevel1VC::appChanged()
{
    // The trigger belongs to the previous app's list, so it is dropped before the calls below can
    // read it.
    m_selectedFirstLevelTrigger = nullptr;
    updateCurrentTriggers();
    updateSelectedCell();
    // Queued behind the reload that updateCurrentTriggers() has queued, so it works on the new
    // app's list. If the reload could restore a selection by row number, nothing is changed here.
    after(0, [](PVLLevel1VC& self) {
        if (self.m_level1Triggers.isEmpty() || !self.selectedRows().isEmpty())
            return;
        Gesture* first = self.m_level1Triggers.first();
        // The trigger is published by hand because the table need not have the focus after an app
        // change, and the selection handler then stops before it reaches the root.
        if (PVLRootPreferencesWC* root = self.rootWC())
            root->setSelectedOverallTrigger(first);
        self.m_selectedFirstLevelTrigger = first;
        self.selectRows({0});
        self.tellActionList();
    });
}

void PVLLevel1VC::triggerTypeChanged()
{
    m_selectedFirstLevelTrigger = nullptr;
    if (outlineModeEnabled())
        return;
    updateCurrentTriggers();
    // The focus is moved here so that selecting the first row below passes the focus test in
    // tableViewSelectionDidChange().
    m_table->setFocus(Qt::OtherFocusReason);
    updateSelectedCell();
    after(0, [](PVLLevel1VC& self) {
        PVLRootPreferencesWC* root = self.rootWC();
        if (!self.m_level1Triggers.isEmpty()) {
            self.selectRows({0});
            if (root)
                root->setSelectedOverallTrigger(self.m_level1Triggers.first());
        }
        // Outside the test for an empty list, so a trigger type without triggers reloads the form
        // as well.
        if (root)
            if (PVLWindowFormService* forms = root->windowFormService())
                forms->forceReoadConfigurationForCurrentSelectionWithoutDebounce();
    });
}

// ---- keyboard and columns

void PVLLevel1VC::doubleClickAction()
{
    PVLRootPreferencesWC* root = rootWC();
    if (!root)
        return;
    if (isGroup(m_selectedFirstLevelTrigger)) {
        root->setLastSelectedTableViewLevel(2);
        PVLLog("NEWUI", "open group %1", m_selectedFirstLevelTrigger->uniqueIdentifier());
        // An open group list is re-targeted; otherwise one slides in over this list.
        QObject* level2 = root->columnController(QStringLiteral("PVLLevel2VC"));
        if (!level2)
            level2 = PVLLevel2Segue::perform(this, root);
        // Both an open column and a new one are reached through the interface; a column that does
        // not offer it ends the action here.
        auto* groups = dynamic_cast<PVLGroupListOpening*>(level2);
        if (!groups)
            return;
        groups->firstLevelDataChanged(false, m_selectedFirstLevelTrigger);
        tellActionList();
        if (QWidget* table = groups->level2TableView())
            table->setFocus(Qt::OtherFocusReason);
        return;
    }
    // A trigger that is no group has nothing to open, so the focus is asked for through a
    // notification after a delay. The window is sent as its object, which lets observers tell
    // their own window from another. The root is looked up again because the callback runs later.
    after(kActivateFirstFocusDelay, [](PVLLevel1VC& self) {
        PVLRootPreferencesWC* r = self.rootWC();
        pvl::NotificationCenter::defaultCenter().post(QLatin1String(N::kActivateFirstFocus),
                                                      r ? static_cast<const void*>(r->window()) : nullptr);
    });
}

void PVLLevel1VC::moveRight()
{
    PVLRootPreferencesWC* root = rootWC();
    if (!root)
        return;
    const QList<int> rows = selectedRows();
    Gesture* t = rows.isEmpty() ? nullptr : triggerForSelectedRow(rows.first());
    QAbstractItemView* target = nullptr;
    // The first selected row decides the direction: a group leads into the group list, another
    // trigger or no selection into the actions.
    if (isGroup(t)) {
        root->setLastSelectedTableViewLevel(2);
        if (auto* groups = dynamic_cast<PVLGroupListOpening*>(root->columnController(QStringLiteral("PVLLevel2VC"))))
            target = qobject_cast<QAbstractItemView*>(groups->level2TableView());
    } else {
        root->setLastSelectedTableViewLevel(3);
        // A column offering the action-list interface is preferred; the root's level3() is asked
        // only when there is none.
        if (auto* actions = dynamic_cast<PVLActionListUpdates*>(root->columnController(QStringLiteral("PVLLevel3VC"))))
            target = qobject_cast<QAbstractItemView*>(actions->actionsTableView());
        else if (PVLLevel3Column* level3 = root->level3())
            target = level3->tableView();
    }
    if (!target)
        return;
    target->setFocus(Qt::OtherFocusReason);
    // A list with rows but no selection gets its first row selected, so the arrow keys have a
    // place to start. An existing selection is kept.
    if (target->selectionModel() && !target->selectionModel()->hasSelection() && target->model() &&
        target->model()->rowCount() > 0)
        target->selectionModel()->select(target->model()->index(0, 0),
                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void PVLLevel1VC::moveLeft()
{
    PVLRootPreferencesWC* root = rootWC();
    if (!root)
        return;
    // Level 0 is the app list, as 1 is this list, 2 the group list and 3 the actions.
    root->setLastSelectedTableViewLevel(0);
    if (QObject* apps = root->columnController(QStringLiteral("PVLAppListVC")))
        if (auto* table = apps->findChild<PVLPreferencesTableView*>())
            table->setFocus(Qt::OtherFocusReason);
}

// ---- adding

void PVLLevel1VC::addNewTrigger(QObject*)
{
    PVLRootPreferencesWC* root = rootWC();
    if (!root)
        return;
    // Armed before the paste, because the paste changes the selection and so starts the loading
    // this waits for. The trigger selected now is named as the exception, so that loading it again
    // does not count as the new one.
    if (PVLConfigurationVC* configuration = root->configurationVC()) {
        Gesture* selected = root->selectedOverallTrigger();
        configuration->setDoNotTriggerDoubleClickActionAfterLoadingForUUID(selected ? selected->uniqueIdentifier()
                                                                                    : QString());
        configuration->setTriggerDoubleClickActionAfterLoading(true);
    }
    root->resetTabStates();
    // Needed before the paste: insertData() reports the new selection to
    // tableViewSelectionDidChange(), which drops it while the focus is elsewhere.
    m_table->setFocus(Qt::OtherFocusReason);
    if (PVLMainSplitViewController* split = root->mainSplitViewController())
        split->showConfigColumn();
    const qint64 triggerClass = root->topMenu() ? root->topMenu()->selectedTriggerType() : 0;
    // A new trigger is written as data and takes the same path as pasted triggers, so it lands
    // below the selection and is selected there.
    pasteStringData(root->jsonDataForNewTriggerOfTriggerClass(triggerClass, 0));
    root->finishAddNewTrigger(triggerClass);
}

void PVLLevel1VC::addNewTriggerToBottom()
{
    // Selecting the last trigger makes pasteStringData() insert behind it: with three triggers,
    // row 2 is selected and the new one goes to position 3.
    if (!m_level1Triggers.isEmpty())
        selectRows({int(m_level1Triggers.size()) - 1});
    addNewTrigger(this);
    // Asked for only now, since the insertion has moved the row for adding down.
    if (const int add = m_model->addRow(); add >= 0)
        m_table->scrollTo(m_model->index(add, 0));
}

// Works like addNewTrigger() with the group type in place of 0, but does not arm the double-click
// action.
void PVLLevel1VC::addNewGroup()
{
    PVLRootPreferencesWC* root = rootWC();
    if (!root)
        return;
    root->resetTabStates();
    m_table->setFocus(Qt::OtherFocusReason);
    const qint64 triggerClass = root->topMenu() ? root->topMenu()->selectedTriggerType() : 0;
    pasteStringData(root->jsonDataForNewTriggerOfTriggerClass(triggerClass, kGroupType));
    root->finishAddNewTrigger(triggerClass);
}

void PVLLevel1VC::pasteStringData(const QByteArray& data)
{
    const QList<int> rows = selectedRows();
    int row = int(m_level1Triggers.size());
    // The new rows go below the last of the selected row numbers, or to the end when nothing is
    // selected. With three triggers and the rows 0 and 1 selected that is min(2, 3) = 2; the upper
    // limit keeps a selected row past the triggers from giving a position beyond the end.
    if (!rows.isEmpty() && !m_showNoTriggerCell)
        row = std::min(rows.last() + 1, int(m_level1Triggers.size()));
    insertData(data, row);
}

// Imports the records into the master preset and the selected app, puts each in its place, then
// fetches the list and selects the new rows. Returns the imported triggers, or an empty list when
// the delegate, the app or the preset is missing.
QList<Gesture*> PVLLevel1VC::insertData(const QByteArray& data, int atRow)
{
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    PVLRootPreferencesWC* root = rootWC();
    APP* app = root && root->appList() ? root->appList()->selectedApp() : nullptr;
    Preset* master = delegate ? delegate->masterPreset() : nullptr;
    QList<Gesture*> inserted;
    if (!delegate || !app || !master)
        return inserted;
    // Data that holds no records becomes an empty array: nothing is imported and the list is only
    // fetched again.
    const QJsonArray records = PVLTriggerPasteboard::recordsFromText(data).value_or(QJsonArray());
    PVLJSONImporter importer;
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (!records.at(i).isObject())
            continue;
        Gesture* t = importer.importTriggerAndApp(records.at(i).toObject(), master, app);
        if (!t)
            continue;
        // The offset counts imported triggers and not array places, so a skipped record leaves no
        // gap. With atRow 2 and three records of which the second fails, the others go to 2 and 3.
        moveGestureWithUUID(t->uniqueIdentifier(), atRow + int(inserted.size()), t);
        inserted << t;
    }
    QList<int> rows;
    {
        // The new rows become the selection; the change is reported once, below.
        const QSignalBlocker block(m_table->selectionModel());
        updateCurrentTriggersWithoutReload();
        // The rows are looked up in the new list because the fetch may have changed it. A trigger
        // hidden by an active search has no row and is left out of the selection, though it is
        // still returned.
        for (Gesture* t : std::as_const(inserted))
            if (const qsizetype row = m_level1Triggers.indexOf(t); row >= 0)
                rows << int(row);
        if (!rows.isEmpty())
            selectRows(rows);
    }
    if (!rows.isEmpty())
        tableViewSelectionDidChange(m_table);
    return inserted;
}

// Places a trigger at a position in this list. The function passed to moveInList() supplies a
// trigger that is not in the list yet, and the model is synced only when the helper reports
// through listed that the list holds the trigger. Gives null when none is found.
Gesture* PVLLevel1VC::moveGestureWithUUID(const QString& uuid, int position, Gesture* imported)
{
    bool listed = false;
    Gesture* moved = PVLTriggerListSupport::moveInList(
        m_level1Triggers, uuid, position,
        [&]() -> Gesture* {
            // Not a root row here: a just-imported trigger, or an item taken out of its group.
            Gesture* adopted = imported ? imported : findGestureWithUUID(uuid);
            if (!adopted)
                return nullptr;
            if (Gesture* parent = adopted->parent()) {
                // Both ends of the link are undone before the group list is told, so that it
                // reloads without the item.
                parent->removeChildrenObject(adopted);
                adopted->setParent(nullptr);
                if (PVLRootPreferencesWC* root = rootWC())
                    if (auto* groups =
                            dynamic_cast<PVLGroupListOpening*>(root->columnController(QStringLiteral("PVLLevel2VC"))))
                        groups->firstLevelDataChanged(false, adopted);
            }
            return adopted;
        },
        &listed);
    if (listed)
        m_model->syncTo(m_level1Triggers, m_showNoTriggerCell);
    return moved;
}

// Asks the store and not this list, which is how a trigger inside a group is found. Gives null for
// an empty identifier, without a store, and when nothing matches.
Gesture* PVLLevel1VC::findGestureWithUUID(const QString& uuid)
{
    pvl::ObjectContext* c = storeContext();
    if (!c || uuid.isEmpty())
        return nullptr;
    return c
        ->fetch<Gesture>(
            pvl::FetchRequest(QStringLiteral("Gesture"),
                              pvl::Predicate::fromFormat(QStringLiteral("uniqueIdentifier == %@"), QVariantList{uuid})))
        .value(0);
}

// ---- deleting

bool PVLLevel1VC::deleteSelection()
{
    PVLRootPreferencesWC* root = rootWC();
    // The placeholder row does not count as a selection. With nothing selected the list is only
    // fetched again and the result is false.
    const QList<int> rows = m_showNoTriggerCell ? QList<int>() : selectedRows();
    bool deleted = false;
    if (rows.isEmpty()) {
        updateCurrentTriggersWithoutReload();
    } else if (pvl::ObjectContext* context = storeContext()) {
        // Collected before the first deletion, while the row numbers still belong to these
        // triggers.
        const QList<Gesture*> doomed = selectedTriggers();
        for (Gesture* g : doomed)
            context->deleteObject(g);
        // The window's selection never points at a deleted trigger, even when no row
        // takes its place below.
        if (doomed.contains(m_selectedFirstLevelTrigger))
            m_selectedFirstLevelTrigger = nullptr;
        if (root) {
            if (doomed.contains(root->selectedOverallTrigger()))
                root->setSelectedOverallTrigger(nullptr);
            root->setMultiSelectedOverallTriggers({});
        }
        {
            // Blocked so that the refresh and the clearing do not start updates of their own. The
            // block ends before a new row is selected, because that change has to be reported.
            const QSignalBlocker block(m_table->selectionModel());
            updateCurrentTriggersWithoutReload();
            m_table->clearSelection();
        }
        // The list can also be empty because an active search matches nothing more;
        // updateCurrentTriggers() then ends the search and shows the remaining triggers.
        if (m_level1Triggers.isEmpty()) {
            updateCurrentTriggers();
            if (root) {
                root->setMultiSelectedOverallTriggers({});
                root->setSelectedOverallTrigger(nullptr);
                if (PVLMainSplitViewController* split = root->mainSplitViewController())
                    split->hideActionColumn();
            }
            tellActionList();
        } else if (const int above = rows.first() - 1; above >= 0 && above < m_level1Triggers.size()) {
            // The row above the topmost deleted one takes over: after rows 2 and 3 are deleted
            // that is row 1.
            selectRows({above});
        } else if (root) {
            // Deleting from row 0 gives -1 for the row above, so no row is selected and no change
            // is signalled. The form is therefore made to reload here, or it would go on showing
            // the deleted trigger.
            if (PVLWindowFormService* forms = root->windowFormService())
                forms->loadConfigurationForCurrentSelectionForceReload(true);
        }
        deleted = true;
    }
    // Reached whether or not a trigger was deleted.
    PVLTriggerListSupport::keepListChange(root);
    return deleted;
}
