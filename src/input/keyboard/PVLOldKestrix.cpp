/*
 * Runs the action behind one system hot key and repeats it while the key is held. An invocation
 * looks for rows of the frontmost app first and may fall back to global rows; a single enabled row
 * runs, several rows open a menu. After the action, runRow starts the repeat, whose timer goes
 * through the same lookup until the hardware reports the key as up. Objects must be owned by a
 * shared_ptr, since the methods take shared or weak pointers to themselves.
 */
#include "input/keyboard/PVLOldKestrix.h"

#include "app/PVLLog.h"
#include "input/keyboard/PVLKeyboardEnvironment.h"
#include "input/keyboard/PVLKeyboardPredicates.h"
#include "input/keyboard/PVLOldKestrixCenter.h"
#include "model/Gesture.h"
#include "platform/events/EventMarkers.h"
#include "platform/events/EventPoster.h"
#include "platform/events/KeyState.h"

PVLOldKestrix::PVLOldKestrix(PVLOldKestrixCenter& center, const QString& identifier, PVLKeyCombo keyCombo,
                             bool triggerOnKeyDown, double repeatRate, double repeatDelay,
                             bool preventRecursiveTriggers)
    : m_center(center),
      m_identifier(identifier),
      m_keyCombo(keyCombo),
      m_triggerOnKeyDown(triggerOnKeyDown),
      m_repeatRate(repeatRate),
      m_repeatDelay(repeatDelay),
      m_preventRecursiveTriggers(preventRecursiveTriggers)
{ }

PVLOldKestrix::~PVLOldKestrix()
{
    m_repeatTimer.cancel();
    m_delayedStart.cancel();
}

bool PVLOldKestrix::invokePVLActionMTDown(bool down)
{
    // The nested call may unregister the hot keys, this one included, so self keeps the object
    // alive until the method returns.
    const std::shared_ptr<PVLOldKestrix> self = shared_from_this();
    const bool handled = invokePVLActionMTDown(down, false);
    // Puts hot keys back after the nested call's guard took them away for the time of the action.
    // Repeats call the two-argument form directly and do this in triggerRepeat.
    if (m_preventRecursiveTriggers && m_center.hooks().registerAllHotKeys)
        m_center.hooks().registerAllHotKeys();
    return handled;
}

bool PVLOldKestrix::invokePVLActionMTDown(bool down, bool triggeredByRepeat)
{
    const std::shared_ptr<PVLOldKestrix> self = shared_from_this();
    PVLKeyboardEnvironment& env = m_center.environment();
    const PVLOldKestrixCenter::Hooks& hooks = m_center.hooks();
    const PVLKeyboardPredicates::KeyArguments key{m_keyCombo.keyCode, m_keyCombo.modifiers,
                                                  env.characterForKey(int(m_keyCombo.keyCode)), down};
    const auto guard = [&] {
        if (m_preventRecursiveTriggers && hooks.unregisterAll)
            hooks.unregisterAll();
    };

    const QString front = env.frontmostApp();
    if (!front.isEmpty()) {
        const QList<Gesture*> rows =
            m_center.rows().legacyAppRows(env.store(), key, front, env.frontmostAppName(), env.trueActivationGroups());
        if (!rows.isEmpty()) {
            guard();
            // Disabled rows count here: two app rows, one of them disabled, still open the menu,
            // with just the enabled row. A single disabled row runs nothing and lets the global
            // rows decide.
            if (rows.size() >= 2) {
                env.showMenuForMultipleGestures(PVLKeyboardPredicates::enabledRows(rows));
                return true;
            }
            if (rows.first()->isEnabled()) {
                runRow(rows.first(), down, triggeredByRepeat, true);
                return true;
            }
        }
    }

    const QList<Gesture*> found = m_center.rows().legacyGlobalRows(env.store(), key);
    if (found.isEmpty())
        return false;
    guard();
    // Global rows are filtered before they are counted, so when two are found and one passes, it
    // runs without a menu. If none passes, the press still counts as handled.
    const QList<Gesture*> rows = PVLKeyboardPredicates::enabledTopOrGroupRows(found);
    if (rows.size() >= 2) {
        env.showMenuForMultipleGestures(rows);
        return true;
    }
    if (rows.size() == 1)
        runRow(rows.first(), down, triggeredByRepeat, false);
    else
        startRepeat(triggeredByRepeat, down);
    return true;
}

void PVLOldKestrix::runRow(Gesture* row, bool down, bool triggeredByRepeat, bool appRow)
{
    if (!row->shortcut().isEmpty() && down && !triggeredByRepeat) {
        // The shortcut the row sends must not arrive while the hot key's own key is
        // still down.
        pvl::SyntheticEvent up;
        up.type = pvl::SyntheticEvent::Type::KeyUp;
        up.tap = pvl::EventTap::Session;
        up.marker = pvl::EventMarkers::kKeyboard;
        up.keyCode = int(m_keyCombo.keyCode);
        up.flags = appRow ? pvl::eventPoster().heldModifierFlags() : 0;
        pvl::eventPoster().post(up);
    }
    PVLLog(QStringLiteral("short"), "system hot key ran its trigger on key %1", down ? "down" : "up");
    m_center.environment().performActionForGesture(row);
    startRepeat(triggeredByRepeat, down);
}

// ---- repeat ------------------------------------------------------------------------------

void PVLOldKestrix::startRepeat(bool triggeredByRepeat, bool down)
{
    // The rate is the interval between repeats: 0 or less means no repeat, and a positive value
    // below kMinimumRepeatRate is raised to it.
    if (m_repeatRate > 0 && m_repeatRate < kMinimumRepeatRate)
        m_repeatRate = kMinimumRepeatRate;
    if (triggeredByRepeat || !down || !(m_repeatRate > 0))
        return;
    m_repeatCancelled = false;
    m_repeatStartedTime = pvl::clock().now();
    // A delay of 0.005 starts the timer at once, while 0.25 goes through m_delayedStart.
    if (m_repeatDelay < 0.01) {
        startRepeatTimer();
        return;
    }
    std::weak_ptr<PVLOldKestrix> weak = weak_from_this();
    m_delayedStart.cancel();
    m_delayedStart = pvl::clock().callAfter(m_repeatDelay, [weak] {
        if (auto self = weak.lock())
            self->startRepeatTimer();
    });
}

void PVLOldKestrix::startRepeatTimer()
{
    // The cancelled flag also blocks a delayed start that is still pending, because stopRepeat
    // does not cancel m_delayedStart itself. A valid timer is kept, so two never run side by side.
    if (m_repeatCancelled || m_repeatTimer.isValid())
        return;
    std::weak_ptr<PVLOldKestrix> weak = weak_from_this();
    m_repeatTimer = pvl::clock().callEvery(m_repeatRate, 0, [weak] {
        if (auto self = weak.lock())
            self->triggerRepeat();
    });
}

void PVLOldKestrix::triggerRepeat()
{
    // The release may never have been reported: the hardware's key state decides.
    if (!pvl::keyState().isKeyDown(int(m_keyCombo.keyCode))) {
        // stopRepeat ignores calls within kStopGuardSeconds of the start. This tick then fires
        // nothing, the timer goes on, and the next tick checks the key again.
        stopRepeat();
        return;
    }
    std::weak_ptr<PVLOldKestrix> weak = weak_from_this();
    // Moves the action out of the timer's callback. Until it runs, the object may be gone or the
    // repeat stopped, hence both checks.
    pvl::clock().callAfter(0, [weak] {
        auto self = weak.lock();
        if (!self || self->m_repeatCancelled)
            return;
        self->invokePVLActionMTDown(true, true);
        if (self->m_preventRecursiveTriggers && self->m_center.hooks().registerAllHotKeys)
            self->m_center.hooks().registerAllHotKeys();
    });
}

void PVLOldKestrix::stopRepeat()
{
    if (pvl::clock().now() - m_repeatStartedTime <= kStopGuardSeconds)
        return;
    m_repeatCancelled = true;
    m_repeatTimer.cancel();
    m_repeatTimer = {};
}
