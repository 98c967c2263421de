#pragma once

#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <optional>

// Where the image host is and how the program identifies itself to it. The values come
// from the build's configuration (CMake cache variables PVL_IMAGE_HOST_API_HOST,
// PVL_IMAGE_HOST_GATEWAY_HOST, PVL_IMAGE_HOST_CLIENT_ID, PVL_IMAGE_HOST_CLIENT_SECRET and
// PVL_IMAGE_HOST_GATEWAY_KEY), empty in the source tree, and the user's own client id;
// without them every upload ends at once with a "not configured" error. Tests point them
// at a loopback server.
struct PVLImageHostConfiguration
{
    // The user's own client id (the upload settings' field), taken where the build has
    // none: no client id can ship with the source.
    static constexpr const char* kUserClientIdKey = "PVLIMGURClientID";

    // Host names, each with an optional ":port"; reached over HTTPS only.
    QString apiHost;
    QString gatewayHost;
    QString clientId;
    QString clientSecret;
    QString gatewayKey;
    // TLS settings of the requests (tests trust their own certificate); none: the system's.
    std::optional<QSslConfiguration> ssl{};

    bool isConfigured() const;
    // https://<apiHost><path> and https://<gatewayHost><path>.
    QUrl apiURL(const QString& path) const;
    QUrl gatewayURL(const QString& path) const;

    // The configuration in force: the one a test installed, else the build's.
    static PVLImageHostConfiguration current();
    static void setCurrent(const std::optional<PVLImageHostConfiguration>& configuration);
};
