/*
 * Runs the triggers of one hot key and repeats them until stopRepeat. A key event looks for rows
 * of the frontmost app first and falls back to global rows; one match runs, several open a menu.
 * With the recursion guard on, hot keys are unregistered before the rows run and registered again
 * afterwards, so that keys a trigger sends do not set hot keys off. Repeats go through the same
 * lookup from a timer.
 */
#include "input/keyboard/Kestrix.h"

#include "app/PVLLog.h"
#include "input/keyboard/KestrixCenter.h"
#include "input/keyboard/PVLKeyboardEnvironment.h"
#include "input/keyboard/PVLKeyboardPredicates.h"
#include "model/Gesture.h"
#include "model/Trait.h"

#include <QScopeGuard>

namespace {

// The rows a keyboard-type filter keeps: rows for every keyboard, and rows limited to
// the type of the keyboard the key came from.
// Runs one row and says so in the log (which never names a key).
void runRow(PVLKeyboardEnvironment& env, Gesture* row, bool down)
{
    // (Literal tag and text: the call keeps nothing to format on this thread.)
    if (down)
        PVLLog("short", "hot key ran its trigger on key down");
    else
        PVLLog("short", "hot key ran its trigger on key up");
    env.performActionForGesture(row);
}

// A row without a trait or value counts as 0 and fits every keyboard; 1 ties it to the type in
// modifierKeysAlternate, and any other value drops it. With 1 and type 40, a key from type 41
// loses the row.
QList<Gesture*> keyboardTypeFiltered(const QList<Gesture*>& rows, qint64 lastKeyboardType)
{
    QList<Gesture*> kept;
    for (Gesture* row : rows) {
        const Trait* trait = row->trait();
        const double limited = trait ? trait->number2Number().value_or(0) : 0;
        if (limited == 0 || (limited == 1 && row->modifierKeysAlternate() == lastKeyboardType))
            kept.append(row);
    }
    return kept;
}

} // namespace

Kestrix::Kestrix(KestrixCenter& center, const QString& identifier, PVLKeyCombo keyCombo, bool triggerOnKeyDown,
                 double repeatRate, double repeatDelay, bool preventRecursiveTriggers)
    : m_center(center),
      m_identifier(identifier),
      m_keyCombo(keyCombo),
      m_triggerOnKeyDown(triggerOnKeyDown),
      m_repeatRate(repeatRate),
      m_repeatDelay(repeatDelay),
      m_preventRecursiveTriggers(preventRecursiveTriggers)
{ }

Kestrix::~Kestrix()
{
    m_repeatTimer.cancel();
    m_delayedStart.cancel();
}

bool Kestrix::invokePVLActionMTDown(bool down)
{
    // The recursion guard's rebuild drops this hot key from the table; it lives on until
    // its run returns.
    const std::shared_ptr<Kestrix> self = shared_from_this();
    const bool handled = invokePVLActionMTDown(down, false);
    if (m_preventRecursiveTriggers && m_center.hooks().registerAllHotKeys)
        m_center.hooks().registerAllHotKeys();
    return handled;
}

bool Kestrix::invokePVLActionMTDown(bool down, bool triggeredByRepeat)
{
    // Declared before the guard below, so the object is still alive when m_running is counted down
    // on any return.
    const std::shared_ptr<Kestrix> self = shared_from_this();
    ++m_running;
    const auto running = qScopeGuard([this] { --m_running; });
    PVLKeyboardEnvironment& env = m_center.environment();
    const KestrixCenter::Hooks& hooks = m_center.hooks();
    const qint64 keyboardType = hooks.lastUsedKeyboardType ? hooks.lastUsedKeyboardType() : 0;
    const PVLKeyboardPredicates::KeyArguments key{m_keyCombo.keyCode, m_keyCombo.modifiers,
                                                  env.characterForKey(int(m_keyCombo.keyCode)), down};

    const QString front = env.frontmostApp();
    if (!front.isEmpty()) {
        const QList<Gesture*> found =
            m_center.rows().appRows(env.store(), key, front, env.frontmostAppName(), env.trueActivationGroups());
        if (!found.isEmpty()) {
            if (m_preventRecursiveTriggers) {
                if (hooks.unregisterAll)
                    hooks.unregisterAll();
                KestrixCenter* center = &m_center;
                // The lifetime token is checked before the plain center pointer is used, because
                // the center may be gone when the delay ends.
                pvl::clock().callAfter(kAppHotKeysBackAfter, [center, alive = m_center.lifetime()] {
                    if (alive.lock() && center->hooks().registerAllHotkeysForCurrentApp)
                        center->hooks().registerAllHotkeysForCurrentApp();
                });
            }
            const QList<Gesture*> rows = keyboardTypeFiltered(found, keyboardType);
            if (rows.size() >= 2) {
                env.showMenuForMultipleGestures(PVLKeyboardPredicates::enabledRows(rows));
                return true;
            }
            // When the filter leaves no row, or a single disabled one, the search goes on to the
            // global rows.
            if (rows.size() == 1 && rows.first()->isEnabled()) {
                runRow(env, rows.first(), down);
                startRepeat(triggeredByRepeat, down);
                return true;
            }
        }
    }

    const QList<Gesture*> found = m_center.rows().globalRows(env.store(), key);
    if (found.isEmpty())
        return false;
    if (m_preventRecursiveTriggers && hooks.unregisterAll)
        hooks.unregisterAll();
    const QList<Gesture*> rows =
        PVLKeyboardPredicates::enabledTopOrGroupRows(keyboardTypeFiltered(found, keyboardType));
    if (rows.size() >= 2) {
        env.showMenuForMultipleGestures(rows);
        return true;
    }
    // A matching global row was found, so the key counts as handled even if the filters left
    // nothing to run.
    if (rows.size() == 1)
        runRow(env, rows.first(), down);
    startRepeat(triggeredByRepeat, down);
    return true;
}

// ---- repeat ------------------------------------------------------------------------------

void Kestrix::startRepeat(bool repeat, bool down)
{
    // Only a real key down starts a repeat; a repeated run must not, and a rate of 0 or less
    // switches it off.
    if (repeat || !down || !(m_repeatRate > 0))
        return;
    if (m_repeatRate < kMinimumRepeatRate)
        m_repeatRate = kMinimumRepeatRate;
    m_repeatCancelled = false;
    // A delay of 0.005 starts the timer at once, 0.3 waits first.
    if (m_repeatDelay < 0.01) {
        startRepeatTimer();
        return;
    }
    std::weak_ptr<Kestrix> weak = weak_from_this();
    m_delayedStart.cancel();
    m_delayedStart = pvl::clock().callAfter(m_repeatDelay, [weak] {
        if (auto self = weak.lock())
            self->startRepeatTimer();
    });
}

void Kestrix::startRepeatTimer()
{
    // Covers a stop during the delay and a second start while a timer runs.
    if (m_repeatCancelled || m_repeatTimer.isValid())
        return;
    // The timer holds the hot key weakly: a hot key dropped from the table stops.
    std::weak_ptr<Kestrix> weak = weak_from_this();
    m_repeatTimer = pvl::clock().callEvery(m_repeatRate, 0, [weak] {
        if (auto self = weak.lock())
            self->triggerRepeat();
    });
}

void Kestrix::triggerRepeat()
{
    std::weak_ptr<Kestrix> weak = weak_from_this();
    // The run is queued, not made inside the timer's callback, so a stop can come in between; the
    // flag is checked again for that.
    pvl::clock().callAfter(0, [weak] {
        auto self = weak.lock();
        if (!self || self->m_repeatCancelled)
            return;
        self->invokePVLActionMTDown(true, true);
        const KestrixCenter::Hooks& hooks = self->m_center.hooks();
        if (self->m_preventRecursiveTriggers && hooks.registerAllHotKeys)
            hooks.registerAllHotKeys();
        if (hooks.startRepeatStopBlock)
            hooks.startRepeatStopBlock();
    });
}

void Kestrix::stopRepeat()
{
    // A delayed start still pending is not cancelled here; it finds the flag set and does nothing.
    m_repeatCancelled = true;
    m_repeatTimer.cancel();
    m_repeatTimer = {};
}
