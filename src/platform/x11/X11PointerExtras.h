#pragma once

#include "platform/events/PointerSystem.h"
#include "platform/x11/X11PointerAcceleration.h"

#include <mutex>

namespace pvl {

class X11Connection;

// The input system and displays of an X server, on the program's shared connection:
// pointer warps and the buttons held (core protocol), hiding the pointer (XFixes), the
// caps-lock lock (XKB) and mirroring (RandR: the other outputs show the main output's
// picture at its position; ending it puts them side by side to its right). The server
// has no night colour filter. Any thread.
class X11PointerExtras : public PointerSystem
{
public:
    explicit X11PointerExtras(X11Connection& connection);

    void warpPointer(const QPointF& point) override;
    quint32 pressedMouseButtons() const override;
    bool setCursorHidden(bool hidden) override;
    std::optional<bool> capsLockState() const override;
    bool setCapsLockState(bool on) override;
    QList<DisplayInfo> onlineDisplays() const override;
    bool mirrorDisplays(const QList<quint32>& displays, quint32 target) override;
    bool setNightShiftStrength(double strength) override;
    // The acceleration of the devices of that kind: their libinput speed where Xorg's
    // libinput driver runs them, else the core pointer control's (X11PointerAcceleration).
    std::optional<double> pointerAcceleration(AccelerationDevice device) const override;
    bool setPointerAcceleration(AccelerationDevice device, double value) override;

private:
    bool useXfixes();
    bool useXkb() const;

    X11Connection& m_x;
    std::mutex m_mutex;
    bool m_xfixesChecked = false;
    bool m_xfixes = false;
    bool m_cursorHidden = false;
    mutable std::mutex m_accelerationMutex;
    X11ServerAccelerationStore m_accelerationStore;
    mutable X11PointerAcceleration m_acceleration;
};

} // namespace pvl
