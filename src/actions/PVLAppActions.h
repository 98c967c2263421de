#pragma once

#include "actions/PVLActions.h"
#include "platform/desktop/Desktop.h"

#include <QStringList>
#include <QUrl>

#include <sys/types.h>

#include <functional>
#include <memory>

class PVLActionTopicRouter;
class Gesture;

// What the application, preset and system-control actions need of the rest of the
// program, each optional (a missing one is skipped). PVLActionsStartup fills them from
// the application delegate and the context tracker; tests record them.
struct PVLAppActionHooks
{
    // The context tracker: the frontmost app's pid; an app to which cmd+N goes once it
    // is frontmost without a window.
    std::function<qint64()> currentPid;
    std::function<void(const QString& bundleIdentifier)> setFireCMDNBundleIdentifier;
    // The event handler's and the trackpad input's cmd+Tab mode.
    std::function<void()> cmdTab;
    std::function<void(bool on)> setTrackpadCmdTab;
    // Saving after presets changed: save, bring the program in line, re-read the master
    // preset, refetch the preferences window's app list.
    std::function<void()> saveAction;
    std::function<void()> changeStore;
    std::function<void()> updateMasterPreset;
    std::function<void()> fetchAppsAndRemoveDuplicates;
    // The program's own hot keys.
    std::function<void()> unregisterAllHotKeys;
    std::function<void()> registerAllHotKeys;
    // The program in front; an informational alert (title, text, button).
    std::function<void()> activateProgram;
    std::function<void(const QString& title, const QString& text, const QString& button)> showInformation;
    // The shared colour panel (alpha slider, RGB mode), key and in front.
    std::function<void()> showColorPanel;
    // The touchpad modes of the context tracker and the trackpad input.
    std::function<bool()> touchpadMode;
    std::function<void(bool)> setTouchpadMode;
    std::function<bool()> siriTouchpadMode;
    std::function<void(bool)> setSiriTouchpadMode;
    // Screenshots: whether the preferences window is visible; the program's visible
    // windows (other than status-bar windows) as opaque ids; the Dock icon rule.
    std::function<bool()> preferencesWindowVisible;
    std::function<QList<const void*>()> visibleProgramWindows;
    std::function<void()> hideDockIconIfNecessary;
};

// The actions on applications, presets, file-manager items and outside commands:
// switching and toggling presets, opening the file manager's selection with an app,
// emptying the trash, shell commands, distributed notifications, keyboard shortcuts for
// one app, showing and hiding one app, and the application switcher with its special
// mode. Created and used on the main thread.
class PVLAppActions
{
public:
    PVLAppActions(PVLActions& actions, const PVLActionsNeighbours& neighbours, PVLAppActionHooks hooks);
    ~PVLAppActions();
    PVLAppActions(const PVLAppActions&) = delete;
    PVLAppActions& operator=(const PVLAppActions&) = delete;

    void addOperationsTo(PVLActionTopicRouter& system);

    // ---- presets
    void togglePresetWithJSON(const QString& json);
    void activatePresetWithDictionaryString(const QString& text);

    // ---- file manager and files
    void openFinderSelectionWithApplication(const QString& applicationPath, bool folderOnly = false);
    void openFile(const QUrl& url, const QString& applicationName);
    void emptyTrash();

    // ---- outside commands
    // Runs the command and waits for it; its output is not read.
    void backgroundTerminalCommand(const QString& command);
    // The same without waiting: the process is started at once and its exit status read
    // when it ends.
    void terminalCommand(const QString& command);
    // Runs the command and waits for it (any thread). A command of plain words (no
    // character the shell gives a meaning to) is started directly, anything else through
    // "/bin/sh -c". A command that could not start (the shell found no such program, or
    // it is no executable file; the shell itself could not start) is logged and shown in
    // a notification.
    static void runTerminalCommand(const QString& command);
    // The shell's exit statuses for a command it could not start.
    static constexpr int kShellCommandNotFound = 127;
    static constexpr int kShellCannotExecute = 126;
    // Starts the command with its standard streams on /dev/null; -1 and why when not
    // even the shell could start.
    static pid_t startTerminalCommand(const QString& command, QString* why);
    // Reads the exit status of a started command when it ends, without blocking.
    static void watchTerminalCommand(pid_t pid, const QString& command);
    // What an exit status says about a command that could not start; empty otherwise.
    static QString terminalCommandStatusFailure(int status);
    // Logs and shows why (nothing when empty).
    static void reportTerminalCommandFailure(const QString& why, const QString& command);
    void postDistributedNotification(const QString& name);
    void startAutomatorWorkflow(const QString& url);

    // ---- applications
    static constexpr const char* kAppUnderMouseCursor = "app under mouse cursor";
    void sendKeyboardShortcut(const QString& binding, const QString& target, bool bringToFront, bool switchBack);
    void showHideAppWithBundleIdentifier(const QString& bundleIdentifier, Gesture* row);
    void applicationSwitcher() { applicationSwitcherSpecial(false); }
    void applicationSwitcherSpecial(bool special) { applicationSwitcherSpecial(special, false); }
    void applicationSwitcherSpecial(bool special, bool disableWarning);
    void leapBackwardApplicationSwitcher();
    // The pid of the first running app with this bundle identifier; 0 when none runs.
    static qint64 findPidForApp(const QString& bundleIdentifier);
    void showAppSwitcherWarning();

    // The options of a show/hide row, each read as a boolean (anything else reads NO).
    struct ShowHideOptions
    {
        bool onlyShow = false;
        bool onlyHide = false;
        bool onlyIfRunning = false;
        bool cmdN = false;
    };
    static ShowHideOptions showHideOptions(const QString& json);
    // Whether a window-list entry counts as a normal window of its app (the cmd+N test).
    static bool isNormalWindow(const pvl::WindowInfo& window);

    const PVLAppActionHooks& hooks() const { return m_hooks; }

private:
    void saveAfterPresetChange();
    QList<class Preset*> allPresets() const;
    void pauseTaps();
    void resumeTaps();
    void postKeyToApp(qint64 pid, int keyCode, bool down, quint64 flags);
    void sendKeysToBackgroundApp(const QString& binding, qint64 pid);
    void sendCmdNIfWithoutWindow(qint64 pid, const QString& bundleIdentifier);
    void later(double seconds, std::function<void()> fn);

    PVLActions& m_actions;
    PVLActionsNeighbours m_n;
    PVLAppActionHooks m_hooks;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
