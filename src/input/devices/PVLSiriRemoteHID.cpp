/*
 * Reports the Siri Remote's button manager as unavailable, simulates one for tests, and passes
 * device-access grants to a delegate. Simulated events reach the registered callbacks only while
 * the manager is open and scheduled; the mediator grants only while active.
 */
#include "input/devices/PVLSiriRemoteHID.h"

#include "app/PVLLog.h"

#include <atomic>

void PVLUnavailableSiriRemoteHIDManager::open(bool)
{
    // The exchange hands out false just once, so concurrent opens still log a single line.
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
        PVLLog("SiriRemote", "Siri Remote not available on this system");
}

bool PVLSimSiriRemoteHIDManager::press(quint32 usage, bool down, quint32 page)
{
    if (!opened || !scheduled || !callbacks.input)
        return false;
    callbacks.input(PVLSiriRemoteHIDValue{page, usage, down ? 1 : 0});
    return true;
}

bool PVLSimSiriRemoteHIDManager::plugIn(const QVariantMap& properties)
{
    if (!opened || !scheduled || !callbacks.added)
        return false;
    callbacks.added(PVLSiriRemoteHIDDevice{properties});
    return true;
}

bool PVLSimSiriRemoteHIDManager::pullOut(const QVariantMap& properties)
{
    if (!opened || !scheduled || !callbacks.removed)
        return false;
    callbacks.removed(PVLSiriRemoteHIDDevice{properties});
    return true;
}

void PVLPolicyDeviceAccessMediator::setActive(bool active)
{
    m_active = active;
    // A preferred access of 0 counts as nothing asked yet, so activation alone grants nothing for
    // it.
    if (m_active && m_preferred)
        grant();
}

void PVLPolicyDeviceAccessMediator::setPreferredAccess(quint64 access)
{
    m_preferred = access;
    if (m_active)
        grant();
}

void PVLPolicyDeviceAccessMediator::grant()
{
    const quint64 granted = m_policy ? m_policy(m_preferred) : m_preferred;
    if (m_delegate)
        m_delegate(granted, [this](int answer) { m_lastCompletion = answer; });
}
