/*
 * Keeps the replaceable probe pointer of the process, which it does not own, and falls back to one
 * that reports a compositor.
 */
#include "platform/displays/Compositing.h"

#include <atomic>

namespace pvl {

namespace {

class AlwaysComposited : public CompositingProbe
{
public:
    bool compositorRunning() const override { return true; }
};

AlwaysComposited& alwaysComposited()
{
    // Built on first use, so the fallback is ready whenever it is asked for.
    static AlwaysComposited probe;
    return probe;
}

std::atomic<CompositingProbe*> g_probe{nullptr};

} // namespace

CompositingProbe& compositingProbe()
{
    CompositingProbe* probe = g_probe.load();
    return probe ? *probe : alwaysComposited();
}

void setCompositingProbe(CompositingProbe* probe)
{
    g_probe.store(probe);
}

} // namespace pvl
