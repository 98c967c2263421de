#pragma once

#include "platform/events/PointerSystem.h"

#include <QVariant>

#include <mutex>
#include <optional>

// The pointer speeds of the speed sliders ("Basic", "Trackpad" and "Magic Mouse"
// pages): the value is remembered at once ("lastAcc", "lastTpAcc") and handed to the
// pointer acceleration of the desktop off the main thread. While one change is being
// applied, further changes of the same device replace each other: only the last one
// follows.
class PVLPointerSpeed
{
public:
    using Device = pvl::PointerSystem::AccelerationDevice;

    static PVLPointerSpeed& shared();

    void setMouseAccelerationTo(double value);
    void setTouchpadAccelerationTo(double value);

    // The remembered speeds (invalid when none was set).
    static QVariant lastMouseAcceleration();
    static QVariant lastTouchpadAcceleration();

private:
    void set(Device device, double value);
    void drain();

    std::mutex m_mutex;
    std::optional<double> m_pending[2];
    bool m_running = false;
};
