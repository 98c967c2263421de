/*
 * Keeps the pasteboard's items in memory and counts each write, so that a waiter can tell by the
 * change count whether the contents were replaced.
 */
#include "platform/sim/SimPasteboard.h"

#include "platform/core/Clock.h"

namespace pvl {

PasteboardItems SimPasteboard::pasteboardItems() const
{
    std::lock_guard lock(m_mutex);
    return m_items;
}

bool SimPasteboard::writeObjects(const PasteboardItems& items)
{
    {
        std::lock_guard lock(m_mutex);
        m_items = items;
        ++m_changes;
        ++m_writes;
    }
    // Called after the lock is released, so code it runs can read the pasteboard.
    changed();
    return true;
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
    // Sleeps the full time in one step; a change midway does not end the wait early.
    clock().sleepFor(seconds);
    return changeCount() != since;
}

int SimPasteboard::writeCount() const
{
    std::lock_guard lock(m_mutex);
    return m_writes;
}

} // namespace pvl
