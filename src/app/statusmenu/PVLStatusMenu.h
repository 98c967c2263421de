#pragma once

#include "app/statusmenu/PVLStatusItem.h"
#include "app/statusmenu/PVLStatusMenuModel.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class PVLActionTarget;
class PVLStatusBar;
class PivolanAppDelegate;
class QMenu;
class QWidget;

// What the status menu reads from the context tracker.
class PVLStatusMenuContext
{
public:
    virtual ~PVLStatusMenuContext() = default;

    // The application that holds secure keyboard input, while one does.
    virtual std::optional<PVLSecureInputHolder> secureInputHolder() const = 0;
    // Whether the clipboard manager is in use.
    virtual bool clipboardManagerUsed() const = 0;
    virtual QString frontmostAppName() const = 0;
};

// The program's status item and its menu: creates and removes the item as the settings
// say, builds the menu afresh on every click, and shows the disabled states in the icon
// and in the three disable items. Main thread only.
class PVLStatusMenu : public QObject
{
    Q_OBJECT
public:
    // appState (may be null: every flag NO) gives the run-time flags the menu shows.
    PVLStatusMenu(PVLStatusBar& statusBar, const PivolanAppDelegate* appState, QObject* parent = nullptr);
    ~PVLStatusMenu() override;

    // ---- sources and receivers (not owned; null while they do not exist)
    void setContext(const PVLStatusMenuContext* context) { m_context = context; }
    // Receives the actions of the rows whose target is the application delegate.
    void setDelegateTarget(PVLActionTarget* target) { m_delegateTarget = target; }
    // Receives the snap-area rows' actions (the snap areas' window controller).
    void setDragPointTarget(PVLActionTarget* target) { m_dragPointTarget = target; }
    // Obtains the remote controller, which sets up the infrared remote when the setting
    // asks for it.
    void setRemoteControllerStart(std::function<void()> start) { m_remoteControllerStart = std::move(start); }

    // The status item, or null while the icon is switched off.
    PVLStatusItem* statusItem() const { return m_statusItem; }
    const PVLDisableMenuItems& disableItems() const { return m_disableItems; }

    // Creates or removes the status item according to "showicon". Queued on the main
    // queue: callers see the old state until the current turn has ended.
    void insertOrRemoveMenubarIcon();
    // The status item's click: builds the menu, shows it, and afterwards drops the update
    // note from the icon.
    void menuClick();
    // A new menu titled "MenubarMenu" for the current state; the caller owns it.
    QMenu* createMenu(QWidget* parent = nullptr);
    // The state the menu shows now.
    PVLStatusMenuState currentState() const;

    // Shows the disabled states (clipboard manager off for the frontmost app, program off
    // for the frontmost app, program off for all apps) in the disable items and the icon.
    void changeMenuItemsToReflectDisabledStateClipboardManagerDisabled(bool clipboardDisabled, bool perAppDisabled,
                                                                       bool globalDisabled);
    // Start-up's plug-in registration: obtains the remote controller when the defaults
    // hold any value under "useAppleRemotePlugin".
    void registerPlugins();

    // The running build's number, shown beside the version in the menu's title.
    void setBuildNumber(qint64 buildNumber) { m_buildNumber = buildNumber; }

private:
    void insertOrRemoveMenubarIconNow();
    // Without a status area: tells the user once and opens the configuration window.
    void noStatusAreaFallback();
    void applyDisabledState(bool clipboardDisabled, bool perAppDisabled, bool globalDisabled);
    PVLActionTarget* targetFor(PVLStatusMenuTarget target) const;
    void fillMenu(QMenu& menu, const QList<PVLStatusMenuRow>& rows);

    PVLStatusBar& m_statusBar;
    const PivolanAppDelegate* m_appState;
    bool m_toldNoStatusArea = false;
    qint64 m_buildNumber = 1;
    const PVLStatusMenuContext* m_context = nullptr;
    PVLActionTarget* m_delegateTarget = nullptr;
    PVLActionTarget* m_dragPointTarget = nullptr;
    std::function<void()> m_remoteControllerStart;

    QPointer<PVLStatusItem> m_statusItem;
    PVLDisableMenuItems m_disableItems = PVLDisableMenuItems::initial();
    // The arguments of the last disabled-state update.
    bool m_lastClipboardDisabled = false;
    bool m_lastPerAppDisabled = false;
    bool m_lastGlobalDisabled = false;
};
