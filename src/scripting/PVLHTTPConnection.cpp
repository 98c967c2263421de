#include "scripting/PVLHTTPConnection.h"

#include "app/PVLLog.h"
#include "platform/core/VariantTypes.h"
#include "scripting/PVLScriptingSecrets.h"
#include "scripting/PVLURLScheme.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QMimeDatabase>
#include <QUrl>

#include <algorithm>
#include <vector>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Static files larger than this are not served (the whole file is read for an answer).
constexpr qint64 kMaxStaticFileBytes = qint64(64) << 20;
// Static files this small are kept by each serving thread, up to this many and this many
// bytes in all.
constexpr qint64 kMaxKeptFileBytes = qint64(256) << 10;
constexpr qsizetype kMaxKeptFiles = 64;
constexpr qint64 kMaxKeptBytes = qint64(4) << 20;

// The host name and port of a Host header or of an origin's authority; the port is -1
// when none is given.
struct Authority
{
    QString host;
    int port = -1;
    bool valid = false;
};

Authority parseAuthority(const QByteArray& text)
{
    Authority a;
    QByteArray host = text.trimmed().toLower();
    if (host.isEmpty())
        return a;
    if (host.startsWith('[')) {
        const qsizetype close = host.indexOf(']');
        if (close < 0)
            return a;
        const QByteArray rest = host.mid(close + 1);
        host = host.mid(1, close - 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(':'))
                return a;
            bool ok = false;
            a.port = rest.mid(1).toInt(&ok);
            if (!ok)
                return a;
        }
    } else {
        const qsizetype colon = host.lastIndexOf(':');
        if (colon >= 0) {
            bool ok = false;
            a.port = host.mid(colon + 1).toInt(&ok);
            if (!ok)
                return a;
            host = host.left(colon);
        }
    }
    a.host = QString::fromLatin1(host);
    a.valid = !a.host.isEmpty();
    return a;
}

bool sameAddress(const QString& name, const QString& address)
{
    if (address.isEmpty())
        return false;
    const QHostAddress a(address);
    const QHostAddress n(name);
    if (a.isNull() || n.isNull())
        return false;
    return a.isEqual(n, QHostAddress::TolerantConversion);
}

bool authorityAllowed(const PVLHTTPConnection::Settings& settings, const Authority& a, const QString& localAddress)
{
    if (!a.valid)
        return false;
    const int defaultPort = settings.secure ? 443 : 80;
    if ((a.port < 0 ? defaultPort : a.port) != int(settings.port))
        return false;
    if (a.host == QLatin1String("localhost"))
        return true;
    const QHostAddress listen(settings.listenAddress);
    // An address that stands for every interface is no name a client uses.
    if (!listen.isNull() && listen != QHostAddress::AnyIPv4 && listen != QHostAddress::AnyIPv6 &&
        listen != QHostAddress::Any && sameAddress(a.host, settings.listenAddress))
        return true;
    return sameAddress(a.host, localAddress);
}

} // namespace

const QStringList& PVLHTTPConnection::commandPaths()
{
    static const QStringList paths = {
        QStringLiteral("/get_dock_badge_for/"),
        QStringLiteral("/get_active_touch_bar_group/"),
        QStringLiteral("/is_true_tone_enabled/"),
        QStringLiteral("/get_location/"),
        QStringLiteral("/set_persistent_string_variable/"),
        QStringLiteral("/set_string_variable/"),
        QStringLiteral("/set_persistent_number_variable/"),
        QStringLiteral("/set_number_variable/"),
        QStringLiteral("/get_number_variable/"),
        QStringLiteral("/get_string_variable/"),
        QStringLiteral("/refresh_widget/"),
        QStringLiteral("/update_touch_bar_widget/"),
        QStringLiteral("/update_trigger/"),
        QStringLiteral("/execute_assigned_actions_for_trigger/"),
        QStringLiteral("/add_new_trigger/"),
        QStringLiteral("/trigger_action/"),
        QStringLiteral("/trigger_named/"),
    };
    return paths;
}

QString PVLHTTPConnection::commandForURI(const QByteArray& uri)
{
    // The paths as bytes, and the commands they name, made once.
    static const auto table = [] {
        std::vector<std::pair<QByteArray, QString>> out;
        for (const QString& path : commandPaths())
            out.emplace_back(path.toLatin1(), path.mid(1, path.size() - 2));
        return out;
    }();
    if (!uri.contains('?'))
        return {};
    for (const auto& [path, command] : table)
        if (uri.startsWith(path))
            return command;
    return {};
}

bool PVLHTTPConnection::hostAllowed(const Settings& settings, const QByteArray& host, const QString& localAddress)
{
    // A connection sends the same Host with every request: the last answer is kept per
    // thread, with everything it depends on.
    struct Last
    {
        QByteArray host;
        QString localAddress;
        QString listenAddress;
        quint16 port = 0;
        bool secure = false;
        bool allowed = false;
        bool valid = false;
    };
    thread_local Last last;
    if (last.valid && last.port == settings.port && last.secure == settings.secure && last.host == host &&
        last.localAddress == localAddress && last.listenAddress == settings.listenAddress)
        return last.allowed;
    const bool allowed = authorityAllowed(settings, parseAuthority(host), localAddress);
    last = Last{host, localAddress, settings.listenAddress, settings.port, settings.secure, allowed, true};
    return allowed;
}

bool PVLHTTPConnection::originAllowed(const Settings& settings, const QByteArray& origin, const QString& localAddress)
{
    if (origin.isEmpty())
        return true;
    const QByteArray scheme = settings.secure ? QByteArrayLiteral("https://") : QByteArrayLiteral("http://");
    if (!origin.toLower().startsWith(scheme))
        return false;
    const QByteArray authority = origin.mid(scheme.size());
    if (authority.contains('/'))
        return false;
    return authorityAllowed(settings, parseAuthority(authority), localAddress);
}

bool PVLHTTPConnection::webSocketAllowed(const Settings& settings, const QString& path, const QByteArray& host,
                                         const QByteArray& origin, const QString& localAddress)
{
    return path == QLatin1String("/service") && hostAllowed(settings, host, localAddress) &&
        originAllowed(settings, origin, localAddress);
}

namespace {

// The path under the document root that a URI names, without its leading "/": the query
// and fragment cut off, escapes decoded, ".." steps, NULs and backslashes refused.
std::optional<QString> staticRelativePath(const QByteArray& uri)
{
    QByteArray path = uri;
    const qsizetype end = path.indexOf('?');
    if (end >= 0)
        path.truncate(end);
    const qsizetype fragment = path.indexOf('#');
    if (fragment >= 0)
        path.truncate(fragment);
    if (!path.startsWith('/'))
        return std::nullopt;
    const std::optional<QString> decoded = PVLURLScheme::percentDecoded(QString::fromLatin1(path));
    if (!decoded || decoded->contains(QChar(0)) || decoded->contains(QLatin1Char('\\')))
        return std::nullopt;
    // ".." steps are refused outright rather than resolved.
    for (const QString& step : decoded->split(QLatin1Char('/')))
        if (step == QLatin1String(".."))
            return std::nullopt;
    QString relative = QDir::cleanPath(*decoded);
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    return relative;
}

// Reads up to `size` bytes of a file (fewer when it shrank meanwhile).
std::optional<QByteArray> readWhole(int fd, off_t size)
{
    QByteArray body(qsizetype(size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < body.size()) {
        const ssize_t n = ::read(fd, body.data() + done, size_t(body.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break; // the file shrank meanwhile
        done += n;
    }
    body.truncate(done);
    return body;
}

// Reads a whole regular file from an open descriptor, within the size limit; `info` tells
// what was read.
std::optional<QByteArray> readRegularFile(int fd, struct stat* info)
{
    if (::fstat(fd, info) != 0 || !S_ISREG(info->st_mode) || info->st_size > kMaxStaticFileBytes)
        return std::nullopt;
    return readWhole(fd, info->st_size);
}

// Opens the file strictly beneath the root in the kernel (no link may lead out, none is
// resolved in user space). -1 with errno set: EXDEV or ELOOP when the path crosses a link
// the kernel will not follow beneath the root, ENOSYS where the call is missing.
int openBeneath(const QString& root, const QString& relative)
{
    const int rootFd = ::open(QFile::encodeName(root).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        return -1;
    open_how how = {};
    how.flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const QByteArray name = relative.isEmpty() ? QByteArrayLiteral(".") : QFile::encodeName(relative);
    int fd = -1;
    do
        fd = int(::syscall(SYS_openat2, rootFd, name.constData(), &how, sizeof how));
    while (fd < 0 && errno == EINTR);
    const int saved = errno;
    ::close(rootFd);
    errno = saved;
    return fd;
}

// The MIME type of a served file: by its name where that decides it (remembered per
// thread, so the database's lock is taken once per name), else by its content.
QByteArray staticContentType(const QString& path, const QByteArray& body)
{
    thread_local QHash<QString, QByteArray> byName;
    const QString name = QFileInfo(path).fileName();
    if (const auto it = byName.constFind(name); it != byName.constEnd())
        return *it;
    const QMimeDatabase database;
    const QMimeType byExtension = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    if (!byExtension.isDefault()) {
        if (byName.size() >= 512)
            byName.clear();
        const QByteArray type = byExtension.name().toUtf8();
        byName.insert(name, type);
        return type;
    }
    return database.mimeTypeForFileNameAndData(path, body).name().toUtf8();
}

} // namespace

std::optional<QString> PVLHTTPConnection::staticFilePath(const QString& documentRoot, const QByteArray& uri)
{
    if (documentRoot.isEmpty())
        return std::nullopt;
    const std::optional<QString> relative = staticRelativePath(uri);
    if (!relative)
        return std::nullopt;
    const QString root = QFileInfo(documentRoot).canonicalFilePath();
    if (root.isEmpty())
        return std::nullopt;
    const QFileInfo file(root + QLatin1Char('/') + *relative);
    // Links are followed only when they stay inside the root.
    const QString real = file.canonicalFilePath();
    if (real.isEmpty() || !real.startsWith(root + QLatin1Char('/')))
        return std::nullopt;
    const QFileInfo target(real);
    if (!target.isFile() || !target.isReadable())
        return std::nullopt;
    return real;
}

std::optional<PVLHTTPConnection::StaticFile> PVLHTTPConnection::readStaticFile(const QString& documentRoot,
                                                                               const QByteArray& uri)
{
    if (documentRoot.isEmpty())
        return std::nullopt;
    // Files served before, per thread: kept while their path leads to the very file read
    // then (same device, inode, size and change times, no link at its end).
    struct Kept
    {
        QByteArray path;
        struct stat info = {};
        StaticFile file;
    };
    thread_local QHash<QByteArray, Kept> kept;
    thread_local qint64 keptBytes = 0;
    const qsizetype pathEnd = std::min(uri.indexOf('?') < 0 ? uri.size() : uri.indexOf('?'),
                                       uri.indexOf('#') < 0 ? uri.size() : uri.indexOf('#'));
    const QByteArray key = documentRoot.toUtf8() + '\n' + QByteArray::fromRawData(uri.constData(), pathEnd);
    if (const auto it = kept.constFind(key); it != kept.constEnd()) {
        struct stat now = {};
        const struct stat& then = it->info;
        if (::fstatat(AT_FDCWD, it->path.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(now.st_mode) &&
            now.st_dev == then.st_dev && now.st_ino == then.st_ino && now.st_size == then.st_size &&
            now.st_mtim.tv_sec == then.st_mtim.tv_sec && now.st_mtim.tv_nsec == then.st_mtim.tv_nsec &&
            now.st_ctim.tv_sec == then.st_ctim.tv_sec && now.st_ctim.tv_nsec == then.st_ctim.tv_nsec)
            return it->file;
        keptBytes -= it->file.body.size();
        kept.remove(key);
    }

    const std::optional<QString> relative = staticRelativePath(uri);
    if (!relative)
        return std::nullopt;
    std::optional<QByteArray> body;
    struct stat info = {};
    bool keepable = false;
    QString path = documentRoot + QLatin1Char('/') + *relative;
    const int fd = openBeneath(documentRoot, *relative);
    if (fd >= 0) {
        body = readRegularFile(fd, &info);
        ::close(fd);
        keepable = true;
    } else if (errno == EXDEV || errno == ELOOP || errno == ENOSYS || errno == EPERM) {
        // A link that leaves the root and may come back into it, or a kernel without the
        // call: the path is resolved and checked as a whole.
        const std::optional<QString> real = staticFilePath(documentRoot, uri);
        if (!real)
            return std::nullopt;
        path = *real;
        const int slowFd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (slowFd < 0)
            return std::nullopt;
        body = readRegularFile(slowFd, &info);
        ::close(slowFd);
    }
    if (!body)
        return std::nullopt;
    StaticFile file;
    file.contentType = staticContentType(path, *body);
    file.body = std::move(*body);
    // A file written within the last second may be written again within the same tick of
    // the file system's clock, unseen by its times: such a file is read anew each time.
    timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const bool settled = info.st_mtim.tv_sec + 1 < now.tv_sec;
    if (keepable && settled && file.body.size() == info.st_size && info.st_size <= kMaxKeptFileBytes) {
        if (kept.size() >= kMaxKeptFiles || keptBytes + file.body.size() > kMaxKeptBytes) {
            kept.clear();
            keptBytes = 0;
        }
        keptBytes += file.body.size();
        kept.insert(key, Kept{QFile::encodeName(path), info, file});
    }
    return file;
}

QByteArray PVLHTTPConnection::bodyForReply(const QVariant& reply)
{
    if (reply.typeId() == QMetaType::QString)
        return reply.toString().toUtf8();
    if (reply.typeId() == QMetaType::Bool)
        return reply.toBool() ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
    if (reply.typeId() == QMetaType::Double || reply.typeId() == QMetaType::Float)
        return QByteArray::number(reply.toDouble(), 'g', 17);
    return pvl::isNumericValue(reply) ? QByteArray::number(reply.toLongLong()) : QByteArray();
}

namespace {

const char* reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Content Too Large";
    case 415:
        return "Unsupported Media Type";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

} // namespace

QByteArray PVLHTTPConnection::httpDate()
{
    // Written out by hand: the C library's names follow the user's locale.
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    thread_local time_t second = -1;
    thread_local QByteArray text;
    const time_t now = ::time(nullptr);
    if (now != second) {
        second = now;
        struct tm t = {};
        ::gmtime_r(&now, &t);
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[t.tm_wday % 7], t.tm_mday,
                      months[t.tm_mon % 12], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
        text = QByteArray(buffer);
    }
    return text;
}

QByteArray PVLHTTPConnection::answerHead(int status, qsizetype contentLength, const QByteArray& contentType,
                                         bool allowAnyOrigin, bool close)
{
    QByteArray head;
    head.reserve(160 + contentType.size());
    head += "HTTP/1.1 ";
    head += QByteArray::number(status);
    head += ' ';
    head += reasonPhrase(status);
    head += "\r\nDate: ";
    head += httpDate();
    if (close)
        head += "\r\nConnection: close";
    if (!contentType.isEmpty()) {
        head += "\r\nContent-Type: ";
        head += contentType;
    }
    if (allowAnyOrigin)
        head += "\r\nAccess-Control-Allow-Origin: *";
    head += "\r\nContent-Length: ";
    head += QByteArray::number(contentLength);
    head += "\r\n\r\n";
    return head;
}

PVLHTTPConnection::Response PVLHTTPConnection::httpResponseForMethod(const Settings& settings, const Request& request,
                                                                     const CommandRunner& runCommand)
{
    Response out;
    answerRequest(
        settings, request,
        [&runCommand](const QString& command, const QVariantMap& parameters, const CommandReply& done) {
            done(runCommand ? runCommand(command, parameters) : QVariant());
        },
        [&out](Response response) { out = std::move(response); });
    return out;
}

void PVLHTTPConnection::answerRequest(const Settings& settings, const Request& request,
                                      const AsyncCommandRunner& runCommand, std::function<void(Response)> answer)
{
    Response forbidden;
    forbidden.status = 403;
    if (request.uri.isEmpty())
        return answer(forbidden);
    if (!hostAllowed(settings, request.host, request.localAddress) ||
        !originAllowed(settings, request.origin, request.localAddress))
        return answer(forbidden);
    if (!settings.sharedSecret.isEmpty() && !request.uri.contains(settings.sharedSecret.toUtf8()))
        return answer(forbidden);

    const bool post = request.method == "POST";
    // A POST names its command by the path alone: its parameters may all be in the body.
    const QString command = commandForURI(post && !request.uri.contains('?') ? request.uri + '?' : request.uri);
    if (post && command.isEmpty()) {
        Response notAllowed;
        notAllowed.status = 405;
        return answer(notAllowed);
    }
    if (!command.isEmpty()) {
        const qsizetype query = request.uri.indexOf('?');
        QVariantMap params =
            query < 0 ? QVariantMap() : PVLURLScheme::parseParams(QString::fromLatin1(request.uri.mid(query + 1)));
        if (post && !request.body.isEmpty()) {
            const QByteArray type = request.contentType.split(';').value(0).trimmed().toLower();
            if (!type.isEmpty() && type != "application/x-www-form-urlencoded") {
                Response unsupported;
                unsupported.status = 415;
                unsupported.body = QByteArrayLiteral("error: the body must be application/x-www-form-urlencoded");
                unsupported.contentType = QByteArrayLiteral("text/plain; charset=utf-8");
                return answer(unsupported);
            }
            // Form bodies write a blank as "+".
            QByteArray form = request.body;
            form.replace('+', ' ');
            const QVariantMap fromBody = PVLURLScheme::parseParams(QString::fromLatin1(form));
            for (auto it = fromBody.constBegin(); it != fromBody.constEnd(); ++it)
                params.insert(it.key(), it.value());
        }
        // The request itself stays out of the log: it may carry the secret.
        PVLLog("web", "request");
        const auto reply = [answer = std::move(answer)](const std::optional<QVariant>& value) {
            Response response;
            if (!value)
                response.status = 503;
            else
                response.body = bodyForReply(*value);
            response.contentType = QByteArrayLiteral("text/plain; charset=utf-8");
            answer(std::move(response));
        };
        if (runCommand)
            runCommand(command, params, reply);
        else
            reply(QVariant());
        return;
    }

    Response notFound;
    notFound.status = 404;
    std::optional<StaticFile> file = readStaticFile(settings.documentRoot, request.uri);
    if (!file)
        return answer(notFound);
    Response staticFile;
    staticFile.body = std::move(file->body);
    staticFile.contentType = std::move(file->contentType);
    staticFile.allowAnyOrigin = true;
    answer(std::move(staticFile));
}

// ---- request heads as received

bool PVLHTTPConnection::HeadReader::refuse(int status)
{
    m_refusal = status;
    m_head.clear();
    return false;
}

bool PVLHTTPConnection::HeadReader::feed(const char* data, qsizetype size, QList<Head>* heads)
{
    if (m_refusal)
        return false;
    qsizetype i = 0;
    while (i < size && !m_upgraded) {
        if (m_bodyLeft > 0) {
            const qsizetype skip = qsizetype(std::min<qint64>(m_bodyLeft, qint64(size - i)));
            m_bodyLeft -= skip;
            i += skip;
            continue;
        }
        if (m_head.isEmpty()) {
            // Line ends before a request line are allowed and passed over.
            while (i < size && (data[i] == '\r' || data[i] == '\n'))
                ++i;
            if (i == size)
                break;
        }
        // Up to the end of the line, or of the bytes.
        const auto* lineEnd = static_cast<const char*>(memchr(data + i, '\n', size_t(size - i)));
        const qsizetype end = lineEnd ? qsizetype(lineEnd - data) + 1 : size;
        if (m_head.size() + (end - i) > kMaxHeadBytes)
            return refuse(431);
        m_head.append(data + i, end - i);
        i = end;
        if (!lineEnd)
            continue;
        if (m_head.endsWith("\n\n") || m_head.endsWith("\n\r\n")) {
            if (!endOfHead(heads))
                return false;
            continue;
        }
        // The request line and then one line per header field.
        if (++m_lines > kMaxHeaderFields + 1)
            return refuse(431);
    }
    return true;
}

bool PVLHTTPConnection::HeadReader::endOfHead(QList<Head>* heads)
{
    QList<QByteArray> lines = m_head.split('\n');
    m_head.clear();
    m_lines = 0;
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    const QList<QByteArray> request = lines.value(0).split(' ');
    if (request.size() != 3 || request[0].isEmpty() || request[1].isEmpty() || !request[2].startsWith("HTTP/"))
        return refuse(400);
    Head head{request[0], request[1], false};
    std::optional<qint64> length;
    for (qsizetype n = 1; n < lines.size(); ++n) {
        const QByteArray& line = lines[n];
        if (line.isEmpty() || line.startsWith(' ') || line.startsWith('\t'))
            continue; // the end, or a folded continuation
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return refuse(400);
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            const qint64 n2 = value.toLongLong(&ok);
            if (!ok || n2 < 0 || (length && *length != n2))
                return refuse(400);
            length = n2;
        } else if (name == "transfer-encoding") {
            return refuse(400); // a body in chunks: no request of this server has one
        } else if (name == "upgrade" && value.toLower().contains("websocket")) {
            head.webSocket = true;
        }
    }
    heads->append(head);
    if (head.webSocket)
        m_upgraded = true;
    else
        m_bodyLeft = length.value_or(0);
    return true;
}
