#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <mutex>

namespace pvl {

// One MIDI source (an output port of a device or of another program) as the program
// sees it: a stable identifier to connect by, the name shown to the user and matched by
// device patterns, and the name of the device (model) it belongs to.
struct MidiSource
{
    QString identifier;
    QString displayName;
    QString modelName;
    bool isVirtual = false;
};

// The MIDI connection layer: lists the sources of the system, asks once for every new
// source whether to connect it, and delivers each message of a connected source with
// that source. Messages may arrive on any thread (the back end's own); the question and
// the lists belong to the main thread.
class MidiInput
{
public:
    // Raw bytes of one message as the back end delivered them; any thread.
    using MessageHandler = std::function<void(const MidiSource& source, const QByteArray& bytes)>;
    // Asked on the main thread for each source that appears: connect it or not.
    using ConnectQuestion = std::function<bool(const MidiSource& source)>;

    virtual ~MidiInput() = default;
    // Starts watching for sources; the handlers stay until the input is destroyed.
    virtual void start(ConnectQuestion shouldConnect, MessageHandler onMessage) = 0;
    // The sources the system offers now (virtual ones only when includeVirtual).
    virtual QList<MidiSource> sources() const = 0;
    virtual bool connectSource(const QString& identifier) = 0;
    virtual void disconnectSource(const QString& identifier) = 0;
    virtual QStringList connectedSources() const = 0;
    // "ALSA sequencer", "JACK", "simulated", ...
    virtual QString backendName() const = 0;
};

// Sources and messages that tests script. Adding a source asks the question as a new
// device would; send() delivers on the calling thread, only for connected sources.
class SimMidiInput : public MidiInput
{
public:
    void start(ConnectQuestion shouldConnect, MessageHandler onMessage) override;
    QList<MidiSource> sources() const override;
    bool connectSource(const QString& identifier) override;
    void disconnectSource(const QString& identifier) override;
    QStringList connectedSources() const override;
    QString backendName() const override { return QStringLiteral("simulated"); }

    void addSource(const MidiSource& source);
    void removeSource(const QString& identifier);
    // False when the source is unknown or not connected (nothing delivered).
    bool send(const QString& identifier, const QByteArray& bytes);

private:
    mutable std::mutex m_mutex;
    ConnectQuestion m_question;
    MessageHandler m_handler;
    std::map<QString, MidiSource> m_sources;
    QStringList m_connected;
    bool m_started = false;
};

} // namespace pvl
