#pragma once

#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "widgets/PVLSliderWidget.h"

#include <atomic>
#include <memory>

// The volume slider of the bar (type 636): shows and sets the volume of the default
// output device. Moving the knob sets the volume and reports the movement (Part of the
// slider base); changes made elsewhere move the knob, except within 0.5 s of the user's
// own movement. The output's volume listener (on the output's own thread) posts
// "PVLVolumeChangedNotification"; a 10-second timer refreshes the knob as well and
// moves the listener to a new default device. Main thread, except the listener and the
// time check of volumeChanged().
class PVLVolumeSliderWidget : public PVLSliderWidget
{
    Q_OBJECT
public:
    static constexpr qint64 kType = 636;
    static constexpr const char* kVolumeChangedNotification = "PVLVolumeChangedNotification";
    static constexpr double kRefreshInterval = 10;
    // Changes within this many seconds of the user's movement leave the knob alone.
    static constexpr double kSuppression = 0.5;

    explicit PVLVolumeSliderWidget(Gesture* row);
    PVLVolumeSliderWidget(Gesture* row, PVLWidgetEnvironment& env);
    ~PVLVolumeSliderWidget() override;

    // When the user last moved the knob (absolute time); 0 until then.
    double lastSliderMovement() const { return m_shared->lastSliderMovement.load(); }
    // The device the listener was added to (0: none).
    quint32 listenedDevice() const { return m_listenedDevice; }

    void sliderMoved(QSlider* sender) override;
    // Refreshes the knob 0.01 s later on the main queue, unless the user moved it within
    // the last 0.5 s. Any thread.
    void volumeChanged();
    void startMasterVolumeChangeNotification();
    void stopMasterVolumeChangeNotification();

    // The listener the output calls: reads the element's volume and, when that works,
    // posts "PVLVolumeChangedNotification".
    static void PVLVolumeListener(quint32 device, int element);

protected:
    void viewDidLoad() override;

private:
    // What the other threads reach: the time of the last movement and, on the main
    // thread only, the widget while it lives.
    struct Shared
    {
        std::atomic<double> lastSliderMovement{0};
        PVLVolumeSliderWidget* owner = nullptr;
    };
    static void volumeChanged(const std::shared_ptr<Shared>& shared);
    void refresh();

    std::shared_ptr<Shared> m_shared;
    quint32 m_listenedDevice = 0;
    QList<quint64> m_listeners;
    pvl::Timer m_updateTimer;
    pvl::ScopedObserver m_observer;
};
