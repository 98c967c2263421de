#pragma once

#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "touchbar/PVLTouchBarButton.h"
#include "widgets/PVLDateFormatter.h"

#include <memory>

// The date and time widget of the bar (type 633): a button whose title is the current
// time in the item's date pattern ("PVLTouchBarDateFormat", one or two lines), in the
// item's zone (a zone name, "System Time Zone", or a fixed GMT offset stored as hours +
// 1000) and the user's language. It re-formats every second when the pattern shows
// seconds, else every 5 s, on a timer aligned to the whole second of the program's clock,
// and starts over when the system's zone changes. Main thread.
class PVLDateTimeWidgetButton : public PVLTouchBarButton
{
    Q_OBJECT
public:
    static constexpr qint64 kType = 633;
    static constexpr const char* kSystemTimeZone = "System Time Zone";

    // The bar's factory for the type; the bar sets the tap target.
    static std::unique_ptr<PVLTouchBarButton> widgetWithGesture(Gesture* row);
    ~PVLDateTimeWidgetButton() override;

    // The system's zone changed: formatters and timer afresh.
    void timeZoneChanged();
    // Chooses pattern and zone from the settings and starts.
    void initializeWidget();
    // zone: hours + 1000 (used without a location); location: a zone name, "System Time
    // Zone", or empty.
    void startTime(const QString& format, double zone, const QString& location);
    void updateTime();

    double updateInterval() const { return m_updateInterval; }
    bool hasUpdateTimer() const { return m_updateTimer.isValid(); }
    QString currentValue() const { return m_currentValue; }
    bool hasSecondLine() const { return m_dateFormatterLine2 != nullptr; }

private:
    PVLDateTimeWidgetButton() = default;

    std::unique_ptr<PVLDateFormatter> m_dateFormatter;
    std::unique_ptr<PVLDateFormatter> m_dateFormatterLine2;
    pvl::Timer m_updateTimer;
    pvl::Timer m_alignTimer;
    double m_updateInterval = 0;
    QString m_currentValue;
    pvl::ScopedObserver m_zoneObserver;
};
