/*
 * Keeps the installed key state in an atomic pointer it does not own, falling back to one with
 * nothing held.
 */
#include "platform/events/KeyState.h"

namespace pvl {

namespace {

std::atomic<KeyState*> g_state{nullptr};

} // namespace

KeyState& keyState()
{
    if (KeyState* s = g_state.load())
        return *s;
    static SimKeyState nothingHeld;
    return nothingHeld;
}

void setKeyState(KeyState* state)
{
    g_state.store(state);
}

} // namespace pvl
