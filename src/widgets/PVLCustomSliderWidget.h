#pragma once

#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "widgets/PVLSliderWidget.h"

// The script slider of the bar (type 638): a value script of the item settings
// ("PVLTouchBarAppleScriptString", JavaScript when "PVLScriptType" is set) places the
// knob (at creation, on a refresh timer, after a settings reload and on the scripting
// command "refresh_widget"); the trigger's handler script (its action text, JavaScript
// for the actions 252 and 253) has its handler "pvlWidgetSliderMoved" called with the
// rounded value when the knob has moved more than "PVLTouchBarSliderTriggerPercentage",
// reaches either end, or a side button steps it. Script replies come on the runners'
// threads and hop to the main thread. Main thread.
class PVLCustomSliderWidget : public PVLSliderWidget
{
    Q_OBJECT
public:
    static constexpr qint64 kType = 638;

    explicit PVLCustomSliderWidget(Gesture* row);
    PVLCustomSliderWidget(Gesture* row, PVLWidgetEnvironment& env);
    ~PVLCustomSliderWidget() override;

    double slidingChangeTriggerPercentage() const { return m_triggerPercentage; }
    double lastSliderTriggerPosition() const { return m_lastPosition; }
    // Whether a refresh timer runs, and its interval.
    bool hasUpdateTimer() const { return m_updateTimer.isValid(); }
    double updateInterval() const { return m_interval; }

    // The value script's run; its reply places the knob.
    void runScript() override;
    void runScriptIfTriggeredExternally(const QString& uuid);
    // A reply of the value script: the number it begins with (0 for none, or for one
    // that is not finite), the knob clamped to 0...1, the number kept unclamped.
    void takeValueReply(const QString& reply);
    static double numberOfReply(const QString& reply);

    double sliderStringValue() const { return sliderValueRounded(); }
    void sliderMoved(QSlider* sender) override;
    void decreaseSliderValue() override;
    void increaseSliderValue() override;
    bool updateJSON(const QString& uniqueIdentifier) override;

private:
    // Reads the percentage and the interval, and (re)starts the one refresh timer.
    void readSettings();
    void callHandler();
    void step(double direction);

    double m_triggerPercentage = 0;
    double m_lastPosition = 0;
    double m_interval = 0;
    pvl::Timer m_updateTimer;
    pvl::ScopedObserver m_refreshObserver;
};
