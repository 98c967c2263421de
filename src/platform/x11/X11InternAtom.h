#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace pvl {

// The atom of the name on the connection, XCB_ATOM_NONE when the server does not answer;
// for the windows that set their own properties outside the platform layer's connection.
inline xcb_atom_t x11InternAtom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace pvl
