// The root window controller's menus and the commands behind them: the main menu of the
// window (built from its table), the context menu of the lists, copying a trigger's
// identifier or link, enabling and disabling, moving to a preset, saving icons, the two
// view options and the subsidiary windows.

#include "preferences/PVLPreferencesEnvironment.h"
#include "preferences/PVLRootPreferencesWC.h"

#include "app/PVLActionTarget.h"
#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "app/ui/PVLAboutWC.h"
#include "app/ui/PVLControlHelpers.h"
#include "app/ui/PVLImageHelpers.h"
#include "app/ui/PVLSharedControls.h"
#include "dispatch/PVLSwitchObserver.h"
#include "model/Gesture.h"
#include "model/Preset.h"
#include "model/lifecycle/PVLStoreEngines.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/pasteboard/Pasteboard.h"
#include "platform/store/ObjectContext.h"
#include "preferences/PVLAppListVC.h"
#include "preferences/PVLInterfaceFiles.h"
#include "preferences/PVLLevel1VC.h"
#include "preferences/PVLMainUIStructureVC.h"
#include "preferences/PVLPreferencesBaseVC.h"
#include "preferences/PVLPreferencesColumns.h"
#include "preferences/PVLTopMenuVC.h"
#include "presets/PVLBackupRestorer.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>

namespace {

// Where a menu item's action goes. First responder: the focused control and its
// parents, then this controller (the window's delegate). Application: the program as a
// whole ("Hide Pivolan").
enum class MenuTarget
{
    // The order of these values counts: addItem turns a value into an index into kTargetNames and
    // targetOf casts the index back. A new value needs its word at the same place in that array
    // and a higher loop bound in targetOf.
    FirstResponder,
    Controller,
    // Goes straight to PivolanAppDelegate through performDelegateAction; neither the focused
    // control nor this controller is asked.
    Delegate,
    // Shares the Controller branch when it is dispatched and validated, so performMenuAction has
    // to know the action: "hide:" and "close" are the two in the tables.
    Application
};

// One row of a menu table, as the menus list them: the key equivalent as its character
// (a capital letter adds Shift) and the modifiers by their names.
struct MenuRow
{
    // In the main table this has to be a name from kTopMenus or one of the two submenu names,
    // since createMainMenu uses the menu it looks up without a null check. The context menu leaves
    // it empty and never reads it.
    const char* menu;
    const char* title; // null: a separator
    const char* key; // null: no key equivalent
    const char* modifiers;
    // Becomes the item's object name, which dispatch and validation compare as a whole, so a
    // trailing colon is part of the name.
    const char* action; // null: the item opens the submenu named by `submenu`
    MenuTarget target;
    const char* submenu = nullptr;
    // Read once, when the item is made. Later changes of the tick come from the command's own
    // handler.
    const char* checkedKey = nullptr; // checkable: on while this defaults key is true
    const char* icon = nullptr; // icon theme name
};

// Short names that let a table row fit on one line.
constexpr MenuTarget FR = MenuTarget::FirstResponder;
constexpr MenuTarget WC = MenuTarget::Controller;
constexpr MenuTarget AD = MenuTarget::Delegate;
constexpr MenuTarget APPL = MenuTarget::Application;

// The submenu of the presets, filled from the store when the menu is built.
constexpr const char* kPresetSubmenu = "Move Selected Triggers To Preset";

// The main menu, top to bottom. "Services", "Hide Others" and "Show All" have no
// counterpart on this desktop and are left out. "Copy Link to Activate the Trigger" has
// no chord: the identifier has Command-Shift-C, and two items sharing a chord fire
// neither.
const MenuRow kMainMenuRows[] = {
    {"Pivolan", "About Pivolan", nullptr, nullptr, "showAboutScreen", WC},
    {"Pivolan", nullptr, nullptr, nullptr, nullptr, WC},
    {"Pivolan", "Preferences", ",", "Command", "showSettings", WC},
    {"Pivolan", nullptr, nullptr, nullptr, nullptr, WC},
    {"Pivolan", "Hide Pivolan", "h", "Command", "hide:", APPL},
    {"Pivolan", nullptr, nullptr, nullptr, nullptr, WC},
    {"Pivolan", "Quit Pivolan", "q", "Command", "quitPVL", AD},
    {"Pivolan", "Restart Pivolan", nullptr, nullptr, "restartApp:", AD},
    {"File", "Save Changes", "s", "Command", "saveChanges", WC},
    {"File", "Save Icons for Selected Trigger to File", nullptr, nullptr, "saveIcons:", WC},
    {"File", nullptr, nullptr, nullptr, nullptr, WC},
    {"File", "Close Window", "w", "Command", "close", APPL},
    {"Edit", "Undo", "z", "Command", "undo:", FR},
    {"Edit", "Redo", "Z", "Command", "redo:", FR},
    {"Edit", nullptr, nullptr, nullptr, nullptr, FR},
    {"Edit", "Copy Selected Item(s)", "c", "Command", "copy:", FR},
    {"Edit", "Copy Selected Item UUID", "c", "Command-Shift", "copyUUID:", FR},
    {"Edit", "Copy Link to Activate the Trigger", nullptr, nullptr, "copyLink:", FR},
    {"Edit", nullptr, nullptr, nullptr, nullptr, FR},
    {"Edit", "Cut Selected Item(s)", "x", "Command", "cut:", FR},
    {"Edit", nullptr, nullptr, nullptr, nullptr, FR},
    {"Edit", "Paste", "v", "Command", "paste:", FR},
    {"Edit", "Paste and Match Style", "V", "Command-Shift", "pasteAsPlainText:", FR},
    {"Edit", nullptr, nullptr, nullptr, nullptr, FR},
    {"Edit", "Delete Selected Item(s)", "\b", "Command", "delete:", FR},
    {"Edit", nullptr, nullptr, nullptr, nullptr, FR},
    {"Edit", "Select All", "a", "Command", "selectAll:", FR},
    {"Edit", nullptr, nullptr, nullptr, nullptr, FR},
    {"Edit", "Enable/Disable Selected Trigger", "d", "Command", "toggleDisableTrigger:", FR},
    {"Edit", "Add New Item", "+", "Command", "addNew", FR},
    {"Edit", "Add New Trigger", "+", "Command-Option", "addNewTrigger", FR},
    {"Edit", "Add New Action", "+", "Command-Shift", "addNewAction", FR},
    {"Presets", "Select Active Presets", nullptr, nullptr, "showPresetPopover", WC},
    {"Presets", "Export Preset", nullptr, nullptr, "showPresetPopover", WC},
    {"Presets", "Import Preset", nullptr, nullptr, "importPreset", WC},
    {"Presets", nullptr, nullptr, nullptr, nullptr, WC},
    {"Presets", kPresetSubmenu, nullptr, nullptr, nullptr, WC, kPresetSubmenu},
    {"Presets", nullptr, nullptr, nullptr, nullptr, WC},
    {"Presets", "Show Community Presets", nullptr, nullptr, "showCommunityPresets", WC},
    {"View", "Focus Configuration View", "\xef\x9c\x83", "Command", "focusConfiguration:", FR},
    {"View", "Focus Action Column", "\xef\x9c\x82", "Command", "focusAction:", FR},
    {"View", nullptr, nullptr, nullptr, nullptr, WC},
    {"View", "Open Selected Group", "\xe2\x86\x93", "Command", "openSelectedGroup", WC},
    {"View", "Close Open Group", "\xe2\x86\x91", "Command", "closeOpenGroup", WC},
    {"View", nullptr, nullptr, nullptr, nullptr, WC},
    {"View", "Undock Configuration", "u", "Command", "undockConfiguration", WC},
    {"View", "New Window", "n", "Command", "showNewPreferences", AD},
    // The legacy window's way in where the desktop has no status area for the menu.
    {"View", "Old Configuration UI", nullptr, nullptr, "showOldPreferences", AD},
    {"View", nullptr, nullptr, nullptr, nullptr, WC},
    {"View", "Show Live View", "l", "Command", "showLiveView", AD},
    {"View", "Show Usage Info", nullptr, nullptr, "showUsageView", WC},
    {"View", "Snap Areas", nullptr, nullptr, "showSnapAreaSettings", WC},
    {"View", nullptr, nullptr, nullptr, nullptr, WC},
    {"View", "Show Preset Color Indicator For All Triggers", nullptr, "Command", "showPresetIndicators:", FR, nullptr,
     "PVLAlwaysShowPresetIndicators"},
    {"View", "Emulate Selected App as Active", "L", "Command", "toggleLockToApp:", WC, nullptr, "PVLLockToApp"},
    {"Help", "Pivolan Community Forum (Feedback/Questions/Bugs)", nullptr, nullptr, "reportBug", AD},
    {"Help", " Release Notes & Documentation", nullptr, nullptr, nullptr, WC, "Release Notes", nullptr, "help-about"},
    {"Help", nullptr, nullptr, nullptr, nullptr, WC},
    {"Help", "Restore Settings from Backup", nullptr, nullptr, "restoreBackup:", WC},
    {"Help", nullptr, nullptr, nullptr, nullptr, WC},
    {"Help", "Export Diagnostic Debug Information to Desktop", nullptr, nullptr, "exportDebugInfo:", AD},
    {"Help", nullptr, nullptr, nullptr, nullptr, WC},
    {"Help", "About Pivolan", nullptr, nullptr, "showAboutScreen", WC},
    {"Release Notes", "Documentation", "?", "Command", "showHelp:", WC, nullptr, nullptr, "help-contents"},
    {"Release Notes", "Stable Version Release Notes", nullptr, nullptr, "stableReleaseNotes", AD, nullptr, nullptr,
     "help-about"},
};

// The top-level menus in order; the others are submenus opened from a row.
const char* const kTopMenus[] = {"Pivolan", "File", "Edit", "Presets", "View", "Help"};
// The menus whose items are enabled by validation (the application menu's always are).
const char* const kValidatedMenus[] = {"File", "Edit", "Presets", "View", "Help", "Release Notes"};

// The context menu of the trigger lists and the outline.
const MenuRow kContextMenuRows[] = {
    {"", "Copy", "c", "Command", "copy:", FR},
    {"", "Copy Selected Item UUID", "C", "Command", "copyUUID:", WC},
    {"", "Copy Link to Activate the Trigger", nullptr, nullptr, "copyLink:", WC},
    {"", nullptr, nullptr, nullptr, nullptr, WC},
    {"", "Enable/Disable Selected Trigger", "d", "Command", "toggleDisableTrigger:", FR},
    {"", "Delete Selected Item(s)", "\b", "Command", "delete:", FR},
    {"", nullptr, nullptr, nullptr, nullptr, WC},
    {"", "Save Icons for Selected Trigger to File", nullptr, nullptr, "saveIcons:", WC},
};

// The modifier keys by role on this desktop: Command is Control, Option is Alt,
// Control is the Super key, as the keyboard input maps them.
Qt::KeyboardModifiers modifiersNamed(const char* names)
{
    // A null list gives no modifiers, and a name not handled below adds nothing.
    Qt::KeyboardModifiers out;
    if (!names)
        return out;
    // "Command-Option" splits into two names and yields Control plus Alt. The flags are combined
    // with OR, so neither order nor repetition matters.
    for (const QString& name : QString::fromLatin1(names).split(QLatin1Char('-'))) {
        if (name == QLatin1String("Command"))
            out |= Qt::ControlModifier;
        else if (name == QLatin1String("Option"))
            out |= Qt::AltModifier;
        else if (name == QLatin1String("Control"))
            out |= Qt::MetaModifier;
        else if (name == QLatin1String("Shift"))
            out |= Qt::ShiftModifier;
    }
    return out;
}

// The chord of a key equivalent and its modifiers; none without a key.
QKeySequence chordFor(const char* key, const char* modifiers)
{
    // Without a key the modifiers are ignored: the preset indicator row lists "Command" but no
    // key, and so gets an empty sequence and no chord.
    if (!key || !*key)
        return {};
    // The arrow keys are written in the tables as three UTF-8 bytes each. Decoded, they are one
    // character: the bytes ef 9c 83 become U+F703, which the table below maps to the right arrow.
    const QString k = QString::fromUtf8(key);
    Qt::KeyboardModifiers mods = modifiersNamed(modifiers);
    // Characters looked up before the general rules. For backspace and the arrows the character
    // code is not the Qt key code, so the plain cast at the end would name a key that does not
    // exist.
    static const QHash<QChar, Qt::Key> special{
        {QChar(0x08), Qt::Key_Backspace}, {QChar(0xF703), Qt::Key_Right},       {QChar(0xF702), Qt::Key_Left},
        {QChar(0x2193), Qt::Key_Down},    {QChar(0x2191), Qt::Key_Up},          {QLatin1Char(','), Qt::Key_Comma},
        {QLatin1Char('+'), Qt::Key_Plus}, {QLatin1Char('?'), Qt::Key_Question},
    };
    // Only the first character counts; the check at the top guarantees that there is one.
    const QChar c = k.at(0);
    Qt::Key qtKey;
    if (special.contains(c)) {
        qtKey = special.value(c);
    } else if (c.isLetter() && c.unicode() < 128) {
        // A capital adds Shift to whatever the row names. "l" with Command is Ctrl+L and "L" with
        // Command is Ctrl+Shift+L, which keeps "Show Live View" and "Emulate Selected App as
        // Active" apart. "C" with Command and "c" with Command-Shift give the same chord.
        if (c.isUpper())
            mods |= Qt::ShiftModifier;
        // The letter keys of Qt are consecutive, so the distance from 'A' selects the key: for "s"
        // it is 18, and Key_A + 18 is Key_S.
        qtKey = Qt::Key(Qt::Key_A + (c.toUpper().unicode() - 'A'));
    } else {
        // For the remaining printable ASCII characters, the Qt key code equals the character code.
        qtKey = Qt::Key(c.toUpper().unicode());
    }
    return QKeySequence(QKeyCombination(mods, qtKey));
}

// Each item carries its target under this property, in the words of the menu tables.
const char* const kTargetProperty = "pvlMenuTarget";
// One word for each MenuTarget, in the order of the enum; both addItem and targetOf rely on the
// index.
const char* const kTargetNames[] = {"first responder", "this controller", "application delegate", "application"};

// The inverse of what addItem stores: finds the item's word in kTargetNames and returns its
// position as the enum value.
MenuTarget targetOf(const QAction* item)
{
    const QString name = item->property(kTargetProperty).toString();
    for (int t = 0; t < 4; ++t)
        if (name == QLatin1String(kTargetNames[t]))
            return MenuTarget(t);
    // Items without the property, such as the preset items that createMainMenu makes itself, count
    // as the controller's.
    return MenuTarget::Controller;
}

// Makes the item for one row of either menu and leaves the connection to the caller, because the
// two menus dispatch differently. The menu is the item's parent and so owns it. Rows with a null
// title or a submenu must be handled before this is called.
QAction* addItem(QMenu& menu, const MenuRow& row)
{
    // Titles are looked up by their English text, which is also the fallback.
    auto* item = new PVLMenuItemX(pvl::localizedString(row.title), &menu, chordFor(row.key, row.modifiers));
    // The action name and the target travel with the item, so the triggered handlers and
    // validateMenuItems can work from the item alone, without the table row.
    item->setObjectName(QLatin1String(row.action));
    item->setProperty(kTargetProperty, QLatin1String(kTargetNames[int(row.target)]));
    if (row.icon)
        item->setIcon(QIcon::fromTheme(QLatin1String(row.icon)));
    if (row.checkedKey) {
        item->setCheckable(true);
        // The tick starts from the stored default. As the item is checkable, Qt flips the tick
        // before it reports a click, which the handlers of these items have to take into account.
        item->setChecked(pvl::UserDefaults::standard().boolForKey(QLatin1String(row.checkedKey)));
    }
    menu.addAction(item);
    return item;
}

// Delegate actions not in the delegate's action table.
bool delegateAnswers(PivolanAppDelegate* d, const QString& action)
{
    // Has to accept the same names that performDelegateAction carries out, or an item would be
    // enabled without effect or disabled although it works. Without a delegate nothing is
    // answered.
    return d && (d->menuActions().answersAction(action) || action == QLatin1String("exportDebugInfo:"));
}

// Runs an action on the application delegate: its action table comes first, then the one name
// handled by hand. An unknown name, or no delegate, does nothing.
void performDelegateAction(const QString& action)
{
    PivolanAppDelegate* d = PivolanAppDelegate::shared();
    if (!d)
        return;
    if (d->menuActions().answersAction(action))
        d->menuActions().performAction(action);
    else if (action == QLatin1String("exportDebugInfo:"))
        d->exportDebugInfo();
}

// Null for a controller that is not itself a widget, and also for a null controller; bringToFront
// tells the two cases apart.
QWidget* widgetOf(QObject* controller)
{
    return qobject_cast<QWidget*>(controller);
}

// Brings a window controller's window to the front as the key window, or shows it.
void bringToFront(QObject* controller)
{
    if (QWidget* w = widgetOf(controller)) {
        // Clears only the minimised flag, so a window that was maximised before it was minimised
        // comes back maximised.
        if (w->isMinimized())
            w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
        // Three separate needs: show() makes a hidden window visible, raise() puts it above the
        // others, and activateWindow() asks for the keyboard focus. A window that is already open
        // but covered needs the last two.
        w->show();
        w->raise();
        w->activateWindow();
    } else if (controller) {
        // The controller is known here only as a QObject, so showWindow is called by name. It must
        // be a slot or otherwise invokable, or the call has no effect.
        QMetaObject::invokeMethod(controller, "showWindow");
    }
}

} // namespace

// ---- main menu

void PVLRootPreferencesWC::createMainMenu()
{
    // Builds the whole bar before it is handed to the window. The menus and items are children of
    // the bar, directly or through their menu, and go away with it. m_window has to be set when
    // this runs.
    auto* bar = new QMenuBar(m_window);
    bar->setObjectName(QStringLiteral("Main Menu"));
    // Keyed by the English names of the tables, so the rows find their menus whatever language the
    // titles are shown in.
    QHash<QString, QMenu*> menus;
    for (const char* top : kTopMenus)
        menus.insert(QLatin1String(top), bar->addMenu(pvl::localizedString(top)));
    // Both submenus exist before any row is read. The table may therefore fill a submenu or open
    // it in either order; the rows of "Release Notes" come after the one that opens it.
    for (const char* name : {"Release Notes", kPresetSubmenu}) {
        auto* sub = new QMenu(pvl::localizedString(name), bar);
        sub->setObjectName(QLatin1String(name));
        menus.insert(QLatin1String(name), sub);
    }
    // The two submenus already have names; this names the top-level menus after their keys in the
    // hash. validateMenuItems finds the menus by object name and skips those it can't find, so
    // without this step their items would never be validated.
    for (QMenu* menu : menus)
        if (menu->objectName().isEmpty())
            menu->setObjectName(menus.key(menu));

    // Within each menu the items appear in table order, because each row is appended to the menu
    // it names.
    for (const MenuRow& row : kMainMenuRows) {
        QMenu* menu = menus.value(QLatin1String(row.menu));
        if (!row.title) {
            menu->addSeparator();
        } else if (row.submenu) {
            QMenu* sub = menus.value(QLatin1String(row.submenu));
            // Replaces the title given at creation with the row's own, but leaves the object name
            // alone: the help submenu is shown as " Release Notes & Documentation" and is still
            // found as "Release Notes".
            sub->setTitle(pvl::localizedString(row.title));
            if (row.icon)
                sub->setIcon(QIcon::fromTheme(QLatin1String(row.icon)));
            menu->addMenu(sub);
        } else {
            QAction* item = addItem(*menu, row);
            // The controller is the context object, so the connection ends when it is destroyed.
            // The action and the target are read from the item at the time of the click.
            connect(item, &QAction::triggered, this, [this, item] {
                const QString action = item->objectName();
                switch (targetOf(item)) {
                case MenuTarget::Delegate:
                    performDelegateAction(action);
                    break;
                case MenuTarget::FirstResponder:
                    // True means that the focused control or one of its parents took the action,
                    // and the controller must not run it as well.
                    if (PVLControlHelpers::sendToFocusedControl(action))
                        break;
                    // Nobody near the focus answered, so the controller gets its turn. "copyUUID:"
                    // then runs copyUUID(), while "copy:" has no entry in the controller's table
                    // and does nothing.
                    [[fallthrough]];
                case MenuTarget::Controller:
                case MenuTarget::Application:
                    performMenuAction(action, item);
                    break;
                }
            });
        }
    }

    // One item per preset of the store, in fetch order.
    QMenu* presets = menus.value(QLatin1String(kPresetSubmenu));
    PivolanAppDelegate* d = PivolanAppDelegate::shared();
    // Without a delegate or a store the submenu stays in the menu, but empty.
    if (pvl::ObjectContext* c = d ? d->managedObjectContext() : nullptr) {
        QString error;
        for (Preset* preset : c->fetch<Preset>(pvl::FetchRequest(QStringLiteral("Preset")), &error)) {
            auto* item = new PVLMenuItemX(preset->name(), presets);
            // validateMenuItems skips items by this name. They have no entry in answersMenuAction,
            // so validating them would disable them.
            item->setObjectName(QStringLiteral("moveToPreset:"));
            presets->addAction(item);
            // The preset may be gone by the time the item is chosen: it is looked up again.
            connect(item, &QAction::triggered, this, [this, target = preset] {
                PivolanAppDelegate* d = PivolanAppDelegate::shared();
                pvl::ObjectContext* c = d ? d->managedObjectContext() : nullptr;
                // The captured pointer is only compared with the freshly fetched presets until it
                // is found among them; it is not dereferenced before that, as the object may have
                // been deleted.
                if (c && c->fetch<Preset>(pvl::FetchRequest(QStringLiteral("Preset"))).contains(target))
                    moveToPreset(target);
            });
        }
    }

    // Opening one of these menus validates the items of all of them. The bar is the context
    // object, so the connections end with it.
    for (const char* name : kValidatedMenus)
        connect(menus.value(QLatin1String(name)), &QMenu::aboutToShow, bar, [bar] { validateMenuItems(*bar); });
    // Chords of disabled items do not fire: the items follow the focus too (not while
    // the window goes away).
    connect(qApp, &QApplication::focusChanged, bar, [bar, alive = std::weak_ptr<bool>(m_alive)] {
        // Both tests are needed: the weak pointer fails once the controller's flag has gone, and
        // the flag itself can turn false earlier. The lambda holds no strong reference, so it does
        // not prolong the flag's life.
        const auto a = alive.lock();
        if (a && *a)
            validateMenuItems(*bar);
    });
    m_window->setMenuBar(bar);
    // Reported by mainMenuInstalled().
    m_menuInstalled = true;
    // Chords work without a menu ever being opened, so the items need their state now and not only
    // at the first aboutToShow or focus change.
    validateMenuItems(*bar);
}

// Works from the bar's menus and the properties that addItem left on the items, so it needs no
// controller instance. For each target it asks the same parties that the triggered handler in
// createMainMenu would send the action to; a change in one has to be made in the other.
void PVLRootPreferencesWC::validateMenuItems(QMenuBar& bar)
{
    PivolanAppDelegate* d = PivolanAppDelegate::shared();
    for (const char* name : kValidatedMenus) {
        // Found by the object names that createMainMenu assigned. The search goes through all
        // descendants, so it reaches the submenus too.
        auto* menu = bar.findChild<QMenu*>(QLatin1String(name));
        if (!menu)
            continue;
        for (QAction* item : menu->actions()) {
            // Separators have nothing to enable. An item that opens a submenu carries no action
            // name, so validation would disable it and shut off the whole submenu.
            if (item->isSeparator() || item->menu() || item->objectName() == QLatin1String("moveToPreset:"))
                continue;
            const QString action = item->objectName();
            bool enabled = false;
            switch (targetOf(item)) {
            case MenuTarget::Delegate:
                enabled = delegateAnswers(d, action);
                break;
            case MenuTarget::FirstResponder:
                // Either answer is enough, as with dispatch. "paste:" is enabled only while the
                // focused control takes it; "copyLink:" stays enabled wherever the focus is,
                // because the controller answers it.
                enabled = PVLControlHelpers::focusedControlAnswers(action) || answersMenuAction(action);
                break;
            case MenuTarget::Controller:
            case MenuTarget::Application:
                enabled = answersMenuAction(action);
                break;
            }
            item->setEnabled(enabled);
        }
    }
}

bool PVLRootPreferencesWC::answersMenuAction(const QString& action)
{
    // These are the keys of the table in performMenuAction plus "close", which is handled there
    // before the table. A name missing here leaves its item disabled unless a focused control
    // answers; a name only listed here would enable an item that does nothing.
    static const QSet<QString> answered{
        QStringLiteral("saveChanges"),
        QStringLiteral("addNew"),
        QStringLiteral("addNewTrigger"),
        QStringLiteral("addNewAction"),
        QStringLiteral("openSelectedGroup"),
        QStringLiteral("closeOpenGroup"),
        QStringLiteral("undockConfiguration"),
        QStringLiteral("focusConfiguration:"),
        QStringLiteral("focusAction:"),
        QStringLiteral("close"),
        QStringLiteral("hide:"),
        QStringLiteral("copyUUID:"),
        QStringLiteral("copyLink:"),
        QStringLiteral("toggleDisableTrigger:"),
        QStringLiteral("saveIcons:"),
        QStringLiteral("showPresetIndicators:"),
        QStringLiteral("toggleLockToApp:"),
        QStringLiteral("showSettings"),
        QStringLiteral("showAboutScreen"),
        QStringLiteral("showUsageView"),
        QStringLiteral("showSnapAreaSettings"),
        QStringLiteral("restoreBackup:"),
        QStringLiteral("showHelp:"),
        QStringLiteral("showCommunityPresets"),
        QStringLiteral("showPresetPopover"),
        QStringLiteral("importPreset"),
    };
    return answered.contains(action);
}

// Runs the controller's own command for an action name. It does not ask the focused control: the
// menu handlers have done that before they come here.
void PVLRootPreferencesWC::performMenuAction(const QString& action, QAction* sender)
{
    using Fn = std::function<void(PVLRootPreferencesWC&, QAction*)>;
    // Built once and shared by all windows. The handlers therefore capture nothing and receive the
    // controller as an argument. Only the commands that use the menu item pass it on.
    static const QHash<QString, Fn> own{
        {QStringLiteral("saveChanges"), [](PVLRootPreferencesWC& r, QAction*) { r.saveChanges(); }},
        {QStringLiteral("addNew"), [](PVLRootPreferencesWC& r, QAction*) { r.addNew(); }},
        {QStringLiteral("addNewTrigger"), [](PVLRootPreferencesWC& r, QAction*) { r.addNewTrigger(); }},
        {QStringLiteral("addNewAction"), [](PVLRootPreferencesWC& r, QAction*) { r.addNewAction(); }},
        {QStringLiteral("openSelectedGroup"), [](PVLRootPreferencesWC& r, QAction*) { r.openSelectedGroup(); }},
        {QStringLiteral("closeOpenGroup"), [](PVLRootPreferencesWC& r, QAction*) { r.closeOpenGroup(); }},
        {QStringLiteral("undockConfiguration"), [](PVLRootPreferencesWC& r, QAction*) { r.undockConfiguration(); }},
        {QStringLiteral("focusConfiguration:"), [](PVLRootPreferencesWC& r, QAction* s) { r.focusConfiguration(s); }},
        {QStringLiteral("focusAction:"), [](PVLRootPreferencesWC& r, QAction* s) { r.focusAction(s); }},
        {QStringLiteral("hide:"), [](PVLRootPreferencesWC& r, QAction*) { r.hideApplication(); }},
        {QStringLiteral("copyUUID:"), [](PVLRootPreferencesWC& r, QAction*) { r.copyUUID(); }},
        {QStringLiteral("copyLink:"), [](PVLRootPreferencesWC& r, QAction*) { r.copyLink(); }},
        {QStringLiteral("toggleDisableTrigger:"), [](PVLRootPreferencesWC& r, QAction*) { r.toggleDisableTrigger(); }},
        {QStringLiteral("saveIcons:"), [](PVLRootPreferencesWC& r, QAction*) { r.saveIcons(); }},
        {QStringLiteral("showPresetIndicators:"),
         [](PVLRootPreferencesWC& r, QAction* s) { r.showPresetIndicators(s); }},
        {QStringLiteral("toggleLockToApp:"), [](PVLRootPreferencesWC& r, QAction* s) { r.toggleLockToApp(s); }},
        {QStringLiteral("showSettings"), [](PVLRootPreferencesWC& r, QAction*) { r.showSettings(); }},
        {QStringLiteral("showAboutScreen"), [](PVLRootPreferencesWC& r, QAction*) { r.showAboutScreen(); }},
        {QStringLiteral("showUsageView"), [](PVLRootPreferencesWC& r, QAction*) { r.showUsageView(); }},
        // Snap areas are made and edited on the window-snapping settings page: the way
        // in when there is no status area.
        {QStringLiteral("showSnapAreaSettings"),
         [](PVLRootPreferencesWC& r, QAction*) { r.showSettings(QStringLiteral("WindowSnappingSegue")); }},
        {QStringLiteral("restoreBackup:"), [](PVLRootPreferencesWC& r, QAction*) { r.restoreBackup(); }},
        {QStringLiteral("showHelp:"), [](PVLRootPreferencesWC& r, QAction*) { r.showHelp(); }},
        {QStringLiteral("showCommunityPresets"), [](PVLRootPreferencesWC& r, QAction*) { r.showCommunityPresets(); }},
        {QStringLiteral("showPresetPopover"), [](PVLRootPreferencesWC& r, QAction*) { r.showPresetPopover(); }},
        {QStringLiteral("importPreset"), [](PVLRootPreferencesWC& r, QAction*) { r.importPreset(); }},
    };
    // Handled apart from the table because the active window may be another one than this
    // controller's, and that one is then closed. m_window is closed only when the program has no
    // active window.
    if (action == QLatin1String("close")) {
        // The key window closes; focused controls are never asked (a widget's own
        // close() would only hide that control).
        if (QWidget* w = QApplication::activeWindow())
            w->close();
        else if (m_window)
            m_window->close();
        return;
    }
    // An unknown name yields an empty function, and calling one would throw; the test turns it
    // into no action.
    if (const Fn fn = own.value(action))
        fn(*this, sender);
}

// Each call builds a new menu, whose owner is the parent. With a null parent the caller has to
// delete it. The items stay enabled, since validateMenuItems covers only the menus of the bar.
QMenu* PVLRootPreferencesWC::rightClickMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    for (const MenuRow& row : kContextMenuRows) {
        if (!row.title) {
            menu->addSeparator();
            continue;
        }
        QAction* item = addItem(*menu, row);
        // Chords of the context menu are shown only; the main menu's are the ones that
        // fire while the window is key.
        item->setShortcutContext(Qt::WidgetShortcut);
        // The table of this menu holds only first responder and controller rows, so there is no
        // branch for the delegate; a delegate row would end up in performMenuAction.
        connect(item, &QAction::triggered, this, [this, item] {
            const QString action = item->objectName();
            // As in the main menu, the focused control comes first and the controller only when
            // the control declines.
            if (targetOf(item) == MenuTarget::FirstResponder && PVLControlHelpers::sendToFocusedControl(action))
                return;
            performMenuAction(action, item);
        });
    }
    return menu;
}

// ---- trigger commands

void PVLRootPreferencesWC::copyUUID()
{
    // Without a selected trigger the clipboard keeps its contents. A multiple selection is not
    // consulted; only the single selected trigger counts.
    if (!m_selectedOverallTrigger)
        return;
    pvl::generalPasteboard().setString(m_selectedOverallTrigger->uniqueIdentifier());
}

QString PVLRootPreferencesWC::linkForTrigger(const Gesture* trigger)
{
    // An empty string means there is no trigger; copyLink() checks for this beforehand and so does
    // not overwrite the clipboard.
    if (!trigger)
        return {};
    // The value is percent-encoded twice. The link handler decodes the whole link once
    // before it splits the query at "&" and decodes each value again, so a name with a
    // blank, "&", "#", "?" or "%" encoded only once would name another trigger, or none.
    const auto encoded = [](const QString& value) {
        // "a b" becomes "a%20b" and then "a%2520b"; "&" becomes "%26" and then "%2526". The
        // encoded bytes are plain ASCII, so fromLatin1 loses nothing, even for names in other
        // scripts, which are encoded as UTF-8.
        return QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(QUrl::toPercentEncoding(value))));
    };
    // For this type the text in gestureConfig is the value that goes into the link; every other
    // type is addressed by its unique identifier.
    if (trigger->gestureType() == 643)
        return QStringLiteral("pvl://trigger_named/?trigger_name=%1").arg(encoded(trigger->gestureConfig()));
    return QStringLiteral("pvl://execute_assigned_actions_for_trigger/?uuid=%1")
        .arg(encoded(trigger->uniqueIdentifier()));
}

void PVLRootPreferencesWC::copyLink()
{
    if (!m_selectedOverallTrigger)
        return;
    pvl::generalPasteboard().setString(linkForTrigger(m_selectedOverallTrigger));
}

// Redraws the selected rows after a change to a trigger. The outline and the columns exclude each
// other, so only the ones in use are touched. A column that is not registered, or has another
// class, is passed over.
void PVLRootPreferencesWC::refreshSelectedRows(bool alsoLevel2)
{
    if (outlineModeEnabled()) {
        if (PVLOutlineColumn* o = outline())
            o->reloadSelectedCell();
        // Returns even when no outline is registered, since the columns are not shown in this
        // mode.
        return;
    }
    if (auto* l = qobject_cast<PVLLevel1VC*>(columnController(QStringLiteral("PVLLevel1VC")))) {
        // When level 2 is to be refreshed too, level 1 uses its variant without notification and
        // level 2 gets its own call below.
        if (alsoLevel2)
            l->updateSelectedCellWithoutNotification();
        else
            l->updateSelectedCell();
    }
    if (alsoLevel2)
        if (PVLLevel2Column* l = level2())
            l->updateSelectedCell();
}

// Flips one trigger and refreshes the rows at once. Calling it twice for the same trigger restores
// the old state, so callers with a list must avoid duplicates.
void PVLRootPreferencesWC::toggleDisabledForGesture(Gesture* trigger)
{
    if (!trigger)
        return;
    // The enabled flag of the trigger's class, as the lists read it.
    pvl::PVLData::setEnabledStateForGesture(trigger, !pvl::PVLData::enabledStateForGesture(trigger));
    refreshSelectedRows(true);
}

void PVLRootPreferencesWC::toggleDisableTrigger()
{
    // Example: with A selected and A, B in the multiple selection, A flips here and the loop flips
    // only B. Without the comparison A would flip twice and end as it began.
    if (m_selectedOverallTrigger)
        toggleDisabledForGesture(m_selectedOverallTrigger);
    // The selected trigger is one of the selected rows too; it flips once.
    for (Gesture* trigger : m_multiSelectedOverallTriggers)
        if (trigger != m_selectedOverallTrigger)
            toggleDisabledForGesture(trigger);
    // With nothing to flip, no call above has refreshed the rows, so it is done here.
    if (!m_selectedOverallTrigger && m_multiSelectedOverallTriggers.isEmpty())
        refreshSelectedRows(true);
    // Scheduled once, after all the flips, so a selection of ten triggers leads to one new
    // registration and not ten. The delegate is looked up when the work runs, not when it is
    // scheduled.
    after(kHotKeyReRegisterDelay, [](PVLRootPreferencesWC&) {
        PivolanAppDelegate* d = PivolanAppDelegate::shared();
        if (!d)
            return;
        if (PVLHotKeyRegistration* hotKeys = d->storeEngines().hotKeys) {
            // Everything is unregistered first, so the registration that follows starts from an
            // empty set.
            hotKeys->unregisterAll();
            hotKeys->registerAllHotKeys();
        }
        if (PVLSwitchObserver* tracker = d->switchObserver())
            tracker->checkActivatedGesturesForCurrentApp();
    });
}

void PVLRootPreferencesWC::moveToPreset(Preset* preset)
{
    // The selected trigger may be in this list as well. Unlike flipping, assigning the same preset
    // a second time leaves the same result, so no comparison is needed here.
    for (Gesture* trigger : m_multiSelectedOverallTriggers)
        trigger->setBelongsToPreset(preset);
    if (m_selectedOverallTrigger)
        m_selectedOverallTrigger->setBelongsToPreset(preset);
    // Asks for level 1 or the outline only; level 2 is not refreshed.
    refreshSelectedRows(false);
}

QStringList PVLRootPreferencesWC::saveIconsOfTrigger(const Gesture* trigger, const QString& chosenPath)
{
    QStringList written;
    // Without a trigger or a path nothing is written and the list is empty, which is also the
    // result when none of the icons can be saved.
    if (!trigger || chosenPath.isEmpty())
        return written;
    const QFileInfo chosen(chosenPath);
    const QString dir = chosen.path();
    // Only the last suffix is removed: "/tmp/my.icon.png" gives the directory "/tmp" and the name
    // "my.icon". Whatever suffix was chosen, the files end in ".png".
    const QString name = chosen.completeBaseName();
    // The suffix belongs to the icon's slot and not to a running count: a trigger with only a
    // third icon, saved as "icon", writes just "icon_3.png".
    const std::pair<QByteArray, const char*> icons[] = {{trigger->icondata(), "%1/%2.png"},
                                                        {trigger->icondata2(), "%1/%2_2.png"},
                                                        {trigger->icondata3(), "%1/%2_3.png"}};
    for (const auto& [data, format] : icons) {
        if (data.isEmpty())
            continue;
        // Data that can't be decoded gives a null image; it is skipped and the remaining icons are
        // still tried.
        QImage image = QImage::fromData(data);
        if (image.isNull())
            continue;
        // Both values are filled in by one arg() call. With two chained calls, a "%2" inside the
        // directory name would be taken for a placeholder.
        const QString path = QString::fromLatin1(format).arg(dir, name);
        // A failed save leaves its path out, so the result lists only files that were really
        // written.
        if (PVLImageHelpers::saveAsImageType(image, PVLImageHelpers::PVLBitmapImageFileType::PNG, false, path))
            written << path;
    }
    return written;
}

void PVLRootPreferencesWC::saveIcons()
{
    pvl::SavePanelRequest panel;
    panel.fileName = QStringLiteral("icon.png");
    // The answer comes through a callback, and the controller may have been destroyed by then; the
    // guarded pointer turns null in that case.
    QPointer<PVLRootPreferencesWC> self(this);
    pvl::desktop().beginSavePanel(panel, [self](const pvl::SavePanelResponse& r) {
        if (!self || !r.ok)
            return;
        // The trigger is the one selected when the panel answers. If there is none, the list is
        // empty and the log line names no file.
        const QStringList written = saveIconsOfTrigger(self->m_selectedOverallTrigger, r.path);
        PVLLog("PREFS", "saved icons %1", written.join(QLatin1Char(',')));
    });
}

void PVLRootPreferencesWC::showPresetIndicators(QAction* sender)
{
    auto* l = qobject_cast<PVLLevel1VC*>(columnController(QStringLiteral("PVLLevel1VC")));
    // The level 1 column's own state counts when that column exists; the stored default stands in
    // for it otherwise.
    const bool wasOn = l ? l->alwaysShowPresetIndicators()
                         : pvl::UserDefaults::standard().boolForKey(QStringLiteral("PVLAlwaysShowPresetIndicators"));
    if (l) {
        l->setAlwaysShowPresetIndicators(!wasOn);
        l->reloadTableViewKeepingSelection();
    }
    // The outline flips its own state, independently of the value read from the level 1 column.
    if (PVLOutlineColumn* o = outline()) {
        o->setAlwaysShowPresetIndicators(!o->alwaysShowPresetIndicators());
        o->reloadOutlineView();
    }
    // A checkable item has flipped its state already when its action runs.
    const bool senderWasOn = sender ? (sender->isCheckable() ? !sender->isChecked() : sender->isChecked()) : wasOn;
    // Example: an unticked checkable item is clicked and is already ticked here, so senderWasOn is
    // false and 1 is stored. The next click finds it unticked and stores 0. Without a sender the
    // state read at the top decides.
    pvl::UserDefaults::standard().setInteger(QStringLiteral("PVLAlwaysShowPresetIndicators"), senderWasOn ? 0 : 1);
    // The tick follows the level 1 column where there is one, otherwise the value just stored.
    // setChecked() does not emit triggered, so the command does not run again.
    if (sender)
        sender->setChecked(l ? l->alwaysShowPresetIndicators() : !senderWasOn);
}

void PVLRootPreferencesWC::toggleLockToApp(QAction* sender)
{
    // The stored default decides and not the item's tick, which Qt has already flipped. The result
    // is the same with or without a sender.
    const bool on = !pvl::UserDefaults::standard().boolForKey(QStringLiteral("PVLLockToApp"));
    if (sender)
        sender->setChecked(on);
    // Written before the app list is told, so that code reading the default from then on finds the
    // new value.
    pvl::UserDefaults::standard().setInteger(QStringLiteral("PVLLockToApp"), on ? 1 : 0);
    if (auto* apps = qobject_cast<PVLAppListVC*>(columnController(QStringLiteral("PVLAppListVC"))))
        apps->emulateSelectedApp();
}

void PVLRootPreferencesWC::switchToTriggerType(qint64 triggerClass)
{
    // The trigger class serves as the tag of the entry to activate. Without the top menu column
    // nothing happens.
    if (auto* top = qobject_cast<PVLTopMenuVC*>(columnController(QStringLiteral("PVLTopMenuVC"))))
        top->activateTriggerWithTag(triggerClass);
}

// Both "Select Active Presets" and "Export Preset" lead here. The popover belongs to the top menu
// column, so without that column the command has no effect.
void PVLRootPreferencesWC::showPresetPopover()
{
    if (auto* top = qobject_cast<PVLTopMenuVC*>(columnController(QStringLiteral("PVLTopMenuVC"))))
        top->showPresetPopover(nullptr);
}

void PVLRootPreferencesWC::importPreset()
{
    // The same column as in showPresetPopover(), but by its entry that starts with the import.
    if (auto* top = qobject_cast<PVLTopMenuVC*>(columnController(QStringLiteral("PVLTopMenuVC"))))
        top->showPresetPopoverStartImport(nullptr);
}

// Goes through all top-level windows of the program, including those of other controllers. Hidden
// ones are left alone, as showMinimized() would make them appear in the task bar; popups and
// tooltips are not windows one can restore.
void PVLRootPreferencesWC::hideApplication()
{
    // This desktop has no hidden state for a program: its windows are minimised, and
    // come back from the task bar.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isWindow() && !(w->windowFlags() & Qt::Popup) && w->windowType() != Qt::ToolTip)
            w->showMinimized();
}

// ---- subsidiary windows

void PVLRootPreferencesWC::showSettings(const QString& page)
{
    // Written before any window is created, because the settings window takes its page from this
    // key. An empty page stores the default one, so a page from an earlier call does not linger.
    pvl::UserDefaults::standard().setString(QLatin1String(kSettingsToOpenKey),
                                            page.isEmpty() ? QString::fromLatin1(kDefaultSettingsPage) : page);
    // The program's one settings window, when the settings library is installed.
    if (const auto& show = PVLPreferencesEnvironment::shared().showSettings) {
        // The page is passed on as it came, possibly empty; the default page is only in the stored
        // key.
        show(page);
        return;
    }
    // The guarded pointer is null at first and again after the window has been deleted, so one
    // window is reused while it lives and a new one is made afterwards.
    if (!m_settingsWC)
        m_settingsWC = PVLInterfaceFiles::shared().instantiateInitialController(QLatin1String(kSettingsFile));
    // Nothing was created for this file. The pointer stays null, so the next call tries again.
    if (!m_settingsWC) {
        PVLLog("NEWUI", "no settings window");
        return;
    }
    bringToFront(m_settingsWC);
}

// The notification's object must be null or a QObject, since it is cast from an untyped pointer. A
// column belonging to another root controller makes this one ignore the notification; an object
// that is not a column is accepted.
void PVLRootPreferencesWC::showSettingsFromNotification(const pvl::Notification& n)
{
    // The page of a column of another window opens there.
    if (const auto* column = qobject_cast<const PVLPreferencesBaseVC*>(static_cast<const QObject*>(n.object)))
        if (column->rootWC() != this)
            return;
    // A notification without a "page" entry gives an empty string, and showSettings() then picks
    // the default page.
    showSettings(n.userInfo.value(QStringLiteral("page")).toString());
}

PVLAboutWC* PVLRootPreferencesWC::aboutWC() const
{
    // Null until showAboutScreen() has run, and again once the window has been deleted.
    return qobject_cast<PVLAboutWC*>(m_aboutWC.data());
}

PVLBackupRestorer* PVLRootPreferencesWC::backupRestorer() const
{
    // Null when no restore dialog has been opened or the last one has been deleted after closing.
    return qobject_cast<PVLBackupRestorer*>(m_backupRestorer.data());
}

void PVLRootPreferencesWC::showAboutScreen()
{
    // Created without a parent, so it is not tied to the life of the preferences window. Later
    // calls bring the same window to the front for as long as it exists.
    if (!m_aboutWC)
        m_aboutWC = new PVLAboutWC;
    bringToFront(m_aboutWC);
}

void PVLRootPreferencesWC::showUsageView()
{
    // Deferred through after() with no delay; the callback receives the controller as its argument
    // and captures nothing.
    after(0, [](PVLRootPreferencesWC& self) {
        // Kept and reused in the same way as the settings window; a failed creation is tried again
        // at the next call.
        if (!self.m_usageWC)
            self.m_usageWC = PVLInterfaceFiles::shared().instantiateControllerWithIdentifier(
                QLatin1String(kUsageFile), QLatin1String(kUsageScene));
        if (!self.m_usageWC) {
            PVLLog("NEWUI", "no usage window");
            return;
        }
        bringToFront(self.m_usageWC);
    });
}

void PVLRootPreferencesWC::restoreBackup()
{
    auto* restorer = new PVLBackupRestorer(m_window);
    // The dialog deletes itself when it is closed, so every call makes a new one, and the guarded
    // m_backupRestorer turns null by itself.
    restorer->setAttribute(Qt::WA_DeleteOnClose);
    // Blocks the preferences window, which is the dialog's parent, but not unrelated windows of
    // the program.
    restorer->setWindowModality(Qt::WindowModal);
    m_backupRestorer = restorer;
    // open() returns at once, so the end of the dialog is learned from this signal, whether it was
    // accepted or cancelled. It is connected before the dialog opens.
    connect(restorer, &QDialog::finished, this, [this] { windowDidEndSheet(); });
    restorer->open();
}

void PVLRootPreferencesWC::showHelp()
{
    // The delegate knows the command by another name than the menu does: "showHelp:" in the menu
    // table becomes "showDocumentation:" here.
    performDelegateAction(QStringLiteral("showDocumentation:"));
}

void PVLRootPreferencesWC::showCommunityPresets()
{
    // The menu sends this action to the controller, which only passes it on. Without a delegate
    // that answers the name, nothing happens.
    performDelegateAction(QStringLiteral("showCommunityPresets"));
}
