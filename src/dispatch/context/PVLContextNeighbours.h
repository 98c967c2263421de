#pragma once

#include "model/lifecycle/PVLStoreEngines.h"
#include "platform/desktop/Desktop.h"

#include <QString>
#include <QStringList>

#include <memory>

class APP;
class PVLShortcutter;

// What the context tracker (PVLSwitchObserver) asks of the subsystems around it. Each
// subsystem implements its interface; the start-up installs them on the tracker. An
// interface that is not installed (null) makes the steps that need it do nothing. All
// calls come on the main thread.

// The trackpad multitouch input (the delegate's `touchObserver`).
class PVLTouchContextInput
{
public:
    virtual ~PVLTouchContextInput() = default;
    // Whether trackpad trigger classes are in use; a change from NO to YES restarts the
    // multitouch input.
    virtual void setTouchpadUsed(bool used) = 0;
    // Whether Magic Mouse triggers (or the scrolling switches) are in use.
    virtual void setMagicMouseUsed(bool used) = 0;
    // Reloads the trackpad recognition settings.
    virtual void userDefaultsChanged() = 0;
    // Whether the system's three-finger dragging is on.
    virtual bool sysThreeFingerDrag() const = 0;
};

// The mouse input's event taps (the delegate's `eventHandler`) and its drawing
// recogniser.
class PVLEventHandlerContextInput
{
public:
    virtual ~PVLEventHandlerContextInput() = default;
    virtual void adjustEventTapsForProblematicApps() = 0;
    virtual void enabeEventTapDragIntercept() = 0;
    virtual void disableEventTapDragIntercept() = 0;
    // Enables the system-gesture tap when pinch or rotate triggers are in use.
    virtual void enableEventTapWithGestures() = 0;
    virtual void monitorCornerMouseMoves(bool on) = 0;
    // Drawing shortcuts: keeps the global ones and those of the current app.
    virtual void unregisterAllNotNeededForCurrentApp() = 0;
};

// The keyboard input: hot-key registrations (unregisterAll removes every registered hot
// key of the implementation in force), the shortcut event tap and key sequences.
class PVLKeyboardContextInput : public PVLHotKeyRegistration
{
public:
    // Registers the global hot keys and those of the frontmost app again.
    virtual void unregisterAllNotNeeded() = 0;
    // Whether keyboard-shortcut triggers are in use (creates the event tap when needed).
    virtual void setShortcutsUsed(bool used) = 0;
    // Reloads the key sequences when key-sequence triggers are in use.
    virtual void updateAllKeySequences() = 0;
};

// The Touch Bar controller (the delegate's `touchBarCenter`).
class PVLTouchBarContextControl : public PVLTouchBarRefresh
{
public:
    using PVLTouchBarRefresh::showTouchbarForCurrentApp;
    virtual void setCurrentMode(qint64 mode) = 0;
    virtual bool currentlyVisible() const = 0;
    virtual bool forcedHidden() const = 0;
    virtual void forceShowAfterSleep(bool show) = 0;
    virtual void showTouchbarForCurrentApp(qint64 mode, bool dontCloseGroup) = 0;
    virtual void showSysTrayIcon() = 0;
    // The frontmost app changed: widgets that list apps refresh.
    virtual void appChanged() = 0;
};

// The device-access mediator that shares the Siri Remote with other applications.
class PVLDeviceAccessMediator
{
public:
    virtual ~PVLDeviceAccessMediator() = default;
    virtual void setActive(bool active) = 0;
    virtual quint64 preferredAccess() const = 0;
    virtual void setPreferredAccess(quint64 access) = 0;
    virtual void setAccessPressure(quint64 pressure) = 0;
};

// Services of other subsystems the tracker calls on every app change or flag
// computation: the remote-control server and the other input devices, plug-ins, the
// clipboard manager, floating web windows, the web server and the action engine's
// trackpad-settings reader.
class PVLContextServices
{
public:
    virtual ~PVLContextServices() = default;
    // The phone remote: tells connected clients about the new frontmost app.
    virtual void remoteServerAppChanged() = 0;
    // Starts MIDI input (once; later calls do nothing).
    virtual void startMidiCenter() = 0;
    // The infrared remote.
    virtual void remoteControllerStartListening() = 0;
    virtual void remoteControllerStopListening() = 0;
    // Whether the plug-in is used by a trigger for the app.
    virtual bool checkIfPluginIsUsedInApp(const QString& pluginName, const QString& bundleIdentifier) = 0;
    // A mediator for the resource (for example "apple.siri-remote").
    virtual std::unique_ptr<PVLDeviceAccessMediator> createDeviceAccessMediator(const QString& resource) = 0;
    // The clipboard manager and the floating web windows remember the app to return to.
    virtual void clipboardManagerSavePid() = 0;
    // Makes the clipboard manager, which records from then on (once; later calls do
    // nothing). Called whenever the flags say a trigger uses it.
    virtual void startClipboardManager() = 0;
    virtual void floatingHTMLManagerSavePid() = 0;
    // Starts the HTTP server (the web server follows its setting).
    virtual void startWebServer() = 0;
    // The action engine: re-reads the system trackpad settings; switches system
    // gestures on or off.
    virtual void getTrackpadSettings() = 0;
    virtual void enableAppleGestureWithNames(const QStringList& names) = 0;
    virtual void disableAppleGestureWithNames(const QStringList& names) = 0;
};

// The accessibility observation of the frontmost app: its focused window's title and
// its focused element's role and subrole.
class PVLAXObserving
{
public:
    virtual ~PVLAXObserving() = default;
    virtual QString currentWindowTitle() const = 0;
    virtual QString currentlyFocusedElementRole() const = 0;
    virtual QString currentlyFocusedElementSubRole() const = 0;
    virtual void setCurrentWindowTitle(const QString& title) = 0;
    virtual void setCurrentlyFocusedElementRole(const QString& role) = 0;
    virtual void setCurrentlyFocusedElementSubRole(const QString& subrole) = 0;
    // Starts observing the app (replacing the previous app's registrations).
    virtual void applicationChanged(const pvl::RunningApplication& app) = 0;
};

// The conditional activation groups: loading, evaluation and their true set.
class PVLActivationGroupEvaluator
{
public:
    virtual ~PVLActivationGroupEvaluator() = default;
    // Reloads the groups from the store.
    virtual void updateActivationGroups() = 0;
    // Evaluates every group; true when a group was entered or left.
    virtual bool evaluateActivationGroups() = 0;
    // Names of the groups true at the last evaluation, in evaluation order.
    virtual QStringList trueActivationGroups() const = 0;
    // The APP row behind a loaded group, or null.
    virtual APP* activationGroupApp(const QString& name) const = 0;
    // Whether a loaded condition needs the window title or the focused element.
    virtual bool windowTitleObservingNecessary() const = 0;
    virtual bool focusedElementObservingNecessary() const = 0;
};

// The application delegate's operations the tracker calls (disabling, the status menu,
// restart and the store save). Without an installed host the tracker uses the
// delegate's own store save, status menu and restart handler, and switches nothing off.
class PVLContextHost
{
public:
    virtual ~PVLContextHost() = default;
    // Switches the program off for the frontmost app.
    virtual void disable() = 0;
    virtual void enableFromSwitchObserverIncludingKeyboard(bool includingKeyboard) = 0;
    virtual void changeMenuItemsToReflectDisabledStateClipboardManagerDisabled(bool clipboardManagerDisabled,
                                                                               bool perAppDisabled,
                                                                               bool globalDisabled) = 0;
    // Restarts the program through the relaunch helper.
    virtual void restartApp() = 0;
    // Saves the configuration store when it has changes.
    virtual void saveAction() = 0;
};

// The neighbours installed on the tracker (none owned).
struct PVLContextNeighbours
{
    PVLTouchContextInput* touch = nullptr;
    PVLEventHandlerContextInput* eventHandler = nullptr;
    PVLKeyboardContextInput* keyboard = nullptr;
    PVLTouchBarContextControl* touchBar = nullptr;
    PVLContextServices* services = nullptr;
    PVLAXObserving* axObserver = nullptr;
    PVLActivationGroupEvaluator* activationGroups = nullptr;
    PVLContextHost* host = nullptr;
    // The trigger dispatcher the tracker asks (actions configured for a type, Touch Bar
    // rows, the held modifier keys, posting shortcuts); null: the shared one.
    PVLShortcutter* dispatcher = nullptr;
};
