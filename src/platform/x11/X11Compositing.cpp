/*
 * Tells whether a compositor runs by looking up the owner of the screen's selection,
 * "_NET_WM_CM_S0" for screen 0; a missing connection, atom or reply counts as no compositor.
 */
#include "platform/x11/X11Compositing.h"

#include "platform/x11/X11Connection.h"

namespace pvl {

bool X11Compositing::compositorRunning() const
{
    xcb_connection_t* c = m_x.connection();
    if (!c)
        return false;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(m_x.screenNumber());
    const xcb_atom_t selection = m_x.atom(name.constData());
    if (selection == XCB_ATOM_NONE)
        return false;
    const X11Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

} // namespace pvl
