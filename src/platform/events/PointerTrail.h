#pragma once

#include <QList>
#include <QPointF>

#include <mutex>
#include <optional>

namespace pvl {

// The pointer's way while one of the program's button grabs holds the pointer, from the
// grabbed press to its release, every position in the order the pointer took it. What
// follows the pointer (a drawing) takes these instead of asking where the pointer is:
// asking misses the way the pointer went while the main thread was busy, and the moves
// made while the pointer waited for the program's answer to the press, which come all at
// once after it. A platform without such grabs records nothing. Any thread.
class PointerTrail
{
public:
    // A grabbed press at this position: a new way begins.
    void begin(QPointF at);
    // The pointer moved (or was released) there while the grab holds.
    void add(QPointF at);
    // The grab ended: its release, or a press handed on to the window under the pointer
    // (then the way is dropped).
    void end(bool keep = true);
    // The positions recorded since the last call; nothing when no grab holds and none are
    // left, and the follower asks where the pointer is.
    std::optional<QList<QPointF>> take();

    // A way longer than this keeps its start and its latest positions.
    static constexpr qsizetype kMaxPositions = 20000;

private:
    std::mutex m_mutex;
    bool m_active = false;
    QList<QPointF> m_positions;
};

PointerTrail& pointerTrail();

} // namespace pvl
