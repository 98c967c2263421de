#pragma once

#include "platform/events/PointerSystem.h"

#include <QStringList>

#include <mutex>

namespace pvl {

class SimDesktop;

// The simulated input system and displays: keeps the state in memory, records every
// change the program asks for ("warp 10,20", "cursor hidden", "caps on", "mirror 2,3 to
// 1", "night 0.5") and moves the simulated desktop's pointer on a warp.
class SimPointerSystem : public PointerSystem
{
public:
    explicit SimPointerSystem(SimDesktop* desktop = nullptr) : m_desktop(desktop) { }

    void warpPointer(const QPointF& point) override;
    quint32 pressedMouseButtons() const override;
    bool setCursorHidden(bool hidden) override;
    std::optional<bool> capsLockState() const override;
    bool setCapsLockState(bool on) override;
    QList<DisplayInfo> onlineDisplays() const override;
    bool mirrorDisplays(const QList<quint32>& displays, quint32 target) override;
    bool setNightShiftStrength(double strength) override;
    bool screenZoomOn() const override;
    std::optional<double> pointerAcceleration(AccelerationDevice device) const override;
    bool setPointerAcceleration(AccelerationDevice device, double value) override;

    // ---- driving and observing
    void setPressedMouseButtons(quint32 buttons);
    // Without caps lock the state cannot be read or set.
    void setHasCapsLock(bool has);
    void setDisplays(const QList<DisplayInfo>& displays);
    void setNightShiftAvailable(bool available);
    void setScreenZoomOn(bool on);
    // Without a value the acceleration of that device cannot be read (or set).
    void setAccelerationAvailable(AccelerationDevice device, std::optional<double> value);
    bool cursorHidden() const;
    // The changes asked for since the last call.
    QStringList takeRequests();

private:
    void record(const QString& line);

    SimDesktop* m_desktop;
    mutable std::mutex m_mutex;
    quint32 m_buttons = 0;
    bool m_cursorHidden = false;
    bool m_hasCapsLock = true;
    bool m_capsLock = false;
    QList<DisplayInfo> m_displays;
    bool m_nightShift = false;
    bool m_zoom = false;
    std::optional<double> m_acceleration[2] = {1.0, 1.0};
    QStringList m_requests;
};

} // namespace pvl
