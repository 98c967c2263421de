/*
 * Puts a strip of controls under the trigger tables and keeps it in step with the selected row.
 * The constructor walks the tab list and builds the strips; selection changes, model resets and
 * store changes then lead to refresh(), which reads the row and fills the controls. In the other
 * direction a control looks the selected row up again when it is used, and writes it directly or
 * passes the work to the window. While refresh() fills the controls m_updating is set, and
 * handlers that test it ignore what arrives. The tables need their models before construction,
 * because the signals are connected then.
 */
#include "legacyprefs/PVLLegacyRowEditor.h"

#include "app/PVLActionTarget.h"
#include "app/PivolanAppDelegate.h"
#include "app/ui/OTTreeController.h"
#include "app/ui/PVLImageHelpers.h"
#include "input/mouse/PVLEventHandler.h"
#include "input/mouse/PVLMouseClickRecognizer.h"
#include "legacyprefs/PVLLegacySheetDispatch.h"
#include "legacyprefs/PVLLegacyTriggerTables.h"
#include "legacyprefs/PVLPopupButton.h"
#include "legacyprefs/WindowController.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/ObjectsDidChange.h"
#include "preferences/ConfigDicts/PVLFormConfigKeyboard.h"
#include "preferences/PVLPreferencesEnvironment.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Tab numbers and trigger classes are separate numberings: keyboard rows sit on tab 2 and carry
// class 9. The tab numbers also index m_controls.
constexpr int kRowEditorKeyboardTab = 2;
constexpr qint64 kRowEditorKeyboardClass = 9;
constexpr int kRowEditorRemoteTab = 5;
constexpr int kRowEditorOtherTriggersTab = 7;
constexpr int kRowEditorTouchBarTab = 10;
// A row of this type is a key sequence, so refresh() leaves the shortcut recorder empty for it
// even when the row holds a key code.
constexpr qint64 kRowEditorKeySequenceType = 624;
const char* const kRowEditorKeyboardTabKey = "PVLSelectedKeyboardTabIndex";

// The entries of a trigger table's context menu: title, the window's operation, and the
// operation the remote-control tab runs instead (null: the same).
struct RowMenuEntry
{
    // Becomes the item's object name, which stays the same whatever language the title is shown
    // in.
    const char* name;
    const char* title;
    const char* operation;
    const char* remoteOperation;
};
// Operations are matched by their text: makeRowMenu() compares them with a literal
// "configureCurrentAction:", so that string has to change in both places or not at all. Delete is
// the one entry with a remote operation: tab 5 runs deleteRemoteAppAction:, the other tabs
// deleteSelectedAndItsChildren:.
constexpr RowMenuEntry kRowMenu[] = {
    {"configureAction", "Configure Action…", "configureCurrentAction:", nullptr},
    {"triggerSettings", "Trigger Settings…", "showGestureTraitsSheet:", nullptr},
    {"attachAction", "Attach Additional Action", "addAdditionalAction:", nullptr},
    {"deleteTrigger", "Delete", "deleteSelectedAndItsChildren:", "deleteRemoteAppAction:"},
};

// Sets no text: the caller or a later refresh() supplies it. The accessible name doubles as the
// tool tip and stays fixed while the text follows the row.
QPushButton* makeRowEditorButton(QWidget* parent, const QString& name, const QString& accessibleName)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setAccessibleName(accessibleName);
    b->setToolTip(accessibleName);
    return b;
}

// Null while there is no application delegate. The editor then registers no change observer and is
// refreshed by its tables and its own handlers alone.
pvl::ObjectContext* rowEditorContext()
{
    PivolanAppDelegate* d = PivolanAppDelegate::shared();
    return d ? d->managedObjectContext() : nullptr;
}

void rowEditorSave()
{
    if (PivolanAppDelegate* d = PivolanAppDelegate::shared())
        d->saveAction();
}

} // namespace

// The position in this list is not the tab number: there is no entry for tab 6, so the seventh
// entry is tab 7. Go by the tab field. A tab left out gets no strip, and the accessors return null
// for it. The highest number here must stay below PVLLegacyTabs::kCount, since build() indexes
// m_controls without a check.
const QList<PVLLegacyRowEditor::Tab>& PVLLegacyRowEditor::tabs()
{
    using enum TriggerControl;
    static const QList<Tab> rows{
        {0, Picker, PVLPopupButton::kMagicMousePicker},
        {1, Picker, PVLPopupButton::kTrackpadPicker},
        {2, ShortcutRecorder, 0},
        {3, ClickRecognizer, 0},
        // Plug-in rows: the plug-in names their trigger, the user chooses the action.
        {4, None, 0},
        {5, RemoteName, PVLPopupButton::kRemotePicker},
        {7, Picker, PVLPopupButton::kOtherTriggersPicker},
        {8, DrawingRecorder, 0},
        {9, Selector, kTriggersMode},
        // The Touch Bar tab chooses its item type with its own pop-up.
        {10, None, 0},
    };
    return rows;
}

// The strips are built before the observer is registered, so a change notice finds the controls in
// place. The window must already have its tables and tab view, as build() skips a tab whose table
// or page layout is absent.
PVLLegacyRowEditor::PVLLegacyRowEditor(WindowController& window) : QObject(&window), m_window(window)
{
    setObjectName(QStringLiteral("legacyRowEditor"));
    for (const Tab& tab : tabs())
        build(tab);
    // The callback holds a weak reference to m_alive and tests it before touching the editor, so a
    // notice that comes during or after destruction does nothing.
    if (pvl::ObjectContext* context = rowEditorContext())
        m_changeObserver = pvl::addObjectsDidChangeObserver(
            *context, [alive = std::weak_ptr<bool>(m_alive), this](const pvl::ObjectsDidChange& change) {
                if (const auto a = alive.lock(); a && *a)
                    objectsChanged(change);
            });
}

// The flag is cleared first, which silences the observer and a file panel that is still open. The
// context is asked for again and may be gone by now; the observer then can't be removed here, and
// the cleared flag is what keeps its callback from using the editor. An observer number of -1
// means none was registered.
PVLLegacyRowEditor::~PVLLegacyRowEditor()
{
    *m_alive = false;
    if (pvl::ObjectContext* context = rowEditorContext(); context && m_changeObserver >= 0)
        pvl::removeObjectsDidChangeObserver(*context, m_changeObserver);
}

// Goes from the table's selection to the store object behind it. With several rows selected the
// first one returned counts. The result is null without a table, a selection or a represented
// object, and also when the object is not a Gesture. Callers ask again for each event instead of
// keeping the pointer, because the row can be deleted in between.
Gesture* PVLLegacyRowEditor::rowOfTab(int tab) const
{
    QTreeView* table = m_window.tableView(tab);
    if (!table || !table->selectionModel())
        return nullptr;
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return nullptr;
    const QVariant object = rows.first().data(OTTreeController::RepresentedObjectRole);
    // QVariant matches the exact pointer type, so the object has to be stored as a const
    // KeyValueObject pointer. The dynamic cast below then sorts out objects of other classes, and
    // the const is cast away because the handlers write to the row.
    if (object.metaType() != QMetaType::fromType<const pvl::KeyValueObject*>())
        return nullptr;
    return const_cast<Gesture*>(dynamic_cast<const Gesture*>(object.value<const pvl::KeyValueObject*>()));
}

// Like the accessors below, returns null for a number outside the tabs, for a tab without this
// control, and once Qt has destroyed the widget, since the slots are QPointers.
QPushButton* PVLLegacyRowEditor::triggerButton(int tab) const
{
    return tab >= 0 && tab < PVLLegacyTabs::kCount ? m_controls[size_t(tab)].trigger.data() : nullptr;
}

PVLPopupButton* PVLLegacyRowEditor::triggerPicker(int tab) const
{
    return tab >= 0 && tab < PVLLegacyTabs::kCount ? m_controls[size_t(tab)].picker.data() : nullptr;
}

QPushButton* PVLLegacyRowEditor::actionButton(int tab) const
{
    return tab >= 0 && tab < PVLLegacyTabs::kCount ? m_controls[size_t(tab)].action.data() : nullptr;
}

QPushButton* PVLLegacyRowEditor::configureButton(int tab) const
{
    return tab >= 0 && tab < PVLLegacyTabs::kCount ? m_controls[size_t(tab)].configure.data() : nullptr;
}

QPushButton* PVLLegacyRowEditor::configureTriggerButton(int tab) const
{
    return tab >= 0 && tab < PVLLegacyTabs::kCount ? m_controls[size_t(tab)].configureTrigger.data() : nullptr;
}

QCheckBox* PVLLegacyRowEditor::enabledSwitch(int tab) const
{
    return tab >= 0 && tab < PVLLegacyTabs::kCount ? m_controls[size_t(tab)].enabled.data() : nullptr;
}

// ---- building

void PVLLegacyRowEditor::build(const Tab& tab)
{
    // Without a table, or with a page whose layout is not a QVBoxLayout, the tab is left as it is
    // and its slots in m_controls stay null; refresh() copes with that by testing each control.
    QTreeView* table = m_window.tableView(tab.tab);
    QWidget* page = m_window.tabView() ? m_window.tabView()->widget(tab.tab) : nullptr;
    auto* layout = page ? qobject_cast<QVBoxLayout*>(page->layout()) : nullptr;
    if (!table || !layout)
        return;
    Controls& c = m_controls[size_t(tab.tab)];
    auto* strip = new QWidget(page);
    strip->setObjectName(QStringLiteral("rowEditor%1").arg(tab.tab));
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    // Trigger and action share the spare width equally, both with stretch 1; the other controls
    // keep their natural size.
    if (QWidget* trigger = buildTriggerControl(tab, strip))
        row->addWidget(trigger, 1);
    // Triggers with settings of their own (a notification's name, a named trigger's name,
    // a screen corner's delay) open their sheet again from here.
    if (tab.tab == kRowEditorOtherTriggersTab) {
        c.configureTrigger = makeRowEditorButton(strip, QStringLiteral("configureTrigger%1").arg(tab.tab),
                                                 pvl::localizedString("Configure Trigger"));
        c.configureTrigger->setText(pvl::localizedString("Trigger Settings…"));
        connect(c.configureTrigger, &QPushButton::clicked, this,
                [this] { m_window.operations().performAction(QStringLiteral("configureOtherTrigger:")); });
        row->addWidget(c.configureTrigger);
    }

    // The action picker: the selector popover's action tree under the button.
    c.action = makeRowEditorButton(strip, QStringLiteral("actionButton%1").arg(tab.tab),
                                   pvl::localizedString("Choose Action"));
    c.action->setProperty("tag", kActionsMode);
    // The lambda holds a copy of the QPointer, not a reference to the local c, which is gone by
    // the time of the click.
    connect(c.action, &QPushButton::clicked, this, [this, b = c.action] { m_window.showActionSelectorPopover(b); });
    row->addWidget(c.action, 1);

    c.configure = makeRowEditorButton(strip, QStringLiteral("configureAction%1").arg(tab.tab),
                                      pvl::localizedString("Configure Action…"));
    c.configure->setText(pvl::localizedString("Configure…"));
    connect(c.configure, &QPushButton::clicked, this,
            [this] { m_window.operations().performAction(QStringLiteral("configureCurrentAction:")); });
    row->addWidget(c.configure);

    // The switch, where the tab's trigger family has one.
    const PVLLegacyTab* family = PVLLegacyTabs::at(tab.tab);
    // The first class of the family decides for the whole tab. A tab without classes, or whose
    // first class has no enabled flag, gets no switch.
    if (family && !family->classes.isEmpty() &&
        pvl::PVLData::enabledFlagForClass(family->classes.first()) != pvl::PVLData::EnabledFlag::None) {
        c.enabled = new QCheckBox(pvl::localizedString("Enabled"), strip);
        c.enabled->setObjectName(QStringLiteral("enabledSwitch%1").arg(tab.tab));
        // Uses clicked and not toggled: setChecked() in refresh() emits toggled but not clicked,
        // so showing a row's state doesn't write it back to the store.
        connect(c.enabled, &QCheckBox::clicked, this, [this, index = tab.tab](bool on) { setEnabled(index, on); });
        row->addWidget(c.enabled);
    }

    // Places the strip directly below the table: with the table at position 2 it goes in at 3.
    // Were the table not in this layout, indexOf() would give -1 and the strip would land at
    // position 0, on top.
    layout->insertWidget(layout->indexOf(table) + 1, strip);
    // A fetch or removal takes the selection away without a selection change: the controls
    // then show no row rather than the one that went.
    if (QAbstractItemModel* rows = table->model()) {
        connect(rows, &QAbstractItemModel::modelReset, this, [this, index = tab.tab] { refresh(index); });
        connect(rows, &QAbstractItemModel::layoutChanged, this, [this, index = tab.tab] { refresh(index); });
    }
    // Connected to the selection model the table has now. Giving the table another model later
    // would replace it, and the strip would no longer follow the selection.
    if (table->selectionModel())
        connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, table, index = tab.tab] {
            refresh(index);
            // Where rows have a name cell, it is the current cell: F2 renames the row.
            const auto* model = qobject_cast<const PVLLegacyTabModel*>(table->model());
            const QModelIndexList rows = table->selectionModel()->selectedRows();
            if (!model || rows.isEmpty())
                return;
            // NoUpdate moves only the current cell and leaves the selection alone, so this handler
            // doesn't set itself off again. There is no break: with several name columns the last
            // one becomes current.
            for (int column = 0; column < model->columns().size(); ++column)
                if (PVLLegacyTabModel::isNameColumn(model->columns().at(column)))
                    table->selectionModel()->setCurrentIndex(rows.first().siblingAtColumn(column),
                                                             QItemSelectionModel::NoUpdate);
        });
    // The tables of tab 1 and the Touch Bar tab keep whatever context menu policy they have.
    if (tab.tab != 1 && tab.tab != kRowEditorTouchBarTab)
        installRowMenu(tab.tab);
    // Puts the controls into their starting state; with nothing selected they are disabled and
    // show their prompts.
    refresh(tab.tab);
}

// Returns the widget for the strip, or null where the tab has no trigger control. Buttons and
// pickers that several tabs can have go into m_controls; controls that exist once, such as the
// recorder or the name field, go into members of their own, so each of those kinds may appear on
// one tab only.
QWidget* PVLLegacyRowEditor::buildTriggerControl(const Tab& tab, QWidget* page)
{
    Controls& c = m_controls[size_t(tab.tab)];
    switch (tab.trigger) {
    case TriggerControl::None:
        return nullptr;
    case TriggerControl::Selector: {
        c.trigger = makeRowEditorButton(page, QStringLiteral("triggerButton%1").arg(tab.tab),
                                        pvl::localizedString("Choose Trigger"));
        // Carries the selector mode from the tab list. The action button sets kActionsMode on the
        // same property, which tells the two kinds of opening button apart.
        c.trigger->setProperty("tag", tab.tag);
        connect(c.trigger, &QPushButton::clicked, this,
                [this, b = c.trigger] { m_window.showActionSelectorPopover(b); });
        return c.trigger;
    }
    case TriggerControl::Picker:
    case TriggerControl::RemoteName: {
        c.picker = new PVLPopupButton(tab.tag, page);
        c.picker->setObjectName(QStringLiteral("triggerPicker%1").arg(tab.tab));
        c.picker->setAccessibleName(pvl::localizedString("Choose Trigger"));
        // The chosen item's number is the row's trigger type (items that open a sheet
        // open it as well).
        connect(c.picker->menu(), &QMenu::triggered, this, [this](QAction* item) {
            // Items whose data is not a number leave ok false and are ignored here, as are
            // negative numbers. Type 0 does pass, and refresh() shows a row of that type as having
            // no trigger chosen.
            bool ok = false;
            const qint64 type = item->data().toLongLong(&ok);
            if (ok && type >= 0 && !m_updating)
                m_window.triggerTables().setGestureWithTag(type);
        });
        if (tab.trigger == TriggerControl::Picker)
            return c.picker;
        // The picker was created with the page as parent; adding it to this box's layout moves it
        // into the box, so all three controls travel as one widget.
        auto* box = new QWidget(page);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(c.picker, 1);
        m_remoteName = new QLineEdit(box);
        m_remoteName->setObjectName(QStringLiteral("remoteActionNameField"));
        m_remoteName->setAccessibleName(pvl::localizedString("Remote Action Name"));
        m_remoteName->setPlaceholderText(pvl::localizedString("Name shown in the remote app"));
        // Qt emits this on Return and again when the field loses focus. The second call finds the
        // name already stored, and remoteNameEdited() returns early.
        connect(m_remoteName, &QLineEdit::editingFinished, this, [this] { remoteNameEdited(m_remoteName->text()); });
        row->addWidget(m_remoteName, 1);
        m_remoteIcon =
            makeRowEditorButton(box, QStringLiteral("remoteAppIconButton"), pvl::localizedString("Choose Icon"));
        m_remoteIcon->setText(pvl::localizedString("Icon…"));
        connect(m_remoteIcon, &QPushButton::clicked, this, [this] { chooseRemoteIcon(); });
        row->addWidget(m_remoteIcon);
        return box;
    }
    case TriggerControl::ShortcutRecorder: {
        m_keyboardTabs = new QTabWidget(page);
        m_keyboardTabs->setObjectName(QStringLiteral("shortcutKeysequenceTabView"));
        m_recorder = new PVLFormShortcutRecorderCell(m_keyboardTabs);
        m_recorder->setObjectName(QStringLiteral("shortcutRecorder"));
        // Recorded combinations come back through changeValueForFormElement().
        m_recorder->setDelegate(this);
        m_recorder->setupWithFieldDictionary();
        // The order of the two pages matters: this one is index 0 and the key sequence index 1,
        // and refresh() selects a page by the index that keyboardTabForRow() returns.
        m_keyboardTabs->addTab(m_recorder, pvl::localizedString("Shortcut"));
        auto* sequencePage = new QWidget(m_keyboardTabs);
        auto* sequenceRow = new QHBoxLayout(sequencePage);
        m_recordKeySequence = makeRowEditorButton(sequencePage, QStringLiteral("recordKeySequenceButton"),
                                                  pvl::localizedString("Record New Key Sequence"));
        connect(m_recordKeySequence, &QPushButton::clicked, this,
                [this] { m_window.operations().performAction(QStringLiteral("showKeySequenceConfigurator:")); });
        sequenceRow->addWidget(m_recordKeySequence);
        m_keyboardTabs->addTab(sequencePage, pvl::localizedString("Key Sequence"));
        // The tab the user chose is the one rows without a shortcut show.
        connect(m_keyboardTabs, &QTabWidget::tabBarClicked, this, [](int index) {
            pvl::UserDefaults::standard().setInteger(QLatin1String(kRowEditorKeyboardTabKey), index);
        });
        return m_keyboardTabs;
    }
    case TriggerControl::ClickRecognizer:
        m_clickRecognizer = new PVLMouseClickRecognizer(PVLEventHandler::sharedInstance(), page);
        m_clickRecognizer->setObjectName(QStringLiteral("clickRecognizer"));
        m_clickRecognizer->setAccessibleName(pvl::localizedString("Click Recognizer"));
        m_clickRecognizer->setMinimumHeight(44);
        m_clickRecognizer->setAlignment(Qt::AlignCenter);
        // The field's tag is the trigger type in both directions: refresh() sets it from the row,
        // and here it is read back as the type to store. The refresh afterwards replaces the
        // field's text with the name of the type the row now has.
        m_clickRecognizer->setAction([this](PVLMouseClickRecognizer* field) {
            m_window.triggerTables().setNormalMouseButtonGesture(field->tag());
            refresh(3);
        });
        return m_clickRecognizer;
    case TriggerControl::DrawingRecorder:
        m_recordDrawing =
            makeRowEditorButton(page, QStringLiteral("recordDrawingButton"), pvl::localizedString("Record Drawing"));
        m_recordDrawing->setText(pvl::localizedString("Record Drawing…"));
        connect(m_recordDrawing, &QPushButton::clicked, this,
                [this] { m_window.operations().performAction(QStringLiteral("configureDrawingGesture:")); });
        return m_recordDrawing;
    }
    return nullptr;
}

void PVLLegacyRowEditor::installRowMenu(int tab)
{
    // Not tested for null: build() calls this only after it has found the table.
    QTreeView* table = m_window.tableView(tab);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table, &QWidget::customContextMenuRequested, this, [this, table, tab](const QPoint& at) {
        // The menu acts on the row under the pointer.
        const QModelIndex clicked = table->indexAt(at);
        // Has to come before makeRowMenu(), which enables its items by the selected row. Whole
        // rows are selected because rowOfTab() reads selectedRows(). A click on the empty area
        // leaves the selection alone, and the menu then acts on the row already selected.
        if (clicked.isValid() && table->selectionModel())
            table->selectionModel()->select(clicked, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QMenu* menu = makeRowMenu(tab, table);
        // A new menu is made for each request and popup() returns at once, so the menu deletes
        // itself on closing; otherwise the table would collect them as children.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(table->viewport()->mapToGlobal(at));
    });
}

// Belongs to the parent passed in. The items are enabled for the selection at this moment and
// don't follow later changes, so the menu should be built anew each time.
QMenu* PVLLegacyRowEditor::makeRowMenu(int tab, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("triggerRowMenu"));
    const Gesture* row = rowOfTab(tab);
    for (const RowMenuEntry& e : kRowMenu) {
        QAction* item = menu->addAction(pvl::localizedString(e.title));
        item->setObjectName(QLatin1String(e.name));
        // True for entries other than the action's configuration; that one also needs a sheet for
        // the row's action. Without a selected row the whole menu is disabled.
        const bool configurable = QLatin1String(e.operation) != QLatin1String("configureCurrentAction:") ||
            (row && !PVLLegacySheetDispatch::openerForAction(row->action()).isEmpty());
        item->setEnabled(row && configurable);
        // Copied into the lambda by value, since the menu outlives this loop.
        const QString operation =
            QLatin1String(tab == kRowEditorRemoteTab && e.remoteOperation ? e.remoteOperation : e.operation);
        connect(item, &QAction::triggered, this, [this, operation] { m_window.operations().performAction(operation); });
    }
    return menu;
}

// ---- showing the row

void PVLLegacyRowEditor::objectsChanged(const pvl::ObjectsDidChange& change)
{
    // A notice doesn't say which tab it concerns, so each listed tab is refreshed, at the cost of
    // some needless work.
    for (const Tab& tab : tabs())
        refresh(tab.tab);
    // A keyboard row edited here (its keys, its action written by a sheet, its switch)
    // works at once: the hot keys are built again.
    const auto changed = [&change](qint64 triggerClass) {
        // The notice covers all kinds of store objects, so those that are not a Gesture are passed
        // over. Despite its name, isTouchpad() holds the trigger class number: a keyboard row
        // returns 9 here, not a yes or no.
        const auto ofClass = [triggerClass](const pvl::ManagedObject* object) {
            const auto* row = dynamic_cast<const Gesture*>(object);
            return row && row->isTouchpad() == triggerClass;
        };
        // Deleted rows count as well, because a removed shortcut changes the set of hot keys just
        // as a new one does.
        return std::any_of(change.inserted.begin(), change.inserted.end(), ofClass) ||
            std::any_of(change.updated.begin(), change.updated.end(), ofClass) ||
            std::any_of(change.deleted.begin(), change.deleted.end(), ofClass);
    };
    if (changed(kRowEditorKeyboardClass))
        PVLFormConfigKeyboard::rebuildHotKeysNow();
}

// Fills the tab's controls from the selected row, or disables them and shows the prompts when
// there is none. It only reads the row, so it can be called at any time and repeatedly; an invalid
// tab number is ignored.
void PVLLegacyRowEditor::refresh(int tab)
{
    if (tab < 0 || tab >= PVLLegacyTabs::kCount)
        return;
    const Gesture* row = rowOfTab(tab);
    // A deleted row can still be selected until the table catches up. It is treated as no row, so
    // that nothing below reads from it.
    const bool has = row && !row->isDeleted();
    if (!has)
        row = nullptr;
    // Held until the end of the method. An early return added in between would leave it set, and
    // the switch, the trigger pickers and the remote name would stop taking input.
    m_updating = true;
    Controls& c = m_controls[size_t(tab)];
    // Type 0 stands for "no trigger yet" and also for "no row"; both show the prompt instead of a
    // name.
    const qint64 type = row ? row->gestureType() : 0;
    const QString triggerName =
        row && type != 0 ? pvl::PVLData::getGestureNameForID(type) : pvl::localizedString("Choose Trigger…");
    if (c.trigger) {
        c.trigger->setEnabled(has);
        c.trigger->setText(triggerName);
    }
    if (c.picker) {
        c.picker->setEnabled(has);
        c.picker->setText(triggerName);
    }
    if (c.action) {
        c.action->setEnabled(has);
        c.action->setText(row ? pvl::PVLData::actionNameForGesture(row) : pvl::localizedString("Choose Action…"));
    }
    // A row alone is not enough: the button stays disabled for actions that have no sheet to open.
    if (c.configure)
        c.configure->setEnabled(row && !PVLLegacySheetDispatch::openerForAction(row->action()).isEmpty());
    if (c.configureTrigger)
        c.configureTrigger->setEnabled(row && PVLLegacySheetDispatch::hasSheetForTrigger(type));
    if (c.enabled) {
        c.enabled->setEnabled(has);
        c.enabled->setChecked(row && pvl::PVLData::enabledStateForGesture(row));
    }
    if (tab == kRowEditorKeyboardTab && m_recorder) {
        m_recorder->setEnabled(has);
        const std::optional<qint64> keyCode = row ? row->keycodeNumber() : std::nullopt;
        // The recorder is cleared for a row without a key code and for key sequences, so it never
        // keeps the previous row's shortcut on show.
        m_recorder->setValue(
            keyCode && type != kRowEditorKeySequenceType
                ? QVariant(PVLFormShortcutRecorderCell::bindingString(quint64(row->modifierKeys()), *keyCode))
                : QVariant(QString()));
        if (m_keyboardTabs && row) {
            // Chooses the page and the button's title together. Without a row the page stays where
            // it is and only the title goes back to its default.
            const auto [index, title] = PVLLegacyTriggerTables::keyboardTabForRow(row);
            m_keyboardTabs->setCurrentIndex(index);
            if (m_recordKeySequence)
                m_recordKeySequence->setText(title);
        } else if (m_recordKeySequence) {
            m_recordKeySequence->setText(pvl::localizedString("Record New Key Sequence"));
        }
        if (m_recordKeySequence)
            m_recordKeySequence->setEnabled(has);
    }
    if (tab == 3 && m_clickRecognizer) {
        m_clickRecognizer->setEnabled(has);
        m_clickRecognizer->setTag(type);
        m_clickRecognizer->setText(row && type != 0 ? triggerName
                                                    : pvl::localizedString("Click here with the mouse button to use"));
    }
    if (tab == 8 && m_recordDrawing)
        m_recordDrawing->setEnabled(has);
    if (tab == kRowEditorRemoteTab) {
        if (m_remoteName) {
            // Store changes anywhere refresh this field, even while the user is typing in it. Text
            // in a focused field is left alone, or a half-typed name would be replaced by the
            // stored one.
            m_remoteName->setEnabled(has);
            if (!m_remoteName->hasFocus())
                m_remoteName->setText(row ? row->desc() : QString());
        }
        if (m_remoteIcon)
            m_remoteIcon->setEnabled(has);
    }
    m_updating = false;
}

// ---- what the controls do

void PVLLegacyRowEditor::changeValueForFormElement(const PVLFormItemPtr&, const QVariant& newValue)
{
    // Called by the recorder, whose string is parsed back into flags and key code. Without a
    // selected row, or with a string that doesn't parse, nothing is written or saved.
    Gesture* row = rowOfTab(kRowEditorKeyboardTab);
    const std::optional<PVLFormShortcutRecorderCell::Combination> combination =
        PVLFormShortcutRecorderCell::combinationForBindingString(newValue.toString());
    if (!row || !combination)
        return;
    // The shortcut is stored first, since the table reload, the save, the hot keys and the final
    // refresh all work from the row. The keyboard type last used goes into the raw value along
    // with flags and key code.
    PVLFormConfigKeyboard::storeShortcut(
        row,
        PVLFormShortcutRecorderCell::rawValue(combination->flags, combination->keyCode,
                                              PVLShortcutRecordingHost::shared().lastUsedKeyboardType()));
    m_window.triggerTables().reloadVisibleView();
    rowEditorSave();
    PVLFormConfigKeyboard::rebuildHotKeysNow();
    refresh(kRowEditorKeyboardTab);
}

// Called with the new state after the user clicks the switch. The row is written and saved first;
// the calls after that tell whoever depends on the tab: the Touch Bar, the hot keys, or the remote
// app.
void PVLLegacyRowEditor::setEnabled(int tab, bool enabled)
{
    Gesture* row = rowOfTab(tab);
    if (!row || m_updating)
        return;
    pvl::PVLData::setEnabledStateForGesture(row, enabled);
    rowEditorSave();
    if (tab == kRowEditorTouchBarTab)
        m_window.operations().performAction(QStringLiteral("updateEnabledState:"));
    if (tab == kRowEditorKeyboardTab)
        PVLFormConfigKeyboard::rebuildHotKeysNow();
    // The sender is a hook that may not be installed; without it the change is just saved.
    if (tab == kRowEditorRemoteTab)
        if (const auto& send = PVLPreferencesEnvironment::shared().sendAppsAndActionsDictionary)
            send();
}

void PVLLegacyRowEditor::remoteNameEdited(const QString& name)
{
    // An unchanged name returns early, so leaving the field without an edit causes no save.
    Gesture* row = rowOfTab(kRowEditorRemoteTab);
    if (!row || m_updating || row->desc() == name)
        return;
    row->setDesc(name);
    // A named action is one of the app's own buttons.
    m_window.triggerTables().remoteActionNameChanged();
    // Saved last, so that anything remoteActionNameChanged() writes is stored together with the
    // name.
    rowEditorSave();
}

// Also returns false when no row is selected, not just when the file can't be read as a picture;
// in both cases the row keeps its icon. The picture is stored as thumbnail data, not as a path, so
// the file may be moved or deleted afterwards.
bool PVLLegacyRowEditor::setRemoteIconFromFile(const QString& path)
{
    Gesture* row = rowOfTab(kRowEditorRemoteTab);
    const QImage picture(path);
    if (!row || picture.isNull())
        return false;
    row->setIcondata(PVLImageHelpers::thumbnailImageData(picture));
    m_window.triggerTables().reloadVisibleView();
    if (const auto& send = PVLPreferencesEnvironment::shared().sendAppsAndActionsDictionary)
        send();
    rowEditorSave();
    return true;
}

void PVLLegacyRowEditor::chooseRemoteIcon()
{
    pvl::OpenPanelRequest panel;
    panel.allowedFileTypes = {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                              QStringLiteral("svg")};
    panel.message = pvl::localizedString("Choose a picture for the remote action");
    // The answer can come after the editor is gone, hence the same m_alive test as in the change
    // observer. Cancelling changes nothing, and of several files the first is used. A file that
    // QImage can't decode, such as an SVG without Qt's SVG image plugin, is dropped silently
    // because the result is not looked at.
    pvl::desktop().beginOpenPanel(panel,
                                  [alive = std::weak_ptr<bool>(m_alive), this](const pvl::OpenPanelResponse& answer) {
                                      const auto a = alive.lock();
                                      if (a && *a && answer.ok && !answer.paths.isEmpty())
                                          setRemoteIconFromFile(answer.paths.first());
                                  });
}
