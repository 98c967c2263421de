#pragma once

#include <QHash>
#include <QtGlobal>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace pvl {

// The system's sound output as the volume controls see it: a default output device
// (a number; 0 means none) with a main volume from 0 to 1 (a device may report more
// where the system amplifies) and a mute switch. Each device may lack either property
// or refuse changes to it. Calls may come from any thread and block at most briefly.
class AudioOutput
{
public:
    enum class Property
    {
        Volume,
        Mute
    };
    enum class Status
    {
        Ok,
        NoSuchProperty, // the system has no default output device property
        Failed, // it could not be read
    };

    virtual ~AudioOutput() = default;

    // The default output device in *device (0 when the status is not Ok).
    virtual Status defaultOutputDevice(quint32* device) const = 0;
    virtual bool hasProperty(quint32 device, Property property) const = 0;
    // Whether the property can be changed; false also when that cannot be found out.
    virtual bool isSettable(quint32 device, Property property) const = 0;
    // False when the value could not be read or written.
    virtual bool readVolume(quint32 device, float* volume) const = 0;
    virtual bool writeVolume(quint32 device, float volume) = 0;
    virtual bool readMute(quint32 device, bool* muted) const = 0;
    virtual bool writeMute(quint32 device, bool muted) = 0;

    // ---- volume elements and their listeners
    // A device's volume may sit on its main element (0, the overall volume) or only on
    // its channels (1, 2, ...).
    static constexpr int kMainElement = 0;
    // Whether the device has a volume on that element (the main element: hasProperty).
    virtual bool hasVolumeElement(quint32 device, int element) const
    {
        return element == kMainElement && hasProperty(device, Property::Volume);
    }
    // The volume of one element; false when it cannot be read.
    virtual bool readElementVolume(quint32 device, int element, float* volume) const
    {
        return element == kMainElement && readVolume(device, volume);
    }
    // Called with the device and the element whose volume changed, on a thread of the
    // output's own (never the caller's), so it must not wait for the main thread.
    using VolumeListener = std::function<void(quint32 device, int element)>;
    // Adds a listener for one element of one device; its handle (0 when it could not be
    // added). Each listener has its own handle, also when the same function is added twice.
    virtual quint64 addVolumeListener(quint32 device, int element, VolumeListener listener)
    {
        Q_UNUSED(device);
        Q_UNUSED(element);
        Q_UNUSED(listener);
        return 0;
    }
    // Removes the listener; once this returns it is not called any more. False for an
    // unknown handle.
    virtual bool removeVolumeListener(quint64 handle)
    {
        Q_UNUSED(handle);
        return false;
    }
};

// The listeners of an output with their handles, and the thread that calls them: changes
// are queued from any thread and delivered in order on the dispatcher's own thread.
// Removing a listener waits for a call of it that is under way.
class VolumeListenerDispatch
{
public:
    VolumeListenerDispatch();
    ~VolumeListenerDispatch();
    VolumeListenerDispatch(const VolumeListenerDispatch&) = delete;
    VolumeListenerDispatch& operator=(const VolumeListenerDispatch&) = delete;

    quint64 add(quint32 device, int element, AudioOutput::VolumeListener listener);
    bool remove(quint64 handle);
    // Queues a change; the listeners of that device and element are called.
    void changed(quint32 device, int element);
    // Whether any listener watches the device.
    bool watches(quint32 device) const;

private:
    struct Entry
    {
        quint32 device;
        int element;
        std::shared_ptr<AudioOutput::VolumeListener> listener;
    };
    void run();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<quint64, Entry> m_listeners;
    std::deque<std::pair<quint32, int>> m_queue;
    quint64 m_next = 1;
    bool m_stop = false;
    // Held while a listener runs, so that removing one waits for its call to end.
    std::recursive_mutex m_calling;
    std::thread m_thread;
};

// The output the program uses (never null: a simulated system without any output
// device until the application installs another); tests install their own.
AudioOutput& audioOutput();
void setAudioOutput(AudioOutput* output);

// Devices whose properties tests configure: each may lack the volume or the mute, refuse
// changes, or fail to be read or written.
class SimAudioOutput : public AudioOutput
{
public:
    struct Device
    {
        bool hasVolume = true;
        bool volumeSettable = true;
        bool hasMute = true;
        bool muteSettable = true;
        bool readFails = false;
        bool volumeWriteFails = false;
        bool muteWriteFails = false;
        float volume = 0.5f;
        bool muted = false;
        // No overall volume: the volume sits on channels 1 and 2 only (volume above is
        // then the channels' average, for the main volume reads of the actions).
        bool channelsOnly = false;
        float channel1 = 0.5f;
        float channel2 = 0.5f;
    };

    // Adds or replaces a device (ids from 1).
    void setDevice(quint32 id, const Device& device);
    Device device(quint32 id) const;
    // The default output device; 0 for none.
    void setDefaultDevice(quint32 id);
    // How asking for the default device goes (Ok unless a test says otherwise).
    void setDefaultDeviceStatus(Status status);
    // Writes done so far, e.g. "volume 0x2 0.3", "mute 0x2 1".
    QStringList takeWrites();
    // Another program sets the volume of one element (0 the main one, 1 or 2 a channel);
    // the listeners of that element hear of it on the output's own thread.
    void changeElementVolume(quint32 device, int element, float volume);

    Status defaultOutputDevice(quint32* device) const override;
    bool hasProperty(quint32 device, Property property) const override;
    bool isSettable(quint32 device, Property property) const override;
    bool readVolume(quint32 device, float* volume) const override;
    bool writeVolume(quint32 device, float volume) override;
    bool readMute(quint32 device, bool* muted) const override;
    bool writeMute(quint32 device, bool muted) override;
    bool hasVolumeElement(quint32 device, int element) const override;
    bool readElementVolume(quint32 device, int element, float* volume) const override;
    quint64 addVolumeListener(quint32 device, int element, VolumeListener listener) override;
    bool removeVolumeListener(quint64 handle) override;
    // Listener additions and removals so far, e.g. "add 0x2 main", "remove 0x2 channel 2".
    QStringList takeListenerCalls();

private:
    mutable std::mutex m_mutex;
    QHash<quint32, Device> m_devices;
    QStringList m_listenerCalls;
    QHash<quint64, QString> m_listenerNames;
    VolumeListenerDispatch m_dispatch;
    quint32 m_default = 0;
    Status m_status = Status::Ok;
    QStringList m_writes;
};

} // namespace pvl
