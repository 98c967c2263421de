#pragma once

#include "input/keyboard/KestrixCenter.h"
#include "platform/core/Clock.h"
#include "platform/events/EventTapChain.h"

#include <QList>

#include <functional>

#include <memory>
#include <vector>

class PVLKeyboardEnvironment;

// The keyboard event tap: looks every key press and release up in the hot-key table,
// swallows the keys of registered hot keys and hands them to the hot key (which runs its
// trigger, repeats while the key is held, and ends at the release), and lets every other
// key pass. On the way it feeds the key-sequence recogniser and pauses trackpad gestures
// after typing when the user asked for that. The tap exists only while one of its users
// needs it. Each hot key is also a grab on the tap chain: on desktops where input goes
// to the windows first, only a grabbed key can be swallowed. Main thread only.
class PVLKeyboardShortcutHandler
{
public:
    // The delay before a new tap is hooked in and checked.
    static constexpr double kSourceDelay = 0.5;
    static constexpr const char* kRestartedKey = "PVLWasRestartedDueToEventTapFault";
    static constexpr const char* kDisableAfterKeyboardInputKey = "disableAfterKeyboardInput";

    PVLKeyboardShortcutHandler(KestrixCenter& center, PVLKeyboardEnvironment& environment,
                               pvl::EventTapChain& chain = pvl::eventTapChain());
    ~PVLKeyboardShortcutHandler();
    PVLKeyboardShortcutHandler(const PVLKeyboardShortcutHandler&) = delete;
    PVLKeyboardShortcutHandler& operator=(const PVLKeyboardShortcutHandler&) = delete;

    void createEventTap();
    void stopKeyboardShortcutListener();
    bool isEventTapNeeded() const;
    void enableIfNecessary();
    void reenableAll();
    void disable(bool disabled);
    void setRecordingShortcut(bool recording);
    void setShortcutsUsed(bool used);
    void activateKeySequences();
    void disableKeySequences();
    void userDefaultsChanged();
    void triggerHotkey(const std::shared_ptr<Kestrix>& hotKey, bool isRepeat, qint64 flags, pvl::TapEventType type);
    void reset();
    void startRepeatStopBlock() { }
    // Where the tap hands every key while key sequences are used (the environment when
    // none is set).
    void setKeySequenceFeed(std::function<void(const pvl::TapEvent&)> feed) { m_keySequenceFeed = std::move(feed); }

    // The tap's callback: the event to pass, or null to swallow it.
    pvl::TapEvent* keyboardListeningCallback(pvl::TapEventType type, pvl::TapEvent& event);

    // ---- state
    const std::shared_ptr<pvl::InputTap>& shortcutEventMachPort() const { return m_tap; }
    bool tapOn() const { return m_tap && m_tap->isValid() && m_tap->isEnabled(); }
    // The tap is on and hooked into the event chain: it sees the keys typed from now on.
    bool tapListening() const { return tapOn() && m_tap->inRunLoop(); }
    bool shortcutsUsed() const { return m_shortcutsUsed; }
    bool recordingShortcut() const { return m_recordingShortcut; }
    bool showRestartWarning() const { return m_showRestartWarning; }
    bool failedToCreateEventtap() const { return m_failedToCreateEventtap; }
    qint64 lastUsedKeyboardType() const { return m_lastUsedKeyboardType; }
    qint64 currentlyRepeatingKey() const { return m_currentlyRepeatingKey; }
    qint64 currentlyRepeatingModifiers() const { return m_currentlyRepeatingModifiers; }
    bool currentTriggerIncludesLeftRight() const { return m_currentTriggerIncludesLeftRight; }
    bool keySequencesUsed() const { return m_keySequencesUsed; }
    double keyboardDisablesGesturesTime() const { return m_keyboardDisablesGesturesTime; }
    bool keyboardDisablesGestures() const { return m_keyboardDisablesGestures; }
    bool blockNextUntilUp() const { return m_blockNextUntilUp; }
    // The grabs the tap holds for the hot keys.
    QList<pvl::EventGrab> hotKeyGrabs() const;

private:
    bool legacyMode() const;
    bool isOwnEvent(const pvl::TapEvent& event) const;
    // The tap is on, or a creation is still waiting for its check (a failed creation
    // leaves no tap, and must not be doubled by the next caller).
    bool tapOnOrComing() const;
    void afterSourceDelay();
    void secondCheck();
    // Brings the grabs in line with the table and the tap's state.
    void syncGrabs();

    KestrixCenter& m_center;
    PVLKeyboardEnvironment& m_env;
    pvl::EventTapChain& m_chain;
    std::shared_ptr<pvl::InputTap> m_tap;
    QList<pvl::EventTapChain::GrabId> m_grabIds;
    QList<pvl::EventGrab> m_grabs;
    qint64 m_ownPid;

    bool m_shortcutsUsed = false;
    bool m_recordingShortcut = false;
    bool m_showRestartWarning = false;
    bool m_failedToCreateEventtap = false;
    qint64 m_lastUsedKeyboardType = 0;
    qint64 m_currentlyRepeatingKey = -1;
    qint64 m_currentlyRepeatingModifiers = -1;
    bool m_currentTriggerIncludesLeftRight = false;
    bool m_keySequencesUsed = false;
    double m_keyboardDisablesGesturesTime = 0;
    bool m_keyboardDisablesGestures = false;
    bool m_blockNextUntilUp = false;
    bool m_capsLockMatters = false;
    std::function<void(const pvl::TapEvent&)> m_keySequenceFeed;
    std::vector<pvl::Timer> m_timers;
    pvl::Timer m_sourceTimer;
    pvl::Timer m_checkTimer;
    bool m_creationPending = false;
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};
