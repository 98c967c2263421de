/*
 * Puts together the image host's settings from the build's macros and the user's own client id,
 * and builds HTTPS addresses from them. A configuration set with setCurrent replaces all of it.
 * The override is kept under a mutex and handed out as a copy, so callers hold no lock.
 */
#include "capture/PVLImageHostConfiguration.h"

#include "platform/core/UserDefaults.h"

#include <mutex>

#ifndef PVL_IMAGE_HOST_API_HOST
#define PVL_IMAGE_HOST_API_HOST ""
#endif
#ifndef PVL_IMAGE_HOST_GATEWAY_HOST
#define PVL_IMAGE_HOST_GATEWAY_HOST ""
#endif
#ifndef PVL_IMAGE_HOST_CLIENT_ID
#define PVL_IMAGE_HOST_CLIENT_ID ""
#endif
#ifndef PVL_IMAGE_HOST_CLIENT_SECRET
#define PVL_IMAGE_HOST_CLIENT_SECRET ""
#endif
#ifndef PVL_IMAGE_HOST_GATEWAY_KEY
#define PVL_IMAGE_HOST_GATEWAY_KEY ""
#endif

namespace {

std::mutex g_mutex;
std::optional<PVLImageHostConfiguration> g_override;

QUrl httpsURL(const QString& host, const QString& path)
{
    // Host and port are parsed together; setPath then replaces only the path, which has to begin
    // with a slash.
    QUrl url(QStringLiteral("https://") + host);
    url.setPath(path);
    return url;
}

} // namespace

bool PVLImageHostConfiguration::isConfigured() const
{
    // All five values are needed; ssl may stay unset.
    return !apiHost.isEmpty() && !gatewayHost.isEmpty() && !clientId.isEmpty() && !clientSecret.isEmpty() &&
        !gatewayKey.isEmpty();
}

QUrl PVLImageHostConfiguration::apiURL(const QString& path) const
{
    return httpsURL(apiHost, path);
}
QUrl PVLImageHostConfiguration::gatewayURL(const QString& path) const
{
    return httpsURL(gatewayHost, path);
}

PVLImageHostConfiguration PVLImageHostConfiguration::current()
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_override)
            return *g_override;
    }
    PVLImageHostConfiguration c;
    c.apiHost = QStringLiteral(PVL_IMAGE_HOST_API_HOST);
    c.gatewayHost = QStringLiteral(PVL_IMAGE_HOST_GATEWAY_HOST);
    c.clientId = QStringLiteral(PVL_IMAGE_HOST_CLIENT_ID);
    // The user's id counts only where the build gives none.
    if (c.clientId.isEmpty())
        c.clientId = pvl::UserDefaults::standard().stringForKey(QLatin1String(kUserClientIdKey)).trimmed();
    c.clientSecret = QStringLiteral(PVL_IMAGE_HOST_CLIENT_SECRET);
    c.gatewayKey = QStringLiteral(PVL_IMAGE_HOST_GATEWAY_KEY);
    return c;
}

void PVLImageHostConfiguration::setCurrent(const std::optional<PVLImageHostConfiguration>& configuration)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // An empty optional brings the build's values back.
    g_override = configuration;
}
