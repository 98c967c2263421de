/*
 * Keeps pointer, caps lock, display and zoom state in memory and writes a text line for each
 * accepted change request, which takeRequests hands over and clears. The setters that drive the
 * simulation write no line. Since record locks m_mutex itself, the methods call it either before
 * taking the lock or after releasing it.
 */
#include "platform/sim/SimPointerSystem.h"

#include "platform/sim/SimDesktop.h"

namespace pvl {

void SimPointerSystem::record(const QString& line)
{
    std::lock_guard lock(m_mutex);
    m_requests << line;
}

void SimPointerSystem::warpPointer(const QPointF& point)
{
    record(QStringLiteral("warp %1,%2").arg(point.x()).arg(point.y()));
    // The desktop is optional; without one the warp is only recorded.
    if (m_desktop)
        m_desktop->setPointerLocation(point);
}

quint32 SimPointerSystem::pressedMouseButtons() const
{
    std::lock_guard lock(m_mutex);
    return m_buttons;
}

bool SimPointerSystem::setCursorHidden(bool hidden)
{
    // Must come before the lock below, as record takes the same mutex.
    record(hidden ? QStringLiteral("cursor hidden") : QStringLiteral("cursor shown"));
    std::lock_guard lock(m_mutex);
    m_cursorHidden = hidden;
    return true;
}

std::optional<bool> SimPointerSystem::capsLockState() const
{
    std::lock_guard lock(m_mutex);
    if (!m_hasCapsLock)
        return std::nullopt;
    return m_capsLock;
}

bool SimPointerSystem::setCapsLockState(bool on)
{
    {
        std::lock_guard lock(m_mutex);
        // A refused request leaves no line in the record.
        if (!m_hasCapsLock)
            return false;
        m_capsLock = on;
    }
    record(on ? QStringLiteral("caps on") : QStringLiteral("caps off"));
    return true;
}

QList<DisplayInfo> SimPointerSystem::onlineDisplays() const
{
    std::lock_guard lock(m_mutex);
    return m_displays;
}

bool SimPointerSystem::mirrorDisplays(const QList<quint32>& displays, quint32 target)
{
    QStringList ids;
    {
        std::lock_guard lock(m_mutex);
        for (quint32 id : displays) {
            ids << QString::number(id);
            // Mirroring 2 and 3 to 1 marks all three, the target included. With target 0 the
            // listed displays are cleared instead. An empty list marks nothing, not even the
            // target, since the target is tested inside this loop.
            for (DisplayInfo& d : m_displays)
                if (d.id == id || (target != 0 && d.id == target))
                    d.mirrored = target != 0;
        }
        // Ending mirroring leaves the main display alone in its set.
        if (target == 0)
            for (DisplayInfo& d : m_displays)
                d.mirrored = d.mirrored && !d.main;
    }
    record(QStringLiteral("mirror %1 to %2").arg(ids.join(QLatin1Char(','))).arg(target));
    return true;
}

bool SimPointerSystem::setNightShiftStrength(double strength)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_nightShift)
            return false;
    }
    // The strength is recorded but not stored, nor checked against a range.
    record(QStringLiteral("night %1").arg(strength));
    return true;
}

bool SimPointerSystem::screenZoomOn() const
{
    std::lock_guard lock(m_mutex);
    return m_zoom;
}

void SimPointerSystem::setPressedMouseButtons(quint32 buttons)
{
    std::lock_guard lock(m_mutex);
    m_buttons = buttons;
}

void SimPointerSystem::setHasCapsLock(bool has)
{
    std::lock_guard lock(m_mutex);
    m_hasCapsLock = has;
}

void SimPointerSystem::setDisplays(const QList<DisplayInfo>& displays)
{
    std::lock_guard lock(m_mutex);
    m_displays = displays;
}

void SimPointerSystem::setNightShiftAvailable(bool available)
{
    std::lock_guard lock(m_mutex);
    m_nightShift = available;
}

void SimPointerSystem::setScreenZoomOn(bool on)
{
    std::lock_guard lock(m_mutex);
    m_zoom = on;
}

bool SimPointerSystem::cursorHidden() const
{
    std::lock_guard lock(m_mutex);
    return m_cursorHidden;
}

QStringList SimPointerSystem::takeRequests()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_requests, {});
}

std::optional<double> SimPointerSystem::pointerAcceleration(AccelerationDevice device) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The enum value is the array index, so AccelerationDevice must stay within 0 and 1 unless the
    // array grows.
    return m_acceleration[int(device)];
}

bool SimPointerSystem::setPointerAcceleration(AccelerationDevice device, double value)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // An empty slot means the device has no acceleration. It is not filled here; only
        // setAccelerationAvailable can do that.
        if (!m_acceleration[int(device)])
            return false;
        m_acceleration[int(device)] = value;
    }
    // Setting the mouse to 1.5 gives "acceleration mouse 1.5".
    record(QStringLiteral("acceleration %1 %2")
               .arg(device == AccelerationDevice::Mouse ? "mouse" : "trackpad")
               .arg(value));
    return true;
}

void SimPointerSystem::setAccelerationAvailable(AccelerationDevice device, std::optional<double> value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_acceleration[int(device)] = value;
}

} // namespace pvl
