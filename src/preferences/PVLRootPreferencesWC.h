#pragma once

#include "app/startup/PVLWindowEngines.h"
#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "platform/predicate/Predicate.h"
#include "platform/store/FetchRequest.h"
#include "preferences/PVLNewPreferencesWindow.h"
#include "preferences/PVLUndockedConfigWC.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QRectF>

#include <memory>

class APP;
class Gesture;
class PVLConfigurationVC;
class PVLMainSplitViewController;
class PVLMainUIStructureVC;
class PVLWindowFormService;
class PVLAppListColumn;
class PVLTopMenuColumn;
class PVLLevel1Column;
class PVLLevel2Column;
class PVLLevel3Column;
class PVLOutlineColumn;
class Preset;
class PVLAboutWC;
class PVLBackupRestorer;
class QAction;
class QMenu;
class QMenuBar;

// The window controller of one preferences window and the hub of its columns: the
// controllers of the columns (registered by class name), the selection they share, the
// window's form service, the icon tables of the lists, the root-trigger query and the
// templates of new triggers. It owns the window's frame, its menu bar, the undocked
// configuration column and the keyboard focus between the columns.
class PVLRootPreferencesWC : public QObject, public PVLPreferencesWindowEngine
{
    Q_OBJECT
public:
    explicit PVLRootPreferencesWC(QObject* parent = nullptr);
    ~PVLRootPreferencesWC() override;

    // The root window controller posted as a notification's object.
    static PVLRootPreferencesWC* fromNotificationObject(const void* object);

    // ---- window engine
    QString description() const override { return QStringLiteral("PVLRootPreferencesWC"); }
    void showWindow() override;
    bool isWindowVisible() const override;
    void makeKeyAndOrderFront() override;
    void createMainMenu() override;

    PVLNewPreferencesWindow* window() const { return m_window; }

    // ---- column controllers, by class name
    // The names of the column properties.
    static const QStringList& columnControllerNames();
    // Stores the controller under the first name of its class chain that is a column
    // property; the name, or empty when there is none.
    QString registerColumnController(QObject* controller);
    // Stores the controller under the name; NO when no such property exists.
    bool setColumnController(const QString& name, QObject* controller);
    QObject* columnController(const QString& name) const;

    PVLMainSplitViewController* mainSplitViewController() const;
    PVLMainUIStructureVC* mainUIStructureVC() const;
    // Whether the window shows the outline in place of the three columns.
    bool outlineModeEnabled() const;
    PVLConfigurationVC* configurationVC() const;
    void setPVLConfigurationVC(PVLConfigurationVC* controller);
    PVLAppListColumn* appList() const;
    PVLTopMenuColumn* topMenu() const;
    PVLLevel1Column* level1() const;
    PVLLevel2Column* level2() const;
    PVLLevel3Column* level3() const;
    PVLOutlineColumn* outline() const;

    // ---- fields
    const QList<pvl::SortDescriptor>& sortDescriptorsByOrder() const { return m_sortDescriptorsByOrder; }
    void setSortDescriptorsByOrder(const QList<pvl::SortDescriptor>& d) { m_sortDescriptorsByOrder = d; }
    QObject* actionSelectorVC() const { return m_actionSelectorVC; }
    void setActionSelectorVC(QObject* vc) { m_actionSelectorVC = vc; }
    QObject* actionSelectorPopover() const { return m_actionSelectorPopover; }
    void setActionSelectorPopover(QObject* p) { m_actionSelectorPopover = p; }
    bool level2Collapsed() const { return m_level2Collapsed; }
    void setLevel2Collapsed(bool v) { m_level2Collapsed = v; }
    qint64 lastSelectedTableViewLevel() const { return m_lastSelectedTableViewLevel; }
    void setLastSelectedTableViewLevel(qint64 level) { m_lastSelectedTableViewLevel = level; }
    PVLWindowFormService* windowFormService() const { return m_formService.get(); }
    const QHash<qint64, QString>& actionImages() const { return m_actionImages; }
    const QHash<qint64, QString>& otherImages() const { return m_otherImages; }
    bool actionImagesLoaded() const { return m_actionImagesLoaded; }
    const QList<Gesture*>& multiSelectedOverallTriggers() const { return m_multiSelectedOverallTriggers; }
    void setMultiSelectedOverallTriggers(const QList<Gesture*>& t) { m_multiSelectedOverallTriggers = t; }
    const QList<Gesture*>& multiSelectedActions() const { return m_multiSelectedActions; }
    void setMultiSelectedActions(const QList<Gesture*>& a) { m_multiSelectedActions = a; }
    Gesture* selectedOverallTrigger() const { return m_selectedOverallTrigger; }
    void setSelectedOverallTrigger(Gesture* trigger);
    Gesture* selectedAction() const { return m_selectedAction; }
    void setSelectedAction(Gesture* action);
    PVLUndockedConfigWC* undockedConfigWC() const { return m_undockedConfigWC; }
    // Whether this window's menu bar is in place (it is while the window is key).
    bool mainMenuInstalled() const { return m_menuInstalled; }
    QRectF previousConfigFrame() const { return m_previousConfigFrame; }

    // ---- model access
    pvl::Predicate currentRootTriggersPredicate() const;
    // The same for an app and a trigger class (a null predicate without app).
    static pvl::Predicate rootTriggersPredicate(const APP* app, qint64 triggerClass);
    QList<Gesture*> fetchCurrentRootTriggers() const;
    QByteArray jsonDataForNewTriggerOfTriggerClass(qint64 triggerClass, qint64 triggerType);
    void finishAddNewTrigger(qint64 triggerClass);
    void resetTabStates();

    // ---- adding, per focus
    void addNewTrigger();
    void addNew();
    void addNewAction();
    void openSelectedGroup();
    void closeOpenGroup();

    // ---- focus
    void focusRoot(QObject* sender = nullptr);
    void focusAction(QObject* sender = nullptr);
    void focusConfiguration(QObject* sender = nullptr);

    // ---- configuration column
    void undockConfiguration();
    void dockBack();
    void saveChanges();

    // ---- window life (the window reports these)
    void awakeFromNib();
    void windowDidLoad();
    void windowDidBecomeKey();
    void windowDidEndSheet();
    void windowDidResignMain();
    void windowWillClose();
    void windowDidEndLiveResize();
    void updateAppearance(const pvl::Notification& n);

    // The menu bar's actions that go to the focused control first ("copy:" reaches the
    // focused widget or the nearest parent with a copy() slot), then to this controller.
    // The sender is the menu item (checkable items read and set its state).
    void performMenuAction(const QString& action, QAction* sender = nullptr);
    // Whether this controller answers the action itself.
    static bool answersMenuAction(const QString& action);

    // ---- menus and trigger commands
    // A new context menu of the trigger lists and the outline.
    QMenu* rightClickMenu(QWidget* parent = nullptr);
    // The identifier, or the link that fires the selected trigger, on the clipboard.
    void copyUUID();
    void copyLink();
    // The link that fires the trigger: by name for a named trigger, else by identifier;
    // the value percent-encoded.
    static QString linkForTrigger(const Gesture* trigger);
    void toggleDisableTrigger();
    void toggleDisabledForGesture(Gesture* trigger);
    void moveToPreset(Preset* preset);
    // Asks for a file name and writes the selected trigger's icons beside it.
    void saveIcons();
    // Writes the trigger's icons as "<dir>/<name>.png", "_2.png", "_3.png"; the paths
    // written.
    static QStringList saveIconsOfTrigger(const Gesture* trigger, const QString& chosenPath);
    void showPresetIndicators(QAction* sender);
    void toggleLockToApp(QAction* sender);
    void switchToTriggerType(qint64 triggerClass);
    void showSettings(const QString& page = {});
    void showSettingsFromNotification(const pvl::Notification& n);
    void showAboutScreen();
    void showUsageView();
    void restoreBackup();
    void showHelp();
    void showCommunityPresets();
    void showPresetPopover();
    void importPreset();
    // "Hide Pivolan": the program's windows go out of sight (minimised).
    void hideApplication();
    QObject* settingsWC() const { return m_settingsWC; }
    PVLAboutWC* aboutWC() const;
    QObject* usageWC() const { return m_usageWC; }
    PVLBackupRestorer* backupRestorer() const;

    // The key the settings window opens its page from, and the page without one.
    static constexpr const char* kSettingsToOpenKey = "PVLSettingsToOpen";
    static constexpr const char* kDefaultSettingsPage = "PVLSettingsSimple";
    // The interface files the subsidiary windows come from: the settings window is the
    // initial controller of "NewSettings", the usage window the scene "PVLMain" of
    // "PVLUsage" (both registered by their own libraries).
    static constexpr const char* kSettingsFile = "NewSettings";
    static constexpr const char* kUsageFile = "PVLUsage";
    static constexpr const char* kUsageScene = "PVLMain";
    static constexpr double kHotKeyReRegisterDelay = 0.1;

    // The delays of the window's deferred work.
    static constexpr double kFocusRetryDelay = 0.1;
    static constexpr double kAppearanceDelay = 0.2;
    static constexpr double kOutlineRefreshDelay = 0.3;
    static constexpr double kMinimumWidth = 800;

    static constexpr const char* kWindowFrameKey = "PVLPrefsWindowFrame";

private:
    void loadActionIcons();
    void loadOtherIcons();
    void restoreMainMenu();
    void applyStoredFrame();
    void setWindowWidth(double width);
    void after(double delay, std::function<void(PVLRootPreferencesWC&)> fn);
    // Enables the items of the validated menus whose action something answers.
    static void validateMenuItems(QMenuBar& bar);
    void refreshSelectedRows(bool alsoLevel2);

    QPointer<PVLNewPreferencesWindow> m_window;
    QList<pvl::SortDescriptor> m_sortDescriptorsByOrder;
    QPointer<QObject> m_actionSelectorVC;
    QPointer<QObject> m_actionSelectorPopover;
    QHash<QString, QPointer<QObject>> m_columns;
    bool m_level2Collapsed = false;
    qint64 m_lastSelectedTableViewLevel = 1;
    std::unique_ptr<PVLWindowFormService> m_formService;
    QHash<qint64, QString> m_actionImages;
    QHash<qint64, QString> m_otherImages;
    bool m_actionImagesLoaded = false;
    bool m_otherImagesLoaded = false;
    QList<Gesture*> m_multiSelectedOverallTriggers;
    QList<Gesture*> m_multiSelectedActions;
    Gesture* m_selectedOverallTrigger = nullptr;
    Gesture* m_selectedAction = nullptr;
    QPointer<PVLUndockedConfigWC> m_undockedConfigWC;
    // The last window docked back, until its deferred deletion: it goes with this root.
    QPointer<PVLUndockedConfigWC> m_dockedBackConfigWC;
    bool m_menuInstalled = false;
    QRectF m_previousConfigFrame;
    bool m_closed = false;
    pvl::ScopedObserver m_appearanceObserver;
    pvl::ScopedObserver m_showSettingsObserver;
    QPointer<QObject> m_settingsWC;
    QPointer<QObject> m_aboutWC;
    QPointer<QObject> m_usageWC;
    QPointer<QObject> m_backupRestorer;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
