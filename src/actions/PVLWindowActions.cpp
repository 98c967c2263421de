/*
 * Binds named window operations to the window manager, the pointer and system topics and the slots
 * in m_own. addOperationsTo registers closures with the router, and an operation's row or argument
 * list supplies their parameters. The fixed positions run through performWrapper and moveWindow,
 * which ask the system topic for leave before the window manager is called. The resizing flag and
 * the switcher's open flag are kept here, while the moving state is read from the pointer topic at
 * each request. The closures hold this object by plain pointer, so it has to outlive the router's
 * use of them.
 */
#include "actions/PVLWindowActions.h"

#include "actions/PVLActionTopicRouter.h"
#include "actions/PVLMenuBarMirror.h"
#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "app/matchmenu/PVLWindowSwitcherWindow.h"
#include "model/Gesture.h"
#include "model/HLVDragPoint.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"
#include "platform/permissions/Permissions.h"
#include "platform/store/ObjectContext.h"
#include "windows/PVLWindowSwitcher.h"
#include "windows/VXApiAccess.h"
#include "windows/VXMacWinHandler.h"

#include <exception>

namespace {

using Op = const PVLOperation&;

// `lastPerformedAction` when no special action's mode is open.
constexpr qint64 kNoLastAction = -1;

// The snap areas a trigger names, by identifier. The identifier is compared for
// equality: a pattern match would read "*" and "?" in it as wildcards.
constexpr const char* kSnapAreaById = "uuid == %@";

// The operation's own row wins; otherwise argument i has to hold a void* made from a Gesture*. A
// missing argument yields null, so callers must test the result.
Gesture* argRow(Op op, int i)
{
    if (op.row)
        return op.row;
    return static_cast<Gesture*>(op.arguments.value(i).value<void*>());
}

// Gives a window only when argument i holds exactly a pvl::AXElement: the typeId test keeps out
// values that merely convert to one. An index past the end reads as an invalid variant and so
// gives nullopt.
std::optional<pvl::AXElement> argWindow(Op op, int i)
{
    const QVariant v = op.arguments.value(i);
    if (v.canConvert<pvl::AXElement>() && v.typeId() == qMetaTypeId<pvl::AXElement>())
        return v.value<pvl::AXElement>();
    return std::nullopt;
}

} // namespace

PVLWindowActions::PVLWindowActions(PVLActions& actions, const PVLActionsNeighbours& neighbours,
                                   VXMacWinHandler& windows, PVLWindowActionNeighbours own)
    : m_actions(actions), m_n(neighbours), m_windows(windows), m_own(std::move(own))
{
    // Every close of the shared panel reaches the action primitives.
    PVLWindowSwitcherWindow::setWindowSwitcherDidClose([alive = std::weak_ptr<int>(m_alive), this] {
        // m_alive expires with this object, so a close reported later finds lock() empty and never
        // touches `this`.
        if (alive.lock())
            windowSwitcherDidClose();
    });
}

PVLWindowActions::~PVLWindowActions()
{
    PVLWindowSwitcherWindow::setWindowSwitcherDidClose(nullptr);
}

// Each row pairs an operation name with the position id for moveWindow and whether the last action
// is reset first. For instance, moveWindowLeft resets it and asks for 102, while moveLeftTwoThird
// asks for 105 and leaves it as it was. The names serve as the router's keys, so renaming one
// changes which operation is answered.
const QList<PVLWindowActions::Wrapper>& PVLWindowActions::wrappers()
{
    static const QList<Wrapper> kWrappers = {
        {"maximizeWindow", 0, true},        {"maximizeWindowToNextMonitor", 1, true},
        {"maximizeWindowLeft", 2, true},    {"maximizeWindowRight", 4, true},
        {"windowToNextMonitor", 8, true},   {"restoreWindowSizeAndPosition", 10, true},
        {"moveWindowTopLeft", 11, true},    {"moveWindowTopRight", 12, true},
        {"moveWindowBottomLeft", 13, true}, {"moveWindowBottomRight", 14, true},
        {"moveWindowTopHalf", 15, true},    {"moveWindowBottomHalf", 16, true},
        {"moveWindowCenter", 17, true},     {"moveWindowCenterNext", 18, true},
        {"moveLeftThird", 19, true},        {"moveMiddleThird", 20, true},
        {"moveRightThird", 21, true},       {"moveWindowLeft", 102, true},
        {"moveWindowRight", 104, true},     {"moveLeftTwoThird", 105, false},
        {"moveRightTwoThird", 106, false},
    };
    return kWrappers;
}

void PVLWindowActions::addOperationsTo(PVLActionTopicRouter& w)
{
    // Adapts functions without a result to the router, which expects a QVariant, by returning an
    // invalid one. Operations that yield data call w.add directly instead.
    auto add = [&w](const char* name, std::function<void(Op)> fn) {
        w.add(QLatin1String(name), [fn = std::move(fn)](Op op) {
            fn(op);
            return QVariant();
        });
    };
    for (const Wrapper& wrapper : wrappers())
        add(wrapper.name, [this, wrapper](Op) { performWrapper(wrapper); });
    add("toggleMoving", [this](Op) { toggleMoving(); });
    // A missing argument reads as false, so the call then turns the mode off.
    add("setResizing:", [this](Op op) { setResizing(op.arguments.value(0).toBool()); });
    add("toggleResizing", [this](Op) { toggleResizing(); });
    add("windowSwitcher:", [this](Op op) { windowSwitcher(op.arguments.value(0).toBool()); });
    add("triggerSnapAreaWithGesture:", [this](Op op) { triggerSnapAreaWithGesture(argRow(op, 0)); });
    add("showMenubarInContextMenu", [this](Op) { showMenubarInContextMenu(); });

    // ---- the window manager's own operations, as the other primitives name them
    add("moveWindow:", [this](Op op) { m_windows.moveWindow(op.arguments.value(0).toLongLong()); });
    add("customMoveAndResize:", [this](Op op) {
        // A row whose JSON is no object carries no parameters: nothing to place.
        if (op.arguments.value(0).typeId() == QMetaType::QVariantMap)
            m_windows.customMoveAndResize(op.arguments.value(0).toMap(), argWindow(op, 1));
    });
    add("makeFullScreen", [this](Op) { m_windows.makeFullScreen(); });
    add("closeWindowUnderCursor", [this](Op) { m_windows.closeWindowUnderCursor(); });
    add("minimizeWindowUnderCursor", [this](Op) { m_windows.minimizeWindowUnderCursor(); });
    add("zoomWindowUnderCursor", [this](Op) { m_windows.zoomWindowUnderCursor(); });
    add("bringToFrontWindowUnderCursor", [this](Op) { m_windows.bringToFrontWindowUnderCursor(); });
    add("quitAppUnderCursor", [this](Op) { m_windows.quitAppUnderCursor(); });
    add("moveAllWindowsToMouseMonitor", [this](Op) { m_windows.moveAllWindowsToMouseMonitor(); });
    add("startRelativeWindowMoving", [this](Op) { m_windows.startRelativeWindowMoving(); });
    add("stopRelativeWindowMoving", [this](Op) { m_windows.stopRelativeWindowMoving(); });
    // Window layouts: the description of the current windows (action 269) and the restore
    // of a stored one (actions 268 and 270), both on the main thread.
    w.add(QStringLiteral("generateAllWindowLayoutDescription:"), [this](Op op) {
        // Each map becomes one element of the list. With no windows described, the caller gets a
        // valid but empty list.
        QVariantList layout;
        for (const QVariantMap& d : m_windows.generateAllWindowLayoutDescription(op.arguments.value(0).toBool()))
            layout.append(d);
        return QVariant(layout);
    });
    add("restoreLayout:", [this](Op op) { m_windows.restoreLayout(op.arguments.value(0)); });
    w.add(QStringLiteral("windowRectForCurrentlyActiveWindowViaCGS"),
          [this](Op) { return QVariant(m_windows.windowRectForCurrentlyActiveWindowViaCGS()); });
}

// An absent topic gives an invalid variant, and the callers differ in how they read it: the
// last-action gate as yes, the trust check as a reason to ask the platform, windowMovingA as
// false.
QVariant PVLWindowActions::topic(PVLActionTopicId id, const char* name, const QVariantList& args)
{
    PVLActionTopic* t = m_n.topic(id);
    return t ? t->perform(PVLOperation{id, QLatin1String(name), args}) : QVariant();
}

// Blocks only on a valid answer that converts to false; without an answer the action goes ahead.
bool PVLWindowActions::checkLastAction()
{
    const QVariant answer = topic(PVLActionTopicId::System, "checkLastAction");
    return !answer.isValid() || answer.toBool();
}

bool PVLWindowActions::isAPIActivated()
{
    const QVariant answer = topic(PVLActionTopicId::System, "isAPIActivated");
    return answer.isValid() ? answer.toBool() : pvl::permissions().isProcessTrusted();
}

void PVLWindowActions::performWrapper(const Wrapper& wrapper)
{
    if (!checkLastAction())
        return;
    // The reset comes after the gate, so a refused action leaves the stored value alone. It comes
    // before moveWindow, whose own gate check therefore runs with -1 already stored.
    if (wrapper.setsLastPerformedAction)
        m_actions.setLastPerformedAction(kNoLastAction);
    moveWindow(wrapper.positionId);
}

// Serves the wrappers and direct callers; the router's "moveWindow:" goes straight to the window
// manager and skips these checks. A "windowToMove" of 0 picks the focused window, any other value
// the element under the pointer. When no window is found, nothing is moved.
void PVLWindowActions::moveWindow(qint64 id)
{
    if (!checkLastAction() || !isAPIActivated())
        return;
    std::optional<pvl::AXElement> window;
    if (pvl::UserDefaults::standard().integerForKey(QStringLiteral("windowToMove")) != 0) {
        const auto element = VXApiAccess::elementAtPositionForSystemWide(VXApiAccess::mousePosition(),
                                                                         pvl::desktop().axSystemWideElement());
        if (element)
            window = VXApiAccess::windowOrSelf(*element);
    } else {
        window = m_windows.getCurrentlyFocusedWindow();
    }
    if (window)
        m_windows.changeWindowSizeForWindow(id, window);
}

bool PVLWindowActions::windowMovingA()
{
    return topic(PVLActionTopicId::Pointer, "windowMovingA").toBool();
}

// Sends the opposite of the reported state plus a true toggle flag: while moving is on, the
// arguments are {false, true}.
void PVLWindowActions::toggleMoving()
{
    topic(PVLActionTopicId::Pointer, "setMoving:withToggle:", {!windowMovingA(), true});
}

// With the mode off, toggleResizing passes on and toggle as true: the flag is set, the trackpad
// slot is skipped and setWindowResizing gets true. A plain setResizing(false) also stops the
// relative resizing and tells both slots.
void PVLWindowActions::setResizing(bool on, bool toggle)
{
    if (!isAPIActivated())
        return;
    m_windowResizingA = on;
    if (!on)
        m_windows.stopRelativeWindowResizing();
    if (!toggle && m_own.setTrackpadResizing)
        m_own.setTrackpadResizing(on);
    if (m_own.setWindowResizing)
        m_own.setWindowResizing(on);
}

void PVLWindowActions::windowSwitcher(bool activeAppOnly)
{
    pvl::MainThread::runSync([this, activeAppOnly] {
        if (!isAPIActivated())
            return;
        // An open switcher is closed whatever activeAppOnly says, so changing the scope takes a
        // second call. The close callback may clear the flag again, which changes nothing.
        if (m_windowSwitcherWindowOpen) {
            m_windowSwitcherWindowOpen = false;
            if (m_switcher)
                m_switcher->close();
            return;
        }
        m_actions.setLastPerformedAction(kNoLastAction);
        try {
            PVLWindowSwitcher builder;
            m_switcher = builder.createWindowListForActiveAppOnly(activeAppOnly);
            // A null result counts as not open, so the next call builds again instead of trying to
            // close.
            m_windowSwitcherWindowOpen = !m_switcher.isNull();
        } catch (const std::exception&) {
            // A failed build ends in the same state as a closed switcher, and the exception does
            // not leave the closure.
            m_switcher.clear();
            m_windowSwitcherWindowOpen = false;
        }
    });
}

void PVLWindowActions::windowSwitcherDidClose()
{
    m_windowSwitcherWindowOpen = false;
}

void PVLWindowActions::triggerSnapAreaWithGesture(Gesture* row)
{
    if (!row || !m_n.delegate)
        return;
    // The text is copied out now because the closure runs later and must not depend on the row
    // still existing.
    const QString identifier = row->launchPath();
    QPointer<PivolanAppDelegate> delegate(m_n.delegate);
    pvl::MainThread::post([alive = std::weak_ptr<int>(m_alive), this, identifier, delegate] {
        // This object or the delegate may be gone by the time the closure runs. isNull stops only
        // a null identifier; an empty one still goes to the fetch.
        if (!alive.lock() || !delegate || identifier.isNull())
            return;
        pvl::ObjectContext* store = delegate->managedObjectContext();
        if (!store || !m_own.snapWithDraggingArea)
            return;
        const QList<HLVDragPoint*> areas = store->fetch<HLVDragPoint>(pvl::FetchRequest(
            HLVDragPoint::entityName(), pvl::Predicate::fromFormat(QLatin1String(kSnapAreaById), {identifier})));
        // Every match is snapped in turn, so an unknown identifier does nothing.
        for (HLVDragPoint* area : areas)
            m_own.snapWithDraggingArea(area->objectID());
    });
}

void PVLWindowActions::showMenubarInContextMenu()
{
    if (m_own.menuBarMirror)
        m_own.menuBarMirror->showMenuBarMenu();
    else
        PVLLog("ACT", "the menu-bar mirror is not available yet");
}
