/*
 * Carries volume both ways between the knob and the default output device. A user's movement goes
 * out through sliderMoved(); a change from outside comes in through the listener, the notification
 * and volumeChanged(), which sets the knob in a delayed call. The observer and those calls hold
 * the Shared part rather than the widget, so they may outlive it. The timer's refresh() runs the
 * same path and swaps the listener when the default device changes.
 */
#include "widgets/PVLVolumeSliderWidget.h"

#include "actions/PVLSoundVolume.h"
#include "app/PVLLog.h"
#include "app/PVLWeakTimer.h"
#include "platform/audio/AudioOutput.h"
#include "widgets/PVLWidgetEnvironment.h"

namespace {

// The platform's log, where the volume listener's complaints go.
const QString kSystemLog = QStringLiteral("ASL");

} // namespace

PVLVolumeSliderWidget::PVLVolumeSliderWidget(Gesture* row) : PVLVolumeSliderWidget(row, PVLWidgetEnvironment::shared())
{ }

PVLVolumeSliderWidget::PVLVolumeSliderWidget(Gesture* row, PVLWidgetEnvironment& env)
    : PVLSliderWidget(row, env), m_shared(std::make_shared<Shared>())
{
    m_shared->owner = this;
    startMasterVolumeChangeNotification();
    auto& center = pvl::NotificationCenter::defaultCenter();
    // Posted on the output's thread: only the shared part is touched there.
    m_observer = pvl::ScopedObserver(
        center,
        center.addObserver(QLatin1String(kVolumeChangedNotification), nullptr,
                           [shared = m_shared](const pvl::Notification&) { volumeChanged(shared); }));
    setLeftImage(systemImage(SystemImage::VolumeLow));
    setRightImage(systemImage(SystemImage::VolumeHigh));
    // Read after listener and observer are in place, so that a change during the set-up still
    // shows.
    setSliderValue(PVLSoundVolume::systemVolume());
    m_updateTimer = PVLWeakTimer::scheduledTimerWithTimeInterval(
        kRefreshInterval, this, [](QObject* target) { static_cast<PVLVolumeSliderWidget*>(target)->refresh(); }, true);
}

PVLVolumeSliderWidget::~PVLVolumeSliderWidget()
{
    // Delayed calls still queued keep Shared alive and find no owner, so they do nothing.
    m_shared->owner = nullptr;
    m_updateTimer.cancel();
    m_observer.reset();
    stopMasterVolumeChangeNotification();
}

void PVLVolumeSliderWidget::viewDidLoad()
{
    setSliderValue(PVLSoundVolume::systemVolume());
}

void PVLVolumeSliderWidget::sliderMoved(QSlider* sender)
{
    Q_UNUSED(sender);
    // Stored before the volume is set: the listener may report that very change, and the fresh
    // time keeps it from moving the knob under the user's hand.
    m_shared->lastSliderMovement.store(pvl::clock().absoluteTime());
    PVLSoundVolume::setSystemVolume(sliderValue());
    reportMovement();
}

void PVLVolumeSliderWidget::volumeChanged()
{
    volumeChanged(m_shared);
}

void PVLVolumeSliderWidget::volumeChanged(const std::shared_ptr<Shared>& shared)
{
    // With a movement at 100.0, a change at 100.4 is ignored and one at 100.6 goes on.
    if (pvl::clock().absoluteTime() - shared->lastSliderMovement.load() <= kSuppression)
        return;
    // The volume is read when the call runs, so several changes in a row all end at the latest
    // value.
    pvl::clock().callAfter(0.01, [shared] {
        if (shared->owner)
            shared->owner->setSliderValue(PVLSoundVolume::systemVolume());
    });
}

void PVLVolumeSliderWidget::refresh()
{
    // The listener follows the default device.
    quint32 device = 0;
    pvl::audioOutput().defaultOutputDevice(&device);
    // With no device found and none listened to, both are 0, and the missing device is not logged
    // again at each tick.
    if (device != m_listenedDevice) {
        stopMasterVolumeChangeNotification();
        startMasterVolumeChangeNotification();
    }
    volumeChanged();
}

void PVLVolumeSliderWidget::PVLVolumeListener(quint32 device, int element)
{
    float volume = 0;
    // The value read is discarded; the read only tests the element, and the widget fetches the
    // volume itself later.
    if (pvl::audioOutput().readElementVolume(device, element, &volume))
        pvl::NotificationCenter::defaultCenter().post(QLatin1String(kVolumeChangedNotification));
}

// Adds to m_listeners without removing earlier handles, hence the stop before the start in
// refresh().
void PVLVolumeSliderWidget::startMasterVolumeChangeNotification()
{
    pvl::AudioOutput& output = pvl::audioOutput();
    quint32 device = 0;
    output.defaultOutputDevice(&device);
    if (!device) {
        PVLLog(kSystemLog, "Cannot find default output device!");
        return;
    }
    // The overall volume, else channel 2.
    const int element =
        output.hasVolumeElement(device, pvl::AudioOutput::kMainElement) ? pvl::AudioOutput::kMainElement : 2;
    if (const quint64 handle = output.addVolumeListener(device, element, &PVLVolumeListener))
        m_listeners << handle;
    m_listenedDevice = device;
}

// The list is emptied before the handles are removed, so a second call finds nothing to do.
void PVLVolumeSliderWidget::stopMasterVolumeChangeNotification()
{
    // Off the device the listener was added to, whichever device is the default now.
    for (const quint64 handle : std::exchange(m_listeners, {}))
        pvl::audioOutput().removeVolumeListener(handle);
    m_listenedDevice = 0;
}
