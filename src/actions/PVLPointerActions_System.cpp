// HID-level posts and the small system actions: the saved pointer position, drawing
// recording, context-menu items, caps lock, the night colour filter, display mirroring
// and window layouts given as text.

#include "actions/PVLPointerActions.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/events/EventMarkers.h"
#include "platform/events/EventPoster.h"
#include "platform/events/PointerSystem.h"

#include <QJsonDocument>

#include <cfloat>
#include <cmath>
#include <cstdio>

namespace {

using pvl::SyntheticEvent;
using Type = SyntheticEvent::Type;

// Holds the position as text in the form "{x, y}", written by saveCurrentMousePosition and parsed
// again by restoreSavedMousePosition.
const QString kSavedMousePosition = QStringLiteral("PVLSavedMousePosition");
const QString kDrawingsRestoreMousePosition = QStringLiteral("PVLDrawingsRestoreMousePosition");
const QString kNightShiftFactor = QStringLiteral("PVLNightShiftFactor");
// The delegate's variable that mirrors the night colour state, 1 for on and 0 for off.
const QString kNightShiftState = QStringLiteral("PVLInternalNightShiftState");
const char* const kStopRecordingMouseGesture = "PVLStopRecordingMouseGesture";

// Auxiliary mouse buttons, as the system-defined event before a release says.
constexpr int kAuxMouseButtonsSubtype = 7;
constexpr int kPressedPressure = 255;
// The context menu is looked for this far right (or left) of and below the pointer.
constexpr double kMenuProbeX = 20;
constexpr double kMenuProbeY = 10;
// The waits before each look for the context menu after the right click.
constexpr double kMenuAttemptWaits[] = {0.01, 0.01, 0.01, 0.09, 0.09};
constexpr double kLayoutDelay = 0.01;

void writeError(const char* text)
{
    std::fputs(text, stderr);
    std::fputc('\n', stderr);
}

} // namespace

// ---- HID-level posts -------------------------------------------------------------------------

void PVLPointerActions::postNormalKeyCode(int keyCode, bool down, quint64 flags)
{
    post(plainEvent(down ? Type::KeyDown : Type::KeyUp, pvl::EventTap::HID, keyCode, flags));
}

// Unlike postNormalKeyCode, this marks repeats and sets the pointer's location, and it takes no
// modifier flags.
void PVLPointerActions::postKeyCodeEvent(int keyCode, bool isKeyDown, bool isRepeat)
{
    SyntheticEvent e = plainEvent(isKeyDown ? Type::KeyDown : Type::KeyUp, pvl::EventTap::HID, keyCode);
    e.repeat = isRepeat;
    e.location = pointerLocation();
    post(e);
}

void PVLPointerActions::postMouseButtonEvent(bool down)
{
    postMouseButtonEvent(down, Type::LeftMouseDown, Type::LeftMouseUp);
}

// The caller chooses the event types, but the button field is the left one in either case. A
// release posts two events: the system-defined one first, then the button event.
void PVLPointerActions::postMouseButtonEvent(bool down, Type downType, Type upType)
{
    // Read once, so both events of a release carry the same point.
    const QPointF at = pointerLocation();
    {
        // The new state is stored before anything is posted, and this lock ends before the posts.
        std::lock_guard lock(m_mutex);
        m_mouseDown = down;
    }
    if (!down) {
        SyntheticEvent aux = plainEvent(Type::SystemDefined, pvl::EventTap::HID);
        aux.subtype = kAuxMouseButtonsSubtype;
        aux.data1 = 1;
        aux.flags = pvl::eventPoster().heldModifierFlags();
        aux.location = at;
        post(aux);
    }
    SyntheticEvent e = plainEvent(down ? downType : upType, pvl::EventTap::HID);
    e.location = at;
    e.button = SyntheticEvent::kLeftButton;
    // A press counts as a single click; double clicks are not counted here.
    e.clickState = down ? 1 : 0;
    e.pressure = down ? kPressedPressure : 0;
    post(e);
}

void PVLPointerActions::moveMouseALittle()
{
    // A motion of nothing: the application under the pointer sees it move.
    SyntheticEvent e = plainEvent(Type::MouseMoved, pvl::EventTap::HID);
    const QPointF p = pointerLocation();
    // The same truncation as in hidPointerLocation, so the move names the point the HID system
    // would read.
    e.location = QPointF(qint16(qint32(p.x())), qint16(qint32(p.y())));
    // The move carries the modifiers that are held, so it does not report them as released.
    e.flags = pvl::eventPoster().heldModifierFlags();
    post(e);
}

// Posts one press and one release; there is no count to repeat by.
void PVLPointerActions::postKeyCodeXTimes(int keyCode)
{
    SyntheticEvent e;
    e.type = Type::KeyDown;
    e.keyCode = keyCode;
    e.marker = pvl::EventMarkers::kPointer;
    e.tap = pvl::EventTap::Session;
    post(e);
    // Only the type changes, so the release has the same key, marker and tap as the press.
    e.type = Type::KeyUp;
    post(e);
}

// Sends nothing: the id is recorded in m_systemEvents and logged, and the caller gets an error in
// every case.
int PVLPointerActions::sendAppleEventToSystemProcess(quint32 eventId)
{
    {
        std::lock_guard lock(m_mutex);
        m_systemEvents << eventId;
    }
    // Unpacks the id into four characters, highest byte first, so 0x41424344 is logged as "ABCD".
    // The closing 0 ends the string for fromLatin1.
    const char code[] = {char(eventId >> 24), char(eventId >> 16), char(eventId >> 8), char(eventId), 0};
    PVLLog("ACT", "system process event '%1' not available on this system", QString::fromLatin1(code));
    // The error the platform gives for an event nobody handles.
    return -1708;
}

// ---- the saved pointer position --------------------------------------------------------------

void PVLPointerActions::saveCurrentMousePosition()
{
    const QPointF p = pointerLocation();
    pvl::UserDefaults::standard().setString(kSavedMousePosition, QStringLiteral("{%1, %2}").arg(p.x()).arg(p.y()));
}

void PVLPointerActions::restoreSavedMousePosition()
{
    PVLLog("ACT", "restore");
    // Nothing saved (or text that is no point): the pointer stays where it is.
    const auto saved = PVLActions::pointFromString(pvl::UserDefaults::standard().stringForKey(kSavedMousePosition));
    if (!saved)
        return;
    // The fraction is cut off: a saved "{100.7, 20.2}" moves the pointer to (100, 20).
    pvl::pointerSystem().warpPointer(QPointF(std::trunc(saved->x()), std::trunc(saved->y())));
}

// ---- drawing recording -----------------------------------------------------------------------

void PVLPointerActions::startRecordingMouseGestureImmediatelyHighlight(bool highlight)
{
    // Without a delegate the system check is skipped and recording goes ahead.
    if (m_n.delegate && !m_n.delegate->runningOnMountainLion())
        return;
    // The work runs later from the clock, when this object may be gone. The weak pointer to
    // m_alive is therefore tested before any member is used.
    pvl::clock().callAfter(0, [this, highlight, alive = std::weak_ptr<int>(m_alive)] {
        if (!alive.lock())
            return;
        // Saved before the window appears, so that stopRecordingMouseGesture can bring the pointer
        // back to where the drawing began.
        saveCurrentMousePosition();
        m_pointer.showDrawingWindow(highlight);
    });
}

void PVLPointerActions::stopRecordingMouseGesture()
{
    pvl::clock().callAfter(0, [this, alive = std::weak_ptr<int>(m_alive)] {
        if (!alive.lock())
            return;
        // Without a visible window there is nothing to take down, but the notification below is
        // posted all the same, so its observers hear of each stop.
        if (m_pointer.drawingWindowVisible()) {
            m_pointer.hideDrawingWindow();
            m_pointer.disableEventTapMouseMoved();
            m_pointer.invalidateDrawingTimer();
            if (pvl::UserDefaults::standard().boolForKey(kDrawingsRestoreMousePosition))
                restoreSavedMousePosition();
            // Comes after the possible restore, so the move is reported at the pointer's final
            // place.
            moveMouseALittle();
        }
        pvl::NotificationCenter::defaultCenter().post(QLatin1String(kStopRecordingMouseGesture));
    });
}

// ---- context-menu items ----------------------------------------------------------------------

void PVLPointerActions::triggerContextMenuAction(const QString& path)
{
    // Opens the menu that the loop then looks for. The menu takes time to appear, so there are up
    // to five looks, with waits that add up to 0.21. The calling thread is blocked meanwhile, and
    // if no look succeeds the method ends without a report.
    rightclick();
    for (double wait : kMenuAttemptWaits) {
        pvl::clock().sleepFor(wait);
        if (triggerIfMenuAppeared(path))
            return;
    }
}

// Looks for a menu item beside the pointer and, if there is one, walks the path through its menu.
// True means that the menu was found, not that the clicks worked; it ends the caller's retries.
bool PVLPointerActions::triggerIfMenuAppeared(const QString& path, bool tryLeftSide)
{
    QString text = path;
    // "View ; Zoom;" becomes "View;Zoom" and then the titles View and Zoom. One closing semicolon
    // and one space on either side of a separator are removed; spaces inside a title stay.
    if (text.endsWith(QLatin1Char(';')))
        text.chop(1);
    text.replace(QLatin1String(" ;"), QLatin1String(";")).replace(QLatin1String("; "), QLatin1String(";"));
    const QStringList titles = text.split(QLatin1Char(';'));

    pvl::Desktop& d = pvl::desktop();
    // With the pointer at (500, 300) the first look is at (520, 310) and the second at (480, 310),
    // for a menu that opened to the left.
    const QPointF probe = pointerLocation() + QPointF(tryLeftSide ? -kMenuProbeX : kMenuProbeX, kMenuProbeY);
    pvl::AXElement element;
    const bool found = d.axElementAtPosition(d.axSystemWideElement(), float(probe.x()), float(probe.y()), &element) ==
        pvl::AXError::Success;
    // The role is read only if an element was found. The right side falls back to the left once;
    // the left side gives up, which ends the recursion.
    if (!found || d.axAttributeValue(element, QStringLiteral("AXRole")).toString() != QLatin1String("AXMenuItem"))
        return tryLeftSide ? false : triggerIfMenuAppeared(path, true);
    // The item that was hit only leads to its menu; the clicks below are looked up in that parent.
    const QVariant menu = d.axAttributeValue(element, QStringLiteral("AXParent"));
    if (!menu.canConvert<pvl::AXElement>())
        return false;
    QStringList sofar;
    // The path grows by one title per step: View is performed first, then View with Zoom, so each
    // submenu is opened before the item inside it is asked for.
    for (const QString& title : titles) {
        sofar << title;
        if (PVLActionTopic* menus = m_n.topic(PVLActionTopicId::Text))
            menus->perform(
                PVLOperation{PVLActionTopicId::Text, QStringLiteral("clickMenuItem:inMenu:"), {sofar, menu}});
    }
    return true;
}

// ---- caps lock, night colours, mirroring, layouts ------------------------------------------------

void PVLPointerActions::toggleCapsLock()
{
    // An empty result means the state could not be read. Nothing is set then, since there is no
    // value to invert.
    const std::optional<bool> state = pvl::pointerSystem().capsLockState();
    if (!state) {
        writeError("IOHIDGetModifierLockState()");
        return;
    }
    if (!pvl::pointerSystem().setCapsLockState(!*state))
        writeError("IOHIDSetModifierLockState()");
}

void PVLPointerActions::toggleNightShift()
{
    std::lock_guard lock(m_mutex);
    // The state is the one the program set last, not the system's.
    const bool on = !m_nightShiftOn;
    // Off is sent as the smallest positive normal float, not as zero.
    const double strength = on ? pvl::UserDefaults::standard().doubleForKey(kNightShiftFactor) : double(FLT_MIN);
    if (!pvl::pointerSystem().setNightShiftStrength(strength)) {
        PVLLog("ACT", "Night Shift not available on this system");
        return;
    }
    // Stored only after the system accepted the change, so after a failure the next call tries the
    // same change again.
    m_nightShiftOn = on;
    if (m_n.delegate)
        m_n.delegate->setTempVariable(kNightShiftState, on ? 1 : 0);
}

void PVLPointerActions::toggleDisplayMirroring()
{
    const QList<pvl::DisplayInfo> displays = pvl::pointerSystem().onlineDisplays();
    if (displays.size() < 2) {
        PVLLog("ACT", "display mirroring not available on this system");
        return;
    }
    auto main = std::find_if(displays.begin(), displays.end(), [](const pvl::DisplayInfo& d) { return d.main; });
    // If no display is marked as main, the first one takes its place. The list has at least two
    // entries here, so the iterator is valid.
    if (main == displays.end())
        main = displays.begin();
    QList<quint32> others;
    for (const pvl::DisplayInfo& d : displays)
        if (d.id != main->id)
            others << d.id;
    // A main display that is already mirrored gives the target 0 instead of its own id, which is
    // what turns the call into a toggle.
    const quint32 target = main->mirrored ? 0 : main->id;
    if (!pvl::pointerSystem().mirrorDisplays(others, target))
        PVLLog("ACT", "display mirroring could not be changed");
}

void PVLPointerActions::restoreLayout(const QString& json)
{
    // The text is copied into the callback, so the caller's string need not outlive this call.
    pvl::clock().callAfter(kLayoutDelay, [this, json, alive = std::weak_ptr<int>(m_alive)] {
        if (!alive.lock())
            return;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
        // Text that is not valid JSON is dropped silently, and no window is touched.
        if (error.error != QJsonParseError::NoError || doc.isNull())
            return;
        if (PVLActionTopic* windows = m_n.topic(PVLActionTopicId::Windows))
            windows->perform(
                PVLOperation{PVLActionTopicId::Windows, QStringLiteral("restoreLayout:"), {doc.toVariant()}});
    });
}
