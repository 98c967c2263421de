// The local HTTP server over loopback: the checks of each request, command replies, HEAD,
// static files under the document root, the secret, the port kept between starts, TLS
// with the program's own identity, the web socket, and the refusals of oversized or
// malformed input.

#include "ScriptingTestSupport.h"

#include "platform/core/Paths.h"
#include "platform/keychain/Tessary.h"
#include "scripting/PVLHTTPConnection.h"
#include "scripting/PVLHTTPConnectionParser.h"
#include "scripting/PVLWebServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebSocket>
#include <algorithm>
#include <thread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Settings = PVLHTTPConnection::Settings;

Settings settingsFor(const QString& listen, quint16 port, bool secure = false)
{
    Settings s;
    s.listenAddress = listen;
    s.port = port;
    s.secure = secure;
    return s;
}

struct Answer
{
    int status = 0;
    QHash<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
    bool answered = false;
};

} // namespace

TEST(HTTPConnectionRules, HostAndOriginMustBeTheServersOwn)
{
    const Settings loopback = settingsFor("127.0.0.1", 8123);
    const Settings any = settingsFor("0.0.0.0", 8123);
    const Settings tls = settingsFor("127.0.0.1", 443, true);
    struct Case
    {
        const Settings* settings;
        const char* host;
        const char* origin;
        const char* local;
        bool allowed;
    };
    const Case cases[] = {
        {&loopback, "127.0.0.1:8123", "", "127.0.0.1", true},
        {&loopback, "localhost:8123", "http://localhost:8123", "127.0.0.1", true},
        {&loopback, "LOCALHOST:8123", "", "127.0.0.1", true},
        {&loopback, "127.0.0.1:8124", "", "127.0.0.1", false}, // another port
        {&loopback, "127.0.0.1", "", "127.0.0.1", false}, // no port where one is needed
        {&loopback, "evil.example:8123", "", "127.0.0.1", false}, // DNS rebinding
        {&loopback, "", "", "127.0.0.1", false}, // no Host at all
        {&loopback, "127.0.0.1:8123", "http://evil.example", "127.0.0.1", false},
        {&loopback, "127.0.0.1:8123", "null", "127.0.0.1", false},
        {&loopback, "127.0.0.1:8123", "https://127.0.0.1:8123", "127.0.0.1", false}, // wrong scheme
        {&loopback, "127.0.0.1:8123", "http://127.0.0.1:8123/x", "127.0.0.1", false},
        {&any, "192.168.7.7:8123", "", "192.168.7.7", true}, // the address it came in on
        {&any, "0.0.0.0:8123", "", "192.168.7.7", false},
        {&any, "[::1]:8123", "", "::1", true},
        {&tls, "localhost", "https://localhost", "127.0.0.1", true}, // the default port of https
    };
    for (const Case& c : cases) {
        const bool allowed = PVLHTTPConnection::hostAllowed(*c.settings, c.host, c.local) &&
            PVLHTTPConnection::originAllowed(*c.settings, c.origin, c.local);
        EXPECT_EQ(allowed, c.allowed) << c.host << " / " << c.origin;
    }

    EXPECT_EQ(PVLHTTPConnection::commandForURI("/trigger_named/?trigger_name=x"), "trigger_named");
    EXPECT_EQ(PVLHTTPConnection::commandForURI("/get_location/?"), "get_location");
    EXPECT_EQ(PVLHTTPConnection::commandForURI("/trigger_named?trigger_name=x"), "");
    EXPECT_EQ(PVLHTTPConnection::commandForURI("/get_string_variable/"), "");
    EXPECT_EQ(PVLHTTPConnection::bodyForReply(QVariant(true)), "1");
    EXPECT_EQ(PVLHTTPConnection::bodyForReply(QVariant(qint64(42))), "42");
    EXPECT_EQ(PVLHTTPConnection::bodyForReply(QVariantList{1}), "");
}

TEST(HTTPConnectionRules, StaticPathsNeverLeaveTheRoot)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.filePath("root");
    QDir().mkpath(root + "/sub");
    for (const QString& f : {dir.filePath("secret.txt"), root + "/index.html", root + "/sub/a b.txt"}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    QFile::link(dir.filePath("secret.txt"), root + "/out-link");
    QFile::link(root + "/index.html", root + "/in-link");
    // A relative link that stays beneath the root, and one that climbs out and back in.
    ASSERT_EQ(::symlink("sub/a b.txt", QFile::encodeName(root + "/rel-link").constData()), 0);
    ASSERT_EQ(::symlink("../../root/index.html", QFile::encodeName(root + "/sub/round-link").constData()), 0);
    ASSERT_EQ(::symlink("../../secret.txt", QFile::encodeName(root + "/sub/up-link").constData()), 0);
    struct Case
    {
        const char* uri;
        QString expected; // empty: refused
    };
    const Case cases[] = {
        {"/index.html", root + "/index.html"},
        {"/sub/a%20b.txt?x=1", root + "/sub/a b.txt"},
        {"/in-link", root + "/index.html"},
        {"/rel-link", root + "/sub/a b.txt"},
        {"/sub/round-link", root + "/index.html"},
        {"/sub/up-link", ""},
        {"/sub/", ""},
        {"/", ""},
        {"/../secret.txt", ""},
        {"/%2e%2e/secret.txt", ""},
        {"/sub/..%2f..%2fsecret.txt", ""},
        {"/out-link", ""},
        {"/sub", ""}, // a folder
        {"/missing", ""},
        {"/%zz", ""},
        {"/index.html%00", ""},
        {"index.html", ""},
    };
    for (const Case& c : cases) {
        const std::optional<QString> path = PVLHTTPConnection::staticFilePath(root + "/", c.uri);
        EXPECT_EQ(path.value_or(QString()),
                  c.expected.isEmpty() ? QString() : QFileInfo(c.expected).canonicalFilePath())
            << c.uri;
        // What is served is exactly what the path check allows.
        const std::optional<PVLHTTPConnection::StaticFile> file = PVLHTTPConnection::readStaticFile(root, c.uri);
        EXPECT_EQ(file.has_value(), !c.expected.isEmpty()) << c.uri;
        if (file) {
            EXPECT_EQ(file->body, "x") << c.uri;
        }
    }
    EXPECT_FALSE(PVLHTTPConnection::staticFilePath(QString(), "/index.html"));
    EXPECT_FALSE(PVLHTTPConnection::readStaticFile(QString(), "/index.html"));
}

// Request heads as the connection receives them, in pieces of every size: the target
// exactly as sent, bodies passed over, and the refusals of heads that are too large or
// cannot be read.
TEST(HTTPConnectionRules, HeadsAreReadAsReceived)
{
    using Reader = PVLHTTPConnection::HeadReader;
    const QByteArray bigField = "X-Big: " + QByteArray(100 * 1024, 'a') + "\r\n";
    QByteArray manyFields;
    for (int i = 0; i < 20000; ++i)
        manyFields += "X-" + QByteArray::number(i) + ": 1\r\n";
    struct Case
    {
        const char* name;
        QByteArray stream;
        QList<QByteArray> targets;
        int refusal; // 0: none
        bool upgraded;
    };
    const Case cases[] = {
        {"escapes stay as sent",
         "GET /get_string_variable/?shared_secret=%68idden HTTP/1.1\r\nHost: h\r\n\r\n",
         {"/get_string_variable/?shared_secret=%68idden"},
         0,
         false},
        {"two requests, the first with a body",
         "GET /a HTTP/1.1\r\nContent-Length: 5\r\n\r\nGET /bGET /c HTTP/1.1\r\n\r\n",
         {"/a", "/c"},
         0,
         false},
        {"bare line ends and empty lines before a request",
         "\r\n\nHEAD /x?y HTTP/1.0\nHost: h\n\n",
         {"/x?y"},
         0,
         false},
        {"a head of 100 KiB", "GET / HTTP/1.1\r\n" + bigField + "\r\n", {}, 431, false},
        {"20,000 header fields", "GET / HTTP/1.1\r\n" + manyFields + "\r\n", {}, 431, false},
        {"a body in chunks", "GET / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", {}, 400, false},
        {"no request line", "\x01\x02 nonsense\r\n\r\n", {}, 400, false},
        {"a web socket ends the reading",
         "GET /service HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n\x81\x85garbage\r\n\r\n",
         {"/service"},
         0,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (qsizetype piece : {qsizetype(1), qsizetype(7), c.stream.size()}) {
            SCOPED_TRACE(piece);
            Reader reader;
            QList<Reader::Head> heads;
            bool ok = true;
            for (qsizetype at = 0; at < c.stream.size() && ok; at += piece)
                ok = reader.feed(c.stream.constData() + at, std::min(piece, c.stream.size() - at), &heads);
            QList<QByteArray> targets;
            for (const Reader::Head& h : heads)
                targets << h.target;
            EXPECT_EQ(targets, c.targets);
            EXPECT_EQ(ok, c.refusal == 0);
            EXPECT_EQ(reader.refusalStatus(), c.refusal);
            EXPECT_EQ(reader.upgraded(), c.upgraded);
        }
    }
}

// Requests parsed where they lie in a connection's buffer, the bytes coming in pieces of
// every size: pipelined requests, bodies split across reads, what keeps the connection
// open, and the refusals of heads and bodies beyond the limits or that cannot be read.
TEST(HTTPConnectionRules, RequestsAreParsedInPlace)
{
    using Parser = PVLHTTPConnectionParser;
    constexpr std::size_t kMaxBody = 64;
    struct Parsed
    {
        std::string method, target, host, origin, body;
        bool keepAlive, webSocket;
        bool operator==(const Parsed&) const = default;
    };
    const auto fields = [](int count) {
        QByteArray out;
        for (int i = 0; i < count; ++i)
            out += "X-" + QByteArray::number(i) + ": 1\r\n";
        return out;
    };
    struct Case
    {
        const char* name;
        QByteArray stream;
        std::vector<Parsed> requests;
        int refusal; // 0: none
    };
    const Case cases[] = {
        {"one request, kept alive",
         "GET /get_string_variable/?variableName=x HTTP/1.1\r\nHost: 127.0.0.1:8123\r\n\r\n",
         {{"GET", "/get_string_variable/?variableName=x", "127.0.0.1:8123", "", "", true, false}},
         0},
        {"pipelined, a body between them",
         "GET /a HTTP/1.1\r\nHost: h\r\n\r\nPOST /set_string_variable/ HTTP/1.1\r\nContent-Length: 9\r\n"
         "Content-Type: application/x-www-form-urlencoded\r\n\r\nto=GET /bHEAD /c HTTP/1.1\r\n\r\n",
         {{"GET", "/a", "h", "", "", true, false},
          {"POST", "/set_string_variable/", "", "", "to=GET /b", true, false},
          {"HEAD", "/c", "", "", "", true, false}},
         0},
        {"bare line ends, empty lines before, values trimmed, a folded field",
         "\r\n\nGET /x HTTP/1.1\nHost:   h:1 \t\nX-Long: a\n  b\nOrigin: http://h:1\n\n",
         {{"GET", "/x", "h:1", "http://h:1", "", true, false}},
         0},
        {"Connection: close, among other options",
         "GET /x HTTP/1.1\r\nConnection: Upgrade, CLOSE\r\n\r\n",
         {{"GET", "/x", "", "", "", false, false}},
         0},
        {"HTTP/1.0 closes unless kept alive",
         "GET /x HTTP/1.0\r\n\r\nGET /y HTTP/1.0\r\nConnection: keep-alive\r\n\r\n",
         {{"GET", "/x", "", "", "", false, false}, {"GET", "/y", "", "", "", true, false}},
         0},
        {"a web socket upgrade",
         "GET /service HTTP/1.1\r\nUpgrade: WebSocket\r\nConnection: Upgrade\r\n\r\n",
         {{"GET", "/service", "", "", "", true, true}},
         0},
        {"100 header fields are taken", "GET /x HTTP/1.1\r\n" + fields(100) + "\r\n",
         {{"GET", "/x", "", "", "", true, false}}, 0},
        {"101 header fields", "GET /x HTTP/1.1\r\n" + fields(101) + "\r\n", {}, 431},
        {"a head of 100 KiB", "GET / HTTP/1.1\r\nX-Big: " + QByteArray(100 * 1024, 'a') + "\r\n\r\n", {}, 431},
        {"a request line that never ends", "GET /" + QByteArray(40 * 1024, 'a'), {}, 431},
        {"a body over the limit, after a good request",
         "GET /a HTTP/1.1\r\n\r\nPOST /b HTTP/1.1\r\nContent-Length: 65\r\n\r\n",
         {{"GET", "/a", "", "", "", true, false}},
         413},
        {"a body of the limit", "POST /b HTTP/1.1\r\nContent-Length: 64\r\n\r\n" + QByteArray(64, 'b'),
         {{"POST", "/b", "", "", std::string(64, 'b'), true, false}}, 0},
        {"no request line", "\x01\x02 nonsense\r\n\r\n", {}, 400},
        {"two parts only", "GET /x\r\n\r\n", {}, 400},
        {"an empty target", "GET  HTTP/1.1\r\n\r\n", {}, 400},
        {"four parts", "GET /x y HTTP/1.1\r\n\r\n", {}, 400},
        {"no HTTP version", "GET /x FTP/1.1\r\n\r\n", {}, 400},
        {"a field without a name", "GET /x HTTP/1.1\r\n: v\r\n\r\n", {}, 400},
        {"a field without a colon", "GET /x HTTP/1.1\r\nHost\r\n\r\n", {}, 400},
        {"a length that is no number", "POST /x HTTP/1.1\r\nContent-Length: 1x\r\n\r\n", {}, 400},
        {"a negative length", "POST /x HTTP/1.1\r\nContent-Length: -1\r\n\r\n", {}, 400},
        {"two lengths that differ", "POST /x HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", {},
         400},
        {"a body in chunks", "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", {}, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const qsizetype piece : {qsizetype(1), qsizetype(7), qsizetype(100), c.stream.size()}) {
            SCOPED_TRACE(piece);
            // The connection's buffer: bytes come in pieces, whole requests are taken from
            // its front.
            std::string buffer;
            std::size_t begin = 0;
            std::size_t announced = 0; // the size a request announced before it was whole
            std::vector<Parsed> requests;
            int refusal = 0;
            for (qsizetype at = 0; at < c.stream.size() && !refusal; at += piece) {
                buffer.append(c.stream.constData() + at, std::size_t(std::min(piece, c.stream.size() - at)));
                for (;;) {
                    Parser::Request r;
                    const Parser::Result result = Parser::parse(buffer.data() + begin, buffer.size() - begin, kMaxBody, &r);
                    if (result.status == Parser::Status::Refused) {
                        refusal = result.refusal;
                        break;
                    }
                    if (result.status == Parser::Status::Incomplete) {
                        if (result.needed)
                            announced = result.needed;
                        break;
                    }
                    if (announced) {
                        EXPECT_EQ(r.size, announced);
                    }
                    announced = 0;
                    requests.push_back({std::string(r.method), std::string(r.target), std::string(r.host),
                                        std::string(r.origin), std::string(r.body), r.keepAlive, r.webSocket});
                    begin += r.size;
                }
            }
            EXPECT_EQ(refusal, c.refusal);
            ASSERT_EQ(requests.size(), c.requests.size());
            for (std::size_t i = 0; i < requests.size(); ++i)
                EXPECT_TRUE(requests[i] == c.requests[i]) << i << ": " << requests[i].method << ' ' << requests[i].target
                                                          << " body " << requests[i].body;
        }
    }
}

class WebServerTest : public ScriptingTest
{
protected:
    void SetUp() override
    {
        ScriptingTest::SetUp();
        const QString root = pvl::Paths::applicationSupportDirectory() + "/PVLWebServer";
        QDir().mkpath(root);
        QFile page(root + "/index.html");
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<p>hello</p>");
        delegate->setTempVariable("x", "hello");
    }
    void TearDown() override
    {
        server.reset();
        ScriptingTest::TearDown();
    }

    void start(const QString& secret = {}, bool tls = false)
    {
        if (!secret.isEmpty())
            keychain.writeGenericPassword("PVLHTTPServerSharedSecret", "Pivolan", secret);
        defaults->setBool("PVLHTTPServerEncrypted", tls);
        defaults->setBool("PVLHTTPServerEnabled", true);
        server = std::make_unique<PVLWebServer>();
        server->startWebServer();
        ASSERT_EQ(server->state(), PVLWebServer::State::Running);
    }
    QByteArray hostHeader() const { return "127.0.0.1:" + QByteArray::number(server->port()); }

    // Waits on the socket while the main thread keeps serving the commands' hops. On wall
    // time, the project's clock moves on as the wall clock does, never faster: while the
    // server works on its own threads (a large answer, a loaded machine), the idle
    // time-out does not pass for a connection that the test has not read from yet.
    bool waitFor(const std::function<bool()>& condition, bool onWallTime = false)
    {
        const QDeadlineTimer deadline(20000);
        QElapsedTimer wall;
        wall.start();
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            advance(onWallTime ? double(wall.nsecsElapsed()) / 1e9 : 0.001);
            wall.restart();
        }
        return true;
    }

    // Sends raw bytes and reads one answer (or the connection's end).
    Answer exchange(const QByteArray& raw, bool tls = false, bool head = false)
    {
        // Outlives the socket, whose destruction still reports the disconnection.
        bool closed = false;
        QSslSocket socket;
        Answer answer;
        if (tls) {
            socket.setPeerVerifyMode(QSslSocket::VerifyNone);
            socket.connectToHostEncrypted("127.0.0.1", server->port());
            if (!waitFor([&] { return socket.isEncrypted() || socket.state() == QAbstractSocket::UnconnectedState; }))
                return answer;
            peerCertificate = socket.peerCertificate();
        } else {
            socket.connectToHost("127.0.0.1", server->port());
        }
        socket.write(raw);
        QByteArray in;
        QObject::connect(&socket, &QAbstractSocket::disconnected, [&closed] { closed = true; });
        auto complete = [&] {
            in += socket.readAll();
            const qsizetype end = in.indexOf("\r\n\r\n");
            if (end < 0)
                return closed;
            const QList<QByteArray> lines = in.left(end).split('\n');
            answer.status = lines.value(0).split(' ').value(1).toInt();
            answer.headers.clear();
            for (const QByteArray& line : lines.mid(1)) {
                const qsizetype colon = line.indexOf(':');
                answer.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
            }
            const qsizetype length = head ? 0 : answer.headers.value("content-length").toLongLong();
            answer.body = in.mid(end + 4, length);
            answer.answered = true;
            return in.size() >= end + 4 + length || closed;
        };
        waitFor(complete);
        return answer;
    }
    Answer get(const QByteArray& target, const QByteArray& extraHeaders = {}, const QByteArray& method = "GET",
               bool tls = false)
    {
        return exchange(method + " " + target + " HTTP/1.1\r\nHost: " + hostHeader() + "\r\n" + extraHeaders + "\r\n",
                        tls, method == "HEAD");
    }

    std::unique_ptr<PVLWebServer> server;
    QSslCertificate peerCertificate;
};

TEST_F(WebServerTest, RequestsWithoutSecret)
{
    start();
    struct Case
    {
        QByteArray target;
        QByteArray headers;
        int status;
        QByteArray body;
        bool anyOrigin;
    };
    const QByteArray own = "Origin: http://" + hostHeader() + "\r\n";
    const Case cases[] = {
        {"/get_string_variable/?variableName=x", "", 200, "hello", false},
        {"/get_string_variable/?variableName=x", own, 200, "hello", false},
        {"/get_string_variable/?variableName=nothing", "", 200, "", false},
        {"/is_true_tone_enabled/?", "", 200, "0", false},
        {"/get_location/?", "", 200, "", false},
        {"/index.html", "", 200, "<p>hello</p>", true},
        {"/get_string_variable/", "", 404, "", false}, // no "?": a static file, and there is none
        {"/../index.html", "", 404, "", false},
        {"/missing.html", "", 404, "", false},
        {"/get_string_variable/?variableName=x", "Origin: http://evil.example\r\n", 403, "", false},
        {"/index.html", "Origin: http://evil.example\r\n", 403, "", false},
    };
    for (const Case& c : cases) {
        const Answer a = get(c.target, c.headers);
        EXPECT_EQ(a.status, c.status) << c.target.constData();
        EXPECT_EQ(a.body, c.body) << c.target.constData();
        EXPECT_EQ(a.headers.value("access-control-allow-origin"), c.anyOrigin ? "*" : "") << c.target.constData();
    }
    // A forged Host (a name that resolves to this machine) and other methods.
    const Answer forged = exchange("GET /get_string_variable/?variableName=x HTTP/1.1\r\nHost: evil.example:" +
                                   QByteArray::number(server->port()) + "\r\n\r\n");
    EXPECT_EQ(forged.status, 403);
    EXPECT_EQ(get("/index.html", {}, "POST").status, 405);
}

TEST_F(WebServerTest, HeadRunsTheCommandWithoutBody)
{
    start();
    const Answer a = get("/set_string_variable/?variableName=y&to=b%2526c", {}, "HEAD");
    EXPECT_EQ(a.status, 200);
    EXPECT_TRUE(a.body.isEmpty());
    EXPECT_EQ(a.headers.value("content-length"), "7"); // "success"
    EXPECT_EQ(delegate->tempVariables().value("y"), QVariant("b%26c"));
    const Answer file = get("/index.html", {}, "HEAD");
    EXPECT_EQ(file.headers.value("content-length"), "12");
    EXPECT_EQ(file.headers.value("access-control-allow-origin"), "*");
}

// Commands whose reply comes later from the main thread hold no serving thread: with more
// of them pending than the server has threads, other requests are still answered; each
// connection's answers keep the order of its requests; a reply that does not come within
// the time-out (on the program's clock) is answered 503, and the connection waiting for
// it is not closed as idle meanwhile.
TEST_F(WebServerTest, CommandsAnsweredLaterHoldNoServingThread)
{
    namedTrigger("Slow", {21});
    actions->answerDelay = 1000;
    start();
    const QByteArray host = "Host: " + hostHeader() + "\r\n\r\n";
    const auto request = [&](const QByteArray& target) { return "GET " + target + " HTTP/1.1\r\n" + host; };
    const QByteArray slowCommand = request("/trigger_named/?trigger_name=Slow");
    const QByteArray fastCommand = request("/get_string_variable/?variableName=x");
    // The statuses and bodies read from a connection so far, in order.
    using Answers = QList<QPair<int, QByteArray>>;
    const auto answers = [](const QByteArray& in) {
        Answers out;
        qsizetype at = 0;
        static const QRegularExpression lengthField(QStringLiteral("(?i)content-length: *(\\d+)"));
        for (qsizetype end = in.indexOf("\r\n\r\n"); end >= 0; end = in.indexOf("\r\n\r\n", at)) {
            const QByteArray head = in.mid(at, end - at);
            const qsizetype length = lengthField.match(QString::fromLatin1(head)).captured(1).toLongLong();
            if (in.size() < end + 4 + length)
                break;
            out.append({head.split(' ').value(1).toInt(), in.mid(end + 4, length)});
            at = end + 4 + length;
        }
        return out;
    };
    struct Connection
    {
        std::unique_ptr<QTcpSocket> socket = std::make_unique<QTcpSocket>();
        QByteArray in;
    };
    std::vector<Connection> connections(10);
    for (Connection& c : connections)
        c.socket->connectToHost("127.0.0.1", server->port());
    // Events only while nothing is due: the program's clock stands still.
    const auto readUntil = [&](const std::function<bool()>& done) {
        const QDeadlineTimer deadline(20000);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            for (Connection& c : connections)
                c.in += c.socket->readAll();
        }
        return done();
    };

    // Eight slow commands, and on one more connection a slow and a fast one pipelined, and
    // a request of a method the server does not take.
    for (int i = 0; i < 8; ++i)
        connections[i].socket->write(slowCommand);
    Connection& ordered = connections[8];
    ordered.socket->write(slowCommand + fastCommand + "DELETE /index.html HTTP/1.1\r\n" + host);
    ASSERT_TRUE(readUntil([&] { return ran.size() == 9; }));
    Connection& fast = connections[9];
    fast.socket->write(fastCommand);
    ASSERT_TRUE(readUntil([&] { return answers(fast.in).size() == 1; }));
    EXPECT_EQ(answers(fast.in), (Answers{{200, "hello"}}));
    EXPECT_TRUE(ordered.in.isEmpty());

    // The idle sweeps pass over the waiting connections; the time-out answers them.
    advance(PVLWebServer::kCommandTimeoutMs / 1000.0 + PVLWebServer::kIdleSweepSeconds);
    ASSERT_TRUE(readUntil([&] { return answers(ordered.in).size() == 3; }));
    EXPECT_EQ(answers(ordered.in), (Answers{{503, ""}, {200, "hello"}, {405, ""}}));
    ASSERT_TRUE(readUntil([&] {
        return std::all_of(connections.begin(), connections.begin() + 8,
                           [&](const Connection& c) { return answers(c.in).size() == 1; });
    }));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(answers(connections[i].in), (Answers{{503, ""}})) << i;
}

TEST_F(WebServerTest, SecretMustStandInTheUri)
{
    start("s3cr3t");
    EXPECT_EQ(get("/get_string_variable/?variableName=x").status, 403);
    EXPECT_EQ(get("/index.html").status, 403);
    const Answer a = get("/get_string_variable/?variableName=x&shared_secret=s3cr3t");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, "hello");
    // Anywhere in the URI: here the path, which then names no command and no file.
    EXPECT_EQ(get("/s3cr3t").status, 404);
    // The secret is looked for as the client wrote it: an escaped letter is no letter.
    EXPECT_EQ(get("/get_string_variable/?variableName=x&shared_secret=%73%33cr%33t").status, 403);
    EXPECT_EQ(get("/get_string_variable/?variableName=x&shared_secret=s%33cr3t").status, 403);
    // A secret stored while the server runs applies from the next connection.
    keychain.writeGenericPassword("PVLHTTPServerSharedSecret", "Pivolan", "n3w");
    EXPECT_EQ(get("/get_string_variable/?variableName=x&shared_secret=s3cr3t").status, 403);
    EXPECT_EQ(get("/get_string_variable/?variableName=x&shared_secret=n3w").body, "hello");
    // ...and so does the next settings change.
    keychain.writeGenericPassword("PVLHTTPServerSharedSecret", "Pivolan", "other");
    defaults->setBool("SomethingElse", true);
    advance(0.01);
    EXPECT_EQ(get("/get_string_variable/?variableName=x&shared_secret=s3cr3t").status, 403);
    EXPECT_EQ(get("/get_string_variable/?variableName=x&shared_secret=other").status, 200);
}

TEST_F(WebServerTest, OversizedAndMalformedRequestsRunNothing)
{
    start();
    const QByteArray body(PVLWebServer::kMaxRequestBytes + 128 * 1024, 'x');
    const Answer big = exchange("GET /set_string_variable/?variableName=z&to=1 HTTP/1.1\r\nHost: " + hostHeader() +
                                "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    // Refused with an answer that says why, not with a connection that just ends.
    EXPECT_EQ(big.status, 413);
    EXPECT_EQ(big.headers.value("connection"), "close");
    const Answer garbage = exchange("\x01\x02 nonsense\r\n\r\n");
    EXPECT_EQ(garbage.status, 400);
    EXPECT_FALSE(delegate->tempVariables().contains("z"));
    // The server still answers.
    EXPECT_EQ(get("/get_string_variable/?variableName=x").body, "hello");
}

// Records too large for a request head come as the body of a POST to the command path;
// the same record in the query is refused 431.
TEST_F(WebServerTest, CommandParametersComeAsAPostBody)
{
    start();
    const QString icon(48 * 1024, QLatin1Char('A'));
    const QByteArray record = QStringLiteral(R"({"PVLTriggerType": 643, "PVLTriggerClass": "PVLTriggerTypeOtherTriggers",
        "PVLTriggerName": "posted", "PVLUUID": "UUID-POSTED", "PVLIconData": "%1"})")
                                  .arg(icon)
                                  .toUtf8();
    const QByteArray form = "json=" + record.toPercentEncoding();
    const QByteArray host = "Host: " + hostHeader() + "\r\n";
    auto post = [&](const QByteArray& target, const QByteArray& type, const QByteArray& body) {
        return exchange("POST " + target + " HTTP/1.1\r\n" + host + type + "Content-Length: " +
                        QByteArray::number(body.size()) + "\r\n\r\n" + body);
    };
    const QByteArray formType = "Content-Type: application/x-www-form-urlencoded\r\n";
    EXPECT_EQ(get("/add_new_trigger/?" + form).status, 431);
    const Answer added = post("/add_new_trigger/", formType, form);
    EXPECT_EQ(added.status, 200);
    EXPECT_EQ(added.body, "UUID-POSTED");
    EXPECT_NE(PVLShortcutter::sharedInstance()->findGestureWithUUID("UUID-POSTED"), nullptr);
    // Body parameters join the query's and win over them; a form's "+" is a blank.
    const Answer set = post("/set_string_variable/?variableName=q&to=query", "", "to=from+the%20body");
    EXPECT_EQ(set.body, "success");
    EXPECT_EQ(delegate->tempVariables().value("q"), "from the body");
    const struct
    {
        QByteArray target;
        QByteArray type;
        int status;
    } refused[] = {
        {"/add_new_trigger/", "Content-Type: application/json\r\n", 415},
        {"/index.html", formType, 405},
        {"/no_such_command/", formType, 405},
    };
    for (const auto& r : refused)
        EXPECT_EQ(post(r.target, r.type, form).status, r.status) << r.target.constData();
}

// "Connection: close" ends the connection after its answer; without it the connection
// stays for the next request.
TEST_F(WebServerTest, ConnectionCloseEndsTheConnectionAfterTheAnswer)
{
    start();
    for (const bool close : {true, false}) {
        SCOPED_TRACE(close ? "close" : "keep-alive");
        bool closed = false;
        QTcpSocket socket;
        QObject::connect(&socket, &QAbstractSocket::disconnected, [&closed] { closed = true; });
        socket.connectToHost("127.0.0.1", server->port());
        const QByteArray request = "GET /get_string_variable/?variableName=x HTTP/1.1\r\nHost: " + hostHeader() +
            (close ? "\r\nConnection: close" : "") + "\r\n\r\n";
        // A second request right behind it goes unanswered when the first closes.
        socket.write(request + request);
        QByteArray in;
        ASSERT_TRUE(waitFor([&] {
            in += socket.readAll();
            return in.count("hello") == (close ? 1 : 2) && (!close || closed);
        })) << in.constData();
        EXPECT_EQ(in.toLower().contains("connection: close"), close);
        EXPECT_EQ(closed, close);
    }
}

// A client that reads nothing for a while: the first answer is larger than the connection
// takes at once, and the answers of the requests pipelined behind it wait for its rest,
// each whole and in order.
TEST_F(WebServerTest, AnswersBehindALargeOneKeepTheirOrder)
{
    QByteArray file(32 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < file.size(); ++i)
        file[i] = char((i * 2654435761u) >> 13);
    {
        QFile big(pvl::Paths::applicationSupportDirectory() + "/PVLWebServer/big.bin");
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_EQ(big.write(file), file.size());
    }
    start();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(server->port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const QByteArray host = " HTTP/1.1\r\nHost: " + hostHeader() + "\r\n\r\n";
    const QByteArray requests = "GET /big.bin" + host + "GET /set_string_variable/?variableName=mark&to=1" + host +
        "GET /get_string_variable/?variableName=x" + host;
    ASSERT_EQ(::send(fd, requests.constData(), size_t(requests.size()), MSG_NOSIGNAL), requests.size());
    // The second request has run while nothing of the first answer was read.
    ASSERT_TRUE(waitFor([&] { return delegate->tempVariables().value("mark") == "1"; }, true));

    QByteArray in;
    QList<QPair<int, QByteArray>> answers;
    ASSERT_TRUE(waitFor(
        [&] {
            char buffer[1 << 16];
            for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
                in.append(buffer, n);
            answers.clear();
            qsizetype at = 0;
            for (qsizetype end = in.indexOf("\r\n\r\n", at); end >= 0; end = in.indexOf("\r\n\r\n", at)) {
                const QByteArray head = in.mid(at, end - at).toLower();
                const qsizetype field = head.indexOf("content-length: ");
                const qsizetype length = field < 0 ? 0 : head.mid(field + 16).split('\r').value(0).toLongLong();
                if (in.size() < end + 4 + length)
                    break;
                answers.append({head.split(' ').value(1).toInt(), in.mid(end + 4, length)});
                at = end + 4 + length;
            }
            return answers.size() == 3;
        },
        true));
    ::close(fd);
    EXPECT_EQ(answers[0].first, 200);
    EXPECT_TRUE(answers[0].second == file) << "the large answer arrived changed, " << answers[0].second.size()
                                           << " bytes";
    EXPECT_EQ(answers[1].first, 200);
    EXPECT_EQ(answers[2], (QPair<int, QByteArray>{200, "hello"}));
}

// A large answer read slowly while more than the idle time-out passes on the clock: the
// connection stays as long as the answer moves on, and the file arrives whole, plain and
// over TLS. The client's small receive buffer makes each step's read wait for bytes the
// server sends after the clock moved on.
TEST_F(WebServerTest, ALargeAnswerToASlowReaderIsNotClosedAsIdle)
{
    QByteArray file(32 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < file.size(); ++i)
        file[i] = char((i * 2654435761u) >> 11);
    {
        QFile big(pvl::Paths::applicationSupportDirectory() + "/PVLWebServer/slow.bin");
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_EQ(big.write(file), file.size());
    }
    constexpr qsizetype kStep = 8 << 20;
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "TLS" : "plain");
        server.reset();
        start({}, tls);
        QSslSocket socket;
        socket.setReadBufferSize(256 << 10);
        socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 64 << 10);
        bool closed = false;
        QObject::connect(&socket, &QAbstractSocket::disconnected, [&closed] { closed = true; });
        if (tls) {
            socket.setPeerVerifyMode(QSslSocket::VerifyNone);
            socket.connectToHostEncrypted("127.0.0.1", server->port());
            ASSERT_TRUE(waitFor([&] { return socket.isEncrypted() || closed; }));
            ASSERT_TRUE(socket.isEncrypted());
        } else {
            socket.connectToHost("127.0.0.1", server->port());
        }
        socket.write("GET /slow.bin HTTP/1.1\r\nHost: " + hostHeader() + "\r\n\r\n");
        QByteArray in;
        // Read on the wall clock's time alone: the project's clock moves only where the
        // test moves it, not while the server reads and encrypts the file.
        const auto readUpTo = [&](qsizetype size) {
            const QDeadlineTimer deadline(20000);
            while (in.size() < size && !closed && !deadline.hasExpired()) {
                socket.waitForReadyRead(20);
                QCoreApplication::processEvents();
                in += socket.readAll();
            }
            return in.size() >= size;
        };
        for (qsizetype at = kStep; at < file.size(); at += kStep) {
            ASSERT_TRUE(readUpTo(at)) << in.size() << " bytes, then the connection "
                                      << (closed ? "closed: " : "stalled: ") << socket.errorString().toStdString();
            advance(PVLWebServer::kIdleTimeoutSeconds * 0.7);
        }
        ASSERT_TRUE(readUpTo(1)); // the head
        const qsizetype end = in.indexOf("\r\n\r\n");
        ASSERT_GT(end, 0);
        ASSERT_TRUE(readUpTo(end + 4 + file.size()))
            << in.size() << " bytes, then the connection " << (closed ? "closed" : "stalled");
        EXPECT_TRUE(in.startsWith("HTTP/1.1 200")) << in.left(end).toStdString();
        EXPECT_TRUE(in.mid(end + 4) == file) << "the answer arrived changed";
    }
}

// Commands that come on a serving thread one by one, the main thread free between them:
// the main thread is woken for one raise of the current application for the burst, not
// for each command, and a command after that raise is followed by a raise of its own.
TEST_F(WebServerTest, CommandsOfABurstShareOneRaise)
{
    const auto fromServingThread = [] {
        std::thread([] {
            table()->performActionsForScriptCommandFromWebserver("get_string_variable", {{"variableName", "x"}},
                                                                 [](const QVariant&) {});
        }).join();
        processEvents();
    };
    services.calls.clear();
    for (int i = 0; i < 20; ++i)
        fromServingThread();
    advance(0.5);
    EXPECT_EQ(services.calls, QStringList{"front"});
    fromServingThread();
    advance(0.5);
    EXPECT_EQ(services.calls, (QStringList{"front", "front"}));
}

// A static file served once and then changed is served as it is now: rewritten with the
// same size and its old modification time put back, rewritten plainly, replaced by a link
// that leads out of the root, removed.
TEST_F(WebServerTest, StaticFilesAreServedAsTheyAreNow)
{
    const QString root = pvl::Paths::applicationSupportDirectory() + "/PVLWebServer";
    const QDateTime anHourAgo = QDateTime::currentDateTimeUtc().addSecs(-3600);
    const auto write = [&](const QByteArray& content, bool oldTime) {
        QFile file(root + "/page.txt");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(content), content.size());
        ASSERT_TRUE(file.flush());
        if (oldTime) {
            ASSERT_TRUE(file.setFileTime(anHourAgo, QFileDevice::FileModificationTime));
        }
    };
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    {
        QFile secret(outside.path() + "/secret.txt");
        ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
        secret.write("SECRET");
    }
    write("first", true);
    start();
    struct Step
    {
        const char* name;
        std::function<void()> change;
        int status;
        QByteArray body;
    };
    const Step steps[] = {
        {"as written", [] {}, 200, "first"},
        {"again, unchanged", [] {}, 200, "first"},
        {"the same size, the old time put back", [&] { write("FIRST", true); }, 200, "FIRST"},
        {"rewritten", [&] { write("second one", false); }, 200, "second one"},
        {"an old time again", [&] { write("third", true); }, 200, "third"},
        {"a link out of the root",
         [&] {
             ASSERT_TRUE(QFile::remove(root + "/page.txt"));
             ASSERT_TRUE(QFile::link(outside.path() + "/secret.txt", root + "/page.txt"));
         },
         404, ""},
        {"removed", [&] { ASSERT_TRUE(QFile::remove(root + "/page.txt")); }, 404, ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // Twice, so that the second may come from what the serving thread kept.
        for (int i = 0; i < 2; ++i) {
            const Answer a = get("/page.txt");
            EXPECT_EQ(a.status, step.status);
            EXPECT_EQ(a.body, step.body);
        }
    }
}

// How a connection ends: HTTP/1.0 closes after its answer unless kept alive, a client that
// closes its side after pipelined requests still gets every answer, and a web-socket
// upgrade behind another request is refused.
TEST_F(WebServerTest, ConnectionsEndAsTheirRequestsSay)
{
    start();
    const QByteArray target = "/get_string_variable/?variableName=x";
    const QByteArray host = "Host: " + hostHeader() + "\r\n";
    struct Case
    {
        const char* name;
        QByteArray requests;
        bool closeWriting; // the client shuts its side after sending
        QList<int> statuses;
        bool closed; // the server ends the connection
    };
    const Case cases[] = {
        {"HTTP/1.0", "GET " + target + " HTTP/1.0\r\n" + host + "\r\nGET " + target + " HTTP/1.0\r\n" + host + "\r\n",
         false, {200}, true},
        {"HTTP/1.0 kept alive",
         "GET " + target + " HTTP/1.0\r\n" + host + "Connection: keep-alive\r\n\r\nGET " + target + " HTTP/1.0\r\n" +
             host + "Connection: keep-alive\r\n\r\n",
         false, {200, 200}, false},
        {"the client's side closed", "GET " + target + " HTTP/1.1\r\n" + host + "\r\nGET /index.html HTTP/1.1\r\n" + host + "\r\n",
         true, {200, 200}, true},
        {"a web socket behind a request",
         "GET " + target + " HTTP/1.1\r\n" + host + "\r\nGET /service HTTP/1.1\r\n" + host +
             "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n",
         false, {200, 400}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(server->port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::send(fd, c.requests.constData(), size_t(c.requests.size()), MSG_NOSIGNAL), c.requests.size());
        if (c.closeWriting)
            ::shutdown(fd, SHUT_WR);
        QByteArray in;
        bool ended = false;
        QList<int> statuses;
        const auto read = [&] {
            char buffer[4096];
            for (ssize_t n; !ended && (n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) >= 0;) {
                if (n == 0)
                    ended = true;
                in.append(buffer, n);
            }
            statuses.clear();
            static const QRegularExpression statusLine(QStringLiteral("HTTP/1.1 (\\d+) "));
            for (auto it = statusLine.globalMatch(QString::fromLatin1(in)); it.hasNext();)
                statuses << it.next().captured(1).toInt();
        };
        // The statuses expected, and the end where one is expected; a connection kept open
        // is then closed by the client.
        EXPECT_TRUE(waitFor([&] {
            read();
            return statuses.size() >= c.statuses.size() && (!c.closed || ended);
        })) << in.constData();
        EXPECT_EQ(statuses, c.statuses);
        EXPECT_EQ(ended, c.closed);
        EXPECT_EQ(in.toLower().contains("connection: close"), c.closed && !c.closeWriting) << in.constData();
        ::close(fd);
    }
}

TEST_F(WebServerTest, OversizedHeadsAreAnswered431)
{
    start();
    const QByteArray head = "GET /get_string_variable/?variableName=x HTTP/1.1\r\nHost: " + hostHeader() + "\r\n";
    QByteArray manyFields;
    for (int i = 0; i < 20000; ++i)
        manyFields += "X-" + QByteArray::number(i) + ": 1\r\n";
    for (const QByteArray& fields : {"X-Big: " + QByteArray(100 * 1024, 'a') + "\r\n", manyFields}) {
        const Answer a = exchange(head + fields + "\r\n");
        EXPECT_EQ(a.status, 431);
        EXPECT_EQ(a.headers.value("connection"), "close");
    }
    EXPECT_EQ(get("/get_string_variable/?variableName=x").body, "hello");
}

// Connections that send nothing, or a head that never ends, are closed once idle for the
// time-out on the program's clock; one that keeps getting answers stays.
TEST_F(WebServerTest, IdleConnectionsAreClosed)
{
    start();
    constexpr int kIdle = 40;
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    int closed = 0;
    for (int i = 0; i < kIdle; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        QObject::connect(socket.get(), &QAbstractSocket::disconnected, [&closed] { ++closed; });
        socket->connectToHost("127.0.0.1", server->port());
        ASSERT_TRUE(waitFor([&] { return socket->state() == QAbstractSocket::ConnectedState; }));
        if (i % 2)
            socket->write("GET /get_string_variable/?variableName=x HTTP/1.1\r\nHost: "); // never ends
        idle.push_back(std::move(socket));
    }
    QTcpSocket busy;
    bool busyClosed = false;
    QObject::connect(&busy, &QAbstractSocket::disconnected, [&busyClosed] { busyClosed = true; });
    busy.connectToHost("127.0.0.1", server->port());
    QByteArray busyIn;
    auto ask = [&] {
        busyIn.clear();
        busy.write("GET /get_string_variable/?variableName=x HTTP/1.1\r\nHost: " + hostHeader() + "\r\n\r\n");
        return waitFor([&] {
            busyIn += busy.readAll();
            return busyIn.endsWith("hello") || busyClosed;
        });
    };
    const double timeout = PVLWebServer::kIdleTimeoutSeconds;
    for (double t = 0; t < 65; t += timeout / 3) {
        ASSERT_TRUE(ask()) << t;
        EXPECT_FALSE(busyClosed) << t;
        advance(timeout / 3);
    }
    EXPECT_TRUE(waitFor([&] { return closed == kIdle; })) << closed << " of " << kIdle << " closed";
    EXPECT_TRUE(ask());
    EXPECT_FALSE(busyClosed);
}

// A thousand web sockets that send nothing: no more than the limit stay open at once,
// those stay until the idle time-out on the program's clock, and the server serves web
// sockets again afterwards.
TEST_F(WebServerTest, IdleWebSocketsAreBoundedAndClosed)
{
    start();
    constexpr int kClients = 1000;
    const QUrl service(QStringLiteral("ws://127.0.0.1:%1/service").arg(server->port()));
    std::vector<std::unique_ptr<QWebSocket>> clients;
    auto connectedCount = [&] {
        return std::count_if(clients.begin(), clients.end(), [](const std::unique_ptr<QWebSocket>& c) {
            return c->state() == QAbstractSocket::ConnectedState;
        });
    };
    for (int i = 0; i < kClients; ++i) {
        auto socket = std::make_unique<QWebSocket>();
        socket->open(service);
        ASSERT_TRUE(waitFor([&] {
            return socket->state() == QAbstractSocket::ConnectedState ||
                socket->state() == QAbstractSocket::UnconnectedState;
        })) << i;
        clients.push_back(std::move(socket));
    }
    // Those over the limit are refused (at their handshake, or closed right after it).
    EXPECT_TRUE(waitFor([&] {
        return connectedCount() == PVLWebServer::kMaxWebSockets &&
            PVLWebServer::openWebSockets() == PVLWebServer::kMaxWebSockets;
    })) << connectedCount() << " open";
    std::vector<std::unique_ptr<QWebSocket>> open;
    for (auto& c : clients)
        if (c->state() == QAbstractSocket::ConnectedState)
            open.push_back(std::move(c));
    clients.clear();
    EXPECT_EQ(int(open.size()), PVLWebServer::kMaxWebSockets);
    // Past the idle time-out every one of them is closed by the server.
    advance(PVLWebServer::kWebSocketIdleTimeoutSeconds + 2 * PVLWebServer::kIdleSweepSeconds);
    EXPECT_TRUE(waitFor([&] {
        return std::all_of(open.begin(), open.end(), [](const std::unique_ptr<QWebSocket>& s) {
            return s->state() == QAbstractSocket::UnconnectedState;
        });
    }));
    open.clear();
    EXPECT_TRUE(waitFor([] { return PVLWebServer::openWebSockets() == 0; })) << PVLWebServer::openWebSockets();
    // A new one is served.
    QWebSocket next;
    QStringList received;
    QObject::connect(&next, &QWebSocket::textMessageReceived, [&](const QString& m) { received << m; });
    next.open(service);
    ASSERT_TRUE(waitFor([&] { return next.state() == QAbstractSocket::ConnectedState; }));
    next.sendTextMessage("date?");
    EXPECT_TRUE(waitFor([&] { return received.size() == 1; }));
}

TEST_F(WebServerTest, PortIsKeptAndAFailedStartIsRetried)
{
    start();
    const quint16 first = server->port();
    EXPECT_EQ(defaults->integerForKey("PVLHTTPServerPort"), first);
    server->stopWebServer();
    server->startWebServer();
    EXPECT_EQ(server->port(), first);
    server->stopWebServer();

    // The port is taken by another program: the start fails and is logged.
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, first));
    server->startWebServer();
    EXPECT_EQ(server->state(), PVLWebServer::State::Stopped);
    // Once it is free, the next settings change starts the server.
    other.close();
    defaults->setBool("SomethingElse", true);
    advance(0.01);
    EXPECT_EQ(server->state(), PVLWebServer::State::Running);
    EXPECT_EQ(server->port(), first);
}

TEST_F(WebServerTest, ListensOnOtherInterfacesOnlyWithASecret)
{
    defaults->setString("PVLHTTPServerListenInterface", "0.0.0.0");
    start();
    EXPECT_TRUE(server->listenAddress().isLoopback());
    server.reset();
    start("s3cr3t");
    EXPECT_EQ(server->listenAddress(), QHostAddress(QHostAddress::AnyIPv4));
}

TEST_F(WebServerTest, TlsUsesTheProgramsOneIdentity)
{
    start({}, true);
    const Answer a = get("/get_string_variable/?variableName=x", {}, "GET", true);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, "hello");
    EXPECT_EQ(peerCertificate.subjectInfo(QSslCertificate::CommonName), QStringList{"PivolanRemote_New"});
    const std::optional<QString> stored = keychain.item(pvl::Tessary::kIdentityService, pvl::Tessary::kAccount);
    ASSERT_TRUE(stored);
    // A second start reuses the identity; plain HTTP gets no answer from a TLS server.
    server.reset();
    start({}, true);
    get("/get_string_variable/?variableName=x", {}, "GET", true);
    EXPECT_EQ(keychain.item(pvl::Tessary::kIdentityService, pvl::Tessary::kAccount), stored);
    EXPECT_EQ(peerCertificate.subjectInfo(QSslCertificate::CommonName), QStringList{"PivolanRemote_New"});
    EXPECT_FALSE(get("/get_string_variable/?variableName=x").answered);
}

TEST_F(WebServerTest, WebSocketAnswersEachMessageWithTheDate)
{
    start();
    // Both outlive the socket, whose destruction still reports the disconnection.
    QStringList received;
    bool closed = false;
    QWebSocket socket;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString& m) { received << m; });
    QObject::connect(&socket, &QWebSocket::disconnected, [&] { closed = true; });
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/service").arg(server->port())));
    ASSERT_TRUE(waitFor([&] { return socket.state() == QAbstractSocket::ConnectedState || closed; }))
        << socket.errorString().toStdString() << " state " << int(socket.state());
    socket.sendTextMessage("one");
    socket.sendTextMessage("two");
    ASSERT_TRUE(waitFor([&] { return received.size() == 2 || closed; }));
    const QRegularExpression date("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\+0000$");
    for (const QString& m : received)
        EXPECT_TRUE(date.match(m).hasMatch()) << m.toStdString();
    EXPECT_EQ(PVLWebServer::webSocketDateText(QDateTime(QDate(2026, 12, 14), QTime(9, 5, 7), Qt::UTC)),
              "2026-12-14 09:05:07 +0000");

    // A message over the limit ends the connection.
    socket.sendTextMessage(QString(PVLWebServer::kMaxRequestBytes + 1, 'x'));
    EXPECT_TRUE(waitFor([&] { return closed; }));

    // Other paths and foreign pages get no web socket.
    for (const char* path : {"/other", "/service/x"}) {
        QWebSocket wrong;
        bool wrongClosed = false;
        QObject::connect(&wrong, &QWebSocket::disconnected, [&] { wrongClosed = true; });
        wrong.open(QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(server->port()).arg(path)));
        EXPECT_TRUE(waitFor([&] { return wrongClosed; })) << path;
    }
    QWebSocket foreign;
    bool foreignClosed = false;
    QObject::connect(&foreign, &QWebSocket::disconnected, [&] { foreignClosed = true; });
    QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/service").arg(server->port())));
    request.setRawHeader("Origin", "http://evil.example");
    foreign.open(request);
    EXPECT_TRUE(waitFor([&] { return foreignClosed; }));
}
