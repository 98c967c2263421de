/*
 * Fetches one URL per object over a network manager kept for the calling thread, and hands the
 * outcome to one of two closures. Nobody has to hold the object: the reply's finished signal leads
 * to finished(), which schedules both for deletion. The signal needs a running event loop on that
 * thread.
 */
#include "app/startup/AsyncURLConnection.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QUrl>

namespace {

// One access manager per thread that downloads, owned by that thread.
QNetworkAccessManager& accessManager()
{
    static thread_local QNetworkAccessManager* manager = nullptr;
    if (!manager) {
        manager = new QNetworkAccessManager;
        QObject::connect(QThread::currentThread(), &QThread::finished, manager, &QObject::deleteLater);
    }
    return *manager;
}

constexpr int kTimeoutMilliseconds = 60000;

} // namespace

AsyncURLConnection::AsyncURLConnection(CompleteBlock completeBlock, ErrorBlock errorBlock)
    : m_completeBlock(std::move(completeBlock)), m_errorBlock(std::move(errorBlock))
{ }

AsyncURLConnection* AsyncURLConnection::request(const QString& url, CompleteBlock completeBlock, ErrorBlock errorBlock)
{
    auto* connection = new AsyncURLConnection(std::move(completeBlock), std::move(errorBlock));
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Limits a stall, not the whole download: the transfer is aborted when no bytes move for this
    // long, and that reaches finished() as an error.
    request.setTransferTimeout(kTimeoutMilliseconds);
    QNetworkReply* reply = accessManager().get(request);
    QObject::connect(reply, &QNetworkReply::finished, connection, [connection, reply] { connection->finished(reply); });
    return connection;
}

void AsyncURLConnection::finished(QNetworkReply* reply)
{
    // Deletion waits for the event loop, so the reply and the closures can still be used below.
    reply->deleteLater();
    deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        if (m_errorBlock)
            m_errorBlock(reply->errorString());
        return;
    }
    if (m_completeBlock)
        m_completeBlock(reply->readAll());
}
