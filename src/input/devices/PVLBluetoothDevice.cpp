#include "input/devices/PVLBluetoothDevice.h"

#include "app/PVLLog.h"
#include "platform/core/Clock.h"

#include <algorithm>
#include <cmath>

PVLBluetoothDevice::PVLBluetoothDevice(const QString& uuid, const QString& name, Environment environment)
    : m_uuid(uuid), m_name(name), m_env(std::move(environment))
{ }

double PVLBluetoothDevice::lastSeenSecondsAgo() const
{
    return pvl::clock().now() - m_lastSeen;
}

void PVLBluetoothDevice::updateWithRSSI(double x)
{
    if (x < 0.01)
        return;
    // The first reading is taken as it is: smoothing from 0 m would put every new
    // device close to the computer for its first few sightings.
    double d = m_lastSeen == 0 ? x : m_distance;
    if (std::abs(d - x) > 7)
        d = (6 * d + x) / 7;
    else if (std::abs(d - x) > 3)
        d = (2 * d + x) / 3;
    if (std::abs(d - x) > 0.5)
        d = (2 * d + x) / 3;
    else
        d = (d + 2 * x) / 3;
    m_distance = d;
    m_lastSeen = pvl::clock().now();
    if (m_gone)
        m_seenWhileGone = true;
    m_gone = false;
    if (!m_trait)
        return;
    shouldTriggerCome();
    shouldTriggerLeave();
    // Re-arming on one side only: came once the device is clearly farther than the come
    // distance again, left once it is clearly nearer than the leave distance.
    const double come = m_trait->come;
    const double leave = m_trait->leave;
    if (d > come + std::min(kRearmMargin, come / 2))
        m_came = false;
    if (d < leave - std::min(kRearmMargin, leave / 2))
        m_left = false;
}

void PVLBluetoothDevice::updateTriggerRSSIs(const std::optional<TraitValues>& trait)
{
    if (trait) {
        if (m_trait) {
            PVLLog("bt", "updating  trait for device %1", m_name);
        } else {
            PVLLog("bt", "setting new trait for device %1", m_name);
            m_traitTime = pvl::clock().now();
        }
        m_trait = trait;
        checkTriggers();
    } else if (m_trait) {
        PVLLog("bt", "trait for device %1 was deleted", m_name);
        m_trait.reset();
    }
}

void PVLBluetoothDevice::checkTriggers()
{
    if (!m_trait)
        return;
    shouldTriggerDetected();
    shouldTriggerGone();
}

void PVLBluetoothDevice::fireIfAllowed(qint64 type)
{
    const double now = pvl::clock().now();
    const double launch = m_env.launchTime ? m_env.launchTime() : 0;
    if (!m_trait || now - launch <= kQuietAfterLaunch || now - m_traitTime <= kQuietAfterTrait)
        return;
    if (m_env.fire)
        m_env.fire(type, m_uuid);
}

bool PVLBluetoothDevice::shouldTriggerCome()
{
    if (m_came || !m_trait || !(m_trait->come > m_distance && m_trait->come > 0.1))
        return false;
    m_came = true;
    m_gone = false;
    m_left = false;
    fireIfAllowed(kCameClose);
    return true;
}

bool PVLBluetoothDevice::shouldTriggerLeave()
{
    if (m_left || !m_trait || !(m_trait->leave < m_distance && m_trait->leave > 0.1))
        return false;
    m_left = true;
    m_gone = false;
    m_came = false;
    fireIfAllowed(kMovedAway);
    return true;
}

bool PVLBluetoothDevice::shouldTriggerGone()
{
    if (m_gone || m_left || !m_trait || m_trait->goneWait <= 0 || lastSeenSecondsAgo() <= m_trait->goneWait)
        return false;
    m_gone = true;
    m_left = true;
    m_came = false;
    m_detected = false;
    m_seenWhileGone = false;
    fireIfAllowed(kWentOutOfRange);
    return true;
}

// Back in range: a sighting arrived while the device counted as gone (the sighting
// itself clears gone, so the mark it leaves is what this check reads).
bool PVLBluetoothDevice::shouldTriggerDetected()
{
    if (!m_seenWhileGone)
        return false;
    m_seenWhileGone = false;
    if (m_detected || m_came || !m_trait)
        return false;
    m_detected = true;
    m_gone = false;
    fireIfAllowed(kCameBackIntoRange);
    return true;
}
