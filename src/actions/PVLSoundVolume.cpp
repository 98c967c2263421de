/*
 * Reads and sets the volume of the default output device on a scale from 0 to 1, and uses the
 * device's mute switch at the silent end. The device is looked up on every call, so a change of
 * default output is followed. Setting a silent volume takes two passes: the first writes the
 * volume and schedules a second, which may mute. Failures are only logged, and a volume that
 * cannot be read is reported as 0.
 */
#include "actions/PVLSoundVolume.h"

#include "app/PVLLog.h"
#include "platform/audio/AudioOutput.h"
#include "platform/core/Clock.h"

#include <algorithm>
#include <cmath>

namespace PVLSoundVolume {

namespace {

using Property = pvl::AudioOutput::Property;
const QString kTag = QStringLiteral("VOLUME");

QString hex(quint32 device)
{
    return QString::number(device, 16);
}

} // namespace

// Returns 0 when there is no device to use; both callers test for that before they touch a
// property.
quint32 obtainDefaultOutputDevice()
{
    quint32 device = 0;
    switch (pvl::audioOutput().defaultOutputDevice(&device)) {
    case pvl::AudioOutput::Status::Ok:
        return device;
    case pvl::AudioOutput::Status::NoSuchProperty:
        PVLLog(kTag, "Unable to get default audio device");
        return 0;
    case pvl::AudioOutput::Status::Failed:
        PVLLog(kTag, "Unable to get output audio device");
        return 0;
    }
    return 0;
}

float systemVolume()
{
    const quint32 device = obtainDefaultOutputDevice();
    if (!device)
        return 0;
    pvl::AudioOutput& out = pvl::audioOutput();
    if (!out.hasProperty(device, Property::Volume)) {
        PVLLog(kTag, "No volume control for device 0x%1", hex(device));
        return 0;
    }
    float volume = 0;
    // The finite check is needed because std::clamp passes a NaN through unchanged.
    if (!out.readVolume(device, &volume) || !std::isfinite(volume)) {
        PVLLog(kTag, "Unable to read volume for device 0x%1", hex(device));
        return 0;
    }
    return std::clamp(volume, 0.0f, 1.0f);
}

void setSystemVolume(float volume)
{
    setSystemVolume(volume, false);
}

void setSystemVolume(float volume, bool allowMute)
{
    // 1.
    const quint32 device = obtainDefaultOutputDevice();
    if (!device) {
        PVLLog(kTag, "Device unknown");
        return;
    }
    pvl::AudioOutput& out = pvl::audioOutput();
    // 2. (A value that is no number at all counts as silence.)
    const float given = volume;
    // 1.3 becomes 1.0 and -0.2 becomes 0, both logged below, while 0.4 passes silently. Infinity
    // becomes 0, not 1, and a NaN is logged too, since it compares unequal to everything.
    const float clamped = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
    if (clamped != volume)
        PVLLog(kTag, "%1",
               QString::asprintf("Tentative volume (%5.2f) was out of range; reset to %5.2f", double(given),
                                 double(clamped)));
    const bool silence = clamped <= kMuteThreshold;
    // 3.
    Property property = Property::Volume;
    // Stays true unless a mute was asked for and the device cannot do it; steps 6 and 7 touch the
    // mute switch only while it is true.
    bool canMute = true;
    float target = clamped;
    if (allowMute && silence) {
        if (out.hasProperty(device, Property::Mute)) {
            property = Property::Mute;
            if (!out.isSettable(device, Property::Mute)) {
                PVLLog(kTag, "Should mute device 0x%1 but did not success", hex(device));
                canMute = false;
            }
        } else {
            // A device that cannot be muted is made silent through its volume.
            canMute = false;
            target = 0;
        }
    }
    // 4.
    if (!allowMute && silence) {
        // Muting needs a pass of its own because step 7 of this one ends by clearing the mute. The
        // second pass has allowMute set, so it does not schedule another.
        pvl::clock().callAfter(0, [given] { setSystemVolume(given, true); });
    }
    // 5.
    if (!out.hasProperty(device, property)) {
        PVLLog(kTag, "The device 0x%1 does not have a volume to set", hex(device));
        return;
    }
    if (!out.isSettable(device, property)) {
        PVLLog(kTag, "The volume of device 0x%1 cannot be set", hex(device));
        return;
    }
    // 6.
    if (property == Property::Mute && canMute) {
        // Only the switch is written here; the volume stays as the first pass left it.
        if (!out.writeMute(device, true))
            PVLLog(kTag, "The device 0x%1 was not muted", hex(device));
        return;
    }
    // 7.
    bool lastOk = out.writeVolume(device, target);
    if (!lastOk)
        PVLLog(kTag, "The device 0x%1 was unable to set volume", hex(device));
    // Clears a mute left by an earlier silent setting, so that raising the volume is heard again.
    // From here lastOk tells about the unmute, as a failed volume write has already been logged.
    if (canMute && out.hasProperty(device, Property::Mute))
        lastOk = out.writeMute(device, false);
    if (!lastOk)
        PVLLog(kTag, "Unable to set volume for device 0x%1", hex(device));
}

} // namespace PVLSoundVolume
