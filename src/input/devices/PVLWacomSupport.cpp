#include "input/devices/PVLWacomSupport.h"

#include "app/PVLLog.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"

#include <dlfcn.h>

#include <algorithm>

PVLWacomSupport::PVLWacomSupport(Neighbours neighbours) : m_n(std::move(neighbours)) { }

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
    if (!m_wacomSupportEnabled && enabled && !m_wacomActivated) {
        PVLLog("xw", "trying to load wacom framework");
        QString path = defaults.stringForKey(QStringLiteral("PVLWacomFrameworkPath"));
        if (path.isEmpty())
            path = kFrameworkPath;
        // Kept loaded for the rest of the run.
        void* framework = dlopen(path.toLocal8Bit().constData(), RTLD_NOW);
        if (!framework) {
            PVLLog("xw", "loading wacom framework failed");
            return;
        }
        auto initialize = reinterpret_cast<InitializeFn>(dlsym(framework, "WacomMTInitialize"));
        auto registerAttach = reinterpret_cast<RegisterAttachFn>(dlsym(framework, "WacomMTRegisterAttachCallback"));
        m_getAttachedIDs = reinterpret_cast<GetAttachedIDsFn>(dlsym(framework, "WacomMTGetAttachedDeviceIDs"));
        m_registerFingerRead =
            reinterpret_cast<RegisterFingerReadFn>(dlsym(framework, "WacomMTRegisterFingerReadCallback"));
        if (initialize && registerAttach && initialize(kApiVersion) == 0) {
            m_wacomActivated = true;
            registerAttach(&PVLWacomSupport::myAttachCallback, this);
        }
    }
    m_wacomSupportEnabled = enabled;
    if (enabled && !defaults.boolForKey(QStringLiteral("PVLShowedWacomUpdateWarning"))) {
        defaults.setBool(QStringLiteral("PVLShowedWacomUpdateWarning"), true);
        if (m_n.showDriverAdvice)
            m_n.showDriverAdvice();
        else
            showDriverAdviceOnDesktop();
    }
}

void PVLWacomSupport::myAttachCallback(const void*, void* userData)
{
    auto* self = static_cast<PVLWacomSupport*>(userData);
    if (self->m_n.trackpadConnected)
        self->m_n.trackpadConnected();
    if (!self->m_getAttachedIDs || !self->m_registerFingerRead)
        return;
    int ids[kMaxTablets] = {};
    const int count = std::clamp(self->m_getAttachedIDs(ids, kMaxTablets), 0, kMaxTablets);
    for (int i = 0; i < count; ++i) {
        self->m_registerFingerRead(ids[i], nullptr, 0, &PVLWacomSupport::fingerCallback, self);
        ++self->m_attached;
    }
}

// The finger frames of the tablets are not turned into trackpad gestures yet.
int PVLWacomSupport::fingerCallback(const void*, void*)
{
    return 0;
}

void PVLWacomSupport::showDriverAdviceOnDesktop()
{
    pvl::desktop().runModalAlert(
        {QStringLiteral("Update Wacom Drivers"),
         QStringLiteral("When using Wacom tablets with PVL, please make sure to have the most current version of "
                        "the Wacom drivers (https://www.wacom.com/support/product-support/drivers ) installed. If "
                        "you don't, PVL may crash randomly."),
         {QStringLiteral("Ok")}});
}
