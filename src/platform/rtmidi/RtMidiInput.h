#pragma once

#include "platform/core/Clock.h"
#include "platform/midi/MidiInput.h"

#include <map>
#include <memory>
#include <mutex>

class RtMidiIn;

namespace pvl {

// MIDI sources through RtMidi: the ALSA sequencer where the system has one
// (/dev/snd/seq), else a JACK server. The environment variable PVL_MIDI_API ("alsa" or
// "jack") overrides the choice. RtMidi reports no new ports, so the list is read again
// every second on the main thread; each new source is asked about once, and each source
// connected gets an input port of its own, so every message comes with its source.
class RtMidiInput : public MidiInput
{
public:
    static constexpr double kPollInterval = 1.0;

    RtMidiInput();
    ~RtMidiInput() override;

    void start(ConnectQuestion shouldConnect, MessageHandler onMessage) override;
    QList<MidiSource> sources() const override;
    bool connectSource(const QString& identifier) override;
    void disconnectSource(const QString& identifier) override;
    QStringList connectedSources() const override;
    QString backendName() const override;

    // The display and model names of a port name: ALSA's trailing "client:port" numbers
    // are dropped; the model is the part before the first colon.
    static MidiSource sourceForPortName(const QString& portName);

private:
    struct Connection;
    void poll();
    static void onMessage(double, std::vector<unsigned char>* message, void* user);

    int m_api = 0;
    std::unique_ptr<RtMidiIn> m_lister;
    ConnectQuestion m_question;
    MessageHandler m_handler;
    Timer m_pollTimer;
    QStringList m_known; // sources asked about
    bool m_listerFailed = false;
    mutable std::mutex m_mutex; // m_connections: read by sources() from any thread
    std::map<QString, std::unique_ptr<Connection>> m_connections;
};

} // namespace pvl
