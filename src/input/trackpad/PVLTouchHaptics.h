#pragma once

#include "platform/multitouch/Multitouch.h"

#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

class PVLContactPipeline;
class PVLTouchEnvironment;

// Haptic feedback by pattern number (0 to 22, the vocabulary the recognisers, the
// actions and the Touch Bar share) and the switch of the system's own force-click
// response. The device walk runs on the main thread over a snapshot of the device list
// of the current start.
class PVLTouchHaptics
{
public:
    using DeviceListFn = std::function<std::shared_ptr<const pvl::MultitouchDeviceList>()>;
    using BuiltInIdFn = std::function<qint64()>;

    PVLTouchHaptics(PVLTouchEnvironment& environment, PVLContactPipeline& pipeline, DeviceListFn deviceList,
                    BuiltInIdFn builtInTrackpadID);

    // With the "all devices" setting of the recognition settings.
    void actuatey(int pattern);
    void actuatey(int pattern, bool onAllDevices);
    // 0 returns at once; 17 to 21 play their window-server pattern on the calling
    // thread; any other number walks the devices on the main thread (queued when called
    // elsewhere; the caller does not wait).
    void actuatey(int pattern, bool onAllDevices, bool onlyOnBuiltIn);
    void actuateWithPattern(int pattern);
    void enableSystemResponse();
    void disableSystemResponse();

    // ---- the vocabulary as data
    enum class Waveform
    {
        Default,
        Light,
        Strong,
        SuperStrong,
        Click,
        ForceClick,
        VeryLightClick,
        SilentClick,
        SilentForceClick,
        None
    };
    // The actuation dictionary of a waveform (the click's amplitude scales with the
    // pressure scale of the device being touched).
    static QVariantMap actuation(Waveform waveform, double forceMultiplier, bool highSierra);
    // One step of a pattern on the actuator: a gap (microseconds, 0: none), then the
    // waveform (None: only the gap).
    struct Step
    {
        int gapMicroseconds;
        Waveform waveform;
        bool operator==(const Step&) const = default;
    };
    static std::vector<Step> actuatorSteps(int pattern, bool highSierra);
    // The window-server patterns of the alternate mode, and whether the walk ends after
    // the first device.
    static std::vector<int> alternatePatterns(int pattern, bool* endsWalk = nullptr);
    // The window-server pattern of numbers 17 to 21, else -1.
    static int windowServerPattern(int pattern);

    // Gap between the actuations of one unit.
    static constexpr int kUSleepForceTouch = 12000;

private:
    void walkDevices(int pattern, bool onAllDevices, bool onlyOnBuiltIn);
    void setSystemResponse(bool enabled);

    PVLTouchEnvironment& m_env;
    PVLContactPipeline& m_pipeline;
    DeviceListFn m_deviceList;
    BuiltInIdFn m_builtInTrackpadID;
    // A walk queued for the main thread does not outlive the haptics.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
