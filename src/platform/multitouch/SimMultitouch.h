#pragma once

#include "platform/multitouch/Multitouch.h"

#include <QList>

#include <condition_variable>
#include <deque>
#include <thread>

namespace pvl {

// One frame of a scripted trace: its offset from the start of the trace, its contacts
// and, where the line is a button line, the button state (-1: no button change).
struct SimTouchFrame
{
    double offsetSeconds = 0;
    std::vector<MultitouchContact> contacts;
    int buttonState = -1;
};

// A simulated multitouch device. It records what the program asked of it (starts,
// stops, orientation, force response) and delivers the frames a test posts on a thread
// of its own, like a real device. Its stop can be made to hang until released.
class SimMultitouchDevice : public MultitouchDevice
{
public:
    SimMultitouchDevice(QString savedName, qint64 id, bool supportsForce = false);
    ~SimMultitouchDevice() override;

    QString savedName() const override { return m_savedName; }
    bool supportsForce() const override { return m_supportsForce; }
    qint64 deviceID() const override { return m_id; }
    void setSystemForceResponseEnabled(bool enabled) override;
    void setSurfaceOrientation(int orientation) override;
    void start(int mode) override;
    void stop() override;

    // ---- recorded
    QList<int> orientations() const;
    bool systemForceResponseEnabled() const override;
    bool isStarted() const;
    int startCount() const;
    int stopCount() const;

    // ---- input
    // Queues a frame (time stamp: the clock's now when negative) or a button state for
    // the delivery thread. A stopped device delivers nothing, as hardware would.
    void postFrame(std::vector<MultitouchContact> contacts, double timestamp = -1);
    void postButtonState(int state);
    // Schedules every frame of the trace at its offset on the program's clock.
    void play(const std::vector<SimTouchFrame>& trace);
    // Blocks until everything posted was delivered, handling the main thread's queued
    // work meanwhile so that callbacks may hop to it.
    void waitUntilDelivered();

    // ---- stop behaviour
    void setStopHangs(bool hangs);
    // Lets a hanging stop return.
    void releaseStop();
    bool stopIsHanging() const;

private:
    struct Item
    {
        std::vector<MultitouchContact> contacts;
        double timestamp = 0;
        int buttonState = -1;
    };
    void post(Item item);
    void run();

    const QString m_savedName;
    const qint64 m_id;
    const bool m_supportsForce;

    mutable std::mutex m_stateMutex;
    std::condition_variable m_stopCv;
    QList<int> m_orientations;
    bool m_forceResponse = false;
    bool m_started = false;
    int m_startCount = 0;
    int m_stopCount = 0;
    bool m_stopHangs = false;
    bool m_stopHanging = false;
    bool m_stopReleased = false;

    std::mutex m_queueMutex;
    std::condition_variable m_queueCv;
    std::deque<Item> m_queue;
    int m_inFlight = 0;
    int m_frameNumber = 0;
    bool m_quit = false;
    std::thread m_thread;
};

// A simulated device layer: the devices a test plugs in, and the device and USB events
// it reports.
class SimMultitouchFramework : public MultitouchFramework
{
public:
    std::shared_ptr<const MultitouchDeviceList> createDeviceList() override;
    void setWatch(MultitouchWatch watch) override;

    std::shared_ptr<SimMultitouchDevice> addDevice(const QString& savedName, bool supportsForce = false);
    void removeDevice(const std::shared_ptr<SimMultitouchDevice>& device);
    void removeAllDevices();
    int deviceListsCreated() const;

    // Report as the real layer would, on the calling (main) thread.
    void usbDeviceAdded() { fire(&MultitouchWatch::usbDeviceAdded); }
    void usbDeviceRemoved() { fire(&MultitouchWatch::usbDeviceRemoved); }
    void multitouchDeviceFound() { fire(&MultitouchWatch::multitouchDeviceFound); }

private:
    void fire(std::function<void()> MultitouchWatch::*which);
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<SimMultitouchDevice>> m_devices;
    MultitouchWatch m_watch;
    qint64 m_nextId = 1000;
    int m_listsCreated = 0;
};

} // namespace pvl
