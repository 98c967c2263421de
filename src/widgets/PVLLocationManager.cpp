/*
 * Answers callers who want a text filled with the current position, sharing one best fix among
 * them. A request is stored under a number and tried at once; the held fix, a refusal or a timeout
 * ends it, otherwise the clock tries it again. The first attempt that is not refused attaches the
 * provider, whose callbacks then improve the held fix or end the waiting requests. A fix that is
 * accurate enough stops the provider, and a timer starts it again later.
 */
#include "widgets/PVLLocationManager.h"

#include "app/PVLLog.h"

#include <QDateTime>
#include <QSysInfo>
#include <QTimeZone>

#include <cstdio>
#include <vector>

namespace {

PVLLocationManager* g_shared = nullptr;

// As C's printf writes "%f".
QString number(double v)
{
    char text[400];
    // Six decimals, so 52.5 becomes "52.500000". The longest finite double takes 317 characters,
    // which fits the buffer.
    std::snprintf(text, sizeof text, "%f", v);
    return QString::fromLatin1(text);
}

} // namespace

PVLLocationManager* PVLLocationManager::sharedInstance()
{
    if (!g_shared)
        g_shared = new PVLLocationManager;
    return g_shared;
}

void PVLLocationManager::resetSharedInstance()
{
    delete g_shared;
    g_shared = nullptr;
}

PVLLocationManager::PVLLocationManager()
{
    PVLLog("loc", "init");
    qInfo("start updating");
}

PVLLocationManager::~PVLLocationManager()
{
    // The restart timer's callback holds a bare this, so it must not outlive the object; retries
    // check m_alive instead.
    m_restartTimer.cancel();
    if (m_managerCreated)
        pvl::locationProvider().setDelegate({});
}

void PVLLocationManager::startUpdatingLocation()
{
    if (m_managerCreated)
        pvl::locationProvider().startUpdatingLocation();
}

void PVLLocationManager::currentLocationWithFormat(const QString& format, Reply replyBlock, int count)
{
    const quint64 request = ++m_nextRequest;
    // Stored before the first attempt, since attempt and answer both look the request up by its
    // number.
    m_waiting.emplace(request, Request{format, std::move(replyBlock)});
    attempt(request, count);
}

void PVLLocationManager::attempt(quint64 request, int count)
{
    const auto it = m_waiting.find(request);
    if (it == m_waiting.end())
        return; // answered already (a failure of the provider)
    pvl::LocationProvider& provider = pvl::locationProvider();
    // Checked on each attempt and before the held fix, so access withdrawn while a request polls
    // still ends it with "perm".
    if (provider.authorizationStatus() == pvl::LocationProvider::Authorization::Denied) {
        answer(request, QStringLiteral("perm"));
        return;
    }
    if (m_managerCreated) {
        // Only a new request wakes the provider, which may have been stopped after a good fix;
        // retries leave it alone.
        if (count == 0)
            provider.startUpdatingLocation();
    } else {
        m_managerCreated = true;
        provider.setDelegate({[this](const pvl::LocationFix& fix) { didUpdateLocation(fix); },
                              [this](int code, const QString& message) { didFailWithError(code, message); }});
        provider.startUpdatingLocation();
    }
    if (m_bestEffortAtLocation) {
        answer(request, filledFormat(it->second.format, *m_bestEffortAtLocation));
        return;
    }
    if (count > kMaxRetries) {
        answer(request, QStringLiteral("n/a"));
        return;
    }
    pvl::clock().callAfter(kRetryInterval, [this, alive = std::weak_ptr<int>(m_alive), request, count] {
        if (alive.lock())
            attempt(request, count + 1);
    });
}

void PVLLocationManager::answer(quint64 request, const QString& text)
{
    const auto it = m_waiting.find(request);
    if (it == m_waiting.end())
        return;
    Reply reply = std::move(it->second.reply);
    m_waiting.erase(it);
    // Always on a later turn of the main queue, never inside the caller's call.
    pvl::clock().callAfter(0, [reply = std::move(reply), text] {
        if (reply)
            reply(text);
    });
}

QString PVLLocationManager::filledFormat(const QString& format, const pvl::LocationFix& fix)
{
    // The timestamp is in seconds and the text in UTC, hence the fixed offset: 0 gives "1970-01-01
    // 00:00:00 +0000".
    const QString time = QDateTime::fromMSecsSinceEpoch(qint64(fix.timestamp * 1000), Qt::UTC)
                             .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
    QString out = format;
    out.replace(QLatin1String("{LAT}"), number(fix.latitude));
    out.replace(QLatin1String("{LON}"), number(fix.longitude));
    out.replace(QLatin1String("{ALT}"), number(fix.altitude));
    out.replace(QLatin1String("{SPD}"), number(fix.speed));
    out.replace(QLatin1String("{DIR}"), number(fix.course));
    out.replace(QLatin1String("{HAC}"), number(fix.horizontalAccuracy));
    out.replace(QLatin1String("{VAC}"), number(fix.verticalAccuracy));
    out.replace(QLatin1String("{TIME}"), time);
    out.replace(QLatin1String("{HOST}"), QSysInfo::machineHostName());
    return out;
}

void PVLLocationManager::didUpdateLocation(const pvl::LocationFix& fix)
{
    if (fix.horizontalAccuracy < 0)
        return;
    // Normally the smaller accuracy radius wins, so a 90 m fix does not displace a held 20 m one.
    // If the held fix dates from second 1000 and it is now second 4700, its age of 3700 exceeds
    // 3600 and a 90 m fix from second 4690 takes over.
    const bool stale = m_bestEffortAtLocation &&
        pvl::clock().now() - m_bestEffortAtLocation->timestamp > kStaleFixAge &&
        fix.timestamp > m_bestEffortAtLocation->timestamp;
    if (!m_bestEffortAtLocation || m_bestEffortAtLocation->horizontalAccuracy > fix.horizontalAccuracy || stale)
        m_bestEffortAtLocation = fix;
    // Tests the held fix, not the one just delivered: at 100 m or better the updates pause for an
    // hour. Cancelling the old timer keeps a single restart pending.
    if (kDesiredAccuracy >= m_bestEffortAtLocation->horizontalAccuracy) {
        pvl::locationProvider().stopUpdatingLocation();
        m_restartTimer.cancel();
        m_restartTimer = pvl::clock().callAfter(kRestartAfter, [this] { startUpdatingLocation(); });
    }
}

void PVLLocationManager::didFailWithError(int code, const QString& message)
{
    if (code != pvl::LocationProvider::kErrorLocationUnknown)
        qInfo("[error code] != kCLErrorLocationUnknown: %s", qPrintable(message));
    qInfo("Error: %s", qPrintable(message));
    const bool denied = pvl::locationProvider().authorizationStatus() == pvl::LocationProvider::Authorization::Denied;
    // The numbers are copied first because answer erases from m_waiting, which would break a loop
    // over the map itself.
    std::vector<quint64> waiting;
    for (const auto& entry : m_waiting)
        waiting.push_back(entry.first);
    for (const quint64 request : waiting)
        answer(request, denied ? QStringLiteral("perm") : QString());
}
