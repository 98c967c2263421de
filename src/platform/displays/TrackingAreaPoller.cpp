/*
 * Turns periodic samples of the pointer position into enter and exit calls. Each area remembers
 * whether the pointer was last inside, and a poll calls the owner only when that answer changes.
 * The timer runs poll(), which gathers the pointer and button state and passes them to pollAt().
 */
#include "platform/displays/TrackingAreaPoller.h"

#include "platform/desktop/Desktop.h"
#include "platform/events/PointerSystem.h"

#include <vector>

namespace pvl {

namespace {

// Lower edges inside, upper edges outside, as the desktop's pixels are.
bool contains(const QRectF& r, const QPointF& p)
{
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

} // namespace

TrackingAreaPoller::~TrackingAreaPoller()
{
    // The timer's callback holds this object's address, so it must not run afterwards.
    m_timer.cancel();
}

TrackingAreaPoller& TrackingAreaPoller::shared()
{
    static TrackingAreaPoller poller;
    return poller;
}

TrackingAreaPoller::AreaId TrackingAreaPoller::addTrackingArea(const QRectF& rect, quint32 options, Owner owner,
                                                               const QRectF& display)
{
    // Ids are not reused, so a change collected for a removed area cannot reach one added later.
    const AreaId id = m_next++;
    m_areas[id] = Area{rect, display, options, std::move(owner), (options & AssumeInside) != 0};
    return id;
}

void TrackingAreaPoller::updateTrackingArea(AreaId id, const QRectF& rect, const QRectF& display)
{
    auto it = m_areas.find(id);
    if (it == m_areas.end())
        return;
    // The inside flag stays as it was: if the move changes the answer, a later poll reports it,
    // not this call.
    it->second.rect = rect;
    it->second.display = display;
}

void TrackingAreaPoller::removeTrackingArea(AreaId id)
{
    m_areas.erase(id);
}

bool TrackingAreaPoller::isInside(AreaId id) const
{
    auto it = m_areas.find(id);
    return it != m_areas.end() && it->second.inside;
}

void TrackingAreaPoller::startPolling()
{
    if (m_timer.isValid())
        return;
    m_timer = clock().callEvery(kInterval, 0, [this] { poll(); });
}

void TrackingAreaPoller::stopPolling()
{
    m_timer.cancel();
}

void TrackingAreaPoller::poll()
{
    pollAt(desktop().pointerLocation(), pointerSystem().pressedMouseButtons() != 0);
}

void TrackingAreaPoller::pollAt(const QPointF& pointer, bool buttonHeld)
{
    // Owners may change the list from their calls: the changes are collected first.
    std::vector<std::pair<AreaId, bool>> changes;
    for (auto& [id, a] : m_areas) {
        // A skipped area keeps its old flag, so a crossing made during a drag is reported after
        // the release if it still holds.
        if (!(a.options & MouseEnteredAndExited) || (buttonHeld && !(a.options & EnabledDuringMouseDrag)))
            continue;
        const bool in = contains(a.rect, pointer) && (a.display.isEmpty() || contains(a.display, pointer));
        if (in != a.inside)
            changes.emplace_back(id, in);
    }
    for (const auto& [id, in] : changes) {
        auto it = m_areas.find(id);
        // Looked up again because an earlier owner's call may have removed this area or polled by
        // itself.
        if (it == m_areas.end() || it->second.inside == in)
            continue;
        // Set before the call, so a poll from inside it does not report the same crossing twice.
        it->second.inside = in;
        // A copy: the call may remove the area.
        const std::function<void()> call = in ? it->second.owner.mouseEntered : it->second.owner.mouseExited;
        if (call)
            call();
    }
}

} // namespace pvl
