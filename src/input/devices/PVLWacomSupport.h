#pragma once

#include "platform/multitouch/Multitouch.h"

#include <QString>

#include <functional>
#include <memory>

// Tablet support: once "PVLWacomEnabled" is on, the touch surfaces of the attached
// tablets (the tablet device layer: the kernel's tablet driver through evdev) get the
// trackpad input's finger callback and are started; tablets attached later get it when
// the layer reports them, tablets that went away are dropped. Without a tablet layer the start fails with a log line and is tried
// again at the next settings change. Main thread.
class PVLWacomSupport
{
public:
    static constexpr int kMaxTablets = 30;

    struct Neighbours
    {
        // Marks a trackpad connected (the application delegate).
        std::function<void()> trackpadConnected;
        // The tablets' touch surfaces (not owned; null: none on this system).
        pvl::MultitouchFramework* tablets = nullptr;
    };

    PVLWacomSupport() = default;
    explicit PVLWacomSupport(Neighbours neighbours);
    ~PVLWacomSupport();

    static PVLWacomSupport& shared();

    // Queues the start on the main queue and returns at once.
    void startWacomIfNecessary();
    // The start itself (main thread).
    void startWacom();
    // Stops the tablets and stops watching for new ones, so that no frame reaches the
    // finger callback any more (the trackpad input goes after this); a later start
    // begins anew.
    void stopWacom();

    // The trackpad input's frame entry for tablets (context: its pipeline).
    void setFingerCallback(pvl::ContactFrameCallback callback) { m_fingerCallback = callback; }

    bool wacomActivated() const { return m_wacomActivated; }
    bool wacomSupportEnabled() const { return m_wacomSupportEnabled; }
    // The tablets being read.
    int attachedTablets() const { return m_tablets ? int(m_tablets->size()) : 0; }
    void setNeighbours(Neighbours neighbours) { m_n = std::move(neighbours); }

private:
    // The tablets present now: the new ones get the finger callback and start.
    void myAttachCallback();
    void stopTablets();

    Neighbours m_n;
    pvl::ContactFrameCallback m_fingerCallback;
    bool m_wacomActivated = false;
    bool m_wacomSupportEnabled = false;
    std::shared_ptr<const pvl::MultitouchDeviceList> m_tablets;
};
