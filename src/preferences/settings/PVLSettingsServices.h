#pragma once

#include <QString>

#include <functional>

class QObject;

namespace pvl {
class MidiInput;
class ObjectContext;
} // namespace pvl

// What the settings pages change in other subsystems, one slot per service. The
// program's installation (PVLInstallSettings) fills them with the real subsystems;
// tests fill them with recorders. An empty slot does nothing (a query answers "no").
struct PVLSettingsServices
{
    // ---- the application
    std::function<void()> restartApp;
    std::function<void()> quitPVL;
    std::function<void()> insertOrRemoveMenubarIcon;
    std::function<void()> hideDockIconIfNecessary;
    std::function<void()> synchronizeLoginItem;
    std::function<void()> setUpdateURL;

    // ---- the phone remote
    std::function<void(bool)> enableRemoteServer;
    // Hands a new password digest to the running transport, or stores it when the remote
    // is off; an empty digest removes the password.
    std::function<void(const QString& digest)> setRemotePassword;
    // Answers (on the main thread) whether a remote password is set.
    std::function<void(std::function<void(bool isSet)>)> remotePasswordIsSet;

    // ---- sync
    std::function<void(bool)> enableSync;
    std::function<void()> removeCloudData;
    std::function<void()> resetSync;

    // ---- web server
    std::function<void()> stopWebServer;
    std::function<void()> startWebServer;

    // ---- clipboard history
    std::function<void()> clearClipboardHistory;

    // ---- Touch Bar strip
    struct TouchBar
    {
        std::function<void(bool forceUpdate)> showTouchbarForCurrentAppForceUpdate;
        std::function<void()> resetTouchBar;
        std::function<void()> forceUpdate;
        std::function<void()> showControlStrip;
        std::function<void()> hideControlStrip;
        std::function<void()> showSysTrayIcon;
        std::function<void()> removeControlStripIcon;
    } touchBar;

    // ---- MIDI: the MIDI layer of the MIDI centre (null: no devices)
    std::function<pvl::MidiInput*()> midiInput;

    // ---- drawings: the drawing window re-reads its colours
    std::function<void()> updateStrokeColor;
    std::function<void()> updateBackgroundColor;

    // ---- snap areas and the configuration store
    std::function<pvl::ObjectContext*()> managedObjectContext;
    std::function<void()> saveStore;
    std::function<void()> rebuildSnapAreaWindows;
    std::function<void()> importSnapAreas;
    // A new snap area from the active window, and the editing mode of the snap areas (the
    // ways in without a status area); false when snap areas are switched off.
    std::function<bool()> createSnapArea;
    std::function<bool()> editSnapAreas;

    // ---- process priority
    std::function<void()> installProcessPriorityHelper;
    std::function<void()> uninstallProcessPriorityHelper;
    // The scheduling priority (nice value) of the program's own process.
    std::function<int()> ownProcessNiceValue;

    // ---- pointer speeds: runs a job off the main thread (empty: at once, on the caller)
    std::function<void(std::function<void()>)> runInBackground;

    static PVLSettingsServices& shared();
};
