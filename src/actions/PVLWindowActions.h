#pragma once

#include "actions/PVLActions.h"
#include "app/matchmenu/PVLWindowSwitcherWindow.h"
#include "platform/store/ManagedObject.h"

#include <QPointer>

#include <functional>

class PVLActionTopicRouter;
class PVLMenuBarMirror;
class VXMacWinHandler;

// What the window actions ask of subsystems other than the window manager. An empty
// slot makes its call do nothing.
struct PVLWindowActionNeighbours
{
    // The trackpad input's and the mouse input's event handler's resize mode.
    std::function<void(bool)> setTrackpadResizing;
    std::function<void(bool)> setWindowResizing;
    // The snap-area controller: snaps the frontmost window into the snap area with this
    // object identifier.
    std::function<void(pvl::ObjectID)> snapWithDraggingArea;
    PVLMenuBarMirror* menuBarMirror = nullptr;
};

// The window actions of the action primitives: fixed window positions through the
// window manager's position engine, the move and resize modes, the window switcher,
// snap areas fired by a trigger and the menu bar as a context menu. They answer the
// windows topic's operations, the window manager's own ones included (custom move,
// the window under the pointer, moves between displays). Main thread.
class PVLWindowActions
{
public:
    PVLWindowActions(PVLActions& actions, const PVLActionsNeighbours& neighbours, VXMacWinHandler& windows,
                     PVLWindowActionNeighbours own = {});
    ~PVLWindowActions();
    PVLWindowActions(const PVLWindowActions&) = delete;
    PVLWindowActions& operator=(const PVLWindowActions&) = delete;

    void addOperationsTo(PVLActionTopicRouter& windows);

    // A fixed position (id) for the focused window, or with "windowToMove" for the one
    // under the pointer, after the last-action gate and the trust check.
    void moveWindow(qint64 id);
    // The action wrappers: each asks the gate, sets `lastPerformedAction` to -1 unless it
    // is one of the two-thirds positions, and calls moveWindow.
    struct Wrapper
    {
        const char* name;
        qint64 positionId;
        bool setsLastPerformedAction;
    };
    static const QList<Wrapper>& wrappers();
    void performWrapper(const Wrapper& wrapper);

    void toggleMoving();
    void setResizing(bool on) { setResizing(on, false); }
    void toggleResizing() { setResizing(!m_windowResizingA, true); }
    void setResizing(bool on, bool toggle);
    bool windowMovingA();
    bool windowResizingA() const { return m_windowResizingA; }

    // Toggles the window switcher: closes the open one, else opens a new one listing the
    // frontmost app's windows (activeAppOnly) or every app's.
    void windowSwitcher(bool activeAppOnly);
    void windowSwitcherDidClose();
    bool windowSwitcherWindowOpen() const { return m_windowSwitcherWindowOpen; }
    PVLWindowSwitcherWindow* windowSwitcherWindow() const { return m_switcher.data(); }

    // Snaps the frontmost window into the snap area whose identifier the row's launch
    // path holds (on the next turn of the main queue).
    void triggerSnapAreaWithGesture(Gesture* row);
    void showMenubarInContextMenu();

private:
    bool checkLastAction();
    bool isAPIActivated();
    QVariant topic(PVLActionTopicId id, const char* name, const QVariantList& args = {});

    PVLActions& m_actions;
    PVLActionsNeighbours m_n;
    VXMacWinHandler& m_windows;
    PVLWindowActionNeighbours m_own;
    bool m_windowResizingA = false;
    bool m_windowSwitcherWindowOpen = false;
    QPointer<PVLWindowSwitcherWindow> m_switcher;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
