#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class QNetworkReply;

// A minimal asynchronous download of one URL. Exactly one of the two closures is called,
// once, on the thread that started the download; a redirected download delivers only
// the body of the final response. There is no cancel; the object deletes itself when
// done.
class AsyncURLConnection : public QObject
{
    Q_OBJECT
public:
    using CompleteBlock = std::function<void(const QByteArray& data)>;
    using ErrorBlock = std::function<void(const QString& error)>;

    // Starts the download (no cache, 60 seconds time-out). The returned object need not
    // be kept.
    static AsyncURLConnection* request(const QString& url, CompleteBlock completeBlock, ErrorBlock errorBlock);

private:
    AsyncURLConnection(CompleteBlock completeBlock, ErrorBlock errorBlock);
    void finished(QNetworkReply* reply);

    CompleteBlock m_completeBlock;
    ErrorBlock m_errorBlock;
};
