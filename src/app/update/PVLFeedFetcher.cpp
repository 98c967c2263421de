/*
 * Turns a GET into a PVLFetchResult holding either a body or an error text, and hands it to the
 * caller's callback when the reply finishes.
 */
#include "app/update/PVLFeedFetcher.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {
constexpr int kTransferTimeoutMs = 60000;
}

PVLNetworkFeedFetcher::PVLNetworkFeedFetcher(QObject* parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this))
{
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

void PVLNetworkFeedFetcher::fetch(const QUrl& url, Completion done)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(kTransferTimeoutMs);
    request.setHeader(
        QNetworkRequest::UserAgentHeader,
        QStringLiteral("%1/%2").arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion()));
    QNetworkReply* reply = m_network->get(request);
    connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
        PVLFetchResult result;
        result.finalURL = reply->url();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The body is read only on success, so an error result carries no data. Status 0 means the
        // reply has no HTTP status, as with a file address, and passes; a 304 ends as "HTTP status
        // 304".
        if (reply->error() != QNetworkReply::NoError)
            result.error = reply->errorString();
        else if (status != 0 && (status < 200 || status > 299))
            result.error = QStringLiteral("HTTP status %1").arg(status);
        else
            result.data = reply->readAll();
        reply->deleteLater();
        done(result);
    });
}
