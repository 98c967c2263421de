#pragma once

#include <QtGlobal>

#include <deque>
#include <mutex>
#include <optional>

namespace pvl {

// Remembers the input events the program posted until the desktop reports them back, so
// that the observed event can be told apart as the program's own: the desktop's event
// stream does not say who made an event (other programs post through the same
// facility). Each post enters one entry (kind, detail, time); the first observed event of
// the same kind and detail takes the oldest such entry. Entries that no event took within
// kLifetime seconds of the program's clock are dropped, and at most kCapacity are kept,
// so a post that never comes back cannot mark a later event of the user's.
// Safe to use from any thread.
class OwnEventTable
{
public:
    enum class Kind
    {
        KeyPress,
        KeyRelease,
        ButtonPress,
        ButtonRelease,
        Motion
    };
    static constexpr double kLifetime = 1.0;
    static constexpr size_t kCapacity = 256;

    // Records a post: detail is the key code or button number (0 for motion), marker the
    // post's user-data value.
    void add(Kind kind, int detail, qint64 marker);
    // The marker of the oldest live entry of that kind and detail, which it removes;
    // nothing when the event is not the program's.
    std::optional<qint64> take(Kind kind, int detail);
    size_t size() const;

private:
    struct Entry
    {
        Kind kind;
        int detail;
        qint64 marker;
        double time;
    };
    void dropExpired(double now);

    mutable std::mutex m_mutex;
    std::deque<Entry> m_entries; // oldest first
};

} // namespace pvl
