#include "platform/rtmidi/RtMidiInput.h"

#include <QFile>
#include <QRegularExpression>

#include <RtMidi.h>
#include <jack/jack.h>

namespace pvl {

namespace {

// RtMidi's own errors and warnings (a JACK server that is not running, a port that went
// away) are answered by the caller's checks; they are not printed to the terminal.
void quietErrors(RtMidiError::Type, const std::string&, void*) { }

RtMidi::Api chooseApi()
{
    const QByteArray wanted = qgetenv("PVL_MIDI_API").toLower();
    if (wanted == "jack")
        return RtMidi::UNIX_JACK;
    if (wanted == "alsa")
        return RtMidi::LINUX_ALSA;
    return QFile::exists(QStringLiteral("/dev/snd/seq")) ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK;
}

std::unique_ptr<RtMidiIn> makeInput(int api, const char* clientName)
{
    try {
        auto in = std::make_unique<RtMidiIn>(RtMidi::Api(api), clientName);
        in->setErrorCallback(&quietErrors, nullptr);
        return in;
    } catch (const RtMidiError&) {
        return nullptr;
    }
}

} // namespace

struct RtMidiInput::Connection
{
    RtMidiInput* owner = nullptr;
    MidiSource source;
    std::unique_ptr<RtMidiIn> in;
};

RtMidiInput::RtMidiInput() : m_api(chooseApi())
{
    // The JACK library prints every failed attempt to reach a server; the list is read
    // every second, so without a server the terminal would fill with them.
    if (m_api == RtMidi::UNIX_JACK) {
        jack_set_error_function([](const char*) {});
        jack_set_info_function([](const char*) {});
    }
}

RtMidiInput::~RtMidiInput()
{
    m_pollTimer.cancel();
    std::map<QString, std::unique_ptr<Connection>> connections;
    {
        std::lock_guard lock(m_mutex);
        connections.swap(m_connections);
    }
    for (auto& [id, c] : connections)
        c->in->closePort(); // stops the callbacks before the connection goes
}

QString RtMidiInput::backendName() const
{
    return m_api == RtMidi::LINUX_ALSA ? QStringLiteral("ALSA sequencer") : QStringLiteral("JACK");
}

MidiSource RtMidiInput::sourceForPortName(const QString& portName)
{
    static const QRegularExpression alsaAddress(QStringLiteral("\\s+\\d+:\\d+$"));
    MidiSource s;
    s.identifier = portName;
    s.displayName = QString(portName).remove(alsaAddress).trimmed();
    const qsizetype colon = s.displayName.indexOf(':');
    s.modelName = colon > 0 ? s.displayName.left(colon) : s.displayName;
    // The kernel's loop-back port is no device.
    s.isVirtual = s.displayName.startsWith(QLatin1String("Midi Through"));
    return s;
}

void RtMidiInput::start(ConnectQuestion shouldConnect, MessageHandler onMessage)
{
    m_question = std::move(shouldConnect);
    m_handler = std::move(onMessage);
    m_lister = makeInput(m_api, "Pivolan");
    poll();
    m_pollTimer = clock().callEvery(kPollInterval, 0.2, [this] { poll(); });
}

QList<MidiSource> RtMidiInput::sources() const
{
    QList<MidiSource> out;
    if (!m_lister)
        return out;
    const unsigned count = m_lister->getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        const QString name = QString::fromStdString(m_lister->getPortName(i));
        if (!name.isEmpty())
            out << sourceForPortName(name);
    }
    return out;
}

void RtMidiInput::poll()
{
    const QList<MidiSource> present = sources();
    QStringList ids;
    for (const MidiSource& s : present) {
        ids << s.identifier;
        if (m_known.contains(s.identifier))
            continue;
        m_known << s.identifier;
        if (m_question && m_question(s))
            connectSource(s.identifier);
    }
    // A source that went away is forgotten, so it is asked about again when it returns.
    for (const QString& gone : QStringList(m_known)) {
        if (!ids.contains(gone)) {
            m_known.removeAll(gone);
            disconnectSource(gone);
        }
    }
}

void RtMidiInput::onMessage(double, std::vector<unsigned char>* message, void* user)
{
    auto* c = static_cast<Connection*>(user);
    if (!message || message->empty() || !c->owner->m_handler)
        return;
    c->owner->m_handler(c->source,
                        QByteArray(reinterpret_cast<const char*>(message->data()), qsizetype(message->size())));
}

bool RtMidiInput::connectSource(const QString& identifier)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_connections.count(identifier))
            return true;
    }
    if (!m_lister)
        return false;
    const unsigned count = m_lister->getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        if (QString::fromStdString(m_lister->getPortName(i)) != identifier)
            continue;
        auto c = std::make_unique<Connection>();
        c->owner = this;
        c->source = sourceForPortName(identifier);
        c->in = makeInput(m_api, "Pivolan");
        if (!c->in)
            return false;
        c->in->ignoreTypes(true, true, true);
        c->in->setCallback(&RtMidiInput::onMessage, c.get());
        // Port names keep no colon: JACK reads the first one as the end of the client name.
        c->in->openPort(i, ("in " + QString(c->source.displayName).replace(':', '-')).toStdString());
        if (!c->in->isPortOpen())
            return false;
        std::lock_guard lock(m_mutex);
        m_connections[identifier] = std::move(c);
        return true;
    }
    return false;
}

void RtMidiInput::disconnectSource(const QString& identifier)
{
    std::unique_ptr<Connection> c;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_connections.find(identifier);
        if (it == m_connections.end())
            return;
        c = std::move(it->second);
        m_connections.erase(it);
    }
    c->in->closePort();
}

QStringList RtMidiInput::connectedSources() const
{
    std::lock_guard lock(m_mutex);
    QStringList out;
    for (const auto& [id, c] : m_connections)
        out << id;
    return out;
}

} // namespace pvl
