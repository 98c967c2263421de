#pragma once

#include "platform/core/NotificationCenter.h"

#include <QString>

#include <memory>

namespace pvl {

class DistributedNotificationCenter;

// Answers every Darwin notification `question` by posting the Darwin notification
// `answer`, for as long as the object lives. On the session bus the answer is given on a
// thread of its own with its own bus connection, so it comes also while the main thread
// is busy; on an in-memory centre it is given on the posting thread.
class DarwinResponder
{
public:
    DarwinResponder(const QString& question, const QString& answer, DistributedNotificationCenter& center);
    ~DarwinResponder();
    DarwinResponder(const DarwinResponder&) = delete;
    DarwinResponder& operator=(const DarwinResponder&) = delete;

private:
    class BusWorker;
    DistributedNotificationCenter* m_center = nullptr;
    ObserverId m_observer = 0;
    std::unique_ptr<BusWorker> m_worker;
};

} // namespace pvl
