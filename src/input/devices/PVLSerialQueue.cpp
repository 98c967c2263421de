#include "input/devices/PVLSerialQueue.h"

#include "platform/core/ClosureReceiver.h"

#include <QThread>

#include <condition_variable>
#include <mutex>

PVLSerialQueue::PVLSerialQueue(const QString& label, Mode mode) : m_label(label), m_mode(mode)
{
    if (mode == Mode::Inline)
        return;
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(label);
    m_context = new pvl::ClosureReceiver;
    m_context->moveToThread(m_thread.get());
    QObject::connect(m_thread.get(), &QThread::finished, m_context, &QObject::deleteLater);
    // Returns once the thread has made its event loop's wake-up, which every queuing
    // signals: that order goes through a mutex the thread checker sees.
    std::mutex mutex;
    std::condition_variable started;
    bool running = false;
    QObject::connect(
        m_thread.get(), &QThread::started, m_context,
        [&] {
            const std::lock_guard<std::mutex> lock(mutex);
            running = true;
            started.notify_one();
        },
        Qt::DirectConnection);
    m_thread->start();
    std::unique_lock<std::mutex> lock(mutex);
    started.wait(lock, [&] { return running; });
    QObject::disconnect(m_thread.get(), &QThread::started, m_context, nullptr);
}

PVLSerialQueue::~PVLSerialQueue()
{
    if (!m_thread)
        return;
    // The thread ends its loop itself, after what was queued before, and only once this
    // thread has let it: queuing wrote to the loop's wake-up, which the thread closes
    // as it ends, and that order goes through a mutex the thread checker sees.
    std::mutex mutex;
    std::condition_variable let;
    bool go = false;
    m_context->post([&] {
        std::unique_lock<std::mutex> lock(mutex);
        let.wait(lock, [&] { return go; });
        QThread::currentThread()->quit();
    });
    {
        const std::lock_guard<std::mutex> lock(mutex);
        go = true;
    }
    let.notify_one();
    m_thread->wait();
    // What the thread did under the lock happens before this frame goes.
    const std::lock_guard<std::mutex> lock(mutex);
}

void PVLSerialQueue::async(std::function<void()> fn)
{
    if (m_mode == Mode::Inline) {
        fn();
        return;
    }
    m_context->post(std::move(fn));
}

void PVLSerialQueue::sync(const std::function<void()>& fn)
{
    if (m_mode == Mode::Inline || isCurrent()) {
        fn();
        return;
    }
    m_context->runAndWait(fn);
}

bool PVLSerialQueue::isCurrent() const
{
    return m_mode == Mode::Inline || QThread::currentThread() == m_thread.get();
}
