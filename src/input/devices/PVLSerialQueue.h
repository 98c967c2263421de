#pragma once

#include <QString>

#include <functional>
#include <memory>

class QThread;
namespace pvl {
class ClosureReceiver;
}

// A serial queue: closures run one after another, in the order queued, on a thread of
// the queue's own (or, made inline, at once on the caller's thread: what tests on the
// virtual clock use). The state a queue owns is touched only from its closures.
class PVLSerialQueue
{
public:
    enum class Mode
    {
        Threaded,
        Inline
    };
    explicit PVLSerialQueue(const QString& label, Mode mode = Mode::Threaded);
    // Runs what is queued, then ends the thread.
    ~PVLSerialQueue();
    PVLSerialQueue(const PVLSerialQueue&) = delete;
    PVLSerialQueue& operator=(const PVLSerialQueue&) = delete;

    void async(std::function<void()> fn);
    // Runs fn on the queue and waits for it (never call from the queue itself).
    void sync(const std::function<void()>& fn);
    bool isCurrent() const;
    QString label() const { return m_label; }

private:
    QString m_label;
    Mode m_mode;
    std::unique_ptr<QThread> m_thread;
    pvl::ClosureReceiver* m_context = nullptr;
};
