#pragma once

#include "input/devices/PVLSiriRemoteHID.h"
#include "platform/evdev/EvdevInfraredRemote.h"

// The Siri Remote's buttons where it pairs as a Bluetooth HID device: read through its
// event node the way the infrared receiver is (EvdevInfraredRemote), each button's press
// and release handed on as its consumer-page usage. Seizing the remote grabs its node,
// so that the desktop does not act on its keys as well. The touch surface sends nothing
// Linux reads. Main thread.
class PVLEvdevSiriRemoteButtons : public PVLSiriRemoteHIDManager
{
public:
    PVLEvdevSiriRemoteButtons();

    void setDeviceMatching(const QVariantMap&) override { }
    void registerCallbacks(Callbacks callbacks) override { m_callbacks = std::move(callbacks); }
    void scheduleWithMainRunLoop() override { }
    void unscheduleFromMainRunLoop() override { }
    void open(bool seize) override;
    void close() override { m_reader.stop(); }

private:
    pvl::EvdevInfraredRemote m_reader;
    Callbacks m_callbacks;
};
