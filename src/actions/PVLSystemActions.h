#pragma once

#include "actions/PVLActions.h"
#include "app/PivolanAppDelegate.h"
#include "platform/core/Clock.h"
#include "platform/desktop/SystemServices.h"
#include "platform/events/SyntheticEvent.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <memory>

class PVLActionTopicRouter;

// The system actions of the primitives: the system's overviews with the memory of the
// one opened last, workspaces, media keys, synthetic trackpad gestures with zoom and
// swipes, and the actions on the system and on the program itself. The system's own
// facilities come through pvl::systemServices(), the desktop through pvl::desktop(),
// posted events through pvl::eventPoster(); pointer moves, clicks, menu items and the
// window manager through the topics.
//
// Created and used on the main thread (a gesture posted from another thread hops there).
class PVLSystemActions
{
public:
    // Gesture templates: null for the ones the primitives loaded.
    PVLSystemActions(PVLActions& actions, const PVLActionsNeighbours& neighbours,
                     const QHash<int, pvl::SyntheticEvent>* templates = nullptr);
    ~PVLSystemActions();
    PVLSystemActions(const PVLSystemActions&) = delete;
    PVLSystemActions& operator=(const PVLSystemActions&) = delete;

    // Answers the action table's operations of these actions: the gestures on the
    // pointer topic, the rest on the system topic.
    void addOperationsTo(PVLActionTopicRouter& pointer, PVLActionTopicRouter& system);

    // ---- overviews and workspaces (PVLSystemActions_Views.cpp)
    // Closes the overview the program opened last, if any; true when the caller may go on.
    bool checkLastAction();
    // A click by the user (the mouse-up tap, the status icon).
    void clicked();
    bool clickedWhileSpecial() const { return m_clickedWhileSpecial; }
    void expose();
    void applicationExpose();
    void showSpaces();
    void showDashboard();
    void showDesktop();
    void exposeAndSort();
    void launchpad();
    void missionControlAndShowDesktopPreview();
    void addNewSpaceToMissionControl();
    // Desktop n (from 1).
    void goToSpace(int n);
    void moveWindowToLeftSpace();
    void moveWindowToRightSpace();
    void elcapitanSplitscreenLeft();
    void elcapitanSplitscreenRight();
    void moveWindowToSpace(qint64 action);
    // The window position id that moves a window to the desktop of the action; 0 for none.
    static qint64 spaceIdForAction(qint64 action);

    // ---- media keys (PVLSystemActions_Media.cpp)
    // The auxiliary key types of the media key events.
    enum KeyType
    {
        kSoundUp = 0,
        kSoundDown = 1,
        kBrightnessUp = 2,
        kBrightnessDown = 3,
        kMute = 7,
        kEject = 10,
        kPlay = 16,
        kNext = 17,
        kPrevious = 18,
        kFast = 19,
        kRewind = 20,
        kIlluminationUp = 21,
        kIlluminationDown = 22,
    };
    static constexpr int kAuxControlButtons = 8;
    static constexpr double kEjectHold = 3.15;
    static pvl::SyntheticEvent mediaKeyEvent(int keyType, bool down, quint64 modifiers);
    void PostMediaKeyWithModifiers(int keyType, quint64 modifiers);
    void PostMediaKeyUP(int keyType);
    void next();
    void previous();
    void eject();
    // The plain media actions by operation name ("mute", "smallSoundUp", ...).
    void mediaAction(const QString& operation);

    // ---- gestures, zoom and swipes (PVLSystemActions_Gestures.cpp)
    enum class Tap
    {
        HID = 0,
        Session = 1
    };
    // Posts the template (a PVLSystemVersion::Template, or kRotateLeft/kRotateRight);
    // an absent template is logged once and posts nothing.
    static constexpr int kRotateLeft = 100;
    static constexpr int kRotateRight = 101;
    void sendTouchpadEvent(int templateId, Tap tap);
    void beginGesture();
    void endGesture();
    void endGestureImmediately();
    void zoomIn() { zoom(true); }
    void zoomOut() { zoom(false); }
    unsigned blockZoom() const { return m_blockZoom; }
    void swipeLeft() { swipe(true); }
    void swipeRight() { swipe(false); }
    void swipeUp();
    void swipeDown();
    void rotateLeft();
    void rotateRight();
    void toggleCursorSize();
    // The gesture end the mouse input returns in place of a system gesture it takes over:
    // the end template at the pointer now, or an empty gesture event there without one.
    pvl::SyntheticEvent createEndEvent() const;

    // ---- system and application actions (PVLSystemActions_System.cpp)
    void showFinder();
    void switchToLoginScreen();
    void sleep();
    void logout();
    void toggleHidden();
    void restartPVL();
    void quitPVL();
    void terminateImmediately();
    void openPreferences();
    void pvlToggleOnOff();
    // makeFullScreen, closeWindowUnderCursor, minimizeWindowUnderCursor,
    // zoomWindowUnderCursor, bringToFrontWindowUnderCursor.
    void windowUnderCursorOperation(const QString& operation);
    void launchSiri();
    void toggleDarkMode();
    void toggleDoNotDisturb();
    void startScreensaver();
    bool isAPIActivated() const;
    void enableAccessibility();
    // Whether the file manager's setting reads as on ("YES", "1", "true", any case).
    bool getFinderDefault(const QString& key) const;
    static bool defaultReadsAsOn(const QString& output);
    void installProcessPriorityHelper();
    void uninstallProcessPriorityHelper();
    // The helper's commands as argument lists, and the one line an administrator
    // prompt runs them in (every argument quoted).
    static QList<QStringList> processPriorityInstallCommands(const QString& bundlePath);
    static QList<QStringList> processPriorityUninstallCommands(bool daemonPlist, bool agentPlist);
    static QString shellLine(const QList<QStringList>& commands);
    // The commands the last install or uninstall built.
    QList<QStringList> recordedHelperCommands() const { return m_helperCommands; }

private:
    using Overview = pvl::SystemServices::Overview;
    void openOverview(Overview overview, qint64 value);
    void setLast(qint64 value) { m_actions.setLastPerformedAction(value); }
    QVariant topic(PVLActionTopicId id, const char* name, const QVariantList& args = {});
    void previewNudge();
    void addSpaceByPointer();
    void moveWindow(qint64 positionId);
    void zoom(bool in);
    void swipe(bool left);
    // Whether a recording of the system gesture is there to be posted.
    bool hasTemplate(int templateId) const;
    QString frontmostApp() const;
    bool flag(bool (PivolanAppDelegate::*get)() const) const;
    static void notAvailable(const QString& what);
    // Runs fn after the delay on the main queue unless this object is gone by then.
    void later(double seconds, std::function<void()> fn);

    PVLActions& m_actions;
    PVLActionsNeighbours m_n;
    const QHash<int, pvl::SyntheticEvent>* m_templates;
    bool m_doNotDisturbMissingLogged = false;

    // Written by clicks, which the mouse input may report from its own thread.
    std::atomic<bool> m_clickedWhileSpecial{false};
    unsigned m_blockZoom = 0;
    QString m_blockZoomApp;
    bool m_cursorSizeIncreased = false;
    float m_oldScale = 1;
    QSet<int> m_absentTemplatesLogged;
    pvl::Timer m_ejectRelease;
    QList<QStringList> m_helperCommands;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
