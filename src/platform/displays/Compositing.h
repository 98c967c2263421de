#pragma once

namespace pvl {

// Whether a compositing manager draws the screen. Translucent windows need one: without
// it, their transparent pixels show as black. The answer may change while the program
// runs (a compositor started or ended), so callers ask when they show an overlay.
class CompositingProbe
{
public:
    virtual ~CompositingProbe() = default;
    virtual bool compositorRunning() const = 0;
};

// The probe the program uses; until the application installs the desktop's, one that
// answers yes (offscreen and simulated screens draw translucency themselves).
CompositingProbe& compositingProbe();
void setCompositingProbe(CompositingProbe* probe);

} // namespace pvl
