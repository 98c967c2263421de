/*
 * Lets tests play HID devices without hardware. A simulated device gets its identity and elements
 * when built; its reader then chooses the cookies to queue, sets a handler and starts listening,
 * after which report() calls that handler directly on the calling thread. The manager hands out
 * devices under the exact usage pair they were added with.
 */
#pragma once

#include "platform/hid/HIDDevices.h"

#include <QMap>

namespace pvl {

// A HID device that tests describe and drive: report() hands the changes of queued
// elements to the queue handler while the device listens; others are dropped.
class SimHIDDevice : public HIDDeviceReader
{
public:
    SimHIDDevice(qint64 vendor, QString product, QString location, QList<HIDElement> elements)
        : m_vendor(vendor),
          m_product(std::move(product)),
          m_location(std::move(location)),
          m_elements(std::move(elements))
    { }
    qint64 vendorID() const override { return m_vendor; }
    QString product() const override { return m_product; }
    QString location() const override { return m_location; }
    QList<HIDElement> elements() const override { return m_elements; }
    // Replaces the earlier selection instead of adding to it.
    void setQueuedElements(const QList<quint32>& cookies) override { m_queued = cookies; }
    void setQueueHandler(QueueHandler handler) override { m_handler = std::move(handler); }
    void startListening() override { m_listening = true; }
    void stopListening() override { m_listening = false; }
    bool isListening() const override { return m_listening; }

    const QList<quint32>& queuedElements() const { return m_queued; }
    void report(const QList<HIDQueueEvent>& events)
    {
        // Order and repeats are kept: with only cookie 3 queued, changes of 3, 7 and 3 reach the
        // handler as two events in one call.
        QList<HIDQueueEvent> queued;
        for (const HIDQueueEvent& e : events)
            if (m_queued.contains(e.cookie))
                queued.append(e);
        // Nothing is stored for later, so changes reported before startListening() do not arrive
        // afterwards.
        if (m_listening && m_handler && !queued.isEmpty())
            m_handler(queued);
    }

private:
    qint64 m_vendor;
    QString m_product;
    QString m_location;
    QList<HIDElement> m_elements;
    QList<quint32> m_queued;
    QueueHandler m_handler;
    bool m_listening = false;
};

// The connected devices, by usage page and usage.
class SimHIDDeviceManager : public HIDDeviceManager
{
public:
    void add(quint32 usagePage, quint32 usage, std::shared_ptr<HIDDeviceReader> device)
    {
        m_devices[{usagePage, usage}].append(std::move(device));
    }
    QList<std::shared_ptr<HIDDeviceReader>> devicesMatching(quint32 usagePage, quint32 usage) override
    {
        // An unknown pair gives an empty list. The pointers are shared, so the reader works on the
        // same device objects that the test drives.
        return m_devices.value({usagePage, usage});
    }

private:
    QMap<std::pair<quint32, quint32>, QList<std::shared_ptr<HIDDeviceReader>>> m_devices;
};

} // namespace pvl
