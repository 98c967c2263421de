/*
 * Keeps each device's frame and button callbacks and the process-wide choice of device layer.
 * Registration edits the lists under the device's mutex; delivery takes a snapshot under the same
 * mutex and then calls out with it released. The installed layer is held as a bare atomic pointer,
 * and while that is null a layer with an empty device list stands in.
 */
#include "platform/multitouch/Multitouch.h"

#include <algorithm>
#include <atomic>

namespace pvl {

namespace {

// Removes every entry equal to cb, comparing function and context together. After registering the
// same pair twice, one unregistration leaves neither; the same function with another context
// stays. An unknown pair changes nothing.
template <typename List, typename Cb> void removeCallback(List& list, const Cb& cb)
{
    list.erase(std::remove(list.begin(), list.end(), cb), list.end());
}

class NoMultitouchFramework : public MultitouchFramework
{
public:
    std::shared_ptr<const MultitouchDeviceList> createDeviceList() override
    {
        return std::make_shared<const MultitouchDeviceList>();
    }
    void setWatch(MultitouchWatch) override { }
};

NoMultitouchFramework g_none;
std::atomic<MultitouchFramework*> g_framework{nullptr};

} // namespace

void MultitouchDevice::registerContactFrameCallback(ContactFrameCallback cb)
{
    std::lock_guard lock(m_mutex);
    m_frameCallbacks.push_back(cb);
}

void MultitouchDevice::unregisterContactFrameCallback(ContactFrameCallback cb)
{
    std::lock_guard lock(m_mutex);
    removeCallback(m_frameCallbacks, cb);
}

void MultitouchDevice::registerButtonStateCallback(ButtonStateCallback cb)
{
    std::lock_guard lock(m_mutex);
    m_buttonCallbacks.push_back(cb);
}

void MultitouchDevice::unregisterButtonStateCallback(ButtonStateCallback cb)
{
    std::lock_guard lock(m_mutex);
    removeCallback(m_buttonCallbacks, cb);
}

int MultitouchDevice::contactFrameCallbackCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_frameCallbacks.size());
}

int MultitouchDevice::buttonStateCallbackCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_buttonCallbacks.size());
}

namespace {

// Copies the registered callbacks into a fixed array, so that delivery allocates
// nothing and a callback may unregister itself while it runs.
template <typename Cb> int snapshot(std::mutex& mutex, const std::vector<Cb>& list, Cb (&out)[8])
{
    std::lock_guard lock(mutex);
    int n = 0;
    for (const auto& cb : list)
        if (n < 8)
            out[n++] = cb;
    return n;
}

} // namespace

void MultitouchDevice::deliverFrame(const MultitouchContact* contacts, int count, double timestamp, int frame)
{
    ContactFrameCallback callbacks[8];
    const int n = snapshot(m_mutex, m_frameCallbacks, callbacks);
    // The lock is released by now, so a callback may register or unregister without deadlock. The
    // price is that one removed during this loop can still be called from the snapshot.
    for (int i = 0; i < n; ++i)
        callbacks[i].fn(this, contacts, count, timestamp, frame, callbacks[i].context);
}

void MultitouchDevice::deliverButtonState(int state)
{
    ButtonStateCallback callbacks[8];
    const int n = snapshot(m_mutex, m_buttonCallbacks, callbacks);
    for (int i = 0; i < n; ++i)
        callbacks[i].fn(this, state, callbacks[i].context);
}

MultitouchFramework& multitouchFramework()
{
    MultitouchFramework* f = g_framework.load(std::memory_order_acquire);
    return f ? *f : g_none;
}

void setMultitouchFramework(MultitouchFramework* framework)
{
    // The pointer is not owned, so the layer must outlive its use; null brings back the empty
    // layer. Release pairs with the acquire load above, so a thread that sees the pointer also
    // sees the finished object.
    g_framework.store(framework, std::memory_order_release);
}

} // namespace pvl
