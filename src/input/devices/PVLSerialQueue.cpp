#include "input/devices/PVLSerialQueue.h"

#include <QMetaObject>
#include <QObject>
#include <QSemaphore>
#include <QThread>

PVLSerialQueue::PVLSerialQueue(const QString& label, Mode mode) : m_label(label), m_mode(mode)
{
    if (mode == Mode::Inline)
        return;
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(label);
    m_context = new QObject;
    m_context->moveToThread(m_thread.get());
    QObject::connect(m_thread.get(), &QThread::finished, m_context, &QObject::deleteLater);
    m_thread->start();
}

PVLSerialQueue::~PVLSerialQueue()
{
    if (!m_thread)
        return;
    sync([] {}); // what was queued before has run
    m_thread->quit();
    m_thread->wait();
}

void PVLSerialQueue::async(std::function<void()> fn)
{
    if (m_mode == Mode::Inline) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(m_context, std::move(fn), Qt::QueuedConnection);
}

void PVLSerialQueue::sync(const std::function<void()>& fn)
{
    if (m_mode == Mode::Inline || isCurrent()) {
        fn();
        return;
    }
    QSemaphore done;
    QMetaObject::invokeMethod(m_context, [&] {
        fn();
        done.release();
    }, Qt::QueuedConnection);
    done.acquire();
}

bool PVLSerialQueue::isCurrent() const
{
    return m_mode == Mode::Inline || QThread::currentThread() == m_thread.get();
}
