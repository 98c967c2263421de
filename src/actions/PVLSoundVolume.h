#pragma once

#include <QtGlobal>

// The volume and mute of the system's default output device (pvl::audioOutput()), as
// the volume widget and service read and set them. Every failure is one log line under
// the tag "VOLUME" and an early return; nothing is reported to the caller.
namespace PVLSoundVolume {

// A volume of this much or less counts as silence.
constexpr float kMuteThreshold = 0.005f;

// The default output device; 0 when there is none.
quint32 obtainDefaultOutputDevice();
inline quint32 defaultOutputDevice()
{
    return obtainDefaultOutputDevice();
}
// The device's main volume clamped to 0...1; 0 without a device or a readable volume.
float systemVolume();
// = setSystemVolume(volume, false).
void setSystemVolume(float volume);
// Sets the volume; silence (at most kMuteThreshold) with allowMute mutes the device
// instead, and without it sets the low volume and mutes right after (on the main queue).
void setSystemVolume(float volume, bool allowMute);

} // namespace PVLSoundVolume
