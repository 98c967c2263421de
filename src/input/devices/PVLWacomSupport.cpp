/*
 * Starts the touch surfaces of attached tablets and keeps them in step with what the tablet layer
 * reports. A start installs a watch and runs the attach step once; the watch then repeats that
 * step, which compares the new device list with the kept one, stops what left and starts what
 * came. Stopping ends the watch before the tablets.
 */
#include "input/devices/PVLWacomSupport.h"

#include "app/PVLLog.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"

#include <algorithm>

PVLWacomSupport::PVLWacomSupport(Neighbours neighbours) : m_n(std::move(neighbours)) { }

PVLWacomSupport::~PVLWacomSupport()
{
    // The tablet layer may be gone already; the tablets are ours.
    stopTablets();
}

PVLWacomSupport& PVLWacomSupport::shared()
{
    static PVLWacomSupport support;
    return support;
}

void PVLWacomSupport::startWacomIfNecessary()
{
    pvl::MainThread::post([this] { startWacom(); });
}

void PVLWacomSupport::startWacom()
{
    auto& defaults = pvl::UserDefaults::standard();
    const bool enabled = defaults.boolForKey(QStringLiteral("PVLWacomEnabled"));
    // A start needs the setting to go from off to on. The failure return leaves
    // m_wacomSupportEnabled false, so the next call tries again.
    if (!m_wacomSupportEnabled && enabled && !m_wacomActivated) {
        PVLLog("xw", "trying to load wacom framework");
        if (!m_n.tablets) {
            PVLLog("xw", "loading wacom framework failed");
            return;
        }
        m_wacomActivated = true;
        // The watch comes first, so a tablet attached during the first listing is still reported;
        // one seen twice is skipped by the comparison.
        m_n.tablets->setWatch({{}, {}, [this] { myAttachCallback(); }});
        myAttachCallback();
    }
    // The kernel's tablet driver comes with the system: there is no driver to update,
    // so switching tablets on asks nothing of the user.
    m_wacomSupportEnabled = enabled;
}

void PVLWacomSupport::myAttachCallback()
{
    if (m_n.trackpadConnected)
        m_n.trackpadConnected();
    auto list = m_n.tablets->createDeviceList();
    // A list of 31 is refused whole, and the tablets already kept go on running.
    if (int(list->size()) > kMaxTablets) {
        PVLLog("xw", "More tablets connected than would fit in the supplied buffer. Will need to reallocate buffer!");
        return;
    }
    const auto has = [](const pvl::MultitouchDeviceList& in, const pvl::MultitouchDevice* d) {
        return std::any_of(in.begin(), in.end(), [d](const auto& e) { return e.get() == d; });
    };
    if (m_tablets) {
        for (const auto& gone : *m_tablets) {
            if (has(*list, gone.get()))
                continue;
            gone->stop();
            gone->unregisterContactFrameCallback(m_fingerCallback);
            PVLLog("xw", "[PVL Logmessage:] Wacom Tablet disconnected");
        }
    }
    for (const auto& tablet : *list) {
        if (m_tablets && has(*m_tablets, tablet.get()))
            continue;
        if (m_fingerCallback.fn)
            tablet->registerContactFrameCallback(m_fingerCallback);
        tablet->start(0);
    }
    // Replaced only now, because both loops compare against the former list.
    m_tablets = list;
    PVLLog("xw", "%1 tablet(s) attached", int(list->size()));
}

void PVLWacomSupport::stopWacom()
{
    if (m_wacomActivated && m_n.tablets)
        m_n.tablets->setWatch({});
    // A later start begins anew.
    m_wacomActivated = false;
    // Cleared so that startWacom sees the setting go on again.
    m_wacomSupportEnabled = false;
    stopTablets();
}

void PVLWacomSupport::stopTablets()
{
    if (!m_tablets)
        return;
    for (const auto& tablet : *m_tablets) {
        tablet->stop();
        tablet->unregisterContactFrameCallback(m_fingerCallback);
    }
    m_tablets.reset();
}
