#pragma once

#include "app/startup/PVLEngine.h"
#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "widgets/PVLSliderWidget.h"

// The brightness slider of the bar (type 637): shows the brightness of the built-in
// display (or, while the control key is held, of the external ones) and sets it when the
// knob moves. With only one display in use every display qualifies. The knob follows the
// system's brightness changes and a 5-second refresh; the side buttons run the
// brightness actions (29 down, 28 up). Main thread.
class PVLBrightnessSlider : public PVLSliderWidget
{
    Q_OBJECT
public:
    static constexpr qint64 kType = 637;
    static constexpr double kRefreshInterval = 5;
    // The slider sets at most this many displays.
    static constexpr int kMaxDisplays = 8;

    explicit PVLBrightnessSlider(Gesture* row);
    PVLBrightnessSlider(Gesture* row, PVLWidgetEnvironment& env);
    ~PVLBrightnessSlider() override;

    void sliderMoved(QSlider* sender) override;
    void decreaseSliderValue() override;
    void increaseSliderValue() override;
    // The knob from the current brightness, 0.1 s later (not while control is held).
    void updateBrightness();
    static float brightnessForDisplay(quint32 display);
    // The brightness of the first active display that qualifies; 0 when none does or
    // the list cannot be read.
    static float brightnessForBuiltInDisplay();

    // Whether the control key is held now (the control flag of the current event state).
    static bool controlKeyHeld();

protected:
    void viewDidLoad() override;

private:
    void sideButton(qint64 action);

    pvl::Timer m_updateTimer;
    pvl::ScopedObserver m_observer;
};

// Copies the built-in display's brightness to every active display whenever a
// brightness or the display arrangement changes, and once when made. Without a built-in
// display whose brightness can be read it changes nothing; displays already at the value
// are left alone, so its own writes do not start it again. Main thread.
class PVLScreenBrightnessSynchronizer : public PVLEngine
{
public:
    PVLScreenBrightnessSynchronizer();
    ~PVLScreenBrightnessSynchronizer() override;

    QString description() const override { return QStringLiteral("brightness synchronizer"); }

    void brightnessChanged();
    void syncBrightness();
    void setNewBrightness(float value);
    // The brightness of the first active built-in display; none without one or when it
    // cannot be read.
    static std::optional<float> brightnessForBuiltInDisplay();

private:
    pvl::ScopedObserver m_brightnessObserver;
    pvl::ScopedObserver m_screensObserver;
};
