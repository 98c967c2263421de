/*
 * Holds the program-wide pointer to the current sound output and implements both the simulated
 * output and the dispatcher that calls volume listeners. The simulated output keeps its devices
 * and logs under one mutex. A volume change updates the device there, releases that lock and
 * queues a device and element pair, which the dispatcher's thread later matches against its
 * listeners and delivers. The dispatcher has a mutex for its listeners and queue, and a second one
 * held during calls, so listeners run with the device table unlocked.
 */
#include "platform/audio/AudioOutput.h"

#include <QStringList>

#include <atomic>

namespace pvl {

namespace {

// Not owned: nothing here deletes the output, so whoever installs one must keep it alive while
// callers may still hold the reference.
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
    // An unknown id yields a default Device, with a volume of 0.5 and both properties present, so
    // the result does not show whether the device exists.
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
    {
        // This scope must end before device() is called below, which locks the same non-recursive
        // mutex and would otherwise deadlock.
        std::lock_guard lock(m_mutex);
        const auto it = m_devices.find(device);
        if (it == m_devices.end() || !it->hasVolume || !it->volumeSettable || it->volumeWriteFails)
            return false;
        it->volume = volume;
        if (it->channelsOnly)
            it->channel1 = it->channel2 = volume;
        m_writes << QStringLiteral("volume 0x%1 %2").arg(device, 0, 16).arg(double(volume));
    }
    // A write reaches every element it changed.
    const Device d = this->device(device);
    if (d.channelsOnly) {
        m_dispatch.changed(device, 1);
        m_dispatch.changed(device, 2);
    } else {
        m_dispatch.changed(device, kMainElement);
    }
    return true;
}

void SimAudioOutput::changeElementVolume(quint32 device, int element, float volume)
{
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_devices.find(device);
        if (it == m_devices.end())
            return;
        if (element == kMainElement)
            it->volume = volume;
        else if (element == 1)
            it->channel1 = volume;
        else if (element == 2)
            it->channel2 = volume;
        // With channels at 0.2 and 0.6 the volume becomes 0.4. Setting the main element of such a
        // device therefore has no lasting effect, as the average replaces it at once.
        if (it->channelsOnly)
            it->volume = (it->channel1 + it->channel2) / 2;
    }
    m_dispatch.changed(device, element);
}

bool SimAudioOutput::hasVolumeElement(quint32 device, int element) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_devices.constFind(device);
    if (it == m_devices.constEnd() || !it->hasVolume)
        return false;
    return it->channelsOnly ? (element == 1 || element == 2) : element == kMainElement;
}

bool SimAudioOutput::readElementVolume(quint32 device, int element, float* volume) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_devices.constFind(device);
    if (it == m_devices.constEnd() || !it->hasVolume || it->readFails)
        return false;
    if (!it->channelsOnly && element == kMainElement)
        *volume = it->volume;
    else if (it->channelsOnly && element == 1)
        *volume = it->channel1;
    else if (it->channelsOnly && element == 2)
        *volume = it->channel2;
    else
        return false;
    return true;
}

namespace {

QString elementName(int element)
{
    return element == AudioOutput::kMainElement ? QStringLiteral("main") : QStringLiteral("channel %1").arg(element);
}

} // namespace

quint64 SimAudioOutput::addVolumeListener(quint32 device, int element, VolumeListener listener)
{
    // 0 can mean failure because the dispatcher numbers its handles from 1. An empty function is
    // refused here since calling it on the thread would throw.
    if (!hasVolumeElement(device, element) || !listener)
        return 0;
    const quint64 handle = m_dispatch.add(device, element, std::move(listener));
    std::lock_guard lock(m_mutex);
    const QString name = QStringLiteral("0x%1 %2").arg(device, 0, 16).arg(elementName(element));
    m_listenerNames.insert(handle, name);
    m_listenerCalls << QStringLiteral("add ") + name;
    return handle;
}

bool SimAudioOutput::removeVolumeListener(quint64 handle)
{
    // Called before m_mutex is taken: it may wait for a running listener, and that listener may
    // itself be reading a volume, which needs m_mutex.
    if (!m_dispatch.remove(handle))
        return false;
    std::lock_guard lock(m_mutex);
    m_listenerCalls << QStringLiteral("remove ") + m_listenerNames.take(handle);
    return true;
}

QStringList SimAudioOutput::takeListenerCalls()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_listenerCalls, {});
}

// ---- VolumeListenerDispatch

VolumeListenerDispatch::VolumeListenerDispatch() = default;

VolumeListenerDispatch::~VolumeListenerDispatch()
{
    {
        // Set under the lock so that the thread cannot check the flag, miss the change and then
        // sleep through the wake-up.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

quint64 VolumeListenerDispatch::add(quint32 device, int element, AudioOutput::VolumeListener listener)
{
    // A newly started thread needs this mutex first, so it waits until the entry below is stored.
    std::lock_guard lock(m_mutex);
    // The thread starts with the first listener.
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
    const quint64 handle = m_next++;
    // Shared ownership lets run() keep the function alive while it executes, even if the listener
    // removes itself.
    m_listeners.emplace(handle,
                        Entry{device, element, std::make_shared<AudioOutput::VolumeListener>(std::move(listener))});
    return handle;
}

bool VolumeListenerDispatch::remove(quint64 handle)
{
    // Waits for a call under way (unless the listener removes itself from its own call).
    std::lock_guard calling(m_calling);
    // Taken after m_calling, the same order as in run(); the reverse could deadlock. The caller
    // must not hold a lock that a running listener needs.
    std::lock_guard lock(m_mutex);
    return m_listeners.erase(handle) > 0;
}

void VolumeListenerDispatch::changed(quint32 device, int element)
{
    {
        std::lock_guard lock(m_mutex);
        // Without a thread there has never been a listener, and queued changes would only pile up.
        if (!m_thread.joinable())
            return;
        m_queue.emplace_back(device, element);
    }
    m_wake.notify_all();
}

bool VolumeListenerDispatch::watches(quint32 device) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& [handle, entry] : m_listeners)
        if (entry.device == device)
            return true;
    return false;
}

void VolumeListenerDispatch::run()
{
    for (;;) {
        std::pair<quint32, int> change;
        {
            std::unique_lock lock(m_mutex);
            // The condition is tested before sleeping, so changes queued while listeners were
            // running are picked up without another wake-up.
            m_wake.wait(lock, [&] { return m_stop || !m_queue.empty(); });
            // Stopping takes precedence over the queue: changes still waiting are dropped.
            if (m_stop)
                return;
            change = m_queue.front();
            m_queue.pop_front();
        }
        std::lock_guard calling(m_calling);
        std::vector<std::shared_ptr<AudioOutput::VolumeListener>> due;
        {
            std::lock_guard lock(m_mutex);
            // Listeners are matched at delivery, not when the change was queued, so one added in
            // between is called too and one removed in between is not.
            for (const auto& [handle, entry] : m_listeners)
                if (entry.device == change.first && entry.element == change.second)
                    due.push_back(entry.listener);
        }
        // m_mutex is free here, so a listener may add or remove listeners or queue changes.
        for (const auto& listener : due)
            (*listener)(change.first, change.second);
    }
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
    // Mute changes are logged but not queued, as listeners watch volume only. Muting device 2 logs
    // "mute 0x2 1".
    m_writes << QStringLiteral("mute 0x%1 %2").arg(device, 0, 16).arg(muted ? 1 : 0);
    return true;
}

} // namespace pvl
