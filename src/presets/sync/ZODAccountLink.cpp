#include "presets/sync/ZODAccountLink.h"

#include "app/PVLLog.h"

#include <QUrlQuery>

void ZODUnavailableAccountLink::setupWithAppKey(const QString& appKey)
{
    Q_UNUSED(appKey);
}

void ZODUnavailableAccountLink::authorizeDesktopApplication(const QString& state,
                                                            const std::function<void(const QUrl&)>& openURL)
{
    Q_UNUSED(state);
    Q_UNUSED(openURL);
    PVLLog("sync", "the online storage account cannot be linked on this system; sync uses the chosen folder");
}

void ZODUnavailableAccountLink::setAuthorizedClient(const QString& accessToken)
{
    Q_UNUSED(accessToken);
}

ZODAuthorizationRedirect ZODAuthorizationRedirect::parse(const QUrl& url, const QString& appKey)
{
    ZODAuthorizationRedirect r;
    if (url.scheme().compare(QStringLiteral("db-") + appKey, Qt::CaseInsensitive) != 0)
        return r;
    // The answer comes in the fragment (token flow) or in the query (errors).
    QUrlQuery answer(url.fragment(QUrl::FullyEncoded));
    if (!answer.hasQueryItem(QStringLiteral("access_token")) && !answer.hasQueryItem(QStringLiteral("error")))
        answer = QUrlQuery(url.query(QUrl::FullyEncoded));
    r.state = answer.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    r.accessToken = answer.queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded);
    r.error = answer.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    if (!r.accessToken.isEmpty() && r.error.isEmpty())
        r.kind = Kind::Success;
    else
        r.kind = Kind::Failure;
    return r;
}
