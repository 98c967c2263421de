#include "platform/core/BackgroundJob.h"

#include <system_error>
#include <utility>

namespace pvl {

BackgroundJob::BackgroundJob(std::function<void()> work)
{
    try {
        m_thread = std::thread(work);
    } catch (const std::system_error&) {
        work(); // no thread to be had (the process is at its limit): the work still gets done
    }
}

BackgroundJob::~BackgroundJob()
{
    waitForFinished();
}

BackgroundJob& BackgroundJob::operator=(BackgroundJob&& other) noexcept
{
    if (this != &other) {
        waitForFinished();
        m_thread = std::move(other.m_thread);
    }
    return *this;
}

void BackgroundJob::waitForFinished()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace pvl
