#include "platform/sim/SimPasteboard.h"

#include "platform/core/Clock.h"

namespace pvl {

PasteboardContents SimPasteboard::contents() const
{
    std::lock_guard lock(m_mutex);
    return m_contents;
}

void SimPasteboard::setContents(const PasteboardContents& contents)
{
    std::lock_guard lock(m_mutex);
    m_contents = contents;
    ++m_changes;
    ++m_writes;
}

qint64 SimPasteboard::changeCount() const
{
    std::lock_guard lock(m_mutex);
    return m_changes;
}

bool SimPasteboard::waitForChange(qint64 since, double seconds)
{
    if (changeCount() != since)
        return true;
    clock().sleepFor(seconds);
    return changeCount() != since;
}

int SimPasteboard::writeCount() const
{
    std::lock_guard lock(m_mutex);
    return m_writes;
}

} // namespace pvl
