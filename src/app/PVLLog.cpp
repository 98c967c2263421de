#include "app/PVLLog.h"

#include "app/PVLLogger.h"
#include "platform/core/Clock.h"

#include <QByteArrayView>
#include <QStringDecoder>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

class LogFacility;

// What every log call reads first, together on one cache line: a log call on a hot path
// usually finds its data cold, and each further line costs it a memory access.
struct alignas(64) LogCallState
{
    std::atomic<int> loggers{0};
    // Made with the first logger (or flush) and never destroyed: callers on other
    // threads may log while the process exits.
    std::atomic<LogFacility*> facility{nullptr};
    // Where the queue's storage starts (the next append's place while the log is quiet),
    // for the prefetch of a call; stored only when it moves, so the line stays shared.
    std::atomic<const void*> queueStart{nullptr};
};
LogCallState g_logCall;

// The queue's lock: held for an append or for the writer's swap of the queue, never
// across a wait. Taken free it costs one atomic compare-and-swap, without a call into
// the system library; a caller that finds it held sleeps in the kernel until the holder
// wakes it (the three-state futex lock: free, held, held with sleepers).
class QueueLock
{
public:
    void lock()
    {
        int state = kFree;
        if (m_state.compare_exchange_strong(state, kHeld, std::memory_order_acquire))
            return;
        if (state != kContended)
            state = m_state.exchange(kContended, std::memory_order_acquire);
        while (state != kFree) {
            futex(FUTEX_WAIT_PRIVATE, kContended);
            state = m_state.exchange(kContended, std::memory_order_acquire);
        }
    }
    void unlock()
    {
        if (m_state.fetch_sub(1, std::memory_order_release) != kHeld) {
            m_state.store(kFree, std::memory_order_release);
            futex(FUTEX_WAKE_PRIVATE, 1);
        }
    }

private:
    static constexpr int kFree = 0, kHeld = 1, kContended = 2;
    static_assert(sizeof(std::atomic<int>) == sizeof(int));

    void futex(int operation, int value)
    {
        ::syscall(SYS_futex, reinterpret_cast<int*>(&m_state), operation, value, nullptr, nullptr, 0);
    }

    std::atomic<int> m_state{kFree};
};

// One log call waiting in the queue: what the caller kept, from which the logging thread
// puts the line together. Only the arguments the call had are made.
class QueuedLine
{
public:
    QueuedLine(double timestamp, const PVLLogText& tag, const PVLLogFormat& format, PVLLogValue* arguments, int count)
        : m_timestamp(timestamp), m_tag(tag), m_format(format.text), m_where(format.where), m_count(count)
    {
        for (int i = 0; i < count; ++i)
            new (&m_arguments[i]) PVLLogValue(std::move(arguments[i]));
    }
    QueuedLine(QueuedLine&& o) noexcept
        : m_timestamp(o.m_timestamp),
          m_tag(std::move(o.m_tag)),
          m_format(std::move(o.m_format)),
          m_where(o.m_where),
          m_count(o.m_count)
    {
        for (int i = 0; i < m_count; ++i)
            new (&m_arguments[i]) PVLLogValue(std::move(o.m_arguments[i]));
    }
    QueuedLine(const QueuedLine&) = delete;
    QueuedLine& operator=(const QueuedLine&) = delete;
    QueuedLine& operator=(QueuedLine&&) = delete;
    ~QueuedLine()
    {
        for (int i = 0; i < m_count; ++i)
            m_arguments[i].~PVLLogValue();
    }

    PVLLogMessage message() const
    {
        PVLLogMessage m;
        m.timestamp = m_timestamp;
        m.tag = m_tag.toString();
        m.message = formatted();
        m.file = m_where.file_name();
        m.function = m_where.function_name();
        m.line = m_where.line();
        return m;
    }

private:
    // The same QString::arg the caller would have called with the same arguments.
    QString formatted() const
    {
        const QString format = m_format.toString();
        auto a = [&](int i) { return m_arguments[i].toString(); };
        static_assert(kPVLLogKeptArguments == 4);
        switch (m_count) {
        case 0:
            return format;
        case 1:
            return format.arg(a(0));
        case 2:
            return format.arg(a(0), a(1));
        case 3:
            return format.arg(a(0), a(1), a(2));
        default:
            return format.arg(a(0), a(1), a(2), a(3));
        }
    }

    double m_timestamp;
    PVLLogText m_tag;
    PVLLogText m_format;
    std::source_location m_where;
    int m_count;
    union
    {
        PVLLogValue m_arguments[kPVLLogKeptArguments];
    };
};

// The queue between the callers of PVLLog and the loggers. A caller appends under a short
// lock and returns without a system call: nobody is woken for a message. The writer
// thread drains the queue on its own cadence (short while messages come, longer while
// the log is quiet), and is woken early only when a burst has grown the queue large or
// when someone waits for the queue to be written (PVLLogFlush: before a fatal message,
// at quit, and at process exit). One queue and one writer keep the order of the calls.
class alignas(64) LogFacility
{
public:
    static LogFacility& instance()
    {
        static LogFacility* facility = [] {
            auto* made = new LogFacility;
            g_logCall.facility.store(made, std::memory_order_release);
            return made;
        }();
        return *facility;
    }

    // Asks for what an append writes before the caller reads the time: a log call that
    // finds its data cold (the writer thread touched it last) waits for these lines once,
    // together, instead of one after the other while it holds the lock. The lock's line
    // (with the queue) is to be written: asked for as such, not read first and then
    // taken over. A place gone stale is harmless: prefetching never faults.
    void prepare(const void* queueStart) const
    {
        __builtin_prefetch(&m_mutex, 1);
        if (!queueStart)
            return;
        const char* slot = static_cast<const char*>(queueStart);
        for (size_t offset = 0; offset < sizeof(QueuedLine) + 63; offset += 64)
            __builtin_prefetch(slot + offset, 1);
    }

    void submit(double timestamp, const PVLLogText& tag, const PVLLogFormat& format, PVLLogValue* arguments, int count)
    {
        bool wake = false;
        {
            std::lock_guard<QueueLock> lock(m_mutex);
            m_queue.emplace_back(timestamp, tag, format, arguments, count);
            ++m_submitted;
            wake = m_queue.size() == kWakeQueueLength;
            noteQueueStart();
        }
        if (wake)
            m_wake.notify_one();
    }

    void flush()
    {
        if (std::this_thread::get_id() == m_writerId)
            return;
        std::unique_lock<QueueLock> lock(m_mutex);
        const quint64 target = m_submitted;
        if (m_delivered >= target)
            return;
        ++m_flushWaiters;
        m_wake.notify_one();
        m_drained.wait(lock, [&] { return m_delivered >= target; });
        --m_flushWaiters;
    }

    void addLogger(std::shared_ptr<PVLLogger> logger)
    {
        std::lock_guard<std::mutex> lock(m_loggersMutex);
        if (std::find(m_loggers.begin(), m_loggers.end(), logger) != m_loggers.end())
            return;
        m_loggers.push_back(std::move(logger));
        g_logCall.loggers = int(m_loggers.size());
    }

    void removeLogger(const std::shared_ptr<PVLLogger>& logger)
    {
        flush();
        std::lock_guard<std::mutex> lock(m_loggersMutex);
        m_loggers.erase(std::remove(m_loggers.begin(), m_loggers.end(), logger), m_loggers.end());
        g_logCall.loggers = int(m_loggers.size());
    }

private:
    // A queue this long wakes the writer at once, bounding what a burst keeps in memory.
    static constexpr size_t kWakeQueueLength = 4096;
    // The writer's cadence: from the shortest while messages come, doubling with every
    // empty round up to the longest while the log is quiet.
    static constexpr std::chrono::milliseconds kShortestCadence{25};
    static constexpr std::chrono::milliseconds kLongestCadence{400};

    LogFacility()
    {
        m_writer = std::thread([this] { run(); });
        m_writerId = m_writer.get_id();
        m_writer.detach();
        // Lines logged just before the process ends reach the file as well.
        std::atexit([] { PVLLogFlush(); });
    }

    // Tells the callers where the queue's storage starts now; under the lock.
    void noteQueueStart()
    {
        if (g_logCall.queueStart.load(std::memory_order_relaxed) != m_queue.data())
            g_logCall.queueStart.store(m_queue.data(), std::memory_order_relaxed);
    }

    // Something must be written now rather than at the next round.
    bool urgent() const { return m_queue.size() >= kWakeQueueLength || (m_flushWaiters > 0 && !m_queue.empty()); }

    void run()
    {
        std::vector<QueuedLine> batch;
        std::chrono::milliseconds cadence = kShortestCadence;
        for (;;) {
            {
                std::unique_lock<QueueLock> lock(m_mutex);
                if (!urgent())
                    m_wake.wait_for(lock, cadence, [&] { return urgent(); });
                batch.swap(m_queue);
                noteQueueStart();
            }
            if (batch.empty()) {
                cadence = std::min(cadence * 2, kLongestCadence);
                continue;
            }
            cadence = kShortestCadence;
            {
                std::lock_guard<std::mutex> lock(m_loggersMutex);
                for (const QueuedLine& line : batch) {
                    const PVLLogMessage message = line.message();
                    for (const auto& logger : m_loggers)
                        logger->logMessage(message);
                }
                for (const auto& logger : m_loggers)
                    logger->flush();
            }
            const quint64 count = batch.size();
            batch.clear();
            // After a burst of more than eight usual queues the batch gives its memory
            // back, keeping the room of one; it becomes the queue again at the next swap.
            if (batch.capacity() > 8 * kWakeQueueLength) {
                std::vector<QueuedLine>().swap(batch);
                batch.reserve(kWakeQueueLength);
            }
            bool waiters = false;
            {
                std::lock_guard<QueueLock> lock(m_mutex);
                m_delivered += count;
                waiters = m_flushWaiters > 0;
            }
            if (waiters)
                m_drained.notify_all();
        }
    }

    // What a log call touches, together at the start of the object.
    QueueLock m_mutex; // guards the queue and the counters
    std::vector<QueuedLine> m_queue;
    quint64 m_submitted = 0;
    quint64 m_delivered = 0;
    int m_flushWaiters = 0;
    std::condition_variable_any m_wake;
    std::condition_variable_any m_drained;

    std::mutex m_loggersMutex; // held by the writer while it delivers a batch
    std::vector<std::shared_ptr<PVLLogger>> m_loggers;

    std::thread m_writer;
    std::thread::id m_writerId;
};

QtMessageHandler g_previousHandler = nullptr;
std::atomic<bool> g_routing{false};

void platformMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    MyNSLogCStringFunction(bytes.constData(), unsigned(bytes.size()), false);
    // Qt ends the process after a fatal message: get it into the file first.
    if (type == QtFatalMsg)
        PVLLogFlush();
}

} // namespace

bool PVLLogIsActive()
{
    return g_logCall.loggers.load(std::memory_order_relaxed) > 0;
}

QString PVLLogValue::toString() const
{
    switch (kind) {
    case Kind::Signed:
        return QString::number(signedValue);
    case Kind::Unsigned:
        return QString::number(unsignedValue);
    case Kind::Double:
        return QString::number(doubleValue);
    case Kind::Text:
        break;
    }
    return text;
}

void PVLLogSubmit(const PVLLogText& tag, const PVLLogFormat& format, PVLLogValue* arguments, int count)
{
    if (!PVLLogIsActive())
        return;
    // A logger is installed, so the facility exists.
    if (LogFacility* facility = g_logCall.facility.load(std::memory_order_acquire)) {
        facility->prepare(g_logCall.queueStart.load(std::memory_order_relaxed));
        const double now = pvl::clockNow();
        facility->submit(now, tag, format, arguments, count);
    }
}

void PVLLogAddLogger(std::shared_ptr<PVLLogger> logger)
{
    if (logger)
        LogFacility::instance().addLogger(std::move(logger));
}

void PVLLogRemoveLogger(const std::shared_ptr<PVLLogger>& logger)
{
    if (logger)
        LogFacility::instance().removeLogger(logger);
}

void PVLLogFlush()
{
    if (PVLLogIsActive())
        LogFacility::instance().flush();
}

void MyNSLogCStringFunction(const char* bytes, unsigned length, bool /*withSysLogBanner*/)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(bytes, qsizetype(length)));
    if (decoder.hasError())
        text = QStringLiteral("(null)");
    PVLLog("ASL", text);
}

void PVLLogRoutePlatformLog(bool route)
{
    if (route == g_routing.load())
        return;
    if (route)
        g_previousHandler = qInstallMessageHandler(platformMessageHandler);
    else
        qInstallMessageHandler(g_previousHandler);
    g_routing = route;
}

bool PVLLogIsRoutingPlatformLog()
{
    return g_routing.load();
}
