/*
 * Records pointer positions between begin() and end() under a mutex, while take() empties the list
 * for the follower without stopping the recording.
 */
#include "platform/events/PointerTrail.h"

namespace pvl {

void PointerTrail::begin(QPointF at)
{
    std::lock_guard lock(m_mutex);
    m_active = true;
    m_positions = {at};
}

void PointerTrail::add(QPointF at)
{
    std::lock_guard lock(m_mutex);
    if (!m_active || (!m_positions.isEmpty() && m_positions.last() == at))
        return;
    // Index 0, the start, is spared: at 20000 positions, 1 to 10000 go, leaving 10000 before the
    // append.
    if (m_positions.size() >= kMaxPositions)
        m_positions.remove(1, m_positions.size() / 2);
    m_positions.append(at);
}

void PointerTrail::end(bool keep)
{
    std::lock_guard lock(m_mutex);
    m_active = false;
    if (!keep)
        m_positions.clear();
}

std::optional<QList<QPointF>> PointerTrail::take()
{
    std::lock_guard lock(m_mutex);
    // An active grab with no new positions gives an empty list instead of nothing.
    if (!m_active && m_positions.isEmpty())
        return std::nullopt;
    return std::exchange(m_positions, {});
}

PointerTrail& pointerTrail()
{
    static PointerTrail trail;
    return trail;
}

} // namespace pvl
