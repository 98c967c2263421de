#pragma once

#include "platform/core/Clock.h"
#include "platform/location/LocationProvider.h"
#include "scripting/PVLScriptingServices.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

// The location service of the weather widget and the "get_location" command: it holds
// the most accurate fix the system's location provider delivered and answers a caller's
// format filled with it ("{LAT}", "{LON}", "{ALT}", "{SPD}", "{DIR}", "{HAC}", "{VAC}",
// "{TIME}", "{HOST}"), always later on the main queue. Without a fix a request polls
// every 0.33 s and answers "n/a" after its 30th retry (9.9 s); "perm" when access is
// refused. Every request is answered exactly once: a provider failure answers the
// requests still waiting with the empty string (or "perm" when it was a refusal). A held
// fix older than an hour yields to any valid newer fix. Main thread.
class PVLLocationManager : public PVLLocationSource
{
public:
    using Reply = std::function<void(const QString&)>;

    static constexpr double kRetryInterval = 0.33;
    static constexpr int kMaxRetries = 29;
    static constexpr double kRestartAfter = 3600;
    static constexpr double kDesiredAccuracy = 100;
    // A held fix older than this is replaced by any valid newer fix.
    static constexpr double kStaleFixAge = 3600;

    static PVLLocationManager* sharedInstance();
    // Tests: drops the shared instance (the next call makes a new one).
    static void resetSharedInstance();
    ~PVLLocationManager() override;

    // count: 0 from callers; the service counts its own retries.
    void currentLocationWithFormat(const QString& format, Reply replyBlock, int count);
    void currentLocationWithFormat(const QString& format, std::function<void(const QString&)> reply) override
    {
        currentLocationWithFormat(format, std::move(reply), 0);
    }
    // Starts (or restarts) the provider's updates; nothing before the first request.
    void startUpdatingLocation() override;

    // The provider's callbacks.
    void didUpdateLocation(const pvl::LocationFix& fix);
    void didFailWithError(int code, const QString& message);

    const std::optional<pvl::LocationFix>& bestEffortAtLocation() const { return m_bestEffortAtLocation; }
    // The format filled in from a fix.
    static QString filledFormat(const QString& format, const pvl::LocationFix& fix);

private:
    PVLLocationManager();
    // One caller's request, from its first attempt until it is answered.
    void attempt(quint64 request, int count);
    void answer(quint64 request, const QString& text);

    struct Request
    {
        QString format;
        Reply reply;
    };
    bool m_managerCreated = false;
    std::optional<pvl::LocationFix> m_bestEffortAtLocation;
    std::map<quint64, Request> m_waiting;
    quint64 m_nextRequest = 0;
    pvl::Timer m_restartTimer;
    // Retries scheduled on the clock hold this weakly.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
