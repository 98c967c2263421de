#include "scripting/PVLWebServerPlain.h"

#include "app/PVLLog.h"
#include "platform/core/Clock.h"
#include "scripting/PVLHTTPConnectionParser.h"
#include "scripting/PVLWebServer.h"

#include <QHostAddress>
#include <QUrl>

#include <atomic>
#include <deque>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

using Settings = PVLHTTPConnection::Settings;
using Parser = PVLHTTPConnectionParser;

// What a connection's read buffer may hold: one request at its largest.
constexpr std::size_t kReadBufferLimit =
    Parser::kMaxHeadBytes + std::size_t(PVLWebServer::kMaxRequestBytes) + 4096;
constexpr std::size_t kReadChunk = 16 * 1024;
constexpr int kMaxEvents = 128;
constexpr int kMaxIovecs = 32;

// Work handed to the serving thread from other threads; it wakes the thread through an
// event descriptor, once for every batch. Once closed, nothing more is taken.
struct Mailbox
{
    std::mutex mutex;
    std::vector<std::function<void()>> jobs;
    int eventFd = -1;
    bool open = true;

    ~Mailbox()
    {
        if (eventFd >= 0)
            ::close(eventFd);
    }
    void post(std::function<void()> job)
    {
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!open)
                return;
            wake = jobs.empty();
            jobs.push_back(std::move(job));
        }
        if (wake) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(eventFd, &one, sizeof one);
        }
    }
    std::vector<std::function<void()>> take()
    {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = ::read(eventFd, &count, sizeof count);
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(jobs, {});
    }
    void close()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = false;
        jobs.clear();
    }
};

// A descriptor that is closed unless someone took it.
struct OwnedFd
{
    int fd;
    explicit OwnedFd(int f) : fd(f) { }
    ~OwnedFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
};

QString localAddressOf(int fd)
{
    sockaddr_storage sa = {};
    socklen_t length = sizeof sa;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length) != 0)
        return {};
    return QHostAddress(reinterpret_cast<const sockaddr*>(&sa)).toString();
}

QByteArray view(std::string_view text)
{
    // Valid while the read buffer is unchanged: for the requests answered at once, and
    // copied where something is kept.
    return QByteArray::fromRawData(text.data(), qsizetype(text.size()));
}

// The request target as the command table and the static files read it: as sent when it
// is a plain path without escapes, else as a URL reads it (absolute targets, escapes of
// characters that need none).
QByteArray requestURI(std::string_view target)
{
    const std::size_t query = target.find('?');
    const std::string_view path = target.substr(0, query);
    if (!path.empty() && path.front() == '/' && path.find('%') == std::string_view::npos &&
        target.find('#') == std::string_view::npos)
        return QByteArray(target.data(), qsizetype(target.size()));
    const QByteArray raw(target.data(), qsizetype(target.size()));
    const QUrl url = QUrl::fromEncoded(raw.startsWith('/') ? "http://localhost" + raw : raw);
    QByteArray uri = url.path(QUrl::FullyEncoded).toUtf8();
    if (url.hasQuery())
        uri += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    return uri;
}

} // namespace

class PVLWebServerPlain::Loop
{
public:
    Loop(int listenFd, Hooks hooks) : m_listenFd(listenFd), m_hooks(std::move(hooks)) { }
    ~Loop()
    {
        m_mailbox->close();
        for (auto& [id, connection] : m_connections)
            ::close(connection->fd);
        if (m_epollFd >= 0)
            ::close(m_epollFd);
        ::close(m_listenFd);
    }

    bool prepare()
    {
        m_epollFd = ::epoll_create1(EPOLL_CLOEXEC);
        m_mailbox->eventFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (m_epollFd < 0 || m_mailbox->eventFd < 0)
            return false;
        epoll_event event = {};
        event.events = EPOLLIN;
        event.data.u64 = kListenId;
        if (::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, m_listenFd, &event) != 0)
            return false;
        event.data.u64 = kMailboxId;
        return ::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, m_mailbox->eventFd, &event) == 0;
    }

    void run()
    {
        t_serving = this;
        epoll_event events[kMaxEvents];
        while (!m_stop.load(std::memory_order_relaxed)) {
            const int n = ::epoll_wait(m_epollFd, events, kMaxEvents, -1);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                PVLLog("webserver", "serving thread ends: %1", QString::fromLocal8Bit(strerror(errno)));
                return;
            }
            m_now = pvl::clock().now();
            for (int i = 0; i < n; ++i) {
                const uint64_t id = events[i].data.u64;
                if (id == kListenId)
                    acceptAll();
                else if (id == kMailboxId)
                    for (std::function<void()>& job : m_mailbox->take())
                        job();
                else if (Connection* c = find(id))
                    serve(*c, events[i].events);
            }
            buryDead();
        }
    }

    void stop()
    {
        m_stop = true;
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_mailbox->eventFd, &one, sizeof one);
    }

    void post(std::function<void()> job) { m_mailbox->post(std::move(job)); }

    void closeIdle(double now)
    {
        int closed = 0;
        for (auto& [id, c] : m_connections)
            if (!c->dead && c->awaited == 0 && now - c->lastProgress > PVLWebServer::kIdleTimeoutSeconds) {
                kill(*c);
                ++closed;
            }
        buryDead();
        if (closed)
            PVLLog("webserver", "closed %1 idle connections", closed);
    }

private:
    static constexpr uint64_t kListenId = 0;
    static constexpr uint64_t kMailboxId = 1;

    // A request's answer: the response once it is known.
    struct Pending
    {
        bool head = false;
        bool close = false;
        std::optional<PVLHTTPConnection::Response> response;
    };

    struct Connection
    {
        int fd = -1;
        uint64_t id = 0;
        // Bytes read and not yet taken up: [begin, end) of `in`.
        std::vector<char> in;
        std::size_t begin = 0;
        std::size_t end = 0;
        // The bytes from `begin` the request begun there needs in all (0: unknown).
        std::size_t needed = 0;
        // Answers not yet sent, in order; `sent` bytes of the first are out.
        std::deque<QByteArray> out;
        std::size_t sent = 0;
        // The answers owed, in the order of the requests.
        std::deque<std::shared_ptr<Pending>> queue;
        int awaited = 0;
        QString localAddress;
        QByteArray secret;
        bool admitted = false;
        // Until its first request is known the connection is only looked at: one that
        // turns into a web socket is handed over untouched.
        bool sniffing = true;
        // No more requests are taken: what comes is read and dropped.
        bool ending = false;
        bool shutDown = false;
        bool readClosed = false;
        bool dead = false;
        double lastProgress = 0;
    };

    Connection* find(uint64_t id)
    {
        const auto it = m_connections.find(id);
        return it == m_connections.end() || it->second->dead ? nullptr : it->second.get();
    }

    void acceptAll()
    {
        for (;;) {
            const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    PVLLog("webserver", "accept failed: %1", QString::fromLocal8Bit(strerror(errno)));
                break;
            }
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            auto c = std::make_unique<Connection>();
            c->fd = fd;
            c->id = m_nextId++;
            c->localAddress = localAddressOf(fd);
            c->lastProgress = m_now;
            epoll_event event = {};
            event.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
            event.data.u64 = c->id;
            if (::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, fd, &event) != 0) {
                ::close(fd);
                continue;
            }
            m_nextRead.push_back(c->id);
            m_connections.emplace(c->id, std::move(c));
        }
        if (!m_reading && !m_nextRead.empty())
            startSecretRead();
    }

    // Connections that come while a read of the secret is under way wait for the next
    // one: a read that began before a connection came may predate a secret stored since.
    void startSecretRead()
    {
        m_reading = true;
        m_thisRead = std::exchange(m_nextRead, {});
        std::weak_ptr<Mailbox> mailbox = m_mailbox;
        m_hooks.readSecret([this, mailbox](const std::optional<QString>& stored) {
            if (const std::shared_ptr<Mailbox> box = mailbox.lock())
                box->post([this, secret = stored.value_or(QString())] { secretRead(secret); });
        });
    }

    void secretRead(const QString& secret)
    {
        m_reading = false;
        for (const uint64_t id : std::exchange(m_thisRead, {}))
            if (Connection* c = find(id))
                admit(*c, secret);
        if (!m_nextRead.empty())
            startSecretRead();
    }

    void admit(Connection& c, const QString& secret)
    {
        c.secret = secret.toUtf8();
        c.admitted = true;
        // Other machines reach the server only while a secret guards it: one removed since
        // the start lets nobody in, and the server goes back to the loopback interface.
        const std::shared_ptr<const Settings> settings = m_hooks.settings();
        if (secret.isEmpty() && settings && !QHostAddress(settings->listenAddress).isLoopback()) {
            c.sniffing = false;
            refuse(c, 403);
            if (m_hooks.unguarded)
                m_hooks.unguarded();
            return;
        }
        serve(c, EPOLLIN);
    }

    void serve(Connection& c, uint32_t events)
    {
        if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR))
            readable(c);
        if (!c.dead && (events & EPOLLOUT))
            flush(c);
        if (!c.dead && (events & EPOLLERR))
            kill(c);
    }

    // Makes room for at least `want` more bytes after `end`, within the buffer's limit.
    std::size_t room(Connection& c, std::size_t want)
    {
        if (c.begin == c.end) {
            c.begin = c.end = 0;
            // A large request's room is given back once it has been taken.
            if (c.in.size() > 4 * kReadChunk && want <= kReadChunk) {
                c.in.resize(kReadChunk);
                c.in.shrink_to_fit();
            }
        }
        if (c.in.size() - c.end < want && c.begin > 0) {
            std::memmove(c.in.data(), c.in.data() + c.begin, c.end - c.begin);
            c.end -= c.begin;
            c.begin = 0;
        }
        if (c.in.size() - c.end < want && c.in.size() < kReadBufferLimit)
            c.in.resize(std::min(kReadBufferLimit, std::max(c.in.size() * 2, c.end + want)));
        return c.in.size() - c.end;
    }

    void readable(Connection& c)
    {
        if (!c.admitted || c.dead)
            return;
        if (c.sniffing && !sniff(c))
            return;
        for (;;) {
            if (c.ending) {
                drain(c);
                return;
            }
            const std::size_t want = c.needed > c.end - c.begin ? c.needed - (c.end - c.begin) : kReadChunk;
            const std::size_t space = room(c, std::max(want, kReadChunk));
            if (space == 0) {
                refuse(c, 413); // cannot happen within the parser's limits
                return;
            }
            const ssize_t n = ::recv(c.fd, c.in.data() + c.end, space, 0);
            if (n > 0) {
                c.end += std::size_t(n);
                takeRequests(c);
                if (c.dead || std::size_t(n) < space)
                    return; // all there was: the next bytes raise a new event
                continue;
            }
            if (n == 0) {
                c.readClosed = true;
                finishIfDone(c);
                return;
            }
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                kill(c);
            return;
        }
    }

    // Looks at the first request without taking it. True when the connection is served
    // here; false while its head is incomplete or once it was handed over or ended.
    bool sniff(Connection& c)
    {
        for (;;) {
            const std::size_t space = room(c, c.in.empty() ? kReadChunk : c.in.size());
            const ssize_t n = ::recv(c.fd, c.in.data(), space, MSG_PEEK);
            if (n == 0) {
                kill(c); // gone before it asked anything
                return false;
            }
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    kill(c);
                return false;
            }
            Parser::Request request;
            const Parser::Result result =
                Parser::parse(c.in.data(), std::size_t(n), std::size_t(PVLWebServer::kMaxRequestBytes), &request);
            if (result.status == Parser::Status::Incomplete && result.needed == 0) {
                if (std::size_t(n) == space && c.in.size() <= Parser::kMaxHeadBytes) {
                    room(c, c.in.size() * 2);
                    continue; // more waits than the buffer held
                }
                return false;
            }
            c.sniffing = false;
            if (result.status == Parser::Status::Complete && request.webSocket && m_hooks.webSocket) {
                // Refused here when it may not go ahead, handed over untouched otherwise.
                if (const int refusal = webSocketRefusal(c, request)) {
                    refuse(c, refusal);
                } else {
                    handOver(c);
                }
                return false;
            }
            return true;
        }
    }

    // 403 for a web socket elsewhere than the server's own "/service" (or from another
    // host or page), 503 while the open ones reach the limit, else 0.
    int webSocketRefusal(const Connection& c, const Parser::Request& request) const
    {
        const std::shared_ptr<const Settings> settings = m_hooks.settings();
        const QString path = QUrl::fromEncoded(requestURI(request.target)).path();
        if (!settings ||
            !PVLHTTPConnection::webSocketAllowed(*settings, path, view(request.host), view(request.origin),
                                                 c.localAddress))
            return 403;
        if (PVLWebServer::openWebSockets() >= PVLWebServer::kMaxWebSockets) {
            PVLLog("webserver", "web socket refused: %1 are open", PVLWebServer::openWebSockets());
            return 503;
        }
        return 0;
    }

    void handOver(Connection& c)
    {
        ::epoll_ctl(m_epollFd, EPOLL_CTL_DEL, c.fd, nullptr);
        const int fd = std::exchange(c.fd, -1);
        c.dead = true;
        m_dead.push_back(c.id);
        m_hooks.webSocket(fd);
    }

    void takeRequests(Connection& c)
    {
        const std::shared_ptr<const Settings> settings = m_hooks.settings();
        m_taking = true;
        while (!c.ending && !c.dead && c.end - c.begin >= c.needed) {
            Parser::Request request;
            const Parser::Result result = Parser::parse(c.in.data() + c.begin, c.end - c.begin,
                                                        std::size_t(PVLWebServer::kMaxRequestBytes), &request);
            if (result.status == Parser::Status::Incomplete) {
                c.needed = result.needed;
                break;
            }
            c.needed = 0;
            if (result.status == Parser::Status::Refused) {
                refuse(c, result.refusal);
                break;
            }
            c.lastProgress = m_now;
            answer(c, request, settings);
            c.begin += request.size;
        }
        m_taking = false;
        if (!c.dead)
            flush(c);
    }

    void answer(Connection& c, const Parser::Request& request, const std::shared_ptr<const Settings>& settings)
    {
        if (request.webSocket) {
            // Behind other requests: it cannot be handed over any more.
            refuse(c, 400);
            return;
        }
        const std::string_view method = request.method;
        const bool post = method == "POST";
        const bool head = method == "HEAD";
        auto pending = std::make_shared<Pending>();
        pending->head = head;
        pending->close = !request.keepAlive;
        c.queue.push_back(pending);
        ++c.awaited;
        const uint64_t id = c.id;
        const std::string_view target = request.target;
        if ((method != "GET" && !head && !post) ||
            (post && PVLHTTPConnection::commandForURI(view(target.substr(0, target.find('?'))) + '?').isEmpty()))
            return complete(id, pending, PVLHTTPConnection::Response{405, {}, {}, false});
        if (!settings)
            return complete(id, pending, PVLHTTPConnection::Response{503, {}, {}, false});
        // The secret is looked for in the target exactly as the client sent it.
        if (!c.secret.isEmpty() &&
            std::string_view(target).find(std::string_view(c.secret.constData(), std::size_t(c.secret.size()))) ==
                std::string_view::npos) {
            pending->close = true;
            return complete(id, pending, PVLHTTPConnection::Response{403, {}, {}, false});
        }
        PVLHTTPConnection::Request r;
        r.method = head ? QByteArrayLiteral("HEAD") : post ? QByteArrayLiteral("POST") : QByteArrayLiteral("GET");
        r.uri = requestURI(target);
        r.host = view(request.host);
        r.origin = view(request.origin);
        r.localAddress = c.localAddress;
        if (post) {
            r.body = view(request.body);
            r.contentType = view(request.contentType);
        }
        PVLHTTPConnection::answerRequest(checkedSettings(settings), r, m_hooks.runCommand,
                                         [this, mailbox = std::weak_ptr<Mailbox>(m_mailbox), id,
                                          pending](PVLHTTPConnection::Response response) {
                                             if (t_serving == this)
                                                 return complete(id, pending, std::move(response));
                                             if (const std::shared_ptr<Mailbox> box = mailbox.lock())
                                                 box->post([this, id, pending, response = std::move(response)] {
                                                     complete(id, pending, response);
                                                     buryDead();
                                                 });
                                         });
    }

    // The settings the answers are made with: the secret was checked already, against the
    // connection's own reading of it.
    const Settings& checkedSettings(const std::shared_ptr<const Settings>& settings)
    {
        if (m_checkedFor != settings) {
            m_checkedFor = settings;
            m_checked = *settings;
            m_checked.sharedSecret.clear();
        }
        return m_checked;
    }

    // Notes the response and queues every answer of the connection that is ready, in
    // order. A response for an answer already given (late) is dropped.
    void complete(uint64_t id, const std::shared_ptr<Pending>& pending, PVLHTTPConnection::Response response)
    {
        if (pending->response)
            return;
        pending->response = std::move(response);
        Connection* c = find(id);
        if (!c)
            return;
        while (!c->queue.empty() && c->queue.front()->response) {
            const std::shared_ptr<Pending> next = std::move(c->queue.front());
            c->queue.pop_front();
            const PVLHTTPConnection::Response& r = *next->response;
            c->out.push_back(PVLHTTPConnection::answerHead(r.status, r.body.size(), r.contentType, r.allowAnyOrigin,
                                                           next->close));
            if (!next->head && !r.body.isEmpty())
                c->out.push_back(r.body);
            --c->awaited;
            c->lastProgress = m_now;
            if (next->close) {
                // Whatever the client sent after it goes unanswered.
                c->ending = true;
                c->awaited -= int(c->queue.size());
                c->queue.clear();
                break;
            }
        }
        if (!m_taking)
            flush(*c);
    }

    // Answers a request that cannot be taken, and ends the connection once that is out.
    void refuse(Connection& c, int status)
    {
        if (c.ending)
            return;
        if (status != 403) // a missing secret is no news worth a line per request
            PVLLog("webserver", "request refused with %1", status);
        auto pending = std::make_shared<Pending>();
        pending->close = true;
        c.queue.push_back(pending);
        ++c.awaited;
        c.ending = true;
        complete(c.id, pending, PVLHTTPConnection::Response{status, {}, {}, false});
    }

    void flush(Connection& c)
    {
        while (!c.out.empty()) {
            iovec parts[kMaxIovecs];
            int count = 0;
            for (auto it = c.out.begin(); it != c.out.end() && count < kMaxIovecs; ++it, ++count) {
                const std::size_t skip = count == 0 ? c.sent : 0;
                parts[count].iov_base = const_cast<char*>(it->constData()) + skip;
                parts[count].iov_len = std::size_t(it->size()) - skip;
            }
            msghdr message = {};
            message.msg_iov = parts;
            message.msg_iovlen = std::size_t(count);
            ssize_t n = ::sendmsg(c.fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    kill(c);
                return; // the rest goes when the connection takes more
            }
            // A large answer on its way to a slow reader is no idle connection.
            if (n > 0)
                c.lastProgress = m_now;
            while (n > 0) {
                const std::size_t left = std::size_t(c.out.front().size()) - c.sent;
                if (std::size_t(n) < left) {
                    c.sent += std::size_t(n);
                    break;
                }
                n -= ssize_t(left);
                c.out.pop_front();
                c.sent = 0;
            }
        }
        if (c.ending && c.queue.empty() && !c.shutDown) {
            // Closed for sending only once the answer is out; what the client still sends
            // is read and dropped until it closes (or the idle time-out ends it), so that
            // the answer is not lost to a reset while the client writes the rest.
            ::shutdown(c.fd, SHUT_WR);
            c.shutDown = true;
            c.lastProgress = m_now;
            drain(c);
            return;
        }
        finishIfDone(c);
    }

    // Reads and drops what the client sends after the connection's last answer.
    void drain(Connection& c)
    {
        char scratch[16 * 1024];
        for (;;) {
            const ssize_t n = ::recv(c.fd, scratch, sizeof scratch, 0);
            if (n > 0)
                continue;
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0) {
                c.readClosed = true;
                finishIfDone(c);
            } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
                kill(c);
            }
            return;
        }
    }

    // A client that closed its side is closed once every answer it awaits is out.
    void finishIfDone(Connection& c)
    {
        if (!c.dead && c.readClosed && c.queue.empty() && c.out.empty())
            kill(c);
    }

    void kill(Connection& c)
    {
        if (c.dead)
            return;
        c.dead = true;
        ::close(c.fd);
        c.fd = -1;
        m_dead.push_back(c.id);
    }

    void buryDead()
    {
        for (const uint64_t id : std::exchange(m_dead, {}))
            m_connections.erase(id);
    }

    const int m_listenFd;
    const Hooks m_hooks;
    int m_epollFd = -1;
    std::shared_ptr<Mailbox> m_mailbox = std::make_shared<Mailbox>();
    std::atomic<bool> m_stop{false};
    // The loop of the thread this is, on a serving thread.
    static thread_local Loop* t_serving;
    double m_now = 0;
    uint64_t m_nextId = 2;
    std::unordered_map<uint64_t, std::unique_ptr<Connection>> m_connections;
    std::vector<uint64_t> m_dead;
    bool m_taking = false;
    bool m_reading = false;
    std::vector<uint64_t> m_thisRead;
    std::vector<uint64_t> m_nextRead;
    std::shared_ptr<const Settings> m_checkedFor;
    Settings m_checked;
};

thread_local PVLWebServerPlain::Loop* PVLWebServerPlain::Loop::t_serving = nullptr;

PVLWebServerPlain::PVLWebServerPlain(int listenFd, Hooks hooks)
    : m_loop(std::make_unique<Loop>(listenFd, std::move(hooks)))
{ }

PVLWebServerPlain::~PVLWebServerPlain()
{
    if (m_thread.joinable()) {
        m_loop->stop();
        m_thread.join();
    }
}

bool PVLWebServerPlain::start()
{
    if (!m_loop->prepare())
        return false;
    m_thread = std::thread([loop = m_loop.get()] { loop->run(); });
    return true;
}

void PVLWebServerPlain::closeIdle(double now)
{
    m_loop->post([loop = m_loop.get(), now] { loop->closeIdle(now); });
}
