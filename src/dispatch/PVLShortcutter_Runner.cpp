// The action-sequence runner: the where-to-trigger test, the walk through a row's
// actions, the keyboard-shortcut actions the dispatcher sends itself, and the entries
// that run a row by unique identifier or URL.

#include "dispatch/PVLShortcutter.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "app/matchmenu/PVLMenu.h"
#include "dispatch/PVLActionEngine.h"
#include "dispatch/PVLHotKeyCenter.h"
#include "dispatch/PVLRunOrigin.h"
#include "dispatch/PVLTrackpadInput.h"
#include "dispatch/PVLUsageLog.h"
#include "dispatch/PVLWindowInspector.h"
#include "model/APP.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/PVLKeyBinding.h"
#include "model/Trait.h"
#include "platform/core/MainThread.h"
#include "platform/desktop/Desktop.h"

#include "model/PVLModifierFlags.h"
#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 kKeyboardShortcutAction = -1;
constexpr qint64 kDelayAction = 129;
constexpr qint64 kSiriRemoteClass = 8;
constexpr qint64 kKeyboardShortcutClass = 9;
constexpr qint64 kTouchBarClass = 12;
// Menu-bar band at the top of every screen, in points.
constexpr double kMenuBarBand = 22.0;

bool hasBinding(const QString& shortcut)
{
    return !shortcut.isEmpty() && shortcut != QLatin1String("-1");
}

void callReply(const PVLReply& reply)
{
    if (reply)
        reply(QVariant());
}

// Touch Bar widgets whose own script is their content: their own script action does not
// run when the row runs.
bool isScriptWidgetContent(const Gesture* row)
{
    const qint64 type = row->gestureType();
    const qint64 action = row->action();
    return (type == 631 || type == 639) && (action == 195 || action == 172 || action == 206);
}

// Magic Mouse gestures that keep a finger resting: "Start/Stop Resizing" and "Start/Stop
// Moving" become plain starts there.
bool isRestingFingerGesture(qint64 type)
{
    static const qint64 types[] = {16, 17, 30, 31, 37, 38, 39};
    return std::find(std::begin(types), std::end(types), type) != std::end(types);
}

} // namespace

// ---- where-to-trigger ----------------------------------------------------------------------

bool PVLShortcutter::isOverDock()
{
    const QString role = m_windows ? m_windows->getAttributeNameAtMousePosition() : QString();
    return role.startsWith(QLatin1String("AXDock"));
}

bool PVLShortcutter::isInMenuBarBand() const
{
    const QPointF p = pvl::desktop().pointerLocation();
    for (const pvl::Screen& s : pvl::desktop().screens()) {
        const QRectF& f = s.frame; // the right and bottom edges belong to the next screen
        if (p.x() >= f.left() && p.x() < f.right() && p.y() >= f.top() && p.y() < f.bottom())
            return p.y() - f.top() < kMenuBarBand;
    }
    return false;
}

bool PVLShortcutter::shouldGestureTrigger(Gesture* row)
{
    const Trait* trait = row->trait();
    const int where = trait ? trait->trait().toInt() : 0;
    bool allowed = true;
    switch (where) {
    case 1:
        allowed = isOverDock();
        break;
    case 2:
        allowed = isInMenuBarBand();
        break;
    case 3:
        allowed = !isOverDock() && !isInMenuBarBand();
        break;
    default:
        break;
    }
    return allowed && shouldGestureTrigger2(row);
}

bool PVLShortcutter::shouldGestureTrigger2(Gesture* row)
{
    const qint64 action = row->action();
    if (action > 0 || row->isTouchpad() != kTouchBarClass)
        return true;
    if (action == 0)
        return false;
    if (action < kKeyboardShortcutAction)
        return true;
    return hasBinding(row->shortcut());
}

// ---- several matching rows -------------------------------------------------------------------

void PVLShortcutter::showMenuForMultipleGestures(const QList<Gesture*>& rows, bool triggeredByShortcut)
{
    QList<PVLMatchingRow> matching;
    matching.reserve(rows.size());
    for (Gesture* row : rows)
        matching.append(PVLMenu::matchingRowForGesture(row, shouldGestureTrigger(row)));
    PVLMenu::showMenuForMultipleGestures(matching, triggeredByShortcut, this);
}

void PVLShortcutter::performMenuAction(const PVLMenuItem& sender)
{
    if (Gesture* row = sender.representedObject.value<Gesture*>())
        performActionForGesture(row);
}

// ---- running a trigger --------------------------------------------------------------------

bool PVLShortcutter::performActionForGesture(const QList<Gesture*>& rows, const PVLReply& reply)
{
    if (rows.isEmpty()) {
        callReply(reply);
        return false;
    }
    if (rows.size() == 1)
        return performActionForGesture(rows.first(), reply);
    showMenuForMultipleGestures(rows, false);
    callReply(reply);
    return true;
}

bool PVLShortcutter::performActionForGesture(Gesture* row, const PVLReply& reply)
{
    if (!row) {
        callReply(reply);
        return false;
    }
    if (!shouldGestureTrigger(row)) {
        callReply(reply);
        return false;
    }
    if (row->action() <= 0 && !hasBinding(row->shortcut())) {
        // Nothing to run (the child rows neither), but the input counts as handled.
        callReply(reply);
        return true;
    }

    const Trait* trait = row->trait();
    if (m_perform) {
        if (row->isTouchpad() == kSiriRemoteClass && row->isEnabled()) {
            const QList<APP*> apps = row->gestures();
            const bool appShortcut = row->action() == kKeyboardShortcutAction &&
                (apps.isEmpty() || apps.first()->bundleIdentifier() != APP::globalBundleIdentifier());
            if (!appShortcut)
                m_perform->showHUDForGesture(row);
        }
        if (trait && trait->showHud())
            m_perform->showHUDForGesture(row);
    }

    bool result;
    if (isScriptWidgetContent(row)) {
        callReply(reply);
        result = false;
    } else {
        result = performActionForGestureChildren(row, reply);
    }

    QList<Gesture*> children = row->children();
    std::stable_sort(children.begin(), children.end(),
                     [](const Gesture* a, const Gesture* b) { return a->order() < b->order(); });
    if (!children.isEmpty())
        performActionForGestureChildren(children, reply);
    return result;
}

// ---- running a sequence ------------------------------------------------------------------

bool PVLShortcutter::performActionForGestureChildren(Gesture* row, const PVLReply& reply)
{
    if (!row) {
        callReply(reply);
        return true;
    }
    return runSequenceStep(row, nullptr, reply);
}

bool PVLShortcutter::performActionForGestureChildren(QList<Gesture*>& rows, const PVLReply& reply)
{
    if (rows.isEmpty()) {
        callReply(reply);
        return true;
    }
    Gesture* current = rows.takeFirst();
    return runSequenceStep(current, &rows, reply);
}

void PVLShortcutter::waitForDelayAction(Gesture* row)
{
    // The sequence waits on the calling (main) thread, as the following actions must not
    // start before the delay is over. Only a finite, positive number of seconds waits,
    // and never longer than the cap: the whole program stands still meanwhile.
    bool ok = false;
    const double seconds = double(row->launchPath().toFloat(&ok));
    if (!ok || !std::isfinite(seconds) || seconds <= 0)
        return;
    if (seconds > kMaximumDelay)
        PVLLog("xw", "delay of %1 seconds cut to %2", seconds, kMaximumDelay);
    pvl::clock().sleepFor(std::min(seconds, kMaximumDelay));
}

bool PVLShortcutter::runSequenceStep(Gesture* current, QList<Gesture*>* remaining, const PVLReply& reply)
{
    const qint64 action = current->action();
    const bool lastOrSingle = !remaining || remaining->isEmpty();
    if (action == 0 && lastOrSingle) {
        callReply(reply);
        return false;
    }
    if (action == kDelayAction) {
        waitForDelayAction(current);
        if (remaining)
            performActionForGestureChildren(*remaining, reply);
        callReply(reply);
        return true;
    }
    if (viewOnly()) {
        describeForRecording(current);
        callReply(reply);
        return true;
    }

    const bool keyboardPath =
        action == kKeyboardShortcutAction || (!current->isEnabled() && current->isTouchpad() == kKeyboardShortcutClass);
    if (keyboardPath) {
        runKeyboardShortcut(current);
    } else if (action != 0) {
        const Trait* trait = current->trait();
        const QList<Gesture*> rest = remaining ? *remaining : QList<Gesture*>();
        if ((action == 73 || action == 74) && isRestingFingerGesture(current->gestureType())) {
            if (trait && trait->triggerPattern())
                m_touch->actuatey(int(trait->triggerPattern()));
            performAction(action == 73 ? 71 : 69, current, rest);
        } else {
            // Elsewhere 73 and 74 run as they are, without the haptic pattern.
            const bool haptic = action != 73 && action != 74 && current->isTouchpad() != kTouchBarClass;
            if (haptic && trait && trait->triggerPattern())
                m_touch->actuatey(int(trait->triggerPattern()));
            performAction(action, current, rest, reply);
        }
    }

    if (remaining)
        return performActionForGestureChildren(*remaining, reply);
    if (keyboardPath)
        callReply(reply);
    return true;
}

void PVLShortcutter::describeForRecording(Gesture* row)
{
    if (row->action() == kKeyboardShortcutAction) {
        const QString binding = row->shortcut();
        if (!binding.isEmpty())
            setLastActionDescription(pvl::PVLData::services().keyCodeDisplayText(binding));
        return;
    }
    setLastActionDescription(pvl::PVLData::getActionNameForID(row->action()));
}

// ---- keyboard shortcuts ------------------------------------------------------------------

bool PVLShortcutter::runKeyboardShortcut(Gesture* row)
{
    QString binding = row->shortcut();
    const Trait* trait = row->trait();
    // "autoAdapt": the key code comes from the character in the current keyboard layout.
    // A character no key produces (0xFFFF) keeps the stored key code rather than posting
    // a key that does not exist.
    qint64 adaptedKey = -1;
    if (row->launchPath() == QLatin1String("autoAdapt") && !row->additionalString().isNull() && m_perform) {
        const quint16 code = m_perform->keyCodeForCharacter(row->additionalString());
        if (code != 0xFFFF)
            adaptedKey = code;
    }
    const bool autoAdapt = adaptedKey >= 0;
    if (binding.isEmpty())
        return false;

    if (m_usageLog)
        m_usageLog->logGesture(row);
    if (trait && trait->triggerPattern())
        m_touch->actuatey(int(trait->triggerPattern()));

    const PVLKeyBinding::Parsed parsed = PVLKeyBinding::parse(binding);
    quint64 flags = parsed.flags;
    const qint64 fnKey = autoAdapt ? adaptedKey : parsed.keyCode;
    if (isAllowedFN(fnKey))
        flags |= 0x800000;

    if (!(trait && trait->preventRecursiveTriggers()) && m_hotKeys) {
        const qint64 keyboardType = (trait && trait->number2() != 0) ? row->modifierKeysAlternate() : 0;
        // A shortcut that is already being run through its hot key further up this call
        // chain (from its key or from here) is posted as keys instead: a trigger that
        // sends its own shortcut (or two that send each other's) would otherwise run
        // itself again, and the focused window would never get the keys.
        const QString runKey = QStringLiteral("%1/%2/%3").arg(parsed.keyCode).arg(flags).arg(keyboardType);
        if (!m_hotKeysRunning.contains(runKey)) {
            std::shared_ptr<PVLHotKey> hotKey =
                m_hotKeys->hotkeyWithKeyCode(parsed.keyCode, qint64(flags), keyboardType);
            if (hotKey && !hotKey->isRunning()) {
                m_hotKeysRunning.insert(runKey);
                if (!hotKey->invokePVLActionMTDown(true))
                    hotKey->invokePVLActionMTDown(false);
                m_hotKeysRunning.remove(runKey);
                return true;
            }
        }
    }

    if (autoAdapt) {
        QStringList parts = binding.split(QLatin1Char(','));
        parts.last() = QString::number(adaptedKey);
        binding = parts.join(QLatin1Char(','));
    }
    if (m_perform)
        m_perform->performShortcutForBinding(binding, row->isTouchpad() == kKeyboardShortcutClass);
    return true;
}

bool PVLShortcutter::isAllowedFN(qint64 keyCode)
{
    return pvl::PVLData::keyCodesCarryingFn().contains(keyCode);
}

// ---- handing actions to the action engine --------------------------------------------------

void PVLShortcutter::performAction(qint64 action, Gesture* info, const QList<Gesture*>& remainingChildren,
                                   const PVLReply& reply)
{
    if (m_usageLog && info)
        m_usageLog->logGesture(info);
    if (m_perform)
        m_perform->performActionReal(action, info, remainingChildren, reply);
    else
        callReply(reply);
}

void PVLShortcutter::moveTabletToX(double x, double y)
{
    if (m_perform)
        m_perform->tabletMoveToX(x, y);
}

// ---- by identifier and by URL ---------------------------------------------------------------

void PVLShortcutter::performActionForGestureUUID(const QString& uuid, const PVLReply& reply)
{
    Gesture* row = findGestureWithUUID(uuid);
    if (!row) {
        callReply(reply);
        return;
    }
    performActionForGesture(row, reply);
}

void PVLShortcutter::performActionForGestureke(const QString& uuid)
{
    pvl::MainThread::post([this, uuid] { performActionForGestureUUID(uuid); });
}

void PVLShortcutter::performActionForURL(const QString& url)
{
    static const QString scheme = QStringLiteral("pvl://");
    if (!url.startsWith(scheme))
        return;
    const QString rest = QString(url).remove(scheme);
    if (rest.size() > 10) {
        pvl::MainThread::post([this, rest] {
            PVLRunOriginScope origin(PVLRunOrigin::URLScheme);
            if (Gesture* row = findGestureWithUUID(rest))
                performActionForGesture(row);
        });
        return;
    }
    bool ok = false;
    const qint64 type = rest.toLongLong(&ok);
    if (!ok)
        return;
    // The dispatch hops to the main thread: the run is marked there.
    PivolanAppDelegate::runOnMainQueueWithoutDeadlocking([this, type] {
        PVLRunOriginScope origin(PVLRunOrigin::URLScheme);
        performShortcutOrActionForGestureID(type);
    });
}
