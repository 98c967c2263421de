#pragma once

#include "platform/events/KeyState.h"
#include "platform/x11/X11Connection.h"

namespace pvl {

// The keys the X server holds down now (its key map, asked anew on every call) and the
// modifier flags they make, with the left and right device bits and caps lock's lock.
class X11KeyState : public KeyState
{
public:
    // The connection must outlive the key state.
    explicit X11KeyState(X11Connection& connection) : m_x(connection) { }

    bool isKeyDown(int keyCode) const override;
    quint64 modifierFlags() const override;

private:
    // The server's key map: bit n of byte n / 8 is set while X key n is down.
    bool queryKeys(quint8 (&keys)[32]) const;

    X11Connection& m_x;
};

} // namespace pvl
