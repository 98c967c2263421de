// The web server's handling of one request, apart from sockets: the input is a request
// head as a local page or program sends it (request line, then "Name: value" lines). The
// host and origin checks, the command table's paths and the static files under a
// document root that holds a link to a file outside it. Every request is answered, and
// no answer carries a file from outside the root.

#include "FuzzSupport.h"

#include "scripting/PVLHTTPConnection.h"
#include "scripting/PVLHTTPConnectionParser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Runs each input through the web server's code twice. First the raw bytes go to the connection
// parser, whose result must point into the input and stay within its limits. Then the same bytes
// are split leniently into a request, which goes to the separate checks and to
// httpResponseForMethod with settings derived from the input's length. The files come from one
// temporary tree shared by every input: "root" is served, while "secret.txt" beside it is
// reachable only through links, so its text in an answer shows an escape.
struct Root
{
    Root()
    {
        QDir(dir.path()).mkpath("root/sub");
        write(dir.path() + "/root/index.html", "inside");
        write(dir.path() + "/root/sub/page.txt", "inside");
        write(dir.path() + "/secret.txt", "SECRET-OUTSIDE");
        QFile::link(dir.path() + "/secret.txt", dir.path() + "/root/link.txt");
        QFile::link(dir.path(), dir.path() + "/root/up");
    }
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    }
    QString path() const { return dir.path() + "/root"; }
    QTemporaryDir dir;
};

} // namespace

PVL_FUZZ_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pvlFuzzApplication();
    static Root root;
    {
        // The bytes as a connection's buffer: what the parser takes lies within them.
        using Parser = PVLHTTPConnectionParser;
        const auto* bytes = reinterpret_cast<const char*>(data);
        Parser::Request parsed;
        const Parser::Result result = Parser::parse(bytes, size, 1024, &parsed);
        // Compares addresses, not contents: a view of a copy with the same text would count as
        // outside. Empty views pass, since an absent field need not point anywhere.
        const auto inside = [&](std::string_view v) {
            return v.empty() || (v.data() >= bytes && v.data() + v.size() <= bytes + size);
        };
        // The fields are judged only for a complete request. 1024 is the body limit handed to
        // parse above, so the two numbers must change together.
        if (result.status == Parser::Status::Complete &&
            (parsed.size == 0 || parsed.size > size || parsed.method.empty() || parsed.target.empty() ||
             !inside(parsed.method) || !inside(parsed.target) || !inside(parsed.host) || !inside(parsed.origin) ||
             !inside(parsed.contentType) || !inside(parsed.body) || parsed.body.size() > 1024))
            pvlFuzzFinding("the parser took bytes it was not given");
        if (result.status == Parser::Status::Refused && result.refusal != 400 && result.refusal != 413 &&
            result.refusal != 431)
            pvlFuzzFinding("a refusal without a status");
    }
    const QList<QByteArray> lines = pvlFuzzBytes(data, size).split('\n');
    PVLHTTPConnection::Request request;
    // value() gives an empty array for a missing part, so an empty input still makes a request.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.uri = requestLine.value(1);
    static const QString localAddresses[] = {"127.0.0.1", "::1", "192.168.1.20", "::ffff:127.0.0.1"};
    request.localAddress = localAddresses[size % 4];
    for (const QByteArray& line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "host")
            request.host = value;
        else if (name == "origin")
            request.origin = value;
    }
    PVLHTTPConnection::Settings settings;
    settings.listenAddress = size % 3 == 0 ? "0.0.0.0" : "127.0.0.1";
    settings.port = 12345;
    settings.sharedSecret = size % 2 ? QString() : QStringLiteral("s3cr3t");
    settings.documentRoot = root.path();
    int commands = 0;
    const auto runner = [&commands](const QString& command, const QVariantMap& parameters) -> std::optional<QVariant> {
        ++commands;
        if (command.isEmpty())
            pvlFuzzFinding("a command without a name ran");
        // Returning a parameter carries text from the request into the reply.
        return QVariant(parameters.value("variableName"));
    };
    PVLHTTPConnection::commandForURI(request.uri);
    PVLHTTPConnection::hostAllowed(settings, request.host, request.localAddress);
    PVLHTTPConnection::originAllowed(settings, request.origin, request.localAddress);
    if (const std::optional<QString> file = PVLHTTPConnection::staticFilePath(root.path(), request.uri)) {
        const QString canonical = QFileInfo(*file).canonicalFilePath();
        // The canonical path has its links resolved, so "link.txt" shows up as "secret.txt"
        // outside the root. It is empty when no such file exists. The added slash keeps a sibling
        // such as "root2" from passing as inside.
        if (!canonical.isEmpty() && !canonical.startsWith(QDir(root.path()).canonicalPath() + "/"))
            pvlFuzzFinding("the URI " + QString::fromUtf8(request.uri) + " names " + canonical);
    }
    const PVLHTTPConnection::Response response = PVLHTTPConnection::httpResponseForMethod(settings, request, runner);
    // The marker must match what Root writes into "secret.txt".
    if (response.body.contains("SECRET-OUTSIDE"))
        pvlFuzzFinding("a file outside the document root was served for " + QString::fromUtf8(request.uri));
    if (response.status < 100 || response.status > 599)
        pvlFuzzFinding(QStringLiteral("status %1").arg(response.status));
    PVLHTTPConnection::bodyForReply(QVariant(QString::fromUtf8(request.uri)));
    return 0;
}
