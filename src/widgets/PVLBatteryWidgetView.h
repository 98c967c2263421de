#pragma once

#include "platform/core/Clock.h"
#include "touchbar/PVLTouchBarButton.h"

#include <memory>

// The battery widget of the bar (type 632): a button with the charge in percent, the
// time left (on battery) or to full charge (charging), or both, and a battery icon by
// charge and power state, as template images that take the text colour. It reads the
// program's power sources when they report a change and every 7 s. Main thread.
class PVLBatteryWidgetView : public PVLTouchBarButton
{
    Q_OBJECT
public:
    static constexpr qint64 kType = 632;
    static constexpr double kUpdateInterval = 7;
    static constexpr double kUpdateTolerance = 20;
    static constexpr const char* kEmptyIcon = "303-EmptyBattery";
    static constexpr const char* kHalfIcon = "304-HalfBattery";
    static constexpr const char* kFullIcon = "305-FullBattery";
    static constexpr const char* kChargingIcon = "306-ChargingBattery";

    // The bar's factory for the type; the bar sets the tap target.
    static std::unique_ptr<PVLTouchBarButton> widgetWithGesture(Gesture* row);
    ~PVLBatteryWidgetView() override;

    // Installs the change report and the timer (once) and reads at once.
    void startMonitoring();
    // Reads the power sources and sets title and icon.
    void updateStatusItem();
    // The width rule: nothing while charging with "PVLTouchBarBatteryHideOnCharging",
    // else the title and icon (and the padding), 30 points high.
    void sizeToFit();

    bool showPercentage() const { return m_showPercentage; }
    bool showRemainingTime() const { return m_showRemainingTime; }
    bool hideBatteryIcon() const { return m_hideBatteryIcon; }
    bool currentlyCharging() const { return m_currentlyCharging; }
    qint64 currentPercent() const { return m_currentPercent; }
    // The name of the icon shown; empty when none.
    QString iconName() const { return m_iconName; }

private:
    PVLBatteryWidgetView() = default;

    QString titleFor(qint64 hours, qint64 minutes) const;
    QString placeholderTitle() const;
    void setIconNamed(const char* name);
    void scheduleResize();

    bool m_showPercentage = false;
    bool m_showRemainingTime = false;
    bool m_hideBatteryIcon = false;
    bool m_currentlyCharging = false;
    qint64 m_currentPercent = 0;
    bool m_initialized = false;
    bool m_resizeScheduled = false;
    int m_changeObserver = 0;
    QString m_iconName;
    pvl::Timer m_updateTimer;
    pvl::Timer m_resizeTimer;
};
