/*
 * Turns a pattern number into haptic feedback on the trackpads and switches the devices' own force
 * response on or off. Static tables describe each pattern as units, which expand into timed steps
 * whose waveforms become nested maps handed to the actuator. Playing sends a few patterns straight
 * to the window server; the others walk the device list on the main thread, where settings choose
 * between actuator steps and window-server patterns. The device list and the built-in id come from
 * functions given at construction, while the current device, the force multiplier and the settings
 * are read from the pipeline.
 */
#include "input/trackpad/PVLTouchHaptics.h"

#include "app/PVLLog.h"
#include "app/PVLNotAvailable.h"
#include "input/trackpad/PVLContactPipeline.h"
#include "input/trackpad/PVLTouchEnvironment.h"
#include "platform/core/MainThread.h"
#include "platform/haptics/Haptics.h"

#include <QVariantList>

#include <array>
#include <mutex>

namespace {

using Waveform = PVLTouchHaptics::Waveform;
using Step = PVLTouchHaptics::Step;

// A number of a dictionary: stored as an integer number or as a double number.
struct Num
{
    // Kept as a double for both kinds; the flag alone decides whether the map receives an int or a
    // double, so I(1) and D(1) give variants of different types.
    double value;
    bool integer;
    QVariant variant() const { return integer ? QVariant(int(value)) : QVariant(value); }
};
constexpr Num I(double v)
{
    return {v, true};
}
constexpr Num D(double v)
{
    return {v, false};
}

// One overtone of a waveform. The type pointer is null in table rows without tones, so read these
// fields only when the row's tones flag is set.
struct Tone
{
    Num amplitude, delay, duration, frequency;
    const char* type;
};

struct Dictionary
{
    Num amplitude, duration;
    std::array<Num, 3> base; // Light, Medium, Firm
    bool tones;
    Tone tone;
    std::array<Num, 3> toneMultipliers;
};

// By Waveform; the click's and the force click's amplitudes are set when built.
const Dictionary kDictionaries[] = {
    /* Default */ {
        I(19), I(6), {D(0.8), I(1), D(1.2)}, true, {D(0.01), D(1.5), I(2), D(3.6), "Square"}, {I(0), I(0), D(0.2)}},
    /* Light */
    {I(20), I(20), {D(1.4), I(1), D(1.3)}, true, {D(0.015), I(1), I(2), D(1.6), "Sawtooth"}, {D(0.2), D(0.4), D(0.4)}},
    /* Strong */
    {I(200),
     I(20),
     {D(1.4), D(1.2), D(1.3)},
     true,
     {D(0.035), D(1.5), I(2), D(1.6), "Sawtooth"},
     {D(0.2), D(0.4), D(0.4)}},
    /* SuperStrong */
    {I(400),
     I(20),
     {D(14.4), D(14.2), D(14.3)},
     true,
     {D(0.095), D(1.5), I(2), D(1.6), "Sawtooth"},
     {D(0.5), D(0.6), D(0.7)}},
    /* Click */
    {D(17), I(20), {D(1.4), I(1), D(1.3)}, true, {D(0.004), I(1), D(1.8), D(0.93), "Square"}, {D(0.2), D(0.4), D(0.4)}},
    /* ForceClick */
    {I(200), I(20), {D(1.4), I(1), D(1.3)}, true, {D(0.018), I(1), D(1.8), D(0.3), "Square"}, {D(0.2), D(0.4), D(0.4)}},
    /* VeryLightClick */ {I(10), I(10), {D(1.4), I(1), D(1.3)}, false, {}, {}},
    /* SilentClick */ {I(30), I(20), {D(1.4), I(1), D(1.3)}, false, {}, {}},
    /* SilentForceClick */ {I(50), I(20), {D(1.4), I(1), D(1.3)}, false, {}, {}},
};

QVariantMap multipliers(const std::array<Num, 3>& m)
{
    return {{QStringLiteral("Light"), m[0].variant()},
            {QStringLiteral("Medium"), m[1].variant()},
            {QStringLiteral("Firm"), m[2].variant()}};
}

// ---- units: what one entry of the pattern table plays

enum class Unit
{
    // Played once on High Sierra and twice otherwise. It is the only unit that takes its waveform
    // from the table row; the others bring their own.
    Single,
    DoubleLight,
    DoubleStrong,
    TripleLight,
    TripleStrong,
    JumpStickLight,
    JumpStickStrong
};

constexpr int kGap = PVLTouchHaptics::kUSleepForceTouch;
// The longer gaps, in microseconds: the basic gap plus 30 ms for strong repeats and plus 50 ms for
// light ones.
constexpr int kGap30 = kGap + 30000;
constexpr int kGap50 = kGap + 50000;

// Appends the steps of one unit. Each step's gap is waited out before its waveform, and a unit's
// first step has gap 0, so consecutive units of a pattern follow each other without a pause.
// Systems other than High Sierra get extra actuations.
void addUnit(std::vector<Step>& out, Unit unit, Waveform single, bool highSierra)
{
    const auto play = [&](int gap, Waveform w) { out.push_back(Step{gap, w}); };
    const bool old = !highSierra;
    switch (unit) {
    case Unit::Single:
        play(0, single);
        if (old)
            play(kGap, single);
        break;
    case Unit::DoubleLight:
    case Unit::DoubleStrong: {
        const Waveform w = unit == Unit::DoubleLight ? Waveform::Light : Waveform::Strong;
        play(0, w);
        play(kGap, w);
        // The additional third beat comes after a longer gap than the second: kGap50 for light,
        // kGap30 for strong.
        if (old)
            play(unit == Unit::DoubleLight ? kGap50 : kGap30, w);
        break;
    }
    case Unit::TripleLight:
    case Unit::TripleStrong: {
        const Waveform w = unit == Unit::TripleLight ? Waveform::Light : Waveform::Strong;
        const int third = unit == Unit::TripleLight ? kGap50 : kGap30;
        play(0, w);
        play(kGap, w);
        play(third, w);
        // The fourth beat reuses the third's gap. A light triple outside High Sierra thus has the
        // gaps 0, kGap, kGap50, kGap50.
        if (old)
            play(third, w);
        break;
    }
    case Unit::JumpStickLight:
        // 12 actuations on High Sierra, 16 otherwise.
        for (int i = 0; i < 12 + (old ? 4 : 0); ++i)
            play(i == 0 ? 0 : kGap, Waveform::Light);
        break;
    case Unit::JumpStickStrong:
        // Each actuation is followed by the gap.
        for (int i = 0; i < 9 + (old ? 4 : 0); ++i)
            play(i == 0 ? 0 : kGap, Waveform::Strong);
        // A step without a waveform only waits. It keeps the actuator open for one more gap after
        // the last actuation, because the walk closes the device as soon as the steps run out.
        play(kGap, Waveform::None);
        break;
    }
}

struct UnitOf
{
    Unit unit;
    // Read only for Unit::Single. Left at None with that unit, it would produce steps that are
    // silent.
    Waveform single = Waveform::None;
};

// One row per pattern number 0 to 22: the units of the default mode, the window-server
// patterns of the alternate mode, whether the alternate mode ends the device walk, and
// the window-server pattern that 17 to 21 play in both modes.
struct Pattern
{
    std::vector<UnitOf> units;
    // Window-server patterns played in order, with no pause between them. An empty list plays
    // nothing in the alternate mode.
    std::vector<int> alternate;
    bool alternateEndsWalk = false;
    // -1 means none. Any value from 0 up makes the pattern bypass the device walk, so its units
    // and alternate list are not consulted when playing.
    int windowServer = -1;
};

// Built on the first call and never changed afterwards, so pointers into it stay valid and it can
// be read from several threads. The position in the list is the pattern number: insert a row only
// at the end, or the later numbers shift.
const std::vector<Pattern>& patterns()
{
    using U = Unit;
    using W = Waveform;
    static const std::vector<Pattern> table = {
        /* 0 */ {{}, {}},
        /* 1 */ {{{U::Single, W::Light}}, {16}},
        /* 2 */ {{{U::Single, W::Strong}}, {6}, true},
        /* 3 */ {{{U::DoubleLight}, {U::DoubleStrong}}, {16, 6}},
        /* 4 */ {{{U::Single, W::Strong}, {U::Single, W::Strong}}, {6, 6}},
        /* 5 */ {{{U::Single, W::Light}, {U::Single, W::Strong}}, {16, 16}},
        /* 6 */ {{{U::JumpStickLight}}, {16, 6, 16, 6, 16}},
        /* 7 */ {{{U::JumpStickStrong}}, {16, 16, 16, 16, 16}},
        /* 8 */ {{{U::TripleStrong}}, {6, 6, 6}},
        /* 9 */ {{{U::TripleLight}}, {16, 16, 16}},
        /* 10 */ {{{U::TripleStrong}}, {6}},
        /* 11 */ {{{U::Single, W::Default}}, {16}},
        /* 12 */ {{{U::Single, W::Click}}, {1}},
        /* 13 */ {{{U::Single, W::Click}}, {1}},
        /* 14 */ {{{U::Single, W::SilentClick}}, {15}},
        /* 15 */ {{{U::Single, W::SilentForceClick}}, {16}, true},
        /* 16 */ {{{U::Single, W::VeryLightClick}}, {15}},
        /* 17 */ {{}, {}, false, 16},
        /* 18 */ {{}, {}, false, 1},
        /* 19 */ {{}, {}, false, 6},
        /* 20 */ {{}, {}, false, 15},
        /* 21 */ {{}, {}, false, 16},
        /* 22 */ {{{U::Single, W::SuperStrong}}, {6, 6}},
    };
    return table;
}

// Null for numbers outside 0 to 22. Callers turn that into no steps, no alternate patterns and no
// window-server pattern, so an unknown number plays nothing.
const Pattern* patternOf(int number)
{
    const auto& table = patterns();
    return number >= 0 && number < int(table.size()) ? &table[size_t(number)] : nullptr;
}

// Devices whose id counts as the built-in trackpad besides the one the start recorded.
constexpr qint64 kBuiltInIds[] = {0x200000001000000, 0x300000080500000};

} // namespace

// Both functions are called anew at each use instead of having their results cached, so a device
// list replaced by a restart is picked up. Either may be empty: no list function means nothing is
// played, no id function gives a built-in id of 0.
PVLTouchHaptics::PVLTouchHaptics(PVLTouchEnvironment& environment, PVLContactPipeline& pipeline,
                                 DeviceListFn deviceList, BuiltInIdFn builtInTrackpadID)
    : m_env(environment),
      m_pipeline(pipeline),
      m_deviceList(std::move(deviceList)),
      m_builtInTrackpadID(std::move(builtInTrackpadID))
{ }

// ---- data

QVariantMap PVLTouchHaptics::actuation(Waveform waveform, double forceMultiplier, bool highSierra)
{
    // None has no row in the table, so it must be caught before its value is used as an index. The
    // rows have to stay in the order of the Waveform enumerators.
    if (waveform == Waveform::None)
        return {};
    const Dictionary& d = kDictionaries[int(waveform)];
    // The table's amplitude holds for every waveform but two. Click scales with the device's force
    // multiplier, so 1.5 gives 17 * 1.5 = 25.5; ForceClick depends on the system, 200 on High
    // Sierra and 22 otherwise.
    QVariant amplitude = d.amplitude.variant();
    if (waveform == Waveform::Click)
        amplitude = 17 * forceMultiplier;
    else if (waveform == Waveform::ForceClick)
        amplitude = highSierra ? 200 : 22;
    QVariantMap map{
        {QStringLiteral("ActuationID"), 6},
        {QStringLiteral("BaseWaveform"),
         QVariantMap{{QStringLiteral("Amplitude"), amplitude},
                     {QStringLiteral("DurationMS"), d.duration.variant()},
                     {QStringLiteral("Type"), QStringLiteral("Gaussian")}}},
        {QStringLiteral("BaseMultipliers"), multipliers(d.base)},
    };
    // Without tones both keys are left out altogether rather than inserted empty. With them, the
    // list carries the same tone twice.
    if (d.tones) {
        const QVariantMap tone{{QStringLiteral("Amplitude"), d.tone.amplitude.variant()},
                               {QStringLiteral("DelayMS"), d.tone.delay.variant()},
                               {QStringLiteral("DurationMS"), d.tone.duration.variant()},
                               {QStringLiteral("FrequencykHz"), d.tone.frequency.variant()},
                               {QStringLiteral("Type"), QString::fromLatin1(d.tone.type)}};
        map.insert(QStringLiteral("Tones"), QVariantList{tone, tone});
        map.insert(QStringLiteral("ToneMultipliers"), multipliers(d.toneMultipliers));
    }
    return map;
}

// Joins the steps of the pattern's units in table order. Pattern 3 gives light, light, strong,
// strong on High Sierra, four steps; otherwise each double has a third beat and the result is six.
std::vector<PVLTouchHaptics::Step> PVLTouchHaptics::actuatorSteps(int pattern, bool highSierra)
{
    std::vector<Step> steps;
    if (const Pattern* p = patternOf(pattern))
        for (const UnitOf& u : p->units)
            addUnit(steps, u.unit, u.single, highSierra);
    return steps;
}

std::vector<int> PVLTouchHaptics::alternatePatterns(int pattern, bool* endsWalk)
{
    const Pattern* p = patternOf(pattern);
    // Written for unknown patterns too, as false, so the caller never reads a stale value. The
    // pointer may be null when only the list is wanted.
    if (endsWalk)
        *endsWalk = p && p->alternateEndsWalk;
    return p ? p->alternate : std::vector<int>{};
}

int PVLTouchHaptics::windowServerPattern(int pattern)
{
    const Pattern* p = patternOf(pattern);
    return p ? p->windowServer : -1;
}

// ---- playing

void PVLTouchHaptics::actuatey(int pattern)
{
    actuatey(pattern, m_pipeline.settings()->hapticFeedbackOnUnrecognizedDevices);
}

void PVLTouchHaptics::actuatey(int pattern, bool onAllDevices)
{
    actuatey(pattern, onAllDevices, false);
}

void PVLTouchHaptics::actuatey(int pattern, bool onAllDevices, bool onlyOnBuiltIn)
{
    if (pattern == 0)
        return;
    // These patterns go out on the calling thread and ignore both device arguments, since no
    // particular device is addressed.
    if (const int ws = windowServerPattern(pattern); ws >= 0) {
        actuateWithPattern(ws);
        return;
    }
    if (pvl::MainThread::isMainThread())
        walkDevices(pattern, onAllDevices, onlyOnBuiltIn);
    else
        pvl::MainThread::post([this, alive = std::weak_ptr<bool>(m_alive), pattern, onAllDevices, onlyOnBuiltIn] {
            // The post may run after this object is destroyed. The weak pointer has expired by
            // then, and the check keeps the walk from touching dead members.
            if (!alive.expired())
                walkDevices(pattern, onAllDevices, onlyOnBuiltIn);
        });
}

void PVLTouchHaptics::actuateWithPattern(int pattern)
{
    auto& h = pvl::haptics();
    if (!h.available()) {
        PVLNotAvailable(PVLUnavailable::HapticFeedback);
        return;
    }
    h.actuateWithPattern(pattern);
}

// Runs on the main thread. Plays the pattern on each qualifying device in turn, finishing one
// before starting the next.
void PVLTouchHaptics::walkDevices(int pattern, bool onAllDevices, bool onlyOnBuiltIn)
{
    auto& h = pvl::haptics();
    if (!h.available()) {
        actuateWithPattern(pattern); // says once that nothing plays here
        return;
    }
    // The snapshot keeps every device alive during the walk, whatever a restart does.
    const auto list = m_deviceList ? m_deviceList() : nullptr;
    if (!list)
        return;
    const auto settings = m_pipeline.settings();
    const bool alternate = settings->useAlternateHapticFeedback;
    const bool highSierra = m_env.runningOnHighSierra();
    const bool forceFramework = m_env.forceTouchCapableFramework();
    const qint64 builtIn = m_builtInTrackpadID ? m_builtInTrackpadID() : 0;
    // Copied once, so a touch on another device during the walk does not change which device is
    // meant.
    const qint64 current = m_pipeline.shared().currentlyUsedDeviceID;
    for (const auto& device : *list) {
        const qint64 id = device->deviceID();
        // onlyOnBuiltIn takes precedence: when it is set, neither the device in use nor
        // onAllDevices counts. Otherwise the device last in use qualifies, or every device when
        // onAllDevices is set.
        const bool qualifies = onlyOnBuiltIn ? (id == builtIn || id == kBuiltInIds[0] || id == kBuiltInIds[1])
                                             : (id == current || onAllDevices);
        if (!qualifies || !forceFramework || !device->supportsForce() || !h.hasActuator(*device))
            continue;
        // The window-server patterns are sent once per qualifying device, so with two such devices
        // pattern 1 sends 16 twice. Patterns 2 and 15 end the walk after the first, so pattern 2
        // sends 6 just once.
        if (alternate) {
            bool ends = false;
            for (int ws : alternatePatterns(pattern, &ends))
                h.actuateWithPattern(ws);
            if (ends)
                return;
            continue;
        }
        const std::vector<Step> steps = actuatorSteps(pattern, highSierra);
        if (steps.empty())
            continue;
        // Read before the steps begin, so all actuations of one pattern on this device use the
        // same scale.
        const double multiplier = m_pipeline.shared().forceMultiplier;
        // The actuator stays open across all steps and their pauses. Nothing between here and the
        // close leaves the loop body early, so each open is matched by a close.
        h.openActuator(*device);
        for (const Step& step : steps) {
            if (step.gapMicroseconds > 0)
                h.pause(step.gapMicroseconds);
            if (step.waveform != Waveform::None)
                h.actuate(*device, actuation(step.waveform, multiplier, highSierra));
        }
        h.closeActuator(*device);
    }
}

// ---- the system's force response

void PVLTouchHaptics::enableSystemResponse()
{
    setSystemResponse(true);
}

void PVLTouchHaptics::disableSystemResponse()
{
    setSystemResponse(false);
}

// Devices already in the wanted state are skipped, which makes repeated calls harmless.
void PVLTouchHaptics::setSystemResponse(bool enabled)
{
    if (!m_env.forceTouchCapableFramework())
        return;
    const auto list = m_deviceList ? m_deviceList() : nullptr;
    if (!list || list->empty())
        return;
    for (const auto& device : *list) {
        if (!device->supportsForce() || device->systemForceResponseEnabled() == enabled)
            continue;
        device->setSystemForceResponseEnabled(enabled);
        // Updated only when a device was really switched. If none supports force or all are
        // already in the wanted state, the flag keeps its previous value.
        m_pipeline.gestureState().systemResponseDisabled = !enabled;
    }
}
