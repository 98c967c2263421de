/*
 * Fetches forecasts as JSON and shares each answer among callers. currentWeatherForLocation()
 * replaces a position by a cached neighbour's, builds a key from position and unit selector, and
 * then serves the cached document, queues the caller or starts a GET. completed() stores a good
 * document or forgets the request's time, then answers the caller and those waiting. Times,
 * documents and waiting blocks share that key; a time without a document means the request is
 * still out.
 */
#include "widgets/PVLWeatherService.h"

#include "app/PVLLog.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <cmath>

namespace {

PVLWeatherService* g_shared = nullptr;

} // namespace

// ---- the network ------------------------------------------------------------------------

PVLNetworkWeatherHTTPClient::PVLNetworkWeatherHTTPClient() : m_manager(std::make_unique<QNetworkAccessManager>()) { }

// Defined here because the header only declares QNetworkAccessManager, and the unique_ptr needs
// the full type to delete it.
PVLNetworkWeatherHTTPClient::~PVLNetworkWeatherHTTPClient() = default;

void PVLNetworkWeatherHTTPClient::get(const QUrl& url, const Headers& headers, Done done)
{
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkReply* reply = m_manager->get(request);
    // A body that outgrows the limit ends the transfer; it counts as no response.
    auto tooLarge = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, tooLarge](qint64 received, qint64 total) {
        // The total is -1 while the length is unknown, so the bytes received are checked as well.
        if (received > kMaxBodyBytes || total > kMaxBodyBytes) {
            *tooLarge = true;
            // The flag is set first because abort() emits finished(), whose handler reads it.
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, tooLarge, done = std::move(done)] {
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // The status attribute is missing when no HTTP response came. An error status such as 404
        // is valid and goes on to done with its body.
        if (*tooLarge || !status.isValid()) {
            // Why no answer came (an untrusted certificate, a refused connection); the
            // message names the address, never the request's headers.
            PVLLog("tb", "weather request failed: %1",
                   *tooLarge ? QStringLiteral("the answer is too large") : reply->errorString());
            done(0, {});
            return;
        }
        // One byte more than the limit tells a full body from an oversized one: 1048576 bytes
        // pass, 1048577 do not.
        const QByteArray body = reply->read(kMaxBodyBytes + 1);
        if (body.size() > kMaxBodyBytes) {
            done(0, {});
            return;
        }
        done(status.toInt(), body);
    });
}

// ---- the service ------------------------------------------------------------------------

PVLWeatherService* PVLWeatherService::sharedInstance()
{
    if (!g_shared)
        g_shared = new PVLWeatherService;
    return g_shared;
}

void PVLWeatherService::resetSharedInstance()
{
    // Destroying the service also ends m_alive, so replies still on their way are dropped without
    // calling their blocks.
    delete g_shared;
    g_shared = nullptr;
}

PVLWeatherService::PVLWeatherService()
{
    PVLLog("loc", "init x");
}

PVLWeatherHTTPClient& PVLWeatherService::client()
{
    if (m_client)
        return *m_client;
    if (!m_ownClient)
        m_ownClient = std::make_unique<PVLNetworkWeatherHTTPClient>();
    return *m_ownClient;
}

QString PVLWeatherService::unitWord(qint64 useFahrenheit)
{
    if (useFahrenheit == 0)
        return QStringLiteral("si");
    // Only the metric system gives "si"; a locale with UK imperial measures gets "us".
    if (useFahrenheit == 2)
        return QLocale().measurementSystem() == QLocale::MetricSystem ? QStringLiteral("si") : QStringLiteral("us");
    return QStringLiteral("us");
}

QUrl PVLWeatherService::forecastURL(const QString& base, const QString& location, const QString& units)
{
    const QUrl root(base.trimmed(), QUrl::StrictMode);
    // The path is appended to the base as text, so a query or fragment in the base would swallow
    // it.
    if (!root.isValid() || root.scheme() != QLatin1String("https") || root.host().isEmpty() || root.hasQuery() ||
        root.hasFragment() || !root.userInfo().isEmpty())
        return {};
    // The trailing slash goes because the appended text brings its own. Location "52.5,13.4" with
    // "si" adds "/forecast/52.5,13.4?units=si&exclude=minutely,hourly,alerts"; a slash inside a
    // location becomes %2F.
    QByteArray path = root.toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash);
    // The location is one path segment whatever it holds.
    path += "/forecast/" + QUrl::toPercentEncoding(location, ",") + "?units=" + units.toLatin1() +
        "&exclude=minutely,hourly,alerts";
    return QUrl::fromEncoded(path, QUrl::StrictMode);
}

// Builds a trial URL with a placeholder position, so the answer follows the same rules as a real
// request; nothing is sent.
bool PVLWeatherService::hasForecastService()
{
    const QString base = pvl::UserDefaults::standard().stringForKey(QLatin1String(kServiceURLKey));
    return forecastURL(base, QStringLiteral("0,0"), QStringLiteral("si")).isValid();
}

// The haversine formula on a sphere. One degree of latitude gives about 111195 m, so the 1000 m
// reach is about 0.009 degrees.
double PVLWeatherService::distanceMetres(double lat1, double lon1, double lat2, double lon2)
{
    constexpr double kEarthRadius = 6371009;
    constexpr double kRad = M_PI / 180;
    const double dLat = (lat2 - lat1) * kRad;
    const double dLon = (lon2 - lon1) * kRad;
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
        std::cos(lat1 * kRad) * std::cos(lat2 * kRad) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * kEarthRadius * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}

void PVLWeatherService::currentWeatherForLocation(const QString& locationIn, qint64 useFahrenheit, Reply replyBlock,
                                                  qint64 count)
{
    Q_UNUSED(count);
    if (locationIn.isEmpty()) {
        if (replyBlock)
            replyBlock(QVariantMap());
        return;
    }
    QString location = locationIn;
    const QStringList parts = location.split(QLatin1Char(','));
    bool latOk = false, lonOk = false;
    const double lat = parts.constFirst().toDouble(&latOk);
    const double lon = parts.constLast().toDouble(&lonOk);
    if (latOk && lonOk && std::isfinite(lat) && std::isfinite(lon)) {
        // The last cached position (in the order cached) within reach stands for this one,
        // written as in its key, so that the request finds that key's document.
        for (const QString& key : std::as_const(m_resultOrder)) {
            const QStringList k = key.split(QLatin1Char(','));
            if (k.size() != 3)
                continue;
            bool ok1 = false, ok2 = false;
            const double kLat = k.at(0).toDouble(&ok1);
            const double kLon = k.at(1).toDouble(&ok2);
            // The selector in the key is not compared: a position cached for selector 0 also
            // stands for one asked with 2. From 52.520 to 52.525 on one meridian is about 556 m,
            // so the cached spelling is taken.
            if (ok1 && ok2 && distanceMetres(lat, lon, kLat, kLon) < kProximityMetres)
                location = k.at(0) + QLatin1Char(',') + k.at(1);
        }
    }
    const QString key = QStringLiteral("%1,%2").arg(location).arg(useFahrenheit);
    const double now = pvl::clock().absoluteTime();
    const double since = now - m_requestTiming.value(key, 0);
    if (since < kReuseWindow) {
        if (!replyBlock)
            return;
        // While an expired document is being fetched anew, its time is already fresh, so callers
        // get the old document at once; callers wait only when there is none.
        const auto cached = m_requestResults.constFind(key);
        if (cached != m_requestResults.constEnd())
            replyBlock(cached.value());
        else
            m_waitingBlocks[key].append(std::move(replyBlock));
        return;
    }

    const QString base = pvl::UserDefaults::standard().stringForKey(QLatin1String(kServiceURLKey));
    const QUrl url = forecastURL(base, location, unitWord(useFahrenheit));
    // No time is recorded here, so the first call after the setting is filled in goes to the
    // network.
    if (!url.isValid()) {
        if (!m_noServiceLogged)
            PVLLog("tb", "no forecast service: %1 is not set to an https address", QString::fromLatin1(kServiceURLKey));
        m_noServiceLogged = true;
        if (replyBlock)
            replyBlock(QVariantMap());
        return;
    }
    // Recorded before the request starts, so that later calls join it. A client answering inside
    // get() also needs this order: after a failure, completed() must remove the time last.
    m_requestTiming.insert(key, now);
    PVLWeatherHTTPClient::Headers headers;
    const QString secret = pvl::UserDefaults::standard().stringForKey(QLatin1String(kServiceKeyKey));
    if (!secret.isEmpty())
        headers.append({QByteArrayLiteral("Authorization"), "Bearer " + secret.toUtf8()});
    PVLLog("tb", "requesting weather data");
    // The reply may arrive after the service is gone; the weak pointer is checked before this is
    // used.
    client().get(url, headers,
                 [this, alive = std::weak_ptr<int>(m_alive), key,
                  replyBlock = std::move(replyBlock)](int status, const QByteArray& body) {
                     if (alive.lock())
                         completed(key, replyBlock, status, body);
                 });
}

void PVLWeatherService::completed(const QString& key, const Reply& replyBlock, int status, const QByteArray& body)
{
    std::optional<QVariantMap> answer;
    if (status == 200) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(body, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            qInfo("parseError %s",
                  qPrintable(error.error != QJsonParseError::NoError ? error.errorString()
                                                                     : QStringLiteral("not an object")));
            // Without its time the key counts as not asked, so the next call sends a new request
            // instead of waiting. An earlier document stays stored.
            m_requestTiming.remove(key);
        } else {
            answer = document.object().toVariantMap();
            storeResult(key, *answer);
        }
    } else {
        qInfo("Error");
        m_requestTiming.remove(key);
        answer = QVariantMap();
    }
    // Taken out before any block runs, so a block that asks for the same key again joins a new
    // list and is not called twice.
    const QList<Reply> waiting = m_waitingBlocks.take(key);
    if (replyBlock)
        replyBlock(answer);
    for (const Reply& block : waiting)
        if (block)
            block(answer);
}

void PVLWeatherService::storeResult(const QString& key, const QVariantMap& document)
{
    m_requestResults.insert(key, document);
    // A refreshed key moves to the newest end and stays in the list once.
    m_resultOrder.removeAll(key);
    m_resultOrder.append(key);
    while (m_resultOrder.size() > kMaxCachedPositions) {
        const QString oldest = m_resultOrder.takeFirst();
        m_requestResults.remove(oldest);
        // Blocks waiting mean that a request for this key is still out; keeping its time lets
        // further callers join it instead of sending a second one.
        if (!m_waitingBlocks.contains(oldest))
            m_requestTiming.remove(oldest);
    }
}
