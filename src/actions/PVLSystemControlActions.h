#pragma once

#include "actions/PVLAppActions.h"

#include <QString>

class PVLActionTopicRouter;

// The system controls of the actions: posting one of the system's numbered shortcuts
// (moving between workspaces, zoom, look-up, the notification list) with a temporary
// binding, locking and unlocking the session, the display's sleep, the display's colour
// adaptation, the colour picker, hiding all windows, a new file in the file manager's
// folder, connecting Bluetooth MIDI peripherals by name and the touchpad modes. The
// system's own facilities come through pvl::systemControls(); what this system lacks is
// logged as not available. Created and used on the main thread.
class PVLSystemControlActions
{
public:
    // The unlock password's keychain item (service and account).
    static constexpr const char* kUnlockKeychainItem = "Pivolan";
    static constexpr double kUnlockRetryDelay = 0.5;
    static constexpr qint64 kUnlockTypingDelayMicroseconds = 40000;

    // `apps` gives the hooks and findPidForApp.
    PVLSystemControlActions(PVLActions& actions, const PVLActionsNeighbours& neighbours, PVLAppActions& apps);
    ~PVLSystemControlActions();
    PVLSystemControlActions(const PVLSystemControlActions&) = delete;
    PVLSystemControlActions& operator=(const PVLSystemControlActions&) = delete;

    void addOperationsTo(PVLActionTopicRouter& pointer, PVLActionTopicRouter& system);

    // ---- numbered system shortcuts
    void sendAppleShortcut(int hotKey);
    void switchSpaceLeft() { sendAppleShortcut(79); }
    void switchSpaceRight() { sendAppleShortcut(81); }
    void lookup() { sendAppleShortcut(70); }
    void notificationCenter() { sendAppleShortcut(163); }
    void uaZoomIn();
    void uaZoomOut() { sendAppleShortcut(19); }
    void smartZoom();

    // ---- session and display
    void lockScreen();
    void unlockScreen() { unlockScreen(false); }
    void unlockScreen(bool retry);
    bool sleepDisplay()
    {
        setDisplaySleeping(true);
        return true;
    }
    void wakeDisplay() { setDisplaySleeping(false); }
    void setDisplaySleeping(bool sleep);
    bool isTrueToneEnabled() const;
    void toggleTrueTone();

    // ---- helpers and panels
    void enableAirplayMirroring();
    void showCharacterPalette();
    void showColorPicker();
    void createNewFile();
    void hideAllWindows();
    void freeMenubar();
    bool showBluetoothMIDIAutoConnectWithName(const QString& name);
    // Whether the peripheral name matches the pattern ("*" any run of characters, "?"
    // one character; case counts).
    static bool nameIsLike(const QString& name, const QString& pattern);
    void toggleTouchpadMode();
    void toggleTouchpadModeSiriRemote();

    // A free name for a new file in the folder: "untitled", then "untitled 2", ... (with
    // the suffix, when given, after each).
    static QString uniqueFileName(const QString& folder, const QString& base, const QString& suffix);

private:
    QVariant topic(PVLActionTopicId id, const char* name, const QVariantList& args = {});
    bool stillLocked() const;
    void unlockWithPassword(const QString& password, bool retry);
    void connectMidiPeripherals(const QString& name);
    void hideAllOldStyle();
    void later(double seconds, std::function<void()> fn);

    PVLActions& m_actions;
    PVLActionsNeighbours m_n;
    PVLAppActions& m_apps;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
