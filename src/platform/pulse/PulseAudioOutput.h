#pragma once

#include "platform/audio/AudioOutput.h"

#include <QString>

#include <functional>

struct pa_context;
struct pa_operation;
struct pa_threaded_mainloop;

namespace pvl {

// The sound output of a PulseAudio server (also PipeWire's pulse server): the default
// output device is the server's default sink, its number the sink's index + 1; the
// volume is the sink's average channel volume (1 = 100 %, more where the server
// amplifies), the mute its mute switch. Every call waits for the server's answer on
// the client library's own thread; a lost server is connected to again at the next call.
// Volume listeners hear of the sink's changes through the server's subscription (the
// sink's overall volume is its main element; it has no separate channel elements); they
// are called on a thread of this output's own.
class PulseAudioOutput : public AudioOutput
{
public:
    // server: empty for the session's server (PULSE_SERVER and the client configuration).
    explicit PulseAudioOutput(const QString& server = QString());
    ~PulseAudioOutput() override;
    PulseAudioOutput(const PulseAudioOutput&) = delete;
    PulseAudioOutput& operator=(const PulseAudioOutput&) = delete;

    // Whether the server answered (connects when it is not connected).
    bool isConnected() const;

    Status defaultOutputDevice(quint32* device) const override;
    bool hasProperty(quint32 device, Property property) const override;
    bool isSettable(quint32 device, Property property) const override;
    bool readVolume(quint32 device, float* volume) const override;
    bool writeVolume(quint32 device, float volume) override;
    bool readMute(quint32 device, bool* muted) const override;
    bool writeMute(quint32 device, bool muted) override;
    quint64 addVolumeListener(quint32 device, int element, VolumeListener listener) override;
    bool removeVolumeListener(quint64 handle) override;

    struct SinkState;
    // From the client library's thread: a sink changed.
    void sinkChanged(quint32 index);

private:
    // Under the main loop's lock.
    bool connectLocked() const;
    void disconnectLocked() const;
    bool waitLocked(pa_operation* operation) const;
    bool sinkLocked(quint32 device, SinkState* state) const;
    // Locks the main loop, finds the device's sink and hands it to fn; false without it.
    bool withSinkLocked(quint32 device, const std::function<bool(const SinkState&)>& fn) const;

    QString m_server;
    // Made before the loop and ended after it, so no change arrives at a dispatch gone.
    VolumeListenerDispatch m_dispatch;
    pa_threaded_mainloop* m_loop = nullptr;
    mutable pa_context* m_context = nullptr;
};

} // namespace pvl
