#pragma once

#include "app/PVLActionTarget.h"
#include "app/startup/PVLWindowEngines.h"
#include "legacyprefs/DBPrefsWindowController.h"
#include "legacyprefs/PVLLegacyTabs.h"
#include "platform/predicate/Predicate.h"

#include <QLineEdit>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>

class APP;
class AppsViewController;
class Gesture;
class OTTreeController;
class PVLLegacyCommands;
class PVLLegacyPanes;
class PVLLegacyRowEditor;
class PVLLegacySelectorPopover;
class PVLLegacyTriggerInformation;
class PVLLegacySmallCommands;
class PVLLegacyTriggerTables;
class PVLPreferencesAppsController;
class PVLScrollableMenuVC;
class PVLSheetWindow;
class QAbstractButton;
class QLineEdit;
class QListView;
class QPushButton;
class QToolButton;
class QStackedWidget;
class QTreeView;
namespace pvl {
class ObjectContext;
}

// The legacy preferences window: for the app selected in the app list, one tab per
// trigger family with that app's top-level trigger rows; the category bar above the tabs
// selects a tab. One controller lives while the window is open: closing the window ends
// it, and the next request makes a new one.
class WindowController : public DBPrefsWindowController, public PVLLegacyPreferencesEngine
{
    Q_OBJECT
public:
    // The placeholder process name of an app without one: it matches no process.
    static constexpr const char* kNoProcessName = "1dasdijo93";
    static constexpr double kSelectGlobalDelay = 0.3;
    static constexpr double kTouchBarCheckDelay = 0.5;

    // The one live controller, made when there is none (the engine slot's factory).
    static std::shared_ptr<WindowController> sharedPrefsWindowController();
    // The live controller, null when there is none.
    static WindowController* current();

    WindowController();
    ~WindowController() override;

    // ---- PVLLegacyPreferencesEngine
    QString description() const override { return QStringLiteral("legacy preferences window"); }
    void showWindow() override;
    bool isWindowVisible() const override;
    void makeKeyAndOrderFront() override;
    void selectTouchBarTab() override { selectTabWithIdentifier(10); }
    void selectKeyboardTab() override { selectTabWithIdentifier(2); }
    void selectGesturesTab() override { selectTabWithIdentifier(1); }
    void selectPVLRemoteTab() override { selectTabWithIdentifier(5); }
    void showKeyboardSettings() override;
    void showSnapAreaSettings() override;
    bool performMenuAction(const QString& selector) override;

    // ---- panes: settings, speeds, about and the web panes (documentation, usage, news)
    PVLLegacyPanes* panes() const { return m_panes.get(); }
    // Loads the page of a web pane, then switches to the pane.
    void displayViewForIdentifier(const QString& identifier, bool animate = false) override;
    void showDocs();

    // ---- the window's operations by selector name (buttons, menus, the selector popover)
    PVLActionTable& operations() { return m_operations; }
    // The trigger tables: their models, drops, row operations and the app list's menus.
    PVLLegacyTriggerTables& triggerTables() { return *m_triggerTables; }
    // The Edit and File commands, the copy key monitor and the preset popover.
    PVLLegacyCommands& commands() { return *m_commands; }
    // The window's one-thing buttons, menu items and fields.
    PVLLegacySmallCommands& smallCommands() { return *m_smallCommands; }
    // The controls that choose the selected row's trigger and action (null before the
    // window is loaded).
    PVLLegacyRowEditor* rowEditor() const { return m_rowEditor; }

    // ---- selection state
    bool enableWCUndoManager() const { return m_enableWCUndoManager; }
    void setEnableWCUndoManager(bool enabled) { m_enableWCUndoManager = enabled; }
    qint64 selectedIndex() const { return m_selectedIndex; }
    // The open sheet that records a keyboard shortcut (send shortcut to an app); the key
    // routing hands it the key presses while a shortcut is recorded.
    PVLSheetWindow* modalWindowController() const;
    void setModalWindowController(PVLSheetWindow* sheet);
    QString lastIdentifier() const { return m_lastIdentifier; }
    PVLPreferencesAppsController* pvlAppController() const { return m_pvlAppController; }
    AppsViewController* appsViewController() const { return m_appsViewController; }
    QString sharedScriptingSecret() const { return m_sharedScriptingSecret; }
    QString sharedSecretHTTPServer() const { return m_sharedSecretHTTPServer; }
    // The cached trigger-family predicates the tables' bindings read, by name
    // ("isTouchpad", "isMagicMouse", ...).
    pvl::Predicate familyPredicate(const QString& name) const { return m_familyPredicates.value(name); }

    // ---- tabs
    void selectTabWithButton(QAbstractButton* button);
    void selectTabWithIdentifier(int identifier);
    void updateSelectedIndex();
    OTTreeController* currentlyVisibleController();
    QTreeView* currentlyVisibleTableView();
    Gesture* currentlySelectedObject();
    QList<int> currentlySelectedTriggerClasses();
    OTTreeController* treeController(int tab) const;
    QTreeView* tableView(int tab) const;
    QAbstractButton* tabButton(int tab) const;
    QStackedWidget* tabView() const { return m_tabView; }
    // The fetch predicate of a tab for an app (bundle identifier and process name),
    // from clauses compiled once.
    static pvl::Predicate tabFetchPredicate(int tab, const QString& bundleIdentifier, const QString& processName);

    // ---- the app list
    void appSelectionChanged();
    void presetChanged();
    void selectGlobal();
    void addDefaultApps();
    QListView* appsTableView() const { return m_appsTableView; }
    QToolButton* addAppButton() const { return m_addAppButton; }
    // Adds the application file chosen in an open panel to the app list and saves.
    void chooseNewApp();
    PVLScrollableMenuVC* categoryBar() const { return m_categoryBar; }

    // ---- small operations
    void showActionSelectorPopover(QWidget* button);
    PVLLegacySelectorPopover* actionSelectorPopover() const { return m_actionSelectorPopover.get(); }
    // False while the attached information panel is shown.
    bool allowPopoverClose() const;
    void disableShortcutFetchX();
    // Takes the row's own icon away and rebuilds its item on the Touch Bar (the store is
    // not saved here).
    void resetTouchBarIcon(Gesture* row);
    // Shows or hides the program's Touch Bar.
    void toggleTB();
    // Asks where to save the row's icons (proposed name "icon.png") and writes each of
    // its three pictures that it has: name.png, name_2.png and name_3.png.
    void saveIconAsFile(Gesture* row);
    // Stores the field's text as the scripting secret (an empty field removes it); a
    // failed write is reported to the user.
    void saveSharedScriptingSecret(QLineEdit* field);
    void showWebserverDocs();
    void showScriptingDocs();
    void openSiriRemoteMouseModeDocumentation();
    void showSiriRemotePairingInfo();
    QLineEdit* sharedScriptingSecretField() const { return m_sharedScriptingSecretField; }
    QLineEdit* passwordField() const { return m_passwordField; }

    // ---- printout, information panel and icons
    // Prints the whole configuration (the printer of the web engine, when installed).
    void printGestures();
    QString printoutHTML() const;
    PVLLegacyTriggerInformation* triggerInformation() const { return m_information.get(); }
    void closeAttachedWindow() override;
    // The icon picker's choice: the selected row's icon, at most 100 x 100 points.
    Q_INVOKABLE void userDidSelectIcon(const QImage& image);

    // ---- closing
    void windowWillClose();
    void windowDidResignKey();

    // The Touch Bar check's skip flag (cleared when the window closes and by the
    // information window).
    static bool touchBarCheckDone();
    static void clearTouchBarCheckFlag();
    static void markTouchBarCheckDone();
    // How the desktop's Touch Bar presents itself ("app" here: no function-key mode).
    static std::function<QString()>& touchBarPresentationMode();

protected:
    void windowDidLoad() override;
    void setupToolbarSimple() override;
    void setupToolbarAdvanced() override;

private:
    void awakeFromNib();
    void setInitialStuff();
    QWidget* buildGestureView();
    // The toolbar's switch between the simple and the advanced layout.
    QWidget* makeAdvancedToggle(bool advanced);
    void buildTables();
    void registerOperations();
    void runTouchBarCheck();
    void after(double delay, std::function<void(WindowController&)> fn);
    void end();

    PVLActionTable m_operations;
    PVLLegacyTriggerTables* m_triggerTables = nullptr;
    PVLLegacyRowEditor* m_rowEditor = nullptr; // a child of this controller
    std::unique_ptr<PVLLegacySmallCommands> m_smallCommands;
    bool m_enableWCUndoManager = false;
    QPointer<QObject> m_modalWindowController; // a PVLSheetWindow
    qint64 m_selectedIndex = 0;
    QString m_lastIdentifier;
    QString m_sharedScriptingSecret;
    QString m_sharedSecretHTTPServer;
    QHash<QString, pvl::Predicate> m_familyPredicates;
    PVLPreferencesAppsController* m_pvlAppController = nullptr;
    AppsViewController* m_appsViewController = nullptr;
    QPointer<QWidget> m_gestureView;
    QPointer<QWidget> m_advancedToggleView;
    QStackedWidget* m_tabView = nullptr;
    PVLScrollableMenuVC* m_categoryBar = nullptr;
    QListView* m_appsTableView = nullptr;
    QPushButton* m_removeAppButton = nullptr;
    QToolButton* m_addAppButton = nullptr;
    QLineEdit* m_sharedScriptingSecretField = nullptr;
    // Placed in the remote settings pane, which may take it along when it goes.
    QPointer<QLineEdit> m_passwordField;
    std::array<OTTreeController*, PVLLegacyTabs::kCount> m_controllers{};
    std::array<QTreeView*, PVLLegacyTabs::kCount> m_tables{};
    std::unique_ptr<PVLLegacySelectorPopover> m_actionSelectorPopover;
    std::unique_ptr<PVLLegacyPanes> m_panes;
    std::unique_ptr<PVLLegacyCommands> m_commands;
    std::unique_ptr<PVLLegacyTriggerInformation> m_information;
    bool m_ended = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
