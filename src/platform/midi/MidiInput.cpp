/*
 * Simulates MIDI sources for tests, with the source table, the connected list and the handlers
 * under one mutex. Questions and messages go out after the lock is released, because the mutex is
 * not recursive and a handler may call back into this object. A source must be both known and
 * connected before a message reaches the handler.
 */
#include "platform/midi/MidiInput.h"

namespace pvl {

void SimMidiInput::start(ConnectQuestion shouldConnect, MessageHandler onMessage)
{
    QList<MidiSource> present;
    {
        std::lock_guard lock(m_mutex);
        m_question = std::move(shouldConnect);
        m_handler = std::move(onMessage);
        m_started = true;
        // Sources added before the start are collected here and asked about below, in identifier
        // order.
        for (const auto& [id, s] : m_sources)
            present << s;
    }
    for (const MidiSource& s : present)
        if (m_question && m_question(s))
            connectSource(s.identifier);
}

QList<MidiSource> SimMidiInput::sources() const
{
    std::lock_guard lock(m_mutex);
    QList<MidiSource> out;
    for (const auto& [id, s] : m_sources)
        out << s;
    return out;
}

bool SimMidiInput::connectSource(const QString& identifier)
{
    std::lock_guard lock(m_mutex);
    if (!m_sources.count(identifier))
        return false;
    // Connecting twice keeps a single entry and still answers true.
    if (!m_connected.contains(identifier))
        m_connected << identifier;
    return true;
}

void SimMidiInput::disconnectSource(const QString& identifier)
{
    std::lock_guard lock(m_mutex);
    m_connected.removeAll(identifier);
}

QStringList SimMidiInput::connectedSources() const
{
    std::lock_guard lock(m_mutex);
    return m_connected;
}

void SimMidiInput::addSource(const MidiSource& source)
{
    ConnectQuestion question;
    {
        std::lock_guard lock(m_mutex);
        m_sources[source.identifier] = source;
        // Before the start the question stays empty, so the source is only stored.
        if (m_started)
            question = m_question;
    }
    if (question && question(source))
        connectSource(source.identifier);
}

void SimMidiInput::removeSource(const QString& identifier)
{
    std::lock_guard lock(m_mutex);
    m_sources.erase(identifier);
    // The connection goes too, so a source added again under this identifier must be accepted
    // anew.
    m_connected.removeAll(identifier);
}

bool SimMidiInput::send(const QString& identifier, const QByteArray& bytes)
{
    MessageHandler handler;
    MidiSource source;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_sources.find(identifier);
        if (it == m_sources.end() || !m_connected.contains(identifier))
            return false;
        source = it->second;
        handler = m_handler;
    }
    if (handler)
        handler(source, bytes);
    return true;
}

} // namespace pvl
