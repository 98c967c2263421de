#pragma once

#include <QHash>
#include <QtGlobal>

#include <mutex>

namespace pvl {

// The system's sound output as the volume controls see it: a default output device
// (a number; 0 means none) with a main volume from 0 to 1 (a device may report more
// where the system amplifies) and a mute switch. Each device may lack either property
// or refuse changes to it. Calls may come from any thread and block at most briefly.
class AudioOutput
{
public:
    enum class Property { Volume, Mute };
    enum class Status {
        Ok,
        NoSuchProperty, // the system has no default output device property
        Failed,         // it could not be read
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

    Status defaultOutputDevice(quint32* device) const override;
    bool hasProperty(quint32 device, Property property) const override;
    bool isSettable(quint32 device, Property property) const override;
    bool readVolume(quint32 device, float* volume) const override;
    bool writeVolume(quint32 device, float volume) override;
    bool readMute(quint32 device, bool* muted) const override;
    bool writeMute(quint32 device, bool muted) override;

private:
    mutable std::mutex m_mutex;
    QHash<quint32, Device> m_devices;
    quint32 m_default = 0;
    Status m_status = Status::Ok;
    QStringList m_writes;
};

} // namespace pvl
