#pragma once

#include "dispatch/PVLHotKeyCenter.h"
#include "dispatch/PVLKeyCombo.h"
#include "platform/core/Clock.h"

#include <QString>

#include <memory>

class KestrixCenter;

// One hot key of the table: a key combination with the settings of the trigger row it
// was registered from. It holds no rows: an invocation fetches the matching rows of the
// frontmost app (and its true activation groups), else the global ones, and runs one
// or offers several in the dispatcher's menu. While its key is held it repeats at its
// own rate. Main thread only.
class Kestrix : public PVLHotKey, public std::enable_shared_from_this<Kestrix>
{
public:
    static constexpr double kMinimumRepeatRate = 0.02;
    // Delay after which an app row's recursion guard gives the app's hot keys back.
    static constexpr double kAppHotKeysBackAfter = 0.3;

    Kestrix(KestrixCenter& center, const QString& identifier, PVLKeyCombo keyCombo, bool triggerOnKeyDown,
            double repeatRate, double repeatDelay, bool preventRecursiveTriggers);
    ~Kestrix() override;

    const QString& identifier() const { return m_identifier; }
    PVLKeyCombo keyCombo() const { return m_keyCombo; }
    qint64 keyboardType() const { return m_keyboardType; }
    void setKeyboardType(qint64 type) { m_keyboardType = type; }
    bool triggerOnKeyDown() const { return m_triggerOnKeyDown; }
    double repeatRate() const { return m_repeatRate; }
    double repeatDelay() const { return m_repeatDelay; }
    bool preventRecursiveTriggers() const { return m_preventRecursiveTriggers; }
    bool repeatCancelled() const { return m_repeatCancelled; }
    bool isRepeating() const { return m_repeatTimer.isValid(); }

    // One invocation, then (with the recursion guard) the global hot keys again.
    bool invokePVLActionMTDown(bool down) override;
    // Finds and runs the rows for a key press (down) or release.
    bool invokePVLActionMTDown(bool down, bool triggeredByRepeat);
    bool isRunning() const override { return m_running > 0; }

    void startRepeat(bool repeat, bool down);
    void startRepeatTimer();
    void triggerRepeat();
    void stopRepeat();

private:
    KestrixCenter& m_center;
    QString m_identifier;
    PVLKeyCombo m_keyCombo;
    qint64 m_keyboardType = 0;
    bool m_triggerOnKeyDown;
    double m_repeatRate;
    double m_repeatDelay;
    bool m_preventRecursiveTriggers;
    int m_running = 0;
    pvl::Timer m_repeatTimer;
    pvl::Timer m_delayedStart;
    bool m_repeatCancelled = false;
};
