/*
 * Turns a stream of raw input events into two atomics, the modifier flags and the left-button
 * state, which the queries load without a lock. Idle time and a second look at the button are
 * asked of the desktop and pointer system on each call.
 */
#include "windows/VXInputState.h"

#include "model/PVLModifierFlags.h"
#include "platform/desktop/Desktop.h"
#include "platform/events/PointerSystem.h"

VXInputState::VXInputState(pvl::RawInputEventStream& stream) : m_stream(stream)
{
    m_subscription = m_stream.subscribe([this](const pvl::RawInputEvent& e) { observe(e); });
}

VXInputState::~VXInputState()
{
    // The callback holds this object, so it must be gone before the atomics are.
    m_stream.unsubscribe(m_subscription);
}

void VXInputState::observe(const pvl::RawInputEvent& e)
{
    using T = pvl::RawInputEvent::Type;
    // Every event carries the modifiers in force with it.
    m_flags.store(e.flags, std::memory_order_relaxed);
    // Moves and other buttons leave the stored left-button state as it was.
    if (e.button == 0 && (e.type == T::ButtonDown || e.type == T::ButtonUp))
        m_left.store(e.type == T::ButtonDown, std::memory_order_relaxed);
}

double VXInputState::secondsSinceLastInputEvent() const
{
    return pvl::desktop().secondsSinceLastInputEvent();
}

bool VXInputState::leftMouseDown() const
{
    return m_left.load(std::memory_order_relaxed) ||
        (pvl::pointerSystem().pressedMouseButtons() & pvl::PointerSystem::kLeftButtonMask);
}

bool VXInputState::optionDown() const
{
    return modifierFlags() & quint64(PVLModifierFlags::kOption);
}

bool VXInputState::controlDown() const
{
    return modifierFlags() & quint64(PVLModifierFlags::kControl);
}
