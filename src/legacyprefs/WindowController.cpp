#include "legacyprefs/WindowController.h"

#include "app/ui/PVLFixedIconDelegate.h"

#include "app/PVLApplication.h"
#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "app/startup/PVLEngineRegistry.h"
#include "app/startup/PVLInputEngines.h"
#include "app/startup/PVLTouchBarEngine.h"
#include "app/ui/OTTreeController.h"
#include "app/ui/PVLControlHelpers.h"
#include "app/ui/PVLImageHelpers.h"
#include "app/ui/PVLMenuHoverButton.h"
#include "dispatch/PVLSwitchObserver.h"
#include "input/devices/PVLRemotePassword.h"
#include "input/keyboard/PVLKeyboardShortcutHandler.h"
#include "legacyprefs/AppsViewController.h"
#include "legacyprefs/KeyShortcutsFieldEditor.h"
#include "legacyprefs/PVLGestureTraitsWindowController.h"
#include "legacyprefs/PVLLegacyCommands.h"
#include "legacyprefs/PVLLegacyInfoWindow.h"
#include "legacyprefs/PVLLegacyPanes.h"
#include "legacyprefs/PVLLegacyPrintout.h"
#include "legacyprefs/PVLLegacyRowEditor.h"
#include "legacyprefs/PVLLegacySelectorPopover.h"
#include "legacyprefs/PVLLegacySheetDispatch.h"
#include "legacyprefs/PVLLegacySmallCommands.h"
#include "legacyprefs/PVLLegacyTouchBarItemMenu.h"
#include "legacyprefs/PVLLegacyTouchBarTab.h"
#include "legacyprefs/PVLLegacyTriggerCopy.h"
#include "legacyprefs/PVLLegacyTriggerInformation.h"
#include "legacyprefs/PVLLegacyTriggerTables.h"
#include "legacyprefs/PVLLegacyWindowControls.h"
#include "legacyprefs/PVLOldOutlineView.h"
#include "legacyprefs/PVLPreferencesAppsController.h"
#include "legacyprefs/PVLPreferencesWindow.h"
#include "legacyprefs/PVLScrollableMenuVC.h"
#include "legacyprefs/PVLSheet.h"
#include "model/APP.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/Preset.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/keychain/Keychain.h"
#include "platform/store/ObjectContext.h"
#include "preferences/settings/PVLSettingsRemoteVCs.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

constexpr const char* kKeychainAccount = "Pivolan";
constexpr const char* kScriptingSecretService = "PVLScriptingSharedSecret";
constexpr const char* kHTTPSecretService = "PVLHTTPServerSharedSecret";
constexpr const char* kFinderIdentifier = "com.apple.finder";

std::weak_ptr<WindowController>& sharedReference()
{
    static std::weak_ptr<WindowController> reference;
    return reference;
}
WindowController* s_current = nullptr;
bool s_touchBarCheckDone = false;

// The trigger-family predicates the tables' bindings read, built once per window.
constexpr std::pair<const char*, const char*> kFamilyPredicates[] = {
    {"isNormalMouse", "isTouchpad == 2"},
    {"isPlugin", "isTouchpad == 3"},
    {"isTouchpad", "isTouchpad == 1 OR isTouchpad == 4 OR isTouchpad == 5 OR isTouchpad == 6 OR isTouchpad == -20"},
    {"isMagicMouse", "isTouchpad == 0"},
    {"isPVLRemote", "isTouchpad == 7"},
    {"isSiriRemote", "isTouchpad == 8"},
    {"isTouchBar", "isTouchpad == 12"},
};

// The rows of a tab: top-level rows of enabled presets that belong to the app by bundle
// identifier, or by process name for apps matched by process. Bundle identifiers and
// process names compare exactly: a stored "*" or "?" is part of the name, no wildcard.
const char* const kPresetClause = "belongsToPreset.activated > 0";
const char* const kAppClause = "((ANY gestures.bundleIdentifier == %@ AND ANY gestures.processMatchMode != 2) OR "
                               "(ANY gestures.processMatchMode == 2 AND ANY gestures.processName == %@ AND "
                               "(ANY gestures.bundleIdentifier == %@ OR ANY gestures.bundleIdentifier == '' OR "
                               "ANY gestures.bundleIdentifier == nil)))";
// Implied by the app clause and answered through the apps' index first.
const char* const kOwnersClause = "(ANY gestures.bundleIdentifier IN %@ OR ANY gestures.processMatchMode == 2)";
const char* const kParentClause = "parent == nil";

pvl::Predicate compile(const QString& format, const QVariantList& args = {})
{
    QString error;
    pvl::Predicate p = pvl::Predicate::fromFormat(format, args, &error);
    if (p.isNull())
        PVLLog("PREFS", "predicate: %1 in %2", error, format);
    return p;
}

// The clauses that never change, compiled once for the process: per tab its class test
// with the preset and parent clauses.
const std::array<pvl::Predicate, PVLLegacyTabs::kCount>& tabClauses()
{
    static const std::array<pvl::Predicate, PVLLegacyTabs::kCount> clauses = [] {
        std::array<pvl::Predicate, PVLLegacyTabs::kCount> out;
        const pvl::Predicate preset = compile(QLatin1String(kPresetClause));
        const pvl::Predicate parent = compile(QLatin1String(kParentClause));
        for (const PVLLegacyTab& tab : PVLLegacyTabs::all())
            if (tab.classTest)
                out[size_t(tab.index)] =
                    pvl::Predicate::andPredicate({compile(QLatin1String(tab.classTest)), parent, preset});
        return out;
    }();
    return clauses;
}

Gesture* gestureFrom(const QVariant& object)
{
    if (object.metaType() != QMetaType::fromType<const pvl::KeyValueObject*>())
        return nullptr;
    return const_cast<Gesture*>(dynamic_cast<const Gesture*>(object.value<const pvl::KeyValueObject*>()));
}

} // namespace

PVLLegacySelectorPopover::Factory& PVLLegacySelectorPopover::factory()
{
    static Factory f;
    return f;
}

// ---- creation

std::shared_ptr<WindowController> WindowController::sharedPrefsWindowController()
{
    if (auto live = sharedReference().lock())
        return live;
    auto controller = std::make_shared<WindowController>();
    sharedReference() = controller;
    return controller;
}

WindowController* WindowController::current()
{
    return s_current;
}

WindowController::WindowController()
{
    s_current = this;
    m_pvlAppController = new PVLPreferencesAppsController(nullptr, this);
    m_appsViewController = new AppsViewController(m_pvlAppController, this);
    m_appsViewController->appSelectionChanged = [this] { appSelectionChanged(); };
    m_pvlAppController->presetChanged = [this] { presetChanged(); };
    m_pvlAppController->reloadAppsTable = [this] {
        if (m_appsTableView)
            m_appsTableView->viewport()->update();
    };
    m_pvlAppController->tableSelectedRow = [this] {
        if (!m_appsTableView || !m_appsTableView->selectionModel())
            return -1;
        const QModelIndexList rows = m_appsTableView->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    };
    m_pvlAppController->selectTableRow = [this](int row) {
        if (m_appsTableView)
            PVLControlHelpers::selectOnly(*m_appsTableView, m_pvlAppController->index(row));
    };
    m_sharedScriptingSecretField = new QLineEdit;
    m_sharedScriptingSecretField->setObjectName(QStringLiteral("sharedScriptingSecretField"));
    m_sharedScriptingSecretField->setEchoMode(QLineEdit::Password);
    m_passwordField = new QLineEdit;
    m_passwordField->setObjectName(QStringLiteral("passwordField"));
    m_passwordField->setEchoMode(QLineEdit::Password);
    m_triggerTables = new PVLLegacyTriggerTables(*this);
    m_commands = std::make_unique<PVLLegacyCommands>(*this);
    registerOperations();
    awakeFromNib();
    // While a shortcut is recorded, key-downs go to this window's recorders.
    PVLApplication::setKeyRecordingTargetsProvider([] {
        PVLKeyRecordingTargets targets;
        if (WindowController* wc = WindowController::current(); wc && wc->isWindowLoaded()) {
            targets.window = wc->window();
            if (PVLSheetWindow* sheet = wc->modalWindowController()) {
                targets.modalWindow = sheet;
                targets.specificAppFieldEditor = sheet->fieldEditor();
            }
        }
        return targets;
    });
}

WindowController::~WindowController()
{
    end();
    if (s_current == this) {
        s_current = nullptr;
        PVLApplication::setKeyRecordingTargetsProvider(nullptr);
    }
    *m_alive = false;
    delete m_sharedScriptingSecretField;
    delete m_passwordField.data();
    PVLLog("MEM", "dealloc wc");
}

PVLSheetWindow* WindowController::modalWindowController() const
{
    return static_cast<PVLSheetWindow*>(m_modalWindowController.data());
}

void WindowController::setModalWindowController(PVLSheetWindow* sheet)
{
    m_modalWindowController = sheet;
}

void WindowController::after(double delay, std::function<void(WindowController&)> fn)
{
    pvl::clock().callAfter(delay, [alive = std::weak_ptr<bool>(m_alive), this, fn = std::move(fn)] {
        if (const auto a = alive.lock(); a && *a)
            fn(*this);
    });
}

void WindowController::awakeFromNib()
{
    for (const auto& [name, format] : kFamilyPredicates)
        m_familyPredicates.insert(QLatin1String(name), compile(QLatin1String(format)));
}

void WindowController::registerOperations()
{
    const std::pair<const char*, std::function<void()>> named[] = {
        {"showActionSelectorPopover:", [this] { showActionSelectorPopover(nullptr); }},
        {"disableShortcutFetchX", [this] { disableShortcutFetchX(); }},
        {"resetTouchBarIcon:", [this] { resetTouchBarIcon(currentlySelectedObject()); }},
        {"saveIconAsFile:", [this] { saveIconAsFile(currentlySelectedObject()); }},
        {"toggleTB:", [this] { toggleTB(); }},
        {"saveSharedScriptingSecret:", [this] { saveSharedScriptingSecret(m_sharedScriptingSecretField); }},
        {"showWebserverDocs:", [this] { showWebserverDocs(); }},
        {"showScriptingDocs:", [this] { showScriptingDocs(); }},
        {"openSiriRemoteMouseModeDocumentation", [this] { openSiriRemoteMouseModeDocumentation(); }},
        {"showSiriRemotePairingInfo:", [this] { showSiriRemotePairingInfo(); }},
        {"selectKeyboardTab", [this] { selectKeyboardTab(); }},
        {"selectGesturesTab", [this] { selectGesturesTab(); }},
        {"selectPVLRemoteTab", [this] { selectPVLRemoteTab(); }},
        {"selectTouchBarTab", [this] { selectTouchBarTab(); }},
        {"selectGlobal", [this] { selectGlobal(); }},
        {"appSelectionChanged", [this] { appSelectionChanged(); }},
        {"presetChanged", [this] { presetChanged(); }},
        {"addDefaultApps", [this] { addDefaultApps(); }},
        {"deleteSelectedApp", [this] { m_pvlAppController->deleteSelectedApp(); }},
        {"setRemoteSpecial:", [this] { m_commands->setRemoteSpecial(); }},
        {"showPresetPopover:", [this] { m_commands->showPresetPopover(QApplication::focusWidget()); }},
        {"exportDebugInfo:",
         [] {
             if (PivolanAppDelegate* d = PivolanAppDelegate::shared())
                 d->exportDebugInfo(nullptr);
         }},
        {"setActionWithPopupButton:", [] {}},
        {"printGestures:", [this] { printGestures(); }},
        {"closeAttachedWindow", [this] { closeAttachedWindow(); }},
        {"allowOpenAgain", [] { PVLLegacyTriggerInformation::allowOpenAgain(); }},
        {"showIcons:",
         [this] {
             if (m_information)
                 m_information->showIcons(m_information->pointerInWindow());
         }},
        {"showIconSelection:",
         [this] {
             if (m_information)
                 m_information->showIconSelection(nullptr, this);
         }},
    };
    for (const auto& [name, run] : named)
        m_operations.setAction(QLatin1String(name), run);
    m_triggerTables->registerOperations(m_operations);
    PVLLegacySheetDispatch::registerOperations(*this, m_operations);
    m_operations.setAction(QStringLiteral("showGestureTraitsSheet:"),
                           [this] { PVLGestureTraitsWindowController::showGestureTraitsSheet(*this); });
    m_smallCommands = std::make_unique<PVLLegacySmallCommands>(*this);
    m_smallCommands->registerOperations(m_operations);
}

// ---- the window

void WindowController::windowDidLoad()
{
    DBPrefsWindowController::windowDidLoad();
    PVLPreferencesWindow* w = DBPrefsWindowController::window();
    w->setWindowTitle(QStringLiteral("Pivolan"));
    w->windowWillClose = [this] { windowWillClose(); };
    w->newPreferencesWindowsOpen = [] {
        PivolanAppDelegate* d = PivolanAppDelegate::shared();
        return d && !d->openPreferencesWindows().isEmpty();
    };
    // The remote-control app's pairing password: the field shows only whether one is set.
    auto password = std::make_shared<PVLRemotePassword>();
    password->load([alive = std::weak_ptr<bool>(m_alive), this, password] {
        if (const auto a = alive.lock(); a && *a && m_passwordField)
            m_passwordField->setPlaceholderText(password->isSet() ? pvl::localizedString("A password is set")
                                                                  : pvl::localizedString("No password set"));
    });
    // Return in the field sets the password it holds (an empty field removes it).
    connect(m_passwordField, &QLineEdit::returnPressed, this, [this] {
        const QString text = m_passwordField->text();
        m_passwordField->clear();
        m_smallCommands->changedPassword(text);
        m_passwordField->setPlaceholderText(text.isEmpty() ? pvl::localizedString("No password set")
                                                           : pvl::localizedString("A password is set"));
    });
    m_gestureView = buildGestureView();
    m_panes = std::make_unique<PVLLegacyPanes>(w, m_smallCommands.get(), m_passwordField);
    m_information = std::make_unique<PVLLegacyTriggerInformation>(w);
    connect(m_information.get(), &PVLLegacyTriggerInformation::iconChosen, this, &WindowController::userDidSelectIcon);
    new PVLLegacyWindowControls(*this);
    m_rowEditor = new PVLLegacyRowEditor(*this);
    setInitialStuff();
    m_commands->installKeyMonitor();
    after(kSelectGlobalDelay, [](WindowController& wc) { wc.selectGlobal(); });
}

QWidget* WindowController::buildGestureView()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("gestureView"));
    auto* row = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    m_appsTableView = new QListView(page);
    m_appsTableView->setObjectName(QStringLiteral("appsTableView"));
    m_appsTableView->setModel(m_pvlAppController);
    m_appsTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_appsTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_appsTableView->setMaximumWidth(200);
    // Application icons come in any size: every row shows its picture at 24 points.
    m_appsTableView->setIconSize(QSize(24, 24));
    m_appsTableView->setItemDelegate(new PVLFixedIconDelegate(QSize(24, 24), m_appsTableView));
    connect(m_appsTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { m_appsViewController->tableViewSelectionDidChange(m_pvlAppController->tableSelectedRow()); });
    left->addWidget(m_appsTableView);
    m_removeAppButton = new QPushButton(QStringLiteral("−"), page);
    m_removeAppButton->setObjectName(QStringLiteral("removeAppButton"));
    m_removeAppButton->setEnabled(false);
    connect(m_appsViewController, &AppsViewController::removeButtonEnabledChanged, m_removeAppButton,
            &QWidget::setEnabled);
    connect(m_removeAppButton, &QPushButton::clicked, this, [this] { m_pvlAppController->deleteSelectedApp(); });
    m_addAppButton = new QToolButton(page);
    m_addAppButton->setText(QStringLiteral("+"));
    m_addAppButton->setObjectName(QStringLiteral("addAppButton"));
    m_addAppButton->setPopupMode(QToolButton::InstantPopup);
    auto* addMenu = new QMenu(QStringLiteral("AddApplication"), m_addAppButton);
    addMenu->setObjectName(QStringLiteral("AddApplication"));
    addMenu->addAction(pvl::localizedString("Add App From File System…"), this, [this] { chooseNewApp(); });
    addMenu->addAction(pvl::localizedString("Running Apps"));
    connect(addMenu, &QMenu::aboutToShow, this, [this, addMenu] { m_triggerTables->fillAddAppMenu(addMenu); });
    m_addAppButton->setMenu(addMenu);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_addAppButton);
    buttons->addWidget(m_removeAppButton);
    buttons->addStretch(1);
    left->addLayout(buttons);
    row->addLayout(left);

    auto* right = new QVBoxLayout;
    m_categoryBar = new PVLScrollableMenuVC(page);
    for (PVLMenuHoverButton* b : m_categoryBar->buttonArray())
        // On the check state rather than the click: assistive tools toggle a checkable button
        // without clicking it. The current tab's button stays checked.
        connect(b, &QAbstractButton::toggled, this, [this, b](bool on) {
            if (on)
                selectTabWithButton(b);
            else if (m_tabView && b->property("tag").toInt() == m_tabView->currentIndex())
                b->setChecked(true);
        });
    right->addWidget(m_categoryBar);
    m_tabView = new QStackedWidget(page);
    m_tabView->setObjectName(QStringLiteral("tabView"));
    buildTables();
    right->addWidget(m_tabView, 1);
    row->addLayout(right, 1);
    m_triggerTables->install();
    new PVLLegacyTouchBarTab(*this);
    page->resize(kContentWidth, kContentHeight);
    return page;
}

void WindowController::chooseNewApp()
{
    pvl::OpenPanelRequest panel;
    panel.allowedFileTypes = {QStringLiteral("desktop"), QStringLiteral("app")};
    panel.message = pvl::localizedString("Choose an application");
    pvl::desktop().beginOpenPanel(panel, [alive = std::weak_ptr<bool>(m_alive), this](const pvl::OpenPanelResponse& r) {
        const auto a = alive.lock();
        PivolanAppDelegate* d = PivolanAppDelegate::shared();
        if (!a || !*a || !r.ok || r.paths.isEmpty() || !d || !d->managedObjectContext())
            return;
        if (PVLLegacyTriggerCopy::insertAppForDroppedFile(*d->managedObjectContext(), r.paths.first())) {
            m_pvlAppController->fetchAppsAndRemoveDuplicates();
            d->saveAction();
        }
    });
}

void WindowController::buildTables()
{
    for (const PVLLegacyTab& tab : PVLLegacyTabs::all()) {
        auto* item = new QWidget(m_tabView);
        item->setObjectName(QString::number(tab.index));
        auto* layout = new QVBoxLayout(item);
        layout->setContentsMargins(0, 0, 0, 0);
        if (tab.controller) {
            auto* controller = new OTTreeController(this);
            controller->setObjectName(QLatin1String(tab.controller));
            controller->setEntityName(QStringLiteral("Gesture"));
            controller->setChildrenGetter([](const QVariant& object) {
                QVariantList children;
                if (Gesture* g = gestureFrom(object)) {
                    QList<Gesture*> rows = g->children();
                    std::stable_sort(rows.begin(), rows.end(),
                                     [](Gesture* a, Gesture* b) { return a->order() < b->order(); });
                    for (Gesture* c : rows)
                        children << QVariant::fromValue<const pvl::KeyValueObject*>(c);
                }
                return children;
            });
            auto* table = new PVLOldOutlineView(item);
            table->setObjectName(QLatin1String(tab.table));
            table->setModel(controller);
            table->setHeaderHidden(true);
            table->setSelectionMode(QAbstractItemView::ExtendedSelection);
            table->setDragDropMode(QAbstractItemView::DragDrop);
            // A double-click configures the row (the tab's double-click operation).
            connect(table, &QAbstractItemView::doubleClicked, this,
                    [this, op = QLatin1String(tab.doubleClick)] { m_operations.performAction(op); });
            layout->addWidget(table);
            m_controllers[size_t(tab.index)] = controller;
            m_tables[size_t(tab.index)] = table;
        }
        m_tabView->addWidget(item);
    }
    PVLLegacyTouchBarItemMenu::install(tableView(10), m_operations);
}

void WindowController::setInitialStuff()
{
    updateSelectedIndex();
    addDefaultApps();
    m_pvlAppController->selectAppAtIndex(0);
}

void WindowController::setupToolbarSimple()
{
    // The window (and with it the panes) first.
    const bool dark = pvl::PVLData::isDarkMode(&DBPrefsWindowController::window()->palette());
    m_panes->setupToolbar(*this, m_gestureView, m_advancedToggleView = makeAdvancedToggle(false), false, dark);
}

void WindowController::setupToolbarAdvanced()
{
    // The window (and with it the panes) first.
    const bool dark = pvl::PVLData::isDarkMode(&DBPrefsWindowController::window()->palette());
    m_panes->setupToolbar(*this, m_gestureView, m_advancedToggleView = makeAdvancedToggle(true), true, dark);
}

QWidget* WindowController::makeAdvancedToggle(bool advanced)
{
    // Two buttons: the one of the other layout stores the choice and lays the toolbar out
    // again (on the next turn: the toggle goes with the old toolbar).
    auto* toggle = new QWidget;
    toggle->setObjectName(QStringLiteral("advancedToggleView"));
    auto* row = new QHBoxLayout(toggle);
    const std::pair<const char*, const char*> modes[] = {{"simpleToolbarButton", "Simple"},
                                                         {"advancedToolbarButton", "Advanced"}};
    for (int mode = 0; mode < 2; ++mode) {
        auto* b = new QToolButton(toggle);
        b->setObjectName(QLatin1String(modes[mode].first));
        b->setText(pvl::localizedString(modes[mode].second));
        b->setCheckable(true);
        b->setChecked(mode == int(advanced));
        connect(b, &QToolButton::clicked, this, [this, b, mode, advanced] {
            b->setChecked(true);
            if (mode == int(advanced))
                return;
            pvl::UserDefaults::standard().setInteger(QStringLiteral("simpleOrAdvanced"), mode);
            after(0, [mode](WindowController& wc) { mode ? wc.setupToolbarAdvanced() : wc.setupToolbarSimple(); });
        });
        row->addWidget(b);
    }
    return toggle;
}

void WindowController::displayViewForIdentifier(const QString& identifier, bool animate)
{
    if (m_panes)
        m_panes->loadWebPane(identifier);
    DBPrefsWindowController::displayViewForIdentifier(identifier, animate);
}

void WindowController::showDocs()
{
    displayViewForIdentifier(QStringLiteral("Docs"), true);
}

void WindowController::showWindow()
{
    // The secrets come from the keychain each time; the field shows the scripting
    // secret masked.
    const auto read = [this](const char* service, QString WindowController::*slot) {
        pvl::Keychain::shared().readGenericPassword(
            QLatin1String(service), QLatin1String(kKeychainAccount),
            [alive = std::weak_ptr<bool>(m_alive), this, slot](const std::optional<QString>& secret) {
                const auto a = alive.lock();
                if (!a || !*a)
                    return;
                this->*slot = secret.value_or(QString());
                if (slot == &WindowController::m_sharedScriptingSecret)
                    m_sharedScriptingSecretField->setText(m_sharedScriptingSecret);
            });
    };
    read(kScriptingSecretService, &WindowController::m_sharedScriptingSecret);
    read(kHTTPSecretService, &WindowController::m_sharedSecretHTTPServer);
    m_enableWCUndoManager = true;
    DBPrefsWindowController::showWindow();
}

bool WindowController::isWindowVisible() const
{
    return const_cast<WindowController*>(this)->isWindowLoaded() &&
        const_cast<WindowController*>(this)->DBPrefsWindowController::window()->isVisible();
}

void WindowController::makeKeyAndOrderFront()
{
    PVLPreferencesWindow* w = DBPrefsWindowController::window();
    w->show();
    w->raise();
    w->activateWindow();
}

void WindowController::showKeyboardSettings()
{
    setupToolbarAdvanced();
    displayViewForIdentifier(QLatin1String(PVLLegacyPanes::kAdvancedSettings), false);
    m_panes->selectAdvancedTab(QStringLiteral("Keyboard"));
}

void WindowController::showSnapAreaSettings()
{
    setupToolbarAdvanced();
    displayViewForIdentifier(QLatin1String(PVLLegacyPanes::kAdvancedSettings), false);
    m_panes->selectAdvancedTab(QStringLiteral("3"));
}

bool WindowController::performMenuAction(const QString& selector)
{
    // The Edit and File commands answer for themselves (each has its own conditions).
    if (const std::optional<bool> handled = m_commands->perform(selector))
        return *handled;
    // Other operations decline while the window is not shown or a sheet is open.
    if (!m_enableWCUndoManager || !isWindowVisible())
        return false;
    if (!m_operations.answersAction(selector))
        return false;
    m_operations.performAction(selector);
    return true;
}

// ---- tabs

QAbstractButton* WindowController::tabButton(int tab) const
{
    const PVLLegacyTab* row = PVLLegacyTabs::at(tab);
    if (!row || !row->button || !m_categoryBar)
        return nullptr;
    for (PVLMenuHoverButton* b : m_categoryBar->buttonArray())
        if (b->property("tag").toInt() == tab)
            return b;
    return nullptr;
}

OTTreeController* WindowController::treeController(int tab) const
{
    return tab >= 0 && tab < PVLLegacyTabs::kCount ? m_controllers[size_t(tab)] : nullptr;
}

QTreeView* WindowController::tableView(int tab) const
{
    return tab >= 0 && tab < PVLLegacyTabs::kCount ? m_tables[size_t(tab)] : nullptr;
}

void WindowController::selectTabWithIdentifier(int identifier)
{
    if (!m_tabView)
        return;
    m_tabView->setCurrentIndex(identifier);
    updateSelectedIndex();
}

void WindowController::selectTabWithButton(QAbstractButton* button)
{
    if (!button || !m_tabView)
        return;
    // Editing ends in the password field and the shortcut fields first.
    if (QWidget* focus = DBPrefsWindowController::window()->focusWidget(); focus && qobject_cast<QLineEdit*>(focus))
        focus->clearFocus();
    const int tag = button->property("tag").toInt();
    m_tabView->setCurrentIndex(tag);
    for (PVLMenuHoverButton* b : m_categoryBar->buttonArray())
        if (b != button)
            b->setChecked(false);
    if (button == tabButton(10))
        after(kTouchBarCheckDelay, [](WindowController& wc) { wc.runTouchBarCheck(); });
    button->setChecked(tag != 4 && tag != 6);
    m_tabView->updateGeometry();
}

std::function<QString()>& WindowController::touchBarPresentationMode()
{
    static std::function<QString()> mode = [] { return QStringLiteral("app"); };
    return mode;
}

bool WindowController::touchBarCheckDone()
{
    return s_touchBarCheckDone;
}

void WindowController::clearTouchBarCheckFlag()
{
    s_touchBarCheckDone = false;
}

void WindowController::markTouchBarCheckDone()
{
    s_touchBarCheckDone = true;
}

void WindowController::runTouchBarCheck()
{
    if (s_touchBarCheckDone)
        return;
    s_touchBarCheckDone = true;
    if (touchBarPresentationMode()() != QLatin1String("functionKeys"))
        return;
    pvl::AlertRequest alert;
    alert.style = pvl::AlertStyle::Informational;
    alert.messageText = pvl::localizedString("App Controls setting required");
    alert.informativeText = pvl::localizedString(
        "Unfortunately the Pivolan Touch Bar support can only work if the Touch Bar is set to show App Controls "
        "(with or without the Control Strip).");
    alert.buttons = {pvl::localizedString("Ok")};
    pvl::desktop().runModalAlert(alert);
}

void WindowController::updateSelectedIndex()
{
    if (!m_tabView)
        return;
    m_selectedIndex = m_tabView->currentIndex();
    if (PVLLegacyTabs::buttonTabs().contains(int(m_selectedIndex)))
        if (QAbstractButton* b = tabButton(int(m_selectedIndex)))
            selectTabWithButton(b);
    m_selectedIndex = m_tabView->currentIndex();
}

OTTreeController* WindowController::currentlyVisibleController()
{
    updateSelectedIndex();
    return treeController(int(m_selectedIndex));
}

QTreeView* WindowController::currentlyVisibleTableView()
{
    updateSelectedIndex();
    return tableView(int(m_selectedIndex));
}

Gesture* WindowController::currentlySelectedObject()
{
    QTreeView* table = currentlyVisibleTableView();
    if (!table || !table->selectionModel())
        return nullptr;
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return nullptr;
    return gestureFrom(rows.first().data(OTTreeController::RepresentedObjectRole));
}

QList<int> WindowController::currentlySelectedTriggerClasses()
{
    updateSelectedIndex();
    const PVLLegacyTab* tab = PVLLegacyTabs::at(m_selectedIndex);
    return tab ? tab->classes : QList<int>();
}

// ---- fetches

pvl::Predicate WindowController::tabFetchPredicate(int tab, const QString& bundleIdentifier, const QString& processName)
{
    const PVLLegacyTab* row = PVLLegacyTabs::at(tab);
    if (!row || !row->classTest)
        return pvl::Predicate::falsePredicate();
    const pvl::Predicate app = compile(QLatin1String(kAppClause), {bundleIdentifier, processName, bundleIdentifier});
    const pvl::Predicate owners = compile(QLatin1String(kOwnersClause), {QVariant(QVariantList{bundleIdentifier})});
    return pvl::Predicate::andPredicate({owners, app, tabClauses()[size_t(tab)]});
}

void WindowController::appSelectionChanged()
{
    APP* app = m_pvlAppController->selectedApp();
    if (!app || app->isDeleted() || app->bundleIdentifier().isEmpty())
        return;
    // The same app fetched again (a sheet ended, an app was added, the preset changed):
    // each tab keeps its selected row, so that the row editor under it goes on editing
    // the row it shows.
    const bool sameApp = m_lastIdentifier == app->bundleIdentifier();
    m_lastIdentifier = app->bundleIdentifier();
    const QString process = app->processName().isEmpty() ? QLatin1String(kNoProcessName) : app->processName();
    // The app clause is compiled once for the selection and shared by the tabs.
    const pvl::Predicate appClause = pvl::Predicate::andPredicate(
        {compile(QLatin1String(kOwnersClause), {QVariant(QVariantList{m_lastIdentifier})}),
         compile(QLatin1String(kAppClause), {m_lastIdentifier, process, m_lastIdentifier})});
    for (int tab : PVLLegacyTabs::fetchOrder()) {
        OTTreeController* controller = treeController(tab);
        if (!controller)
            continue;
        const pvl::Predicate predicate = pvl::Predicate::andPredicate({appClause, tabClauses()[size_t(tab)]});
        controller->setCurrentFetchPredicate(predicate);
        controller->setFetchPredicate(predicate);
        const Gesture* selected = sameApp && m_triggerTables ? m_triggerTables->selectedGesture(tab) : nullptr;
        QString error;
        if (!controller->fetch(&error) && !error.isEmpty())
            PVLLog("PREFS", "fetching tab %1: %2", tab, error);
        if (selected && !selected->isDeleted())
            m_triggerTables->selectGesture(tab, selected);
    }
}

void WindowController::presetChanged()
{
    PivolanAppDelegate* d = PivolanAppDelegate::shared();
    if (d)
        d->saveAction();
    appSelectionChanged();
    if (d)
        if (PVLSwitchObserver* tracker = d->switchObserver())
            tracker->changedApp(PVLAppChange::forced());
}

void WindowController::selectGlobal()
{
    m_pvlAppController->selectAppAtIndex(0);
    if (m_appsTableView && m_pvlAppController->rowCount() > 0) {
        PVLControlHelpers::selectOnly(*m_appsTableView, m_pvlAppController->index(0));
    }
}

void WindowController::addDefaultApps()
{
    PivolanAppDelegate* d = PivolanAppDelegate::shared();
    pvl::ObjectContext* context = d ? d->managedObjectContext() : nullptr;
    if (!context)
        return;
    QString error;
    if (context->fetch<Preset>(pvl::FetchRequest(QStringLiteral("Preset")), &error).isEmpty() && error.isEmpty()) {
        Preset* preset = context->insert<Preset>();
        preset->setName(QStringLiteral("Default"));
        preset->setActivated(2);
        if (const auto& update = d->engineRegistry().services.updateMasterPreset)
            update();
        else
            d->setMasterPreset(preset);
    }
    static const pvl::Predicate master = compile(QStringLiteral("ANY belongsToPresets.activated == 2"));
    error.clear();
    const QList<APP*> apps = context->fetch<APP>(pvl::FetchRequest(QStringLiteral("APP"), master), &error);
    if (!error.isEmpty() || !apps.isEmpty())
        return;
    Preset* preset = d->masterPreset();
    if (!preset)
        return;
    const std::pair<const char*, QString> rows[] = {{"Global", APP::globalBundleIdentifier()},
                                                    {"Finder", QLatin1String(kFinderIdentifier)}};
    for (const auto& [name, bundle] : rows) {
        APP* app = context->insert<APP>();
        app->setName(QLatin1String(name));
        app->setBundleIdentifier(bundle);
        app->addBelongsToPresetsObject(preset);
    }
    m_pvlAppController->fetchAppsAndRemoveDuplicates();
    if (m_appsTableView)
        m_appsTableView->viewport()->update();
}

// ---- small operations

void WindowController::showActionSelectorPopover(QWidget* button)
{
    if (!button || !button->window() || !button->parentWidget()) {
        PVLLog("NEWUI", "NO WINDOW FOR POPUP");
        return;
    }
    disableShortcutFetchX();
    if (QWidget* focus = button->window()->focusWidget();
        focus && focus->objectName() == QLatin1String("touchBarButtonNameField"))
        focus->clearFocus();
    if (isWindowLoaded())
        DBPrefsWindowController::window()->setLastPopOverTime(pvl::clock().absoluteTime());
    if (!m_actionSelectorPopover && PVLLegacySelectorPopover::factory())
        m_actionSelectorPopover = PVLLegacySelectorPopover::factory()();
    if (!m_actionSelectorPopover) {
        PVLLog("NEWUI", "no action selector to show");
        return;
    }
    m_actionSelectorPopover->setParentWC(this);
    m_actionSelectorPopover->setOpeningButton(button);
    m_actionSelectorPopover->showRelativeToButton(button);
    m_actionSelectorPopover->setCurrentlySelectedGesture(currentlySelectedObject());
    m_actionSelectorPopover->setup();
}

void WindowController::disableShortcutFetchX()
{
    PivolanAppDelegate* d = PivolanAppDelegate::shared();
    if (!d)
        return;
    if (PVLEventHandlerEngine* handler = d->eventHandler())
        handler->disableShortcutFetch();
    if (auto* keyboard = dynamic_cast<PVLKeyboardShortcutHandler*>(d->keyboardShortcutHandler()))
        keyboard->setRecordingShortcut(false);
}

void WindowController::resetTouchBarIcon(Gesture* row)
{
    if (!row)
        return;
    row->setIcondata(QByteArray());
    if (QTreeView* table = tableView(10))
        table->viewport()->update();
    PivolanAppDelegate* d = PivolanAppDelegate::shared();
    if (PVLTouchBarEngine* touchBar = d ? d->touchBarCenter() : nullptr) {
        touchBar->updateTouchBarItemWithUUID(row->uniqueIdentifier());
        touchBar->resetTouchBar();
        touchBar->showTouchbarForCurrentAppForceUpdate(true);
    }
}

void WindowController::toggleTB()
{
    PivolanAppDelegate* d = PivolanAppDelegate::shared();
    if (PVLTouchBarEngine* touchBar = d ? d->touchBarCenter() : nullptr)
        touchBar->toggleTouchBar();
}

void WindowController::saveIconAsFile(Gesture* row)
{
    if (!row)
        return;
    pvl::SavePanelRequest panel;
    panel.fileName = QStringLiteral("icon.png");
    panel.allowedFileTypes = {QStringLiteral("png")};
    const std::array<QByteArray, 3> pictures{row->icondata(), row->icondata2(), row->icondata3()};
    pvl::desktop().beginSavePanel(panel, [pictures](const pvl::SavePanelResponse& answer) {
        if (!answer.ok)
            return;
        const QFileInfo chosen(answer.path);
        const QString folder = chosen.absolutePath();
        const QString base = chosen.completeBaseName();
        const char* const suffixes[] = {"", "_2", "_3"};
        for (size_t i = 0; i < pictures.size(); ++i) {
            QImage image = QImage::fromData(pictures[i]);
            if (image.isNull())
                continue;
            const QString path = QStringLiteral("%1/%2%3.png").arg(folder, base, QLatin1String(suffixes[i]));
            if (!PVLImageHelpers::saveAsImageType(image, PVLImageHelpers::PVLBitmapImageFileType::PNG, false, path))
                PVLLog("PREFS", "could not write %1", path);
        }
    });
}

void WindowController::saveSharedScriptingSecret(QLineEdit* field)
{
    if (!field)
        return;
    PVLLog("PREFS", "update shared scripting secret");
    const QString secret = field->text();
    const auto done = [](bool ok) {
        if (ok) {
            if (PivolanAppDelegate* d = PivolanAppDelegate::shared())
                d->setScriptingSecret(QString());
            return;
        }
        PVLLog("PREFS", "the shared scripting secret could not be stored in the keychain");
        pvl::AlertRequest alert;
        alert.messageText = pvl::localizedString("The scripting secret could not be saved");
        alert.informativeText =
            pvl::localizedString("The keychain refused to store it. The previous secret stays in force.");
        alert.buttons = {pvl::localizedString("OK")};
        pvl::desktop().runModalAlert(alert);
    };
    PVLSettingsSecrets::storeOrRemove(kScriptingSecretService, secret, done);
    m_sharedScriptingSecret = secret;
}

void WindowController::showWebserverDocs()
{
    if (PivolanAppDelegate* d = PivolanAppDelegate::shared())
        d->menuActions().performAction(QStringLiteral("showWebserverDocs:"));
}

void WindowController::showScriptingDocs()
{
    if (PivolanAppDelegate* d = PivolanAppDelegate::shared())
        d->menuActions().performAction(QStringLiteral("showScriptingDocs:"));
}

void WindowController::openSiriRemoteMouseModeDocumentation()
{
    PVLLegacyInfoWindow::open(QStringLiteral("PVLSiriRemoteMouseModeInfo"));
}

void WindowController::showSiriRemotePairingInfo()
{
    PVLLegacyInfoWindow::open(QStringLiteral("PVLSiriRemotePairingInfo"));
}

// ---- closing

void WindowController::windowDidResignKey()
{
    if (PivolanAppDelegate* d = PivolanAppDelegate::shared())
        if (PVLEventHandlerEngine* handler = d->eventHandler())
            handler->disableShortcutFetch();
}

void WindowController::windowWillClose()
{
    if (m_ended)
        return;
    if (m_sharedScriptingSecretField)
        m_sharedScriptingSecretField->clearFocus();
    PVLLog("MEM", "Close window");
    PivolanAppDelegate* d = PivolanAppDelegate::shared();
    if (d)
        d->saveAction();
    if (d)
        if (PVLEventHandlerEngine* handler = d->eventHandler())
            handler->disableShortcutFetch();
    clearTouchBarCheckFlag();
    m_commands->removeKeyMonitor();
    if (m_actionSelectorPopover)
        m_actionSelectorPopover->close();
    closeAttachedWindow();
    if (d)
        d->hideDockIconIfNecessary();
    end();
    // The delegate lets go of this controller (on the next turn, after this call).
    if (d)
        d->menuActions().performAction(QStringLiteral("windowControllerDidEnd"));
}

void WindowController::end()
{
    if (m_ended)
        return;
    m_ended = true;
    m_enableWCUndoManager = false;
    if (sharedReference().lock().get() == this)
        sharedReference().reset();
    releaseWindow();
}

// ---- printout, information panel and icons

QString WindowController::printoutHTML() const
{
    return PVLLegacyPrintout::documentHTML(m_pvlAppController ? m_pvlAppController->allApps() : QList<APP*>());
}

void WindowController::printGestures()
{
    if (const PVLLegacyPrintout::Printer& print = PVLLegacyPrintout::printer())
        print(printoutHTML());
}

bool WindowController::allowPopoverClose() const
{
    return !m_information || m_information->allowPopoverClose();
}

void WindowController::closeAttachedWindow()
{
    if (m_information)
        m_information->closeAttachedWindow();
}

void WindowController::userDidSelectIcon(const QImage& image)
{
    Gesture* row = currentlySelectedObject();
    if (!row || image.isNull())
        return;
    row->setIcondata(PVLImageHelpers::thumbnailImage(image, QRectF(0, 0, 100, 100), true));
    // After the picker has finished its own event; the store is saved by the next save.
    after(0, [uuid = row->uniqueIdentifier()](WindowController& wc) {
        if (wc.m_information)
            wc.m_information->closeIconSelection();
        if (QTreeView* table = wc.tableView(10))
            table->viewport()->update();
        PivolanAppDelegate* d = PivolanAppDelegate::shared();
        if (PVLTouchBarEngine* touchBar = d ? d->touchBarCenter() : nullptr) {
            touchBar->resetTouchBar();
            touchBar->updateTouchBarItemWithUUID(uuid);
            touchBar->resetTouchBar();
        }
        PVLLegacyTriggerInformation::pushIconsToTouchBarAndPhones();
    });
}
