/*
 * Keeps the program-wide choice of haptics and implements a recorder of what would be played.
 * Callers get the installed object or, with none installed, a shared one that does nothing. The
 * recorder turns each playing call into one line of text and appends it under a mutex, so calls
 * may come from several threads; the record can be copied or taken out, which empties it.
 */
#include "platform/haptics/Haptics.h"

#include "platform/multitouch/Multitouch.h"

#include <QMetaType>

#include <atomic>

namespace pvl {

namespace {

std::atomic<Haptics*> g_haptics{nullptr};

Haptics& systemHaptics()
{
    static UnavailableHaptics unavailable;
    return unavailable;
}

} // namespace

Haptics& haptics()
{
    // Loaded once, so the test and the dereference see the same pointer even when another thread
    // installs one in between.
    Haptics* h = g_haptics.load();
    return h ? *h : systemHaptics();
}

// The object is not owned here and must outlive its use; null brings back the system's haptics.
void setHaptics(Haptics* h)
{
    g_haptics.store(h);
}

// ---- recording

bool RecordingHaptics::hasActuator(const MultitouchDevice& device)
{
    std::lock_guard lock(m_mutex);
    return !m_without.contains(device.deviceID());
}

void RecordingHaptics::openActuator(const MultitouchDevice& device)
{
    add(QStringLiteral("open %1").arg(device.deviceID()));
}

void RecordingHaptics::actuate(const MultitouchDevice& device, const QVariantMap& actuation)
{
    QString name;
    {
        // Locked in a block of its own because add() takes the same mutex, which is not recursive.
        std::lock_guard lock(m_mutex);
        // The written form is compared too, since variants holding 1 and 1.0 are equal but are
        // written 1i and 1. When two names fit, the later one wins.
        for (const auto& [n, dictionary] : m_names)
            if (dictionary == actuation && describe(dictionary) == describe(actuation))
                name = n;
    }
    add(QStringLiteral("play %1 %2").arg(device.deviceID()).arg(name.isEmpty() ? describe(actuation) : name));
}

void RecordingHaptics::closeActuator(const MultitouchDevice& device)
{
    add(QStringLiteral("close %1").arg(device.deviceID()));
}

void RecordingHaptics::actuateWithPattern(int pattern)
{
    add(QStringLiteral("pattern %1").arg(pattern));
}

void RecordingHaptics::pause(int microseconds)
{
    add(QStringLiteral("gap %1").arg(microseconds));
}

void RecordingHaptics::add(const QString& line)
{
    std::lock_guard lock(m_mutex);
    m_calls << line;
}

QStringList RecordingHaptics::takeCalls()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_calls, {});
}

QStringList RecordingHaptics::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

void RecordingHaptics::setNames(QList<QPair<QString, QVariantMap>> names)
{
    std::lock_guard lock(m_mutex);
    m_names = std::move(names);
}

void RecordingHaptics::setWithoutActuator(qint64 deviceId)
{
    std::lock_guard lock(m_mutex);
    m_without << deviceId;
}

QString RecordingHaptics::describe(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        QStringList parts;
        // The map iterates in key order, so equal dictionaries give equal text: a = 1 and b =
        // [0.5] become {a=1i b=[0.5]}.
        for (auto it = map.begin(); it != map.end(); ++it)
            parts << it.key() + QLatin1Char('=') + describe(it.value());
        return QLatin1Char('{') + parts.join(QLatin1Char(' ')) + QLatin1Char('}');
    }
    case QMetaType::QVariantList: {
        QStringList parts;
        for (const QVariant& v : value.toList())
            parts << describe(v);
        return QLatin1Char('[') + parts.join(QLatin1Char(' ')) + QLatin1Char(']');
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
        return QString::number(value.toLongLong()) + QLatin1Char('i');
    case QMetaType::Double:
        return QString::number(value.toDouble());
    // Strings end up here, and so do other types such as booleans, written in quotes.
    default:
        return QLatin1Char('"') + value.toString() + QLatin1Char('"');
    }
}

} // namespace pvl
