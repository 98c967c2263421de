#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;

// The weather service's way to the network: one GET with headers; done is called once, on
// the main thread, with the HTTP status (0 without a response) and the body. Bodies over
// kMaxBodyBytes are cut off and reported with status 0.
class PVLWeatherHTTPClient
{
public:
    static constexpr qint64 kMaxBodyBytes = qint64(1) << 20;
    using Headers = QList<std::pair<QByteArray, QByteArray>>;
    using Done = std::function<void(int status, const QByteArray& body)>;

    virtual ~PVLWeatherHTTPClient() = default;
    virtual void get(const QUrl& url, const Headers& headers, Done done) = 0;
};

// The program's: Qt's network access on the main thread.
class PVLNetworkWeatherHTTPClient : public PVLWeatherHTTPClient
{
public:
    PVLNetworkWeatherHTTPClient();
    ~PVLNetworkWeatherHTTPClient() override;
    void get(const QUrl& url, const Headers& headers, Done done) override;

private:
    std::unique_ptr<QNetworkAccessManager> m_manager;
};

// Forecasts for a position from the forecast service whose https base is the setting
// "PVLWeatherServiceURL" (none by default: every request answers an empty dictionary, and
// the log says so once); the setting "PVLWeatherServiceKey", when set, goes along as
// "Authorization: Bearer <key>" and nowhere else. The last good document of each position
// and unit selector is served for 1980 s after its request started; a position within
// 1000 m of a cached one counts as that one; requests for a position already on the
// network wait for its answer. At most 64 positions are kept (the oldest go first).
// Everything, completions included, runs on the main thread.
class PVLWeatherService
{
public:
    // The document, an empty dictionary (no location, no service, a failed request), or no
    // value (the answer was not a JSON object).
    using Reply = std::function<void(const std::optional<QVariantMap>& forecast)>;

    static constexpr double kReuseWindow = 1980;
    static constexpr double kProximityMetres = 1000;
    static constexpr int kMaxCachedPositions = 64;
    static constexpr const char* kServiceURLKey = "PVLWeatherServiceURL";
    static constexpr const char* kServiceKeyKey = "PVLWeatherServiceKey";

    static PVLWeatherService* sharedInstance();
    // Whether kServiceURLKey names a forecast service (an https address) to ask.
    static bool hasForecastService();
    // Tests: drops the shared instance.
    static void resetSharedInstance();
    // The network; the program's own when none is set (not owned).
    void setHTTPClient(PVLWeatherHTTPClient* client) { m_client = client; }

    // location: latitude and longitude joined by a comma; useFahrenheit: the unit selector
    // (0 metric, 2 the locale's units, anything else US units). count is ignored.
    void currentWeatherForLocation(const QString& location, qint64 useFahrenheit, Reply replyBlock, qint64 count);

    // The request's URL for a location and unit word; invalid without a usable base.
    static QUrl forecastURL(const QString& base, const QString& location, const QString& units);
    // "si" or "us" for a unit selector.
    static QString unitWord(qint64 useFahrenheit);
    // Great-circle distance in metres.
    static double distanceMetres(double lat1, double lon1, double lat2, double lon2);

    const QHash<QString, double>& requestTiming() const { return m_requestTiming; }
    const QHash<QString, QVariantMap>& requestResults() const { return m_requestResults; }
    int waitingCount(const QString& key) const { return int(m_waitingBlocks.value(key).size()); }

private:
    PVLWeatherService();
    void completed(const QString& key, const Reply& replyBlock, int status, const QByteArray& body);
    void storeResult(const QString& key, const QVariantMap& document);
    PVLWeatherHTTPClient& client();

    QHash<QString, double> m_requestTiming;
    QHash<QString, QVariantMap> m_requestResults;
    // Keys of the cached documents, oldest first.
    QStringList m_resultOrder;
    QHash<QString, QList<Reply>> m_waitingBlocks;
    PVLWeatherHTTPClient* m_client = nullptr;
    std::unique_ptr<PVLNetworkWeatherHTTPClient> m_ownClient;
    bool m_noServiceLogged = false;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
