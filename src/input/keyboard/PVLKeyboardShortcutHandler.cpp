/*
 * Keeps a key tap alive while something needs it and decides whether a press or release is
 * swallowed or passed on. Changes of preferences or users re-evaluate the need, and a new tap is
 * hooked in and checked after a delay, with a retry and then a restart when it fails. In the
 * callback, the held key and its mask, with -1 for none, link a press to its auto-repeats and
 * release. Hot-key actions run on a later turn of the main queue, so the callback answers first.
 * Grabs are recomputed from the hot-key table whenever the tap's state changes.
 */
#include "input/keyboard/PVLKeyboardShortcutHandler.h"

#include "app/PVLLog.h"
#include "input/keyboard/PVLKeyboardEnvironment.h"
#include "input/keyboard/PVLKeyboardPredicates.h"
#include "platform/core/UserDefaults.h"
#include "platform/events/EventFlags.h"
#include "platform/events/EventMarkers.h"

#include <QCoreApplication>

using pvl::TapEvent;
using pvl::TapEventType;
using pvl::TapEventField::EventSourceUnixProcessID;
using pvl::TapEventField::EventSourceUserData;
using pvl::TapEventField::KeyboardEventAutorepeat;
using pvl::TapEventField::KeyboardEventKeyboardType;
using pvl::TapEventField::KeyboardEventKeycode;

namespace {

const QString kTag = QStringLiteral("short");
// A plain mask up to this holds no modifier.
constexpr quint64 kNoModifiers = 256;
// The modifiers whose synthetic state the action engine keeps.
constexpr quint64 kSyntheticModifiers[] = {pvl::EventFlags::kControl, pvl::EventFlags::kShift, pvl::EventFlags::kOption,
                                           pvl::EventFlags::kCommand, pvl::EventFlags::kFn};
// The modifier bits a key grab names.
constexpr quint64 kGrabModifiers =
    pvl::EventFlags::kShift | pvl::EventFlags::kControl | pvl::EventFlags::kOption | pvl::EventFlags::kCommand;

} // namespace

PVLKeyboardShortcutHandler::PVLKeyboardShortcutHandler(KestrixCenter& center, PVLKeyboardEnvironment& environment,
                                                       pvl::EventTapChain& chain)
    : m_center(center), m_env(environment), m_chain(chain), m_ownPid(QCoreApplication::applicationPid())
{
    // The hooks capture this, so the destructor has to clear them while the center lives on. With
    // no tap yet, the closing userDefaultsChanged only reads the preferences and queues a creation
    // for the next turn.
    PVLLog(kTag, "init");
    KestrixCenter::Hooks& hooks = m_center.hooks();
    hooks.lastUsedKeyboardType = [this] { return m_lastUsedKeyboardType; };
    hooks.startRepeatStopBlock = [this] { startRepeatStopBlock(); };
    hooks.changed = [this] { syncGrabs(); };
    userDefaultsChanged();
}

PVLKeyboardShortcutHandler::~PVLKeyboardShortcutHandler()
{
    KestrixCenter::Hooks& hooks = m_center.hooks();
    hooks.lastUsedKeyboardType = nullptr;
    hooks.startRepeatStopBlock = nullptr;
    hooks.changed = nullptr;
    // The source and check timers capture a bare this without the m_lifetime guard, so cancelling
    // them here is what keeps them from running on a destroyed object.
    for (pvl::Timer& t : m_timers)
        t.cancel();
    m_sourceTimer.cancel();
    m_checkTimer.cancel();
    stopKeyboardShortcutListener();
}

bool PVLKeyboardShortcutHandler::legacyMode() const
{
    return m_env.oldKeyboardShortcuts();
}

// ---- the tap's life -------------------------------------------------------------------------

bool PVLKeyboardShortcutHandler::isEventTapNeeded() const
{
    // Hot keys count only outside legacy mode; the other three users need the tap in either mode.
    return m_keyboardDisablesGestures || m_recordingShortcut || m_keySequencesUsed ||
        (m_shortcutsUsed && !legacyMode());
}

void PVLKeyboardShortcutHandler::createEventTap()
{
    // The old tap goes first, even when the test below then declines to make a new one, so a call
    // without need amounts to a stop.
    stopKeyboardShortcutListener();
    if (!isEventTapNeeded() || !m_env.processTrusted())
        return;
    pvl::EventTapRequest request;
    request.location = pvl::EventTapLocation::HID;
    request.placement = pvl::EventTapPlacement::HeadInsert;
    request.options = pvl::EventTapOptions::Default;
    request.mask = pvl::tapEventMaskBit(TapEventType::KeyDown) | pvl::tapEventMaskBit(TapEventType::KeyUp);
    m_tap = m_chain.createTap(request, [this](pvl::InputTap&, TapEventType type, TapEvent& event) {
        return keyboardListeningCallback(type, event);
    });
    // The new tap is hooked in, then checked, after a moment on the main queue; a newer
    // creation takes over the checks of an older one.
    m_sourceTimer.cancel();
    m_checkTimer.cancel();
    // Stays true until the check has run. For that half second tapOnOrComing answers true although
    // the tap is not enabled yet, so setShortcutsUsed or activateKeySequences does not start a
    // second creation.
    m_creationPending = true;
    m_sourceTimer = pvl::clock().callAfter(kSourceDelay, [this] { afterSourceDelay(); });
    m_checkTimer = pvl::clock().callAfter(kSourceDelay, [this] {
        m_creationPending = false;
        secondCheck();
    });
}

bool PVLKeyboardShortcutHandler::tapOnOrComing() const
{
    return tapOn() || m_creationPending;
}

void PVLKeyboardShortcutHandler::afterSourceDelay()
{
    // The tap may have been stopped during the delay; secondCheck then deals with its absence.
    if (!m_tap)
        return;
    m_env.setKeyboardEventTapCreated(true);
    PVLLog(kTag, "eventtap success");
    if (m_tap->isValid() && !m_tap->inRunLoop())
        m_tap->addToRunLoop();
    if (m_tap->isValid())
        m_tap->setEnabled(true);
    // Has to come last: syncGrabs asks for grabs only once the tap is both enabled and in the run
    // loop.
    syncGrabs();
}

void PVLKeyboardShortcutHandler::secondCheck()
{
    // A first failure finds m_failedToCreateEventtap false, skips the restart part and queues one
    // retry with the flag set. If that fails too, the program restarts, provided the user is
    // logged in, the session goes on and the process is trusted. The flag in the defaults outlives
    // the restart and is cleared here once a valid tap is found.
    pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    const QString restartedKey = QString::fromLatin1(kRestartedKey);
    if (m_tap && m_tap->isValid()) {
        defaults.setBool(restartedKey, false);
        return;
    }
    stopKeyboardShortcutListener();
    if (!m_env.accessibilityWarningVisible() && m_failedToCreateEventtap) {
        // The retry failed too: one restart of the program per episode.
        if (m_env.isUserLoggedIn() && !m_showRestartWarning && !m_env.sessionDidEnd() && m_env.processTrusted()) {
            m_env.activateApplication();
            m_showRestartWarning = true;
            if (m_env.preferencesVisible())
                defaults.setBool(QStringLiteral("showPrefsAtNextLaunch"), true);
            if (defaults.boolForKey(restartedKey)) {
                // A restart has already been tried, so clearing the flag lets the block below
                // queue one more creation instead. If that one fails, m_showRestartWarning is
                // already set and the automatic attempts end.
                m_failedToCreateEventtap = false;
            } else {
                defaults.setBool(restartedKey, true);
                m_env.restartApp();
            }
        }
    }
    if (!m_failedToCreateEventtap) {
        std::weak_ptr<int> alive = m_lifetime;
        m_timers.push_back(pvl::clock().callAfter(0, [this, alive] {
            if (!alive.lock())
                return;
            m_failedToCreateEventtap = true;
            createEventTap();
        }));
    }
}

void PVLKeyboardShortcutHandler::stopKeyboardShortcutListener()
{
    if (m_tap) {
        m_tap->setEnabled(false);
        m_chain.removeTap(m_tap);
        m_tap.reset();
    }
    // Must follow the reset. Without a tap the wanted list is empty, so m_grabs is emptied too; if
    // it kept its old entries, the next tap would find its list unchanged and never ask for its
    // grabs.
    syncGrabs();
}

void PVLKeyboardShortcutHandler::enableIfNecessary()
{
    // A valid tap nobody needs is removed here, not just switched off, while a missing or invalid
    // one is built anew only on need.
    if (m_tap && m_tap->isValid()) {
        if (isEventTapNeeded()) {
            m_tap->setEnabled(true);
            syncGrabs();
        } else {
            stopKeyboardShortcutListener();
        }
    } else if (isEventTapNeeded()) {
        createEventTap();
    }
}

void PVLKeyboardShortcutHandler::reenableAll()
{
    // Called when the callback receives a notice about the tap itself. A tap that is still valid
    // is only switched on again, which avoids the delay of a new creation.
    if (!m_tap || !m_tap->isValid()) {
        createEventTap();
        return;
    }
    if (isEventTapNeeded() && !m_tap->isEnabled()) {
        m_tap->setEnabled(true);
        PVLLog(kTag, "reenabled");
        syncGrabs();
    }
}

void PVLKeyboardShortcutHandler::disable(bool disabled)
{
    // The tap outlives a disabling of the pointer input; the hot keys go separately.
    if (!disabled)
        enableIfNecessary();
}

void PVLKeyboardShortcutHandler::setRecordingShortcut(bool recording)
{
    // Set before anything else because createEventTap consults isEventTapNeeded, which this flag
    // alone can satisfy.
    m_recordingShortcut = recording;
    const bool valid = m_tap && m_tap->isValid();
    if (recording) {
        if (valid)
            m_tap->setEnabled(true);
        else
            createEventTap();
    } else if (valid && !m_keySequencesUsed && !m_keyboardDisablesGestures && !(m_shortcutsUsed && !legacyMode())) {
        // Switched off but kept, so the next recording can enable it at once instead of waiting
        // for a new tap.
        m_tap->setEnabled(false);
    }
    syncGrabs();
}

void PVLKeyboardShortcutHandler::setShortcutsUsed(bool used)
{
    // Passing false only records the fact; a running tap stays until enableIfNecessary or
    // userDefaultsChanged looks at the need again.
    m_shortcutsUsed = used;
    if (!legacyMode() && used && !tapOnOrComing())
        createEventTap();
}

void PVLKeyboardShortcutHandler::activateKeySequences()
{
    if (!m_keySequencesUsed) {
        // The flag has to change before userDefaultsChanged, which tests the need. Without a tap
        // that call queues a creation, but the direct one below comes first, and the queued one
        // then sees it pending and does nothing.
        m_keySequencesUsed = true;
        userDefaultsChanged();
    }
    if (m_keySequencesUsed && !tapOnOrComing())
        createEventTap();
}

void PVLKeyboardShortcutHandler::disableKeySequences()
{
    if (m_keySequencesUsed) {
        m_keySequencesUsed = false;
        userDefaultsChanged();
    }
}

void PVLKeyboardShortcutHandler::userDefaultsChanged()
{
    const pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    m_keyboardDisablesGesturesTime = defaults.floatForKey(QString::fromLatin1(kDisableAfterKeyboardInputKey));
    // Times up to 0.03 count as off: 0.02 leaves gestures alone, 0.5 pauses them for half a second
    // after a key.
    m_keyboardDisablesGestures = m_keyboardDisablesGesturesTime > 0.03;
    // A true value keeps caps lock in the compared masks: flags 0x110000 stay 0x110000, while with
    // false they become 0x100000 and match with caps lock on or off.
    m_capsLockMatters = defaults.boolForKey(QStringLiteral("PVLIgnoreCapsLockForShortcuts"));
    if (m_tap) {
        if (isEventTapNeeded())
            m_tap->setEnabled(true);
        else
            stopKeyboardShortcutListener();
        // Needed even if the tap's state did not change, since the caps lock setting alters the
        // grabs themselves.
        syncGrabs();
        return;
    }
    std::weak_ptr<int> alive = m_lifetime;
    // Drops the handles of finished timers, as each call without a tap adds another one to the
    // list.
    std::erase_if(m_timers, [](const pvl::Timer& t) { return !t.isValid(); });
    // The need is tested again when the timer fires, so changes made later in the same turn are
    // taken into account.
    m_timers.push_back(pvl::clock().callAfter(0, [this, alive] {
        if (alive.lock() && isEventTapNeeded() && !tapOnOrComing())
            createEventTap();
    }));
}

void PVLKeyboardShortcutHandler::reset()
{
    // Normalised masks are never negative, so -1 cannot be mistaken for a bare key, whose mask is
    // 0. The block flag and the left/right flag are left as they are.
    m_currentlyRepeatingKey = -1;
    m_currentlyRepeatingModifiers = -1;
}

// ---- grabs ------------------------------------------------------------------------------------

QList<pvl::EventGrab> PVLKeyboardShortcutHandler::hotKeyGrabs() const
{
    return m_grabs;
}

void PVLKeyboardShortcutHandler::syncGrabs()
{
    QList<pvl::EventGrab> wanted;
    // If any of these conditions fails the wanted list stays empty, so the same path that takes
    // grabs also gives them back, for instance while a shortcut is being recorded.
    if (m_tap && m_tap->isValid() && m_tap->isEnabled() && m_tap->inRunLoop() && !legacyMode() &&
        !m_env.currentlyRecordingShortcut()) {
        // Fn is not among the named bits, so two hot keys on one key that differ only in Fn share
        // a single grab. The exact match is made later in the callback.
        const quint64 named = kGrabModifiers | (m_capsLockMatters ? pvl::EventFlags::kCapsLock : 0);
        for (const std::shared_ptr<Kestrix>& hotKey : m_center.allHotKeys()) {
            pvl::EventGrab grab;
            grab.kind = pvl::EventGrab::Kind::Key;
            grab.keyCode = int(hotKey->keyCombo().keyCode);
            grab.modifiers = hotKey->keyCombo().modifiers & named;
            grab.capsLockExact = m_capsLockMatters;
            if (!wanted.contains(grab))
                wanted.append(grab);
        }
    }
    // Many state changes end up here; an unchanged list leaves the existing grabs untouched.
    if (wanted == m_grabs)
        return;
    m_grabIds = m_chain.replaceGrabs(m_grabIds, wanted, m_tap);
    m_grabs = wanted;
}

// ---- events ---------------------------------------------------------------------------------

bool PVLKeyboardShortcutHandler::isOwnEvent(const TapEvent& event) const
{
    return event.integerValueField(EventSourceUserData) == pvl::EventMarkers::kKeyboard ||
        event.integerValueField(EventSourceUnixProcessID) == m_ownPid;
}

TapEvent* PVLKeyboardShortcutHandler::keyboardListeningCallback(TapEventType type, TapEvent& event)
{
    // A key release may have gone unseen while the tap was off, so repeats are stopped before it
    // is switched on again.
    if (pvl::isTapPseudoEvent(type)) {
        m_center.stopAllRepeats();
        reenableAll();
        return &event;
    }
    if (type != TapEventType::KeyDown && type != TapEventType::KeyUp)
        return &event;

    if (m_keySequencesUsed && !m_env.currentlyRecordingShortcut()) {
        // The recogniser sees every key, also one that then fires a hot key.
        std::weak_ptr<int> alive = m_lifetime;
        // The event is copied because the reference is only good for the length of the callback,
        // and the feed is chosen when the copy is delivered.
        pvl::clock().callAfter(0, [this, alive, copy = event] {
            if (!alive.lock())
                return;
            if (m_keySequenceFeed)
                m_keySequenceFeed(copy);
            else
                m_env.addKeyToKeySequences(copy);
        });
    }
    // Cleared before the test below, so the release itself gets through to end the held hot key.
    if (type == TapEventType::KeyUp)
        m_blockNextUntilUp = false;

    const quint64 flags = event.flags();
    // Flags 0x100008 give 0x100008 here and 0x100000 as the plain mask.
    const qint64 leftRight = qint64(PVLKeyboardPredicates::normalizedModifiers(flags, true, m_capsLockMatters));
    const qint64 plain = qint64(PVLKeyboardPredicates::normalizedModifiers(flags, false, m_capsLockMatters));
    if (quint64(plain) <= kNoModifiers && m_blockNextUntilUp)
        return nullptr;
    m_lastUsedKeyboardType = event.integerValueField(KeyboardEventKeyboardType);
    const qint64 keyCode = event.integerValueField(KeyboardEventKeycode);
    const bool legacy = legacyMode();

    // The held hot key: the program's own keys never end it.
    if (!legacy && !isOwnEvent(event)) {
        // Example: a hot key is held with mask 0x100000 and the modifier is let go first. The next
        // auto-repeat has the same key code but mask 0, so it stops the repeat and is swallowed,
        // as are further presses without modifiers until a release. The mask is compared in the
        // form the trigger matched with.
        if (type == TapEventType::KeyDown) {
            const qint64 current = m_currentTriggerIncludesLeftRight ? leftRight : plain;
            if (quint64(plain) <= kNoModifiers && keyCode == m_currentlyRepeatingKey &&
                current != m_currentlyRepeatingModifiers) {
                // The modifiers went up before the key: its auto-repeat neither types
                // nor keeps the trigger repeating.
                if (auto held = m_center.hotkeyWithKeyCodeAndModifiersAndKeyboardType(
                        m_currentlyRepeatingKey, m_currentlyRepeatingModifiers, m_lastUsedKeyboardType)) {
                    // The held key and mask are not reset here, so the later release still finds
                    // the hot key and ends its action.
                    held->stopRepeat();
                    m_blockNextUntilUp = true;
                    return nullptr;
                }
            }
        } else if (auto held = m_center.hotkeyWithKeyCodeAndModifiersAndKeyboardType(
                       m_currentlyRepeatingKey, m_currentlyRepeatingModifiers, m_lastUsedKeyboardType)) {
            // The key code of the release is not compared: any key release that is not the
            // program's own ends the held hot key.
            held->stopRepeat();
            triggerHotkey(held, false, m_currentlyRepeatingModifiers, TapEventType::KeyUp);
            reset();
            return nullptr;
        }
    }

    // The program's own events skip the part above but are looked up here. While a shortcut or
    // sequence is being recorded, keys pass through instead of firing.
    if (!legacy && !m_env.currentlyRecordingShortcut() && !m_env.currentlyRecordingKeySequence()) {
        // While a hot key is held, every key is looked up with its modifiers.
        const qint64 mask = m_currentlyRepeatingModifiers >= 0 ? m_currentlyRepeatingModifiers : plain;
        // A press of the held hot key's own key before its release can only be the
        // key's auto-repeat, also where the desktop does not mark repeats.
        const bool autorepeat = event.integerValueField(KeyboardEventAutorepeat) != 0 ||
            (type == TapEventType::KeyDown && keyCode == m_currentlyRepeatingKey &&
             mask == m_currentlyRepeatingModifiers);
        // With nothing held, the plain mask is tried first, so a hot key for either side wins over
        // one for a particular side: flags 0x100008 look up 0x100000, then 0x100008.
        if (auto hotKey =
                m_center.hotkeyWithKeyCodeAndModifiersAndKeyboardType(keyCode, mask, m_lastUsedKeyboardType)) {
            m_currentTriggerIncludesLeftRight = false;
            triggerHotkey(hotKey, autorepeat, mask, type);
            return nullptr;
        }
        if (auto hotKey =
                m_center.hotkeyWithKeyCodeAndModifiersAndKeyboardType(keyCode, leftRight, m_lastUsedKeyboardType)) {
            m_currentTriggerIncludesLeftRight = true;
            triggerHotkey(hotKey, autorepeat, leftRight, type);
            return nullptr;
        }
    }

    // Reached by presses and releases that were not swallowed, in legacy mode too. Each one queues
    // its own enabling call, and a later key does not cancel an earlier one.
    if (m_keyboardDisablesGestures) {
        // Typing pauses trackpad gestures for the configured time.
        m_env.disableBecauseOfKeyboardAction();
        std::weak_ptr<int> alive = m_lifetime;
        pvl::clock().callAfter(m_keyboardDisablesGesturesTime, [this, alive] {
            if (alive.lock())
                m_env.enableAfterKeyboardInputDelay();
        });
    }
    return &event;
}

void PVLKeyboardShortcutHandler::triggerHotkey(const std::shared_ptr<Kestrix>& hotKey, bool isRepeat, qint64 flags,
                                               TapEventType type)
{
    const bool down = type == TapEventType::KeyDown;
    // Stored at once, not in the queued part, because the next key event may arrive before that
    // runs and has to see the held key.
    if (down) {
        m_currentlyRepeatingKey = hotKey->keyCombo().keyCode;
        m_currentlyRepeatingModifiers = flags;
    }
    // Copied before the reset below turns it into -1; the queued part needs the mask of the press
    // also at the release.
    const qint64 held = m_currentlyRepeatingModifiers;
    if (!down)
        reset();
    // The hot key runs on the next turn of the main queue, once the desktop has the
    // tap's answer: a desktop that holds the keyboard until the answer would otherwise
    // hold back (or take) the keys the trigger types.
    std::weak_ptr<int> alive = m_lifetime;
    // The captured shared pointer keeps the hot key alive until this runs, even if it leaves the
    // table in between.
    pvl::clock().callAfter(0, [this, alive, hotKey, isRepeat, down, held] {
        if (!alive.lock())
            return;
        const auto releaseSynthetic = [this](quint64 mask) {
            for (quint64 modifier : kSyntheticModifiers)
                if (mask & modifier)
                    m_env.releaseSyntheticModifier(modifier);
        };
        // Synthetic modifiers that the hot key itself uses are released before its action starts.
        // This happens on auto-repeats as well, although those start no action.
        if (down) {
            if (held >= 0)
                releaseSynthetic(quint64(held));
            // An auto-repeat runs nothing: the hot key repeats at its own rate.
            if (!isRepeat)
                hotKey->invokePVLActionMTDown(true);
        } else {
            hotKey->invokePVLActionMTDown(false);
            hotKey->stopRepeat();
        }
        // Afterwards the full mask selects all five synthetic modifiers. A bare key has mask 0 and
        // is included; only a release with no recorded press, where held is -1, skips this.
        if (held >= 0)
            releaseSynthetic(~quint64(0));
    });
}
