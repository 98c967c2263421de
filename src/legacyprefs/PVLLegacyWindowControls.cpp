/*
 * Adds the button rows below the trigger tables, the extra buttons beside the add-app button and
 * the support menu. The constructor builds everything once, and most clicks are passed by name to
 * the window's operation table. After that, selection changes in each table keep the information
 * button and the plug-in button in step with the selected row. A shared flag stops the plug-in
 * button and the row from setting each other in a circle.
 */
#include "legacyprefs/PVLLegacyWindowControls.h"

#include "app/PVLActionTarget.h"
#include "legacyprefs/PVLLegacyTabs.h"
#include "legacyprefs/PVLLegacyTouchBarSettings.h"
#include "legacyprefs/PVLLegacyTouchBarTab.h"
#include "legacyprefs/PVLLegacyTriggerInformation.h"
#include "legacyprefs/PVLLegacyTriggerTables.h"
#include "legacyprefs/WindowController.h"
#include "model/Gesture.h"
#include "model/vocabulary/PVLLocalization.h"

#include <QCursor>

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The box layout that holds the widget, searched from the layout down.
QBoxLayout* layoutHolding(QLayout* layout, QWidget* widget)
{
    if (!layout)
        return nullptr;
    // indexOf() sees only direct members, so nested layouts are searched by the recursion below.
    // Items that are widgets or spacers have no layout and end at the null test.
    if (layout->indexOf(widget) >= 0)
        return qobject_cast<QBoxLayout*>(layout);
    for (int i = 0; i < layout->count(); ++i)
        if (QBoxLayout* inner = layoutHolding(layout->itemAt(i)->layout(), widget))
            return inner;
    return nullptr;
}

// A tab's help and icon buttons: object name, title and the window operation it runs.
struct TabButton
{
    int tab;
    const char* name;
    const char* title;
    // Must match a name in the window's operation table, including the colon.
    const char* operation;
};

constexpr TabButton kTabButtons[] = {
    {3, "showMouseButtonInstructions", "Mouse Button Help", "showMouseButtonInstructions:"},
    {8, "showDrawingInstructions", "Drawing Instructions", "showDrawingInstructions:"},
    {9, "openSiriRemoteDocumentation", "Siri Remote Help", "openSiriRemoteDocumentation:"},
    {10, "showIcons", "Icon Collection", "showIcons:"},
};

// The support menu's entries: object name, title and the window operation.
constexpr std::pair<const char*, const char*> kSupportEntries[] = {
    {"Documentation", "showDocs"},  {"Community Forum", "openCommunity:"},
    {"Report a Bug", "reportBug:"}, {"Export Debug Info", "exportDebugInfo:"},
    {"Donate", "donate:"},
};

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& title)
{
    auto* b = new QPushButton(title, parent);
    b->setObjectName(name);
    // The title doubles as the accessible name; callers whose title is only a sign or a short word
    // set a fuller one afterwards.
    b->setAccessibleName(title);
    return b;
}

} // namespace

PVLLegacyWindowControls::PVLLegacyWindowControls(WindowController& window) : QObject(&window), m_window(window)
{
    setObjectName(QStringLiteral("legacyWindowControls"));
    // Kept as a replaceable function. By default the menu opens with its first entry at the
    // pointer; an empty menu gives a null entry, which QMenu accepts.
    popupMenu = [](QMenu* menu) { menu->popup(QCursor::pos(), menu->actions().value(0)); };
    buildTabRows();
    buildAppListButtons();
    // The button is read when the operation runs. If no support button could be built it is null,
    // and showing the menu then does nothing.
    m_window.operations().setAction(QStringLiteral("showLegacySupportMenu:"),
                                    [this] { showLegacySupportMenu(m_supportButton); });
}

PVLLegacyWindowControls::~PVLLegacyWindowControls() = default;

QPushButton* PVLLegacyWindowControls::informationButton(int tab) const
{
    // Out-of-range tabs, and tabs that were skipped while building, give null.
    return tab >= 0 && tab < int(m_information.size()) ? m_information[size_t(tab)].data() : nullptr;
}

// Climbs while a row has a parent and no positive type of its own. An action of type 0 below a
// trigger of type 12 gives 12, while a child of type 629 gives 629 at once. No row, or a top row
// with a negative type, gives 0, which leaves the information button disabled.
qint64 PVLLegacyWindowControls::informationTag(const Gesture* row)
{
    // An attached action tells about the trigger it belongs to.
    while (row && row->parent() && row->gestureType() <= 0)
        row = row->parent();
    return row ? std::max<qint64>(row->gestureType(), 0) : 0;
}

void PVLLegacyWindowControls::buildTabRows()
{
    QStackedWidget* tabs = m_window.tabView();
    PVLActionTarget& ops = m_window.operations();
    for (const PVLLegacyTab& tab : PVLLegacyTabs::all()) {
        QTreeView* table = m_window.tableView(tab.index);
        QWidget* page = tabs ? tabs->widget(tab.index) : nullptr;
        // The new row is appended at the bottom of the page, so only a page with a vertical layout
        // and a table gets one.
        auto* layout = page ? qobject_cast<QVBoxLayout*>(page->layout()) : nullptr;
        if (!table || !layout)
            continue;
        auto* row = new QHBoxLayout;
        // Goes in first, so the plug-in controls stand at the left of the row.
        if (tab.index == kPluginTab)
            buildPluginControls(row);
        for (const TabButton& b : kTabButtons)
            if (b.tab == tab.index) {
                QPushButton* button = makeButton(page, QLatin1String(b.name), pvl::localizedString(b.title));
                // The operation name only points to a string literal, which outlives the button.
                // The operation table is held by reference and belongs to the window.
                connect(button, &QPushButton::clicked, this,
                        [&ops, op = QLatin1String(b.operation)] { ops.performAction(op); });
                row->addWidget(button);
            }
        if (tab.index == PVLLegacyTouchBarTab::kTab) {
            // The icon picker opens under its button; the choice goes to the selected row.
            QPushButton* icon =
                makeButton(page, QStringLiteral("showIconSelection"), pvl::localizedString("Choose Icon…"));
            connect(icon, &QPushButton::clicked, this, [this, icon] {
                // Looked up at each click, because the panel may not exist when the buttons are
                // built.
                if (PVLLegacyTriggerInformation* info = m_window.triggerInformation())
                    info->showIconSelection(icon, &m_window);
            });
            row->addWidget(icon);
        }
        if (tab.index == kOtherTriggersTab) {
            QPushButton* plugins =
                makeButton(page, QStringLiteral("showPluginTriggers"), pvl::localizedString("Plug-in Triggers"));
            connect(plugins, &QPushButton::clicked, this, [this] { m_window.selectTabWithIdentifier(kPluginTab); });
            row->addWidget(plugins);
        }
        // The stretch pushes the information button to the far end of the row.
        row->addStretch(1);
        // The information about the selected row's trigger type (its tag).
        QPushButton* info =
            makeButton(page, QStringLiteral("informationButton%1").arg(tab.index), pvl::localizedString("Info"));
        info->setAccessibleName(pvl::localizedString("Trigger Information"));
        info->setToolTip(pvl::localizedString("Trigger Information"));
        connect(info, &QPushButton::clicked, this, [this, info] {
            if (PVLLegacyTriggerInformation* panel = m_window.triggerInformation())
                panel->showInformationForGestureWithButton(info);
        });
        row->addWidget(info);
        // Written without a range check, so the array must have a slot for every tab index in the
        // table of tabs.
        m_information[size_t(tab.index)] = info;
        layout->addLayout(row);
        // Qt gives a view a new selection model when its model is set, so the table must have its
        // model before this runs, or the connection is lost.
        if (table->selectionModel())
            connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                    [this, index = tab.index] { selectionChanged(index); });
        // Sets the first state of the buttons, as no selection signal has arrived yet.
        selectionChanged(tab.index);
    }
}

void PVLLegacyWindowControls::buildPluginControls(QHBoxLayout* row)
{
    // Called only from buildTabRows(), which has already made sure that this page exists.
    QWidget* page = m_window.tabView()->widget(kPluginTab);
    PVLActionTarget& ops = m_window.operations();
    const struct
    {
        const char* name;
        const char* title;
        const char* accessibleName;
    } buttons[] = {{"addPluginGesture", "+", "Add Plug-in Trigger"},
                   {"deleteSelectedAndItsChildren", "−", "Delete Plug-in Trigger"}};
    for (const auto& b : buttons) {
        QPushButton* button = makeButton(page, QLatin1String(b.name), QString::fromUtf8(b.title));
        button->setAccessibleName(pvl::localizedString(b.accessibleName));
        connect(button, &QPushButton::clicked, this,
                [&ops, op = QLatin1String(b.name) + QLatin1Char(':')] { ops.performAction(op); });
        row->addWidget(button);
    }
    m_pluginButton = new PVLPluginButton(page);
    m_pluginButton->setObjectName(QStringLiteral("pluginButton"));
    m_pluginButton->setAccessibleName(pvl::localizedString("Plug-in Trigger"));
    connect(m_pluginButton, &PVLPluginButton::triggerChosen, this, [this](qint64 type) {
        if (m_updatingControls)
            return;
        // Storing the type can bring selectionChanged() back in while the button's signal is still
        // running; the flag makes it leave the plug-in button alone.
        m_updatingControls = true;
        m_window.triggerTables().setGestureWithTag(type);
        m_updatingControls = false;
    });
    row->addWidget(m_pluginButton, 1);
}

void PVLLegacyWindowControls::selectionChanged(int tab)
{
    QPushButton* info = informationButton(tab);
    // A table in a hidden tab can change its selection too. The window's selected object belongs
    // to the visible tab, so a hidden one counts as having no row.
    const bool visible = m_window.tabView() && m_window.tabView()->currentIndex() == tab;
    Gesture* row = visible ? m_window.currentlySelectedObject() : nullptr;
    if (info) {
        const qint64 tag = informationTag(row);
        // The tag is stored on the button, and 0 means there is nothing to describe.
        info->setProperty("tag", tag);
        info->setEnabled(tag > 0);
    }
    if (tab != kPluginTab || !m_pluginButton || m_updatingControls)
        return;
    // Set before the early return below, so that the button is enabled even if its choice already
    // matches the row.
    m_pluginButton->setEnabled(row);
    // Rebuilding the menu only when the row shows another trigger: the chosen item's own
    // signal may still be running.
    if (row && row->gestureType() == m_pluginButton->selectedTag())
        return;
    // Selecting an item from code must not be taken for a user's choice and written back to the
    // row.
    m_updatingControls = true;
    // No row, or a type that no item stands for, shows the prompt text instead of a stale choice.
    if (!row || !m_pluginButton->selectItemWithTag(row->gestureType()))
        m_pluginButton->setText(pvl::localizedString("Choose Plug-in Trigger"));
    m_updatingControls = false;
}

void PVLLegacyWindowControls::buildAppListButtons()
{
    QWidget* add = m_window.addAppButton();
    QWidget* page = add ? add->parentWidget() : nullptr;
    // The buttons go into the same layout as the add button, however deeply it is nested. Without
    // one, neither the print nor the support button is made.
    QBoxLayout* row = page ? layoutHolding(page->layout(), add) : nullptr;
    if (!row)
        return;
    PVLActionTarget& ops = m_window.operations();
    QPushButton* print = makeButton(page, QStringLiteral("printGestures"), pvl::localizedString("Print…"));
    connect(print, &QPushButton::clicked, this, [&ops] { ops.performAction(QStringLiteral("printGestures:")); });
    row->addWidget(print);
    m_supportButton = makeButton(page, QStringLiteral("showLegacySupportMenu"), pvl::localizedString("Support"));
    // The button becomes the menu's parent, which is how showLegacySupportMenu() finds it and what
    // deletes it in the end.
    buildSupportMenu(m_supportButton);
    connect(m_supportButton, &QPushButton::clicked, this, [this] { showLegacySupportMenu(m_supportButton); });
    row->addWidget(m_supportButton);
}

QMenu* PVLLegacyWindowControls::buildSupportMenu(QWidget* parent)
{
    auto* menu = new QMenu(pvl::localizedString("Support"), parent);
    menu->setObjectName(QStringLiteral("legacySupportMenu"));
    for (const auto& [title, operation] : kSupportEntries) {
        QAction* item = menu->addAction(pvl::localizedString(title));
        item->setObjectName(QLatin1String(operation));
        // A copy of its own, because C++17 does not let a lambda capture a structured binding.
        const QString op = QLatin1String(operation);
        connect(item, &QAction::triggered, this, [this, op] {
            // This entry has no colon and calls the window directly; the others go through the
            // operation table.
            if (op == QLatin1String("showDocs"))
                m_window.showDocs();
            else
                m_window.operations().performAction(op);
        });
    }
    return menu;
}

void PVLLegacyWindowControls::showLegacySupportMenu(QAbstractButton* button)
{
    // Only direct children count, so any button that owns a menu can be passed. A null button, a
    // button without a menu or an empty popup function does nothing.
    QMenu* menu = button ? button->findChild<QMenu*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (menu && popupMenu)
        popupMenu(menu);
}
