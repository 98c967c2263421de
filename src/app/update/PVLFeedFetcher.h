#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;

// What a download brought: the body and the address it finally came from (after
// redirects), or an error.
struct PVLFetchResult
{
    QByteArray data;
    QUrl finalURL;
    QString error; // empty on success
    bool ok() const { return error.isEmpty(); }
};

// Downloads the update feed and the updates. The program uses the network; tests put a
// fake or a loopback server in its place.
class PVLFeedFetcher
{
public:
    using Completion = std::function<void(const PVLFetchResult& result)>;
    virtual ~PVLFeedFetcher() = default;
    // Fetches the address with a GET and calls done once, on the main thread.
    virtual void fetch(const QUrl& url, Completion done) = 0;
};

// Over HTTP(S) with Qt's network access. Redirects are followed only when they keep the
// scheme as safe as it was (never from HTTPS to HTTP); a transfer that stalls for a
// minute fails.
class PVLNetworkFeedFetcher : public QObject, public PVLFeedFetcher
{
    Q_OBJECT
public:
    explicit PVLNetworkFeedFetcher(QObject* parent = nullptr);
    void fetch(const QUrl& url, Completion done) override;

private:
    QNetworkAccessManager* m_network;
};
