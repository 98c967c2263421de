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

namespace {

std::atomic<int> g_loggerCount{0};

// The queue between the callers of PVLLog and the loggers. A caller appends under a short
// lock and returns without a system call: nobody is woken for a message. The writer
// thread drains the queue on its own cadence (short while messages come, longer while
// the log is quiet), and is woken early only when a burst has grown the queue large or
// when someone waits for the queue to be written (PVLLogFlush: before a fatal message,
// at quit, and at process exit). One queue and one writer keep the order of the calls.
class LogFacility
{
public:
    static LogFacility& instance()
    {
        // Never destroyed: callers on other threads may log while the process exits.
        static LogFacility* facility = new LogFacility;
        return *facility;
    }

    void submit(PVLLogMessage&& message)
    {
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(std::move(message));
            ++m_submitted;
            wake = m_queue.size() == kWakeQueueLength;
        }
        if (wake)
            m_wake.notify_one();
    }

    void flush()
    {
        if (std::this_thread::get_id() == m_writerId)
            return;
        std::unique_lock<std::mutex> lock(m_mutex);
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
        g_loggerCount = int(m_loggers.size());
    }

    void removeLogger(const std::shared_ptr<PVLLogger>& logger)
    {
        flush();
        std::lock_guard<std::mutex> lock(m_loggersMutex);
        m_loggers.erase(std::remove(m_loggers.begin(), m_loggers.end(), logger), m_loggers.end());
        g_loggerCount = int(m_loggers.size());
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

    // Something must be written now rather than at the next round.
    bool urgent() const { return m_queue.size() >= kWakeQueueLength || (m_flushWaiters > 0 && !m_queue.empty()); }

    void run()
    {
        std::vector<PVLLogMessage> batch;
        std::chrono::milliseconds cadence = kShortestCadence;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (!urgent())
                    m_wake.wait_for(lock, cadence, [&] { return urgent(); });
                batch.swap(m_queue);
            }
            if (batch.empty()) {
                cadence = std::min(cadence * 2, kLongestCadence);
                continue;
            }
            cadence = kShortestCadence;
            {
                std::lock_guard<std::mutex> lock(m_loggersMutex);
                for (const PVLLogMessage& message : batch)
                    for (const auto& logger : m_loggers)
                        logger->logMessage(message);
                for (const auto& logger : m_loggers)
                    logger->flush();
            }
            const quint64 count = batch.size();
            batch.clear();
            bool waiters = false;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_delivered += count;
                waiters = m_flushWaiters > 0;
            }
            if (waiters)
                m_drained.notify_all();
        }
    }

    std::mutex m_mutex; // guards the queue and the counters
    std::condition_variable m_wake;
    std::condition_variable m_drained;
    std::vector<PVLLogMessage> m_queue;
    quint64 m_submitted = 0;
    quint64 m_delivered = 0;
    int m_flushWaiters = 0;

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
    return g_loggerCount.load(std::memory_order_relaxed) > 0;
}

void PVLLogSubmit(const QString& tag, QString message, const std::source_location& where)
{
    if (!PVLLogIsActive())
        return;
    PVLLogMessage m;
    m.timestamp = pvl::clock().now();
    m.tag = tag;
    m.message = std::move(message);
    m.file = where.file_name();
    m.function = where.function_name();
    m.line = where.line();
    LogFacility::instance().submit(std::move(m));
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
