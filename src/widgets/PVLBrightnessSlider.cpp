/*
 * Holds two users of the display brightness service: a slider that shows and sets brightness, and
 * an engine that copies the built-in display's value to the active displays. The slider reads
 * through brightnessForBuiltInDisplay and writes in sliderMoved, and both pick their displays with
 * qualifies. Notifications and a repeating timer lead to updateBrightness, which moves the knob
 * after a short delay. The synchronizer answers brightness and screen notifications with
 * syncBrightness, which passes a valid reading on to setNewBrightness.
 */
#include "widgets/PVLBrightnessSlider.h"

#include "app/PVLLog.h"
#include "app/PVLWeakTimer.h"
#include "dispatch/PVLEventSource.h"
#include "model/Gesture.h"
#include "platform/brightness/DisplayBrightness.h"
#include "platform/displays/DisplayService.h"
#include "widgets/PVLWidgetEnvironment.h"

#include <QPointer>

#include <cmath>
#include <cstdio>

namespace {

const QString kSystemLog = QStringLiteral("ASL");
// Displays this close to the value are at it already.
constexpr float kSameBrightness = 0.005f;
constexpr qint64 kBrightnessUp = 28;
constexpr qint64 kBrightnessDown = 29;

// The active displays; an empty list (and the log line) when they cannot be read.
QList<pvl::BrightnessDisplay> activeDisplays()
{
    pvl::DisplayBrightness::ListFailure failure;
    const auto displays = pvl::displayBrightness().activeDisplays(&failure);
    if (displays)
        return *displays;
    // When counting the displays failed, only the general line below is logged; another failure
    // puts its error code in front of it.
    if (!failure.countFailed)
        PVLLog(kSystemLog, "[PVL Logmessage:] Could not get active display list (%1)", failure.error);
    PVLLog(kSystemLog, "Error while getting available displays");
    return {};
}

// Whether the display's brightness is the one the slider reads and sets: every display
// when one is in use, else the built-in ones, or the others while control is held.
bool qualifies(const pvl::BrightnessDisplay& display, qsizetype displaysInUse, bool controlHeld)
{
    if (displaysInUse == 1)
        return true;
    return controlHeld ? !display.builtIn : display.builtIn;
}

} // namespace

PVLBrightnessSlider::PVLBrightnessSlider(Gesture* row) : PVLBrightnessSlider(row, PVLWidgetEnvironment::shared()) { }

PVLBrightnessSlider::PVLBrightnessSlider(Gesture* row, PVLWidgetEnvironment& env) : PVLSliderWidget(row, env)
{
    setLeftImage(systemImage(SystemImage::BrightnessDown));
    setRightImage(systemImage(SystemImage::BrightnessUp));
    auto& center = pvl::NotificationCenter::defaultCenter();
    QPointer<PVLBrightnessSlider> self(this);
    m_observer = pvl::ScopedObserver(center,
                                     center.addObserver(QLatin1String(pvl::DisplayBrightness::kBrightnessChanged),
                                                        nullptr, [self](const pvl::Notification&) {
                                                            if (self)
                                                                self->updateBrightness();
                                                        }));
    // The callback receives its target as a plain QObject. The static_cast holds because the
    // target handed over here is this slider.
    m_updateTimer = PVLWeakTimer::scheduledTimerWithTimeInterval(
        kRefreshInterval, this, [](QObject* target) { static_cast<PVLBrightnessSlider*>(target)->updateBrightness(); },
        true);
}

PVLBrightnessSlider::~PVLBrightnessSlider()
{
    m_updateTimer.cancel();
}

bool PVLBrightnessSlider::controlKeyHeld()
{
    return (PVLEventSource().currentEventFlags() & PVLEventSource::kControl) != 0;
}

void PVLBrightnessSlider::viewDidLoad()
{
    setSliderValue(brightnessForBuiltInDisplay());
}

// A failed or non-finite reading is reported on stderr and returned as 0, so callers cannot tell
// it from a real brightness of 0.
float PVLBrightnessSlider::brightnessForDisplay(quint32 display)
{
    float value = 0;
    int error = 0;
    if (pvl::displayBrightness().readBrightness(display, &value, &error) && std::isfinite(value))
        return value;
    std::fprintf(stderr, "failed to get brightness of display 0x%x (error %d)\n", display, error);
    return 0;
}

float PVLBrightnessSlider::brightnessForBuiltInDisplay()
{
    const QList<pvl::BrightnessDisplay> displays = activeDisplays();
    // The key is sampled once, so that every display in the loop is judged by the same state. With
    // a built-in and an external display, holding control makes the external one the source of the
    // value.
    const bool control = controlKeyHeld();
    for (const pvl::BrightnessDisplay& d : displays)
        if (qualifies(d, displays.size(), control))
            return brightnessForDisplay(d.id);
    return 0;
}

void PVLBrightnessSlider::sliderMoved(QSlider* sender)
{
    Q_UNUSED(sender);
    pvl::DisplayBrightness& brightness = pvl::displayBrightness();
    const auto online = brightness.onlineDisplays(kMaxDisplays);
    if (!online)
        return;
    // The displays written come from the online list, but the count comes from the active one.
    // With two online and one active, the count is 1 and both are written. An unreadable active
    // list counts as 0, so the built-in or external rule applies.
    const qsizetype inUse = activeDisplays().size();
    const bool control = controlKeyHeld();
    const float value = sliderValue();
    for (const pvl::BrightnessDisplay& d : *online)
        if (qualifies(d, inUse, control))
            brightness.writeBrightness(d.id, value);
    // Reported after the writes. If the online list could not be read, the method has already
    // returned and no movement is reported.
    reportMovement([](const QString& reply) {
        if (!reply.isEmpty())
            PVLLog(kSystemLog, "reply1x %1", reply);
    });
}

void PVLBrightnessSlider::sideButton(qint64 action)
{
    env().performAction(action);
    QPointer<PVLBrightnessSlider> self(this);
    // The knob is read back 0.3 s later to give the action time to show in the reading. The
    // gesture's own action below does not wait for that.
    pvl::clock().callAfter(0.3, [self] {
        if (self)
            self->setSliderValue(brightnessForBuiltInDisplay());
    });
    if (gesture())
        env().performActionForGesture(gesture());
}

void PVLBrightnessSlider::decreaseSliderValue()
{
    sideButton(kBrightnessDown);
}

void PVLBrightnessSlider::increaseSliderValue()
{
    sideButton(kBrightnessUp);
}

void PVLBrightnessSlider::updateBrightness()
{
    if (controlKeyHeld())
        return;
    QPointer<PVLBrightnessSlider> self(this);
    pvl::clock().callAfter(0.1, [self] {
        if (!self)
            return;
        const float reading = brightnessForBuiltInDisplay();
        // Readings above 0.95 snap to the end of the slider: 0.96 shows as 1.0, while 0.90 stays
        // 0.90. The readings set in viewDidLoad and sideButton are not snapped.
        self->setSliderValue(reading > 0.95f ? 1.0 : double(reading));
    });
}

// ---- PVLScreenBrightnessSynchronizer

PVLScreenBrightnessSynchronizer::PVLScreenBrightnessSynchronizer()
{
    auto& center = pvl::NotificationCenter::defaultCenter();
    // One callback serves both notifications. It captures this without a guard, which relies on
    // the two scoped observers being members that end with the object.
    const auto sync = [this](const pvl::Notification&) { brightnessChanged(); };
    m_brightnessObserver = pvl::ScopedObserver(
        center, center.addObserver(QLatin1String(pvl::DisplayBrightness::kBrightnessChanged), nullptr, sync));
    m_screensObserver = pvl::ScopedObserver(
        center, center.addObserver(QLatin1String(pvl::DisplayService::kScreenParametersChanged), nullptr, sync));
    syncBrightness();
}

PVLScreenBrightnessSynchronizer::~PVLScreenBrightnessSynchronizer() = default;

void PVLScreenBrightnessSynchronizer::brightnessChanged()
{
    syncBrightness();
}

// Gives no value on failure, where the slider's function of the same name gives 0; a 0 here would
// be copied to the other displays and darken them. The first built-in display decides, and if its
// reading fails no other is tried.
std::optional<float> PVLScreenBrightnessSynchronizer::brightnessForBuiltInDisplay()
{
    for (const pvl::BrightnessDisplay& d : activeDisplays()) {
        if (!d.builtIn)
            continue;
        float value = 0;
        if (pvl::displayBrightness().readBrightness(d.id, &value) && std::isfinite(value))
            return value;
        return std::nullopt;
    }
    return std::nullopt;
}

void PVLScreenBrightnessSynchronizer::syncBrightness()
{
    // Nothing to copy without a reading of the built-in display.
    if (const std::optional<float> value = brightnessForBuiltInDisplay())
        setNewBrightness(*value);
}

void PVLScreenBrightnessSynchronizer::setNewBrightness(float value)
{
    pvl::DisplayBrightness& brightness = pvl::displayBrightness();
    for (const pvl::BrightnessDisplay& d : activeDisplays()) {
        float current = 0;
        // With a target of 0.500 a reading of 0.503 is left alone and one of 0.510 is rewritten. A
        // display that cannot be read is not skipped but written anyway.
        if (brightness.readBrightness(d.id, &current) && std::abs(current - value) < kSameBrightness)
            continue;
        int error = 0;
        // A failed write is only reported, and the loop goes on, so one display does not hold up
        // the rest.
        if (!brightness.writeBrightness(d.id, value, &error))
            std::fprintf(stderr, "Failed to set brightness of display 0x%x (error %d)\n", d.id, error);
    }
}
