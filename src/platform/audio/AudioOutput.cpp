#include "platform/audio/AudioOutput.h"

#include <QStringList>

#include <atomic>

namespace pvl {

namespace {

std::atomic<AudioOutput*> g_output{nullptr};

// A machine without sound output.
SimAudioOutput& silentOutput()
{
    static SimAudioOutput output;
    return output;
}

} // namespace

AudioOutput& audioOutput()
{
    AudioOutput* o = g_output.load();
    return o ? *o : silentOutput();
}

void setAudioOutput(AudioOutput* output)
{
    g_output.store(output);
}

void SimAudioOutput::setDevice(quint32 id, const Device& device)
{
    std::lock_guard lock(m_mutex);
    m_devices.insert(id, device);
}

SimAudioOutput::Device SimAudioOutput::device(quint32 id) const
{
    std::lock_guard lock(m_mutex);
    return m_devices.value(id);
}

void SimAudioOutput::setDefaultDevice(quint32 id)
{
    std::lock_guard lock(m_mutex);
    m_default = id;
}

void SimAudioOutput::setDefaultDeviceStatus(Status status)
{
    std::lock_guard lock(m_mutex);
    m_status = status;
}

QStringList SimAudioOutput::takeWrites()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_writes, {});
}

AudioOutput::Status SimAudioOutput::defaultOutputDevice(quint32* device) const
{
    std::lock_guard lock(m_mutex);
    *device = m_status == Status::Ok ? m_default : 0;
    return m_status;
}

bool SimAudioOutput::hasProperty(quint32 device, Property property) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_devices.constFind(device);
    if (it == m_devices.constEnd())
        return false;
    return property == Property::Volume ? it->hasVolume : it->hasMute;
}

bool SimAudioOutput::isSettable(quint32 device, Property property) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_devices.constFind(device);
    if (it == m_devices.constEnd())
        return false;
    return property == Property::Volume ? it->hasVolume && it->volumeSettable : it->hasMute && it->muteSettable;
}

bool SimAudioOutput::readVolume(quint32 device, float* volume) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_devices.constFind(device);
    if (it == m_devices.constEnd() || !it->hasVolume || it->readFails)
        return false;
    *volume = it->volume;
    return true;
}

bool SimAudioOutput::writeVolume(quint32 device, float volume)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_devices.find(device);
    if (it == m_devices.end() || !it->hasVolume || !it->volumeSettable || it->volumeWriteFails)
        return false;
    it->volume = volume;
    m_writes << QStringLiteral("volume 0x%1 %2").arg(device, 0, 16).arg(double(volume));
    return true;
}

bool SimAudioOutput::readMute(quint32 device, bool* muted) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_devices.constFind(device);
    if (it == m_devices.constEnd() || !it->hasMute || it->readFails)
        return false;
    *muted = it->muted;
    return true;
}

bool SimAudioOutput::writeMute(quint32 device, bool muted)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_devices.find(device);
    if (it == m_devices.end() || !it->hasMute || !it->muteSettable || it->muteWriteFails)
        return false;
    it->muted = muted;
    m_writes << QStringLiteral("mute 0x%1 %2").arg(device, 0, 16).arg(muted ? 1 : 0);
    return true;
}

} // namespace pvl
