#pragma once

#include "platform/multitouch/MultitouchContact.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace pvl {

class MultitouchDevice;

// A contact-frame callback: the device, the frame's contacts, their count, the frame's
// time stamp (seconds) and its frame number, and the context given at registration.
// Called on the device's delivery thread, one frame at a time; the contacts belong to
// the caller and are valid only during the call.
using ContactFrameFn = int (*)(MultitouchDevice* device, const MultitouchContact* contacts, int count, double timestamp,
                               int frame, void* context);
// A button-state callback: 1 pressed, any other value released.
using ButtonStateFn = int (*)(MultitouchDevice* device, int state, void* context);

template <typename Fn> struct MultitouchCallback
{
    Fn fn = nullptr;
    void* context = nullptr;
    bool operator==(const MultitouchCallback&) const = default;
};
using ContactFrameCallback = MultitouchCallback<ContactFrameFn>;
using ButtonStateCallback = MultitouchCallback<ButtonStateFn>;

// One multitouch device as the device layer offers it: its saved name, id and force
// support, callback registration, start and stop, and the surface orientation and
// system force response it is asked for.
class MultitouchDevice
{
public:
    virtual ~MultitouchDevice() = default;

    // The name the device layer saves for the device; it ends in the device family
    // (for example "0x81"); empty when there is none.
    virtual QString savedName() const = 0;
    virtual bool supportsForce() const = 0;
    virtual qint64 deviceID() const = 0;
    virtual void setSystemForceResponseEnabled(bool enabled) = 0;
    virtual bool systemForceResponseEnabled() const = 0;
    // 2 turns the surface by half a turn, 0 restores it.
    virtual void setSurfaceOrientation(int orientation) = 0;
    virtual void start(int mode) = 0;
    // Returns once no callback of the device runs any more.
    virtual void stop() = 0;

    void registerContactFrameCallback(ContactFrameCallback cb);
    void unregisterContactFrameCallback(ContactFrameCallback cb);
    void registerButtonStateCallback(ButtonStateCallback cb);
    void unregisterButtonStateCallback(ButtonStateCallback cb);
    int contactFrameCallbackCount() const;
    int buttonStateCallbackCount() const;

protected:
    // For implementations, on the delivery thread: hand a frame or a button state to
    // every registered callback.
    void deliverFrame(const MultitouchContact* contacts, int count, double timestamp, int frame);
    void deliverButtonState(int state);

private:
    mutable std::mutex m_mutex;
    std::vector<ContactFrameCallback> m_frameCallbacks;
    std::vector<ButtonStateCallback> m_buttonCallbacks;
};

using MultitouchDeviceList = std::vector<std::shared_ptr<MultitouchDevice>>;

// Device arrivals and USB connects and disconnects, reported on the main thread.
struct MultitouchWatch
{
    std::function<void()> usbDeviceAdded;
    std::function<void()> usbDeviceRemoved;
    // A multitouch device appeared.
    std::function<void()> multitouchDeviceFound;
};

// The device layer: lists the multitouch devices present now and reports arrivals.
class MultitouchFramework
{
public:
    virtual ~MultitouchFramework() = default;
    // A new list of the devices present now; devices stay valid while a list holds them.
    virtual std::shared_ptr<const MultitouchDeviceList> createDeviceList() = 0;
    // Replaces the receiver of device and USB events (empty functions: none).
    virtual void setWatch(MultitouchWatch watch) = 0;
};

// The program's device layer (never null): one without devices until the application
// installs the real one; tests install a simulated one.
MultitouchFramework& multitouchFramework();
void setMultitouchFramework(MultitouchFramework* framework);

} // namespace pvl
