#pragma once

// The requests of other applications for the data the program offers on its clipboards.
// A paste posted into another application is served only when that application gets
// round to asking; a clipboard put back before then hands it the old contents. The
// platform's clipboard counts the requests where it can tell them from the program's own
// reads; the count stays -1 where nothing counts them.

#include <QtGlobal>

#include <atomic>

namespace pvl {

inline std::atomic<qint64>& pasteboardServedRequests()
{
    static std::atomic<qint64> count{-1};
    return count;
}

inline qint64 pasteboardServedCount()
{
    return pasteboardServedRequests().load();
}

// From now on the requests are counted (called by a clipboard that can tell them).
inline void startCountingPasteboardRequests()
{
    qint64 unknown = -1;
    pasteboardServedRequests().compare_exchange_strong(unknown, 0);
}

inline void notePasteboardServed()
{
    startCountingPasteboardRequests();
    ++pasteboardServedRequests();
}

} // namespace pvl
