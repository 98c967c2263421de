/*
 * Routes pointer and display requests to the installed facility through an atomic pointer that
 * does not own it. With none installed, a shared stand-by object answers: actions report false,
 * queries come back empty or 0, and warping does nothing. Callers can therefore use the reference
 * without a null check.
 */
#include "platform/events/PointerSystem.h"

#include <atomic>

namespace pvl {

namespace {

// Until the application installs its facility: nothing is reachable.
class UnavailablePointerSystem : public PointerSystem
{
public:
    void warpPointer(const QPointF&) override { }
    quint32 pressedMouseButtons() const override { return 0; }
    bool setCursorHidden(bool) override { return false; }
    std::optional<bool> capsLockState() const override { return std::nullopt; }
    bool setCapsLockState(bool) override { return false; }
    QList<DisplayInfo> onlineDisplays() const override { return {}; }
    bool mirrorDisplays(const QList<quint32>&, quint32) override { return false; }
    bool setNightShiftStrength(double) override { return false; }
};

std::atomic<PointerSystem*> g_system{nullptr};

} // namespace

PointerSystem& pointerSystem()
{
    if (PointerSystem* s = g_system.load())
        return *s;
    static UnavailablePointerSystem unavailable;
    return unavailable;
}

// Passing null brings the unavailable facility back.
void setPointerSystem(PointerSystem* system)
{
    g_system.store(system);
}

} // namespace pvl
