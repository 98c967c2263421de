/*
 * Stands in for multitouch hardware with a queue and one delivery thread per device. Posted frames
 * and button states enter the queue, and run() takes them out in order and hands them to the base
 * class's callbacks if the device is started at that moment. One mutex guards the recorded state
 * and another the queue; neither is held while callbacks run, so these may post, start or stop.
 * The framework part keeps the plugged-in devices and fires the watch functions on the calling
 * thread.
 */
#include "platform/multitouch/SimMultitouch.h"

#include "platform/core/Clock.h"

#include <QCoreApplication>

namespace pvl {

SimMultitouchDevice::SimMultitouchDevice(QString savedName, qint64 id, bool supportsForce)
    : m_savedName(std::move(savedName)), m_id(id), m_supportsForce(supportsForce)
{
    // Started in the body, when all members are initialised, because run() uses the queue's mutex
    // and condition at once.
    m_thread = std::thread([this] { run(); });
}

SimMultitouchDevice::~SimMultitouchDevice()
{
    // A stop still waiting is let go first. Then the quit flag ends run(), which drops what is
    // still queued but finishes an item in delivery before the join returns.
    releaseStop();
    {
        std::lock_guard lock(m_queueMutex);
        m_quit = true;
    }
    m_queueCv.notify_all();
    m_thread.join();
}

void SimMultitouchDevice::setSystemForceResponseEnabled(bool enabled)
{
    std::lock_guard lock(m_stateMutex);
    m_forceResponse = enabled;
}

void SimMultitouchDevice::setSurfaceOrientation(int orientation)
{
    std::lock_guard lock(m_stateMutex);
    m_orientations.append(orientation);
}

void SimMultitouchDevice::start(int)
{
    std::lock_guard lock(m_stateMutex);
    m_started = true;
    ++m_startCount;
}

void SimMultitouchDevice::stop()
{
    std::unique_lock lock(m_stateMutex);
    ++m_stopCount;
    if (m_stopHangs) {
        m_stopHanging = true;
        // Waiting gives up the state mutex, so another thread can ask stopIsHanging() and call
        // releaseStop(). The device still counts as started meanwhile, and frames keep flowing.
        m_stopCv.wait(lock, [this] { return m_stopReleased; });
        m_stopHanging = false;
        // Uses up the release, so that a later hanging stop waits for one of its own.
        m_stopReleased = false;
    }
    m_started = false;
}

QList<int> SimMultitouchDevice::orientations() const
{
    std::lock_guard lock(m_stateMutex);
    return m_orientations;
}

bool SimMultitouchDevice::systemForceResponseEnabled() const
{
    std::lock_guard lock(m_stateMutex);
    return m_forceResponse;
}

bool SimMultitouchDevice::isStarted() const
{
    std::lock_guard lock(m_stateMutex);
    return m_started;
}

int SimMultitouchDevice::startCount() const
{
    std::lock_guard lock(m_stateMutex);
    return m_startCount;
}

int SimMultitouchDevice::stopCount() const
{
    std::lock_guard lock(m_stateMutex);
    return m_stopCount;
}

// Affects later stops only: one already waiting looks at the released flag, which releaseStop()
// sets.
void SimMultitouchDevice::setStopHangs(bool hangs)
{
    std::lock_guard lock(m_stateMutex);
    m_stopHangs = hangs;
}

void SimMultitouchDevice::releaseStop()
{
    {
        std::lock_guard lock(m_stateMutex);
        m_stopHangs = false;
        // Set only when a stop is waiting. A release with nobody waiting leaves no flag behind
        // that would let the next hanging stop through at once.
        m_stopReleased = m_stopHanging;
    }
    m_stopCv.notify_all();
}

bool SimMultitouchDevice::stopIsHanging() const
{
    std::lock_guard lock(m_stateMutex);
    return m_stopHanging;
}

void SimMultitouchDevice::postFrame(std::vector<MultitouchContact> contacts, double timestamp)
{
    post(Item{std::move(contacts), timestamp < 0 ? clock().now() : timestamp, -1});
}

void SimMultitouchDevice::postButtonState(int state)
{
    post(Item{{}, clock().now(), state});
}

void SimMultitouchDevice::post(Item item)
{
    {
        std::lock_guard lock(m_queueMutex);
        m_queue.push_back(std::move(item));
        // Counted together with the push and taken back only after delivery, so zero means
        // delivered and not merely taken from the queue.
        ++m_inFlight;
    }
    m_queueCv.notify_all();
}

void SimMultitouchDevice::play(const std::vector<SimTouchFrame>& trace)
{
    for (const auto& f : trace) {
        // Each frame is copied into its call, so the trace may go away, but the device must
        // outlive the scheduled calls. A frame with a button state posts only that state. Contacts
        // get the time at which the call runs, not the offset.
        clock().callAfter(f.offsetSeconds, [this, f] {
            if (f.buttonState >= 0)
                postButtonState(f.buttonState);
            else
                postFrame(f.contacts);
        });
    }
}

// Not for use inside a callback: the item being delivered is still in flight, so the count could
// not reach zero.
void SimMultitouchDevice::waitUntilDelivered()
{
    for (;;) {
        {
            std::unique_lock lock(m_queueMutex);
            // The short wait alternates with event handling below. Waiting without a limit would
            // deadlock if a callback blocks on work queued to this thread. The lock is dropped
            // before events run, since they may post more items.
            if (m_queueCv.wait_for(lock, std::chrono::milliseconds(2), [this] { return m_inFlight == 0; }))
                return;
        }
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
}

void SimMultitouchDevice::run()
{
    for (;;) {
        Item item;
        {
            std::unique_lock lock(m_queueMutex);
            m_queueCv.wait(lock, [this] { return m_quit || !m_queue.empty(); });
            if (m_quit)
                return;
            item = std::move(m_queue.front());
            m_queue.pop_front();
        }
        if (isStarted()) {
            if (item.buttonState >= 0) {
                deliverButtonState(item.buttonState);
            } else {
                // Numbers start at 1 and advance only for delivered frames, so items dropped while
                // stopped leave no gap. Only this thread touches the counter, hence no lock.
                const int frame = ++m_frameNumber;
                for (auto& c : item.contacts)
                    c.frame = frame;
                deliverFrame(item.contacts.data(), int(item.contacts.size()), item.timestamp, frame);
            }
        }
        {
            std::lock_guard lock(m_queueMutex);
            --m_inFlight;
        }
        m_queueCv.notify_all();
    }
}

// ---- SimMultitouchFramework

std::shared_ptr<const MultitouchDeviceList> SimMultitouchFramework::createDeviceList()
{
    std::lock_guard lock(m_mutex);
    ++m_listsCreated;
    // A fresh copy of the pointers: removing a device later leaves earlier lists unchanged and the
    // device alive while they hold it.
    return std::make_shared<const MultitouchDeviceList>(m_devices.begin(), m_devices.end());
}

void SimMultitouchFramework::setWatch(MultitouchWatch watch)
{
    std::lock_guard lock(m_mutex);
    m_watch = std::move(watch);
}

std::shared_ptr<SimMultitouchDevice> SimMultitouchFramework::addDevice(const QString& savedName, bool supportsForce)
{
    std::lock_guard lock(m_mutex);
    auto device = std::make_shared<SimMultitouchDevice>(savedName, m_nextId++, supportsForce);
    m_devices.push_back(device);
    return device;
}

void SimMultitouchFramework::removeDevice(const std::shared_ptr<SimMultitouchDevice>& device)
{
    std::lock_guard lock(m_mutex);
    std::erase(m_devices, device);
}

void SimMultitouchFramework::removeAllDevices()
{
    std::lock_guard lock(m_mutex);
    m_devices.clear();
}

int SimMultitouchFramework::deviceListsCreated() const
{
    std::lock_guard lock(m_mutex);
    return m_listsCreated;
}

void SimMultitouchFramework::fire(std::function<void()> MultitouchWatch::*which)
{
    std::function<void()> fn;
    {
        std::lock_guard lock(m_mutex);
        // Copied under the lock and called without it, because the receiver may well call
        // createDeviceList() or setWatch(), which take the same mutex.
        fn = m_watch.*which;
    }
    if (fn)
        fn();
}

} // namespace pvl
