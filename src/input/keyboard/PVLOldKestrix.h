#pragma once

#include "input/keyboard/Kestrix.h"
#include "platform/core/Clock.h"

#include <QString>

#include <memory>

class Gesture;
class PVLOldKestrixCenter;

// One system hot key of the legacy path: a key combination (key code and plain modifier
// mask) with the settings of the trigger row it was registered from. Every invocation,
// repeats included, fetches the matching rows (the frontmost app's, then the global
// ones) and runs one or offers several in the dispatcher's menu. While the key is held,
// as the hardware's key state tells, it repeats at its own rate. Main thread only.
class PVLOldKestrix : public std::enable_shared_from_this<PVLOldKestrix>
{
public:
    static constexpr double kMinimumRepeatRate = Kestrix::kMinimumRepeatRate;
    // A stop this soon after a repeat began is ignored.
    static constexpr double kStopGuardSeconds = 0.1;

    PVLOldKestrix(PVLOldKestrixCenter& center, const QString& identifier, PVLKeyCombo keyCombo, bool triggerOnKeyDown,
                  double repeatRate, double repeatDelay, bool preventRecursiveTriggers);
    ~PVLOldKestrix();

    const QString& identifier() const { return m_identifier; }
    PVLKeyCombo keyCombo() const { return m_keyCombo; }
    bool isValid() const { return m_keyCombo.keyCode >= 0; }
    quint32 associatedID() const { return m_associatedID; }
    void setAssociatedID(quint32 id) { m_associatedID = id; }
    bool triggerOnKeyDown() const { return m_triggerOnKeyDown; }
    double repeatRate() const { return m_repeatRate; }
    double repeatDelay() const { return m_repeatDelay; }
    bool preventRecursiveTriggers() const { return m_preventRecursiveTriggers; }
    bool repeatCancelled() const { return m_repeatCancelled; }
    bool isRepeating() const { return m_repeatTimer.isValid(); }

    // One invocation, then (with the recursion guard) the global hot keys again.
    bool invokePVLActionMTDown(bool down);
    bool invokePVLActionMTDown(bool down, bool triggeredByRepeat);

    void startRepeat(bool triggeredByRepeat, bool down);
    void startRepeatTimer();
    void triggerRepeat();
    void stopRepeat();

private:
    // Runs one row: a row that sends a shortcut first gets the hot key's own key
    // released (with no modifiers for a global row).
    void runRow(Gesture* row, bool down, bool triggeredByRepeat, bool appRow);

    PVLOldKestrixCenter& m_center;
    QString m_identifier;
    PVLKeyCombo m_keyCombo;
    quint32 m_associatedID = 0;
    bool m_triggerOnKeyDown;
    double m_repeatRate;
    double m_repeatDelay;
    bool m_preventRecursiveTriggers;
    pvl::Timer m_repeatTimer;
    pvl::Timer m_delayedStart;
    bool m_repeatCancelled = false;
    double m_repeatStartedTime = 0;
};
