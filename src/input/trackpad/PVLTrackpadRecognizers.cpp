/*
 * Counts the recorded calls and, while the reserved buffer has room, stores the first contact's
 * position and identifier, so that recording a frame never allocates memory.
 */
#include "input/trackpad/PVLTrackpadRecognizers.h"

bool PVLRecordingRecognizers::record(Entry e, int n, const MultitouchContact* first)
{
    bump(e);
    // Beyond the reserved capacity only the counts go on.
    if (m_recordCalls && m_calls.size() < m_calls.capacity())
        m_calls.push_back(Call{e, n, first ? first->x : 0.f, first ? first->y : 0.f, first ? first->identifier : -1});
    return false;
}

void PVLRecordingRecognizers::clear()
{
    m_calls.clear();
    for (auto& c : m_counts)
        c.store(0);
}
