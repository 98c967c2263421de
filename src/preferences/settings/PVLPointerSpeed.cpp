/*
 * Remembers a pointer speed in the defaults and hands it to the desktop through one pending slot
 * per device. set() fills the slot and starts a drain() unless one is running, and drain() applies
 * values until both slots are empty. m_mutex guards the slots and m_running.
 */
#include "preferences/settings/PVLPointerSpeed.h"

#include "app/PVLLog.h"
#include "platform/core/UserDefaults.h"
#include "preferences/settings/PVLSettingsServices.h"

namespace {

const QString kLastAcc = QStringLiteral("lastAcc");
const QString kLastTpAcc = QStringLiteral("lastTpAcc");

} // namespace

PVLPointerSpeed& PVLPointerSpeed::shared()
{
    static PVLPointerSpeed speed;
    return speed;
}

QVariant PVLPointerSpeed::lastMouseAcceleration()
{
    return pvl::UserDefaults::standard().objectForKey(kLastAcc);
}

QVariant PVLPointerSpeed::lastTouchpadAcceleration()
{
    return pvl::UserDefaults::standard().objectForKey(kLastTpAcc);
}

void PVLPointerSpeed::setMouseAccelerationTo(double value)
{
    PVLLog("TRACKPAD", "SETTING MOUSE SPEED");
    pvl::UserDefaults::standard().setDouble(kLastAcc, value);
    set(Device::Mouse, value);
}

void PVLPointerSpeed::setTouchpadAccelerationTo(double value)
{
    PVLLog("TRACKPAD", "SETTING TRACKPAD SPEED");
    pvl::UserDefaults::standard().setDouble(kLastTpAcc, value);
    set(Device::Trackpad, value);
}

void PVLPointerSpeed::set(Device device, double value)
{
    {
        std::lock_guard lock(m_mutex);
        // A waiting value is overwritten: if 1.5 and then 2.0 arrive while 1.0 is being applied,
        // only 2.0 follows.
        m_pending[int(device)] = value;
        if (m_running)
            return;
        m_running = true;
    }
    // Without a background runner the value is applied on the caller's thread before set()
    // returns.
    const auto& run = PVLSettingsServices::shared().runInBackground;
    if (run)
        run([this] { drain(); });
    else
        drain();
}

void PVLPointerSpeed::drain()
{
    for (;;) {
        std::optional<double> values[2];
        {
            std::lock_guard lock(m_mutex);
            if (!m_pending[0] && !m_pending[1]) {
                // Cleared under the same lock that found the slots empty, so a value set just
                // afterwards starts a new drain instead of being left waiting.
                m_running = false;
                return;
            }
            // Takes the values and empties the slots in one step; the lock is released before the
            // desktop is called, so set() need not wait for it.
            std::swap(values, m_pending);
        }
        for (int d = 0; d < 2; ++d)
            if (values[d] && !pvl::pointerSystem().setPointerAcceleration(Device(d), *values[d]))
                PVLLog("TRACKPAD", "the pointer speed %1 could not be set", *values[d]);
    }
}
