#pragma once

#include "platform/events/RawInputEvent.h"

#include <atomic>

// The input state the window manager reads while it restores and moves windows: the
// idle time (the desktop's), whether the left button is down and which modifier keys
// are held. Buttons and modifiers follow the observed input stream (the X11 input's raw
// events, a test's events); the left button also counts as down while the pointer system
// says so. Read from any thread.
class VXInputState
{
public:
    explicit VXInputState(pvl::RawInputEventStream& stream = pvl::rawInputEvents());
    ~VXInputState();
    VXInputState(const VXInputState&) = delete;
    VXInputState& operator=(const VXInputState&) = delete;

    double secondsSinceLastInputEvent() const;
    bool leftMouseDown() const;
    // PVLModifierFlags bits of the keys held.
    quint64 modifierFlags() const { return m_flags.load(std::memory_order_relaxed); }
    bool optionDown() const;
    bool controlDown() const;

private:
    void observe(const pvl::RawInputEvent& e);

    pvl::RawInputEventStream& m_stream;
    pvl::RawInputEventStream::SubscriptionId m_subscription = 0;
    std::atomic<quint64> m_flags{0};
    std::atomic<bool> m_left{false};
};
