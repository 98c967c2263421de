/*
 * Answers POST requests on two paths over TLS on a loopback port, taking each reply from the front
 * of that path's queue and adding what arrived to that path's list. A test installs the result of
 * configuration(), queues its replies, runs the client, and then reads tokenRequests and uploads.
 * The handlers run from the Qt event loop, so the test has to keep that loop turning while it
 * waits. Port, queues and lists belong to one instance; the key and certificate are shared by all
 * instances.
 */
#pragma once

// A loopback HTTPS server standing in for the image host: its token endpoint and its
// upload endpoint answer what the test queues and remember what they were sent. The
// certificate for 127.0.0.1 is made once per test program with openssl and trusted by
// the configuration the test installs.

#include "capture/PVLImageHostConfiguration.h"

#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>

class FakeImageHost
{
public:
    struct Answer
    {
        int status = 200;
        QByteArray body;
    };
    struct Seen
    {
        QByteArray body;
        QByteArray authorization;
        QByteArray gatewayKey;
    };

    FakeImageHost()
    {
        // TLS is set up before listen(), so the port never accepts a plain connection. No port
        // number is passed, which lets the system pick a free one; listen() returns 0 when it
        // fails, and that 0 stays in port.
        const Credentials& c = credentials();
        m_server.sslSetup(c.certificate, c.key);
        m_server.route("/oauth2/token", QHttpServerRequest::Method::Post,
                       [this](const QHttpServerRequest& r) { return answer(r, m_tokenAnswers, tokenRequests); });
        m_server.route("/3/image", QHttpServerRequest::Method::Post,
                       [this](const QHttpServerRequest& r) { return answer(r, m_uploadAnswers, uploads); });
        port = m_server.listen(QHostAddress::LocalHost);
    }

    // The configuration that sends the program here.
    PVLImageHostConfiguration configuration() const
    {
        PVLImageHostConfiguration c;
        c.apiHost = QStringLiteral("127.0.0.1:%1").arg(port);
        c.gatewayHost = c.apiHost;
        c.clientId = QStringLiteral("0123456789abcde");
        c.clientSecret = QStringLiteral("secret-of-the-client");
        c.gatewayKey = QStringLiteral("gateway-key-1");
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        // This replaces the list of authorities instead of adding to it, so a client using this
        // configuration accepts the test's certificate and none of the system's.
        ssl.setCaCertificates({credentials().certificate});
        c.ssl = ssl;
        return c;
    }

    void queueToken(int status, const QByteArray& body) { m_tokenAnswers.push_back({status, body}); }
    void queueUpload(int status, const QByteArray& body) { m_uploadAnswers.push_back({status, body}); }
    static QByteArray linkAnswer(const QByteArray& link)
    {
        // The link is pasted in without JSON escaping, so it must hold no quote or backslash. For
        // example, abc gives {"data":{"link":"abc"},"success":true,"status":200}.
        return R"({"data":{"link":")" + link + R"("},"success":true,"status":200})";
    }

    // The certificate file (PEM) clients trust.
    static QString certificatePath() { return credentials().dir->filePath("cert.pem"); }

    quint16 port = 0;
    QList<Seen> tokenRequests;
    QList<Seen> uploads;

private:
    struct Credentials
    {
        // Held by pointer because a QTemporaryDir cannot be copied, while Credentials is returned
        // by value.
        QTemporaryDir* dir = nullptr;
        QSslCertificate certificate;
        QSslKey key;
    };
    static const Credentials& credentials()
    {
        static Credentials c = [] {
            Credentials made;
            made.dir = new QTemporaryDir;
            QProcess openssl;
            // -nodes leaves the key without a passphrase, so QSslKey can read it as it is. The
            // address stands in subjectAltName because clients connect by IP address and check it
            // against the certificate.
            openssl.start("openssl",
                          {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", made.dir->filePath("key.pem"),
                           "-out", made.dir->filePath("cert.pem"), "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                           "subjectAltName=IP:127.0.0.1"});
            openssl.waitForFinished(60000);
            QFile key(made.dir->filePath("key.pem"));
            QFile cert(made.dir->filePath("cert.pem"));
            // If either file cannot be opened, for instance because openssl is not installed,
            // certificate and key stay null.
            if (key.open(QIODevice::ReadOnly) && cert.open(QIODevice::ReadOnly)) {
                made.certificate = QSslCertificate(cert.readAll());
                made.key = QSslKey(key.readAll(), QSsl::Rsa);
            }
            return made;
        }();
        return c;
    }

    QHttpServerResponse answer(const QHttpServerRequest& r, std::deque<Answer>& answers, QList<Seen>& seen)
    {
        // Recorded before a reply is chosen, so requests that find the queue empty are counted
        // too.
        seen.append({r.body(), r.value("Authorization"), r.value("X-Mashape-Key")});
        // An empty queue gives status 500 with an empty object. With one upload answer queued, the
        // first request gets it and the second gets the 500, so an unplanned request fails quickly
        // instead of hanging.
        Answer a{500, "{}"};
        if (!answers.empty()) {
            a = answers.front();
            answers.pop_front();
        }
        return QHttpServerResponse("application/json", a.body, QHttpServerResponse::StatusCode(a.status));
    }

    QHttpServer m_server;
    std::deque<Answer> m_tokenAnswers;
    std::deque<Answer> m_uploadAnswers;
};
