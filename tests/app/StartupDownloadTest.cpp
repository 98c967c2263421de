/*
 * Runs AsyncURLConnection::request() against an HTTP server on the loopback interface and checks
 * which of its two closures is called, how often and with what body. Client and server share one
 * thread: download() spins a nested event loop, and that loop also delivers the server's socket
 * signals, so requests are answered while download() waits. The tests then compare the counts and
 * the body in the returned Outcome.
 */
#include "PvlTest.h"
#include "QtPrinters.h"

#include "app/startup/AsyncURLConnection.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// A loopback HTTP server: "/moved" redirects to "/final"; "/final" answers "final body".
class TinyHttpServer : public QTcpServer
{
public:
    TinyHttpServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting sockets, so the queue is
            // emptied each time.
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [s] {
                    const QByteArray request = s->readAll();
                    QByteArray response;
                    // The space after the path belongs to the match: "/moved2" would get the 404.
                    if (request.startsWith("GET /moved "))
                        response = "HTTP/1.1 302 Found\r\nLocation: /final\r\nContent-Length: 9\r\n"
                                   "Connection: close\r\n\r\nold body!";
                    else if (request.startsWith("GET /final "))
                        response = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\nfinal body";
                    else
                        response = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                    s->write(response);
                    // Closes only after the written response has been sent.
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        // No port is given, so the system picks a free one, which url() reads back.
        listen(QHostAddress::LocalHost);
    }
    QString url(const char* path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path); }
};

struct Outcome
{
    int completions = 0;
    int errors = 0;
    QByteArray data;
};

// Starts the download and waits (on events, with a generous limit) for its answer.
Outcome download(const QString& url)
{
    Outcome o;
    QEventLoop loop;
    // At the time limit both counts are still 0, so a lost answer fails the test instead of
    // hanging it.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    AsyncURLConnection::request(
        url,
        [&](const QByteArray& data) {
            ++o.completions;
            o.data = data;
            loop.quit();
        },
        [&](const QString&) {
            ++o.errors;
            loop.quit();
        });
    loop.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return o;
}

} // namespace

TEST(StartupDownloadTest, RedirectDeliversOnlyTheFinalBody)
{
    TinyHttpServer server;
    ASSERT_TRUE(server.isListening());
    const Outcome o = download(server.url("/moved"));
    EXPECT_EQ(o.completions, 1);
    EXPECT_EQ(o.errors, 0);
    EXPECT_EQ(o.data, QByteArray("final body"));
}

TEST(StartupDownloadTest, FailuresCallOnlyTheErrorClosure)
{
    TinyHttpServer server;
    // Kept now because serverPort() returns 0 once the server is closed.
    const quint16 port = server.serverPort();
    for (const QString& url : {server.url("/missing"), QStringLiteral("not a url at all")}) {
        SCOPED_TRACE(url.toStdString());
        const Outcome o = download(url);
        EXPECT_EQ(o.completions, 0);
        EXPECT_EQ(o.errors, 1);
    }
    server.close();
    const Outcome refused = download(QStringLiteral("http://127.0.0.1:%1/final").arg(port));
    EXPECT_EQ(refused.completions, 0);
    EXPECT_EQ(refused.errors, 1);
}
