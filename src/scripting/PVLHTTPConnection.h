#pragma once

#include "scripting/PVLHTTPConnectionParser.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

// What the web server answers to one request, decided apart from sockets: the checks
// that keep other machines and web pages out, the shared secret, the command table and
// the static files. The server's threads call it for every request that is no web-socket
// upgrade.
//
// A request is refused with 403 when its Host is not the server's own address (the
// listen address, the address the connection came in on, or "localhost", each with the
// server's port) or when it carries an Origin other than the server's own: a page of
// another site that resolves its name to this machine, or posts to it, reaches nothing.
// Command replies carry no "Access-Control-Allow-Origin"; static files carry "*".
class PVLHTTPConnection
{
public:
    // Fixed while the server runs (a changed secret reaches the next request).
    struct Settings
    {
        // Empty: no secret.
        QString sharedSecret;
        // The address the server listens on, as text ("127.0.0.1", "::1", "0.0.0.0").
        QString listenAddress;
        quint16 port = 0;
        bool secure = false;
        // Empty: no document root.
        QString documentRoot;
    };

    struct Request
    {
        QByteArray method;
        // The request target as it came ("/get_string_variable/?variableName=x").
        QByteArray uri;
        QByteArray host;
        // Empty when the request carries none.
        QByteArray origin;
        // The address of this machine the connection came in on.
        QString localAddress;
        // A POST's body and its type: parameters of the command
        // ("application/x-www-form-urlencoded", the query's form).
        QByteArray body;
        QByteArray contentType;
    };

    struct Response
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType;
        // "Access-Control-Allow-Origin: *" (static files only).
        bool allowAnyOrigin = false;
    };

    // Runs a command of the table and waits for its reply (an invalid QVariant: none);
    // nothing when the reply did not come in time (answered 503).
    using CommandRunner = std::function<std::optional<QVariant>(const QString& command, const QVariantMap& parameters)>;
    // Starts a command of the table and gives its reply to `done`, exactly once, on any
    // thread, at once or later (nothing: it did not come in time, answered 503).
    using CommandReply = std::function<void(std::optional<QVariant> reply)>;
    using AsyncCommandRunner =
        std::function<void(const QString& command, const QVariantMap& parameters, CommandReply done)>;

    // The command paths, in the order they are tested.
    static const QStringList& commandPaths();
    // The command a URI runs: its path begins with one of the command paths and it holds
    // a "?"; empty otherwise.
    static QString commandForURI(const QByteArray& uri);

    static bool hostAllowed(const Settings& settings, const QByteArray& host, const QString& localAddress);
    static bool originAllowed(const Settings& settings, const QByteArray& origin, const QString& localAddress);
    // Web sockets only at "/service", from the server's own host and pages.
    static bool webSocketAllowed(const Settings& settings, const QString& path, const QByteArray& host,
                                 const QByteArray& origin, const QString& localAddress);

    // The file under the document root that a URI path names; nothing when it names none
    // or would lead out of the root (".." steps, links pointing elsewhere, bad escapes).
    static std::optional<QString> staticFilePath(const QString& documentRoot, const QByteArray& uri);

    struct StaticFile
    {
        QByteArray body;
        QByteArray contentType;
    };
    // The content of the file staticFilePath() names, with its MIME type; nothing when it
    // names none, the file is larger than the limit or cannot be read. Files strictly
    // beneath the root are opened by the kernel without leaving it (no path resolved in
    // user space); only links that leave and come back take the slower way. Small files
    // not modified within the last second are kept per thread and served again while the
    // path still leads to the same, unchanged file (one look at it instead of opening and
    // reading it).
    static std::optional<StaticFile> readStaticFile(const QString& documentRoot, const QByteArray& uri);

    // The answer to one GET or HEAD request, or a POST to a command path (whose body holds
    // further parameters, which win over the query's); the server answers 405 to others.
    static Response httpResponseForMethod(const Settings& settings, const Request& request,
                                          const CommandRunner& runCommand);
    // The same answer, given to `answer` once: at once, or for a command when its reply
    // comes (on the thread that gives it), so that no thread waits for a command.
    static void answerRequest(const Settings& settings, const Request& request, const AsyncCommandRunner& runCommand,
                              std::function<void(Response)> answer);

    // A command's reply as the body: text as UTF-8, numbers in decimal (booleans 1 and
    // 0), anything else empty.
    static QByteArray bodyForReply(const QVariant& reply);

    // The head of an answer: the status line, "Date", the content's type and length, and
    // "Access-Control-Allow-Origin: *" and "Connection: close" where asked.
    static QByteArray answerHead(int status, qsizetype contentLength, const QByteArray& contentType,
                                 bool allowAnyOrigin, bool close);
    // The time for "Date" ("Thu, 17 Dec 2026 09:20:46 GMT"), made once a second per thread.
    static QByteArray httpDate();

    // Reads the heads of the requests one connection sends, as its bytes come, before the
    // HTTP server parses them: each head's request target exactly as it was received
    // (nothing decoded, so the secret is found only as the client wrote it), and the
    // limits of a head. Bodies announced by "Content-Length" are passed over; a web-socket
    // upgrade ends the reading (what follows is no HTTP).
    class HeadReader
    {
    public:
        // A head larger than this, or with more header fields, is answered 431.
        static constexpr qsizetype kMaxHeadBytes = qsizetype(PVLHTTPConnectionParser::kMaxHeadBytes);
        static constexpr int kMaxHeaderFields = PVLHTTPConnectionParser::kMaxHeaderFields;

        struct Head
        {
            QByteArray method;
            QByteArray target;
            bool webSocket = false;
        };

        // Reads the bytes and appends the heads they complete. False once the connection
        // must be refused: refusalStatus() tells with what.
        bool feed(const char* data, qsizetype size, QList<Head>* heads);
        // 431 (head too large) or 400 (a head that cannot be read, a body in chunks).
        int refusalStatus() const { return m_refusal; }
        // True after a web-socket upgrade: the connection is no HTTP connection any more.
        bool upgraded() const { return m_upgraded; }
        // True while a head has begun and not yet ended.
        bool inHead() const { return !m_head.isEmpty(); }

    private:
        bool refuse(int status);
        bool endOfHead(QList<Head>* heads);

        QByteArray m_head;
        int m_lines = 0;
        qint64 m_bodyLeft = 0;
        int m_refusal = 0;
        bool m_upgraded = false;
    };
};
