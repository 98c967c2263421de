#pragma once

#include "platform/hid/HIDDevices.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class YarrowMouse;

// What a mouse reader reports. Every operation has an empty default: a delegate answers
// the reports it cares for.
class YarrowMouseDelegate
{
public:
    virtual ~YarrowMouseDelegate() = default;
    virtual void yarrowMouseButtonDown(YarrowMouse* /*mouse*/, quint64 /*button*/) { }
    virtual void yarrowMouseButtonUp(YarrowMouse* /*mouse*/, quint64 /*button*/) { }
    virtual void yarrowMouseWheelChanged(YarrowMouse* /*mouse*/, qint64 /*value*/) { }
    virtual void yarrowMouseXChanged(YarrowMouse* /*mouse*/, qint64 /*value*/) { }
    virtual void yarrowMouseYChanged(YarrowMouse* /*mouse*/, qint64 /*value*/) { }
};

// A mouse read at the HID level, for buttons that do not arrive as ordinary mouse events:
// its button elements (and, on the vendor's "MX Master" mice, the gesture button's vendor
// report) are queued, and every press and release is reported to the delegate with the
// button's number. Movement and the wheel are never queued, so never reported.
class YarrowMouse
{
public:
    static constexpr qint64 kVendorWithGestureButton = 0x046D;
    static constexpr quint32 kGestureButtonPage = 0xFF43;
    static constexpr quint32 kGestureButtonCookie = 265;

    // Readers of all connected mice (usage page 1, usage 2) that have a location.
    static QList<std::shared_ptr<YarrowMouse>> allMice();
    // initWithDevice: collects the device's elements.
    explicit YarrowMouse(std::shared_ptr<pvl::HIDDeviceReader> device);
    ~YarrowMouse();

    void setDelegate(YarrowMouseDelegate* delegate) { m_delegate = delegate; }
    YarrowMouseDelegate* delegate() const { return m_delegate; }
    pvl::HIDDeviceReader& device() const { return *m_device; }

    const QList<pvl::HIDElement>& buttonElements() const { return m_buttonElements; }
    const std::optional<pvl::HIDElement>& wheelElement() const { return m_wheelElement; }
    const std::optional<pvl::HIDElement>& xElement() const { return m_xElement; }
    const std::optional<pvl::HIDElement>& yElement() const { return m_yElement; }
    int numberOfButtons() const { return int(m_buttonElements.size()); }
    qint64 lastButtonDown() const { return m_lastButtonDown; }

    // Puts the button elements (only these) into the reader's queue.
    void addElementsToDefaultQueue();
    void startListening();
    void stopListening();

    // The reports, each passed on to the delegate.
    void yarrowMouseButtonDown(quint64 button);
    void yarrowMouseButtonUp(quint64 button);
    void yarrowMouseWheelChanged(qint64 value);
    void yarrowMouseXChanged(qint64 value);
    void yarrowMouseYChanged(qint64 value);

    // The queue's callback: turns value changes into reports.
    void queueHasEvents(const QList<pvl::HIDQueueEvent>& events);

private:
    void initMouseElements(const QList<pvl::HIDElement>& elements);
    // The vendor's gesture-button report is read on this device.
    bool readsGestureButton() const;

    std::shared_ptr<pvl::HIDDeviceReader> m_device;
    YarrowMouseDelegate* m_delegate = nullptr;
    QList<pvl::HIDElement> m_buttonElements;
    std::optional<pvl::HIDElement> m_wheelElement;
    std::optional<pvl::HIDElement> m_xElement;
    std::optional<pvl::HIDElement> m_yElement;
    qint64 m_lastButtonDown = 0;
};
