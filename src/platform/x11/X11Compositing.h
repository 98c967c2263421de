#pragma once

#include "platform/displays/Compositing.h"

namespace pvl {

class X11Connection;

// A compositing manager runs on the X screen while a client owns the screen's
// "_NET_WM_CM_S<n>" selection (the window-manager standard's rule); asked anew each time.
class X11Compositing : public CompositingProbe
{
public:
    explicit X11Compositing(X11Connection& connection) : m_x(connection) { }
    bool compositorRunning() const override;

private:
    X11Connection& m_x;
};

} // namespace pvl
