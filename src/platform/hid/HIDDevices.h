#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace pvl {

// One element of a HID device's report descriptor, with the elements under it.
struct HIDElement
{
    quint32 usagePage = 0;
    quint32 usage = 0;
    // The element's identity within its device.
    quint32 cookie = 0;
    QList<HIDElement> children;
};

// One value change of a queued element.
struct HIDQueueEvent
{
    quint32 cookie = 0;
    qint64 value = 0;
};

// A HID device as a reader sees it: its identity, its elements, and a queue that reports
// the value changes of the elements put into it while the reader listens. Reports come
// on the main thread.
class HIDDeviceReader
{
public:
    using QueueHandler = std::function<void(const QList<HIDQueueEvent>& events)>;

    virtual ~HIDDeviceReader() = default;
    virtual qint64 vendorID() const = 0;
    virtual QString product() const = 0;
    // Where the device is attached; empty when the system gives none.
    virtual QString location() const = 0;
    // The top-level elements of the device's descriptor.
    virtual QList<HIDElement> elements() const = 0;
    // The elements (by cookie) whose changes the queue reports.
    virtual void setQueuedElements(const QList<quint32>& cookies) = 0;
    virtual void setQueueHandler(QueueHandler handler) = 0;
    virtual void startListening() = 0;
    virtual void stopListening() = 0;
    virtual bool isListening() const = 0;
};

// Finds the connected devices of a usage (page 1, usage 2: mice).
class HIDDeviceManager
{
public:
    virtual ~HIDDeviceManager() = default;
    virtual QList<std::shared_ptr<HIDDeviceReader>> devicesMatching(quint32 usagePage, quint32 usage) = 0;
};

// The program's manager. This system reads no HID devices directly (mice reach it as
// desktop input), so without an installed one it finds none.
HIDDeviceManager& hidDeviceManager();
void setHIDDeviceManager(HIDDeviceManager* manager);

} // namespace pvl
