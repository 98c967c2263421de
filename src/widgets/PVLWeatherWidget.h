#pragma once

#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "touchbar/PVLTouchBarButton.h"

#include <QImage>
#include <QString>
#include <QVariantMap>

#include <optional>

// The weather widget of the bar (type 651): a button with the forecast of one day, or the
// current conditions, for a fixed position ("PVLTouchBarWeatherLatLon") or the machine's
// ("PVLTouchBarWeatherAutoLocation", through the location service), as a title built from
// the item's format ("PVLTouchBarWeatherFormat") with condition and moon emoji or the
// user's own condition images. It loads every 900 s, when the network becomes reachable,
// when its settings change, and 6 s after a load that brought nothing usable. Main thread.
class PVLWeatherWidget : public PVLTouchBarButton
{
    Q_OBJECT
public:
    static constexpr qint64 kType = 651;
    static constexpr double kUpdateInterval = 900;
    static constexpr double kRetryInterval = 6;
    // The reachability monitor's change notification; its user information holds "status":
    // 0 not reachable, 1 through Wi-Fi or Ethernet, 2 through a cellular interface.
    static constexpr const char* kReachabilityChanged = "PVLReachabilityChanged";

    explicit PVLWeatherWidget(Gesture* row);
    ~PVLWeatherWidget() override;

    bool updateJSON(const QString& uniqueIdentifier) override;
    void reachabilityChanged(const pvl::Notification& notification);
    void loadWeatherData();
    void updateWeatherDisplay(const std::optional<QVariantMap>& forecast);

    QString locationCoordinates() const { return m_locationCoordinates; }
    bool autoLocation() const { return m_autoLocation; }
    qint64 useFahrenheit() const { return m_useFahrenheit; }
    bool weatherLoaded() const { return m_weatherLoaded; }
    bool retryPending() const { return m_updateErrorTimer.isValid(); }

    // The emoji of a condition name and of a moon phase.
    static QString conditionEmoji(const QString& condition);
    static QString moonEmoji(float moonPhase);
    // The user's image for the condition from the trigger's first attached file; null
    // when there is none.
    static QImage conditionImage(const Gesture* row, const QString& condition);

private:
    void readSettings();
    void requestWeather(const QString& position, bool onlyDictionaries);
    void showMessage(const QString& text);

    QString m_locationCoordinates;
    bool m_autoLocation = false;
    qint64 m_useFahrenheit = 0;
    bool m_weatherLoaded = false;
    pvl::Timer m_updateTimer;
    pvl::Timer m_updateErrorTimer;
    pvl::ScopedObserver m_reachabilityObserver;
};

// Starts the reachability monitor (once): Qt's network information, posting
// PVLWeatherWidget::kReachabilityChanged on each change.
void PVLStartReachabilityMonitor();
