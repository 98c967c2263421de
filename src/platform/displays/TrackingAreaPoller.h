#pragma once

#include "platform/core/Clock.h"

#include <QPointF>
#include <QRectF>

#include <functional>
#include <map>

namespace pvl {

// Pointer-entered and pointer-exited calls for rectangles of the desktop, found by
// polling the pointer position on the main thread every 0.1 s while polling runs. It
// serves windows that ignore mouse events (and so get no hover events of their own),
// also while a mouse button is held and another application drags a window.
//
// Main thread only. Owners may add and remove areas from inside their calls.
class TrackingAreaPoller
{
public:
    static constexpr double kInterval = 0.1;

    // Options of an area (bits).
    enum Option : quint32
    {
        MouseEnteredAndExited = 0x01,
        // Active whether or not the owner's window is active (every area here is).
        ActiveAlways = 0x80,
        // The pointer counts as inside when the area is added: an area under the pointer
        // then reports only an exit, and enters only after the pointer left it once.
        AssumeInside = 0x100,
        // Report while a mouse button is held; without it nothing is reported then.
        EnabledDuringMouseDrag = 0x400,
    };

    struct Owner
    {
        std::function<void()> mouseEntered;
        std::function<void()> mouseExited;
    };
    using AreaId = quint64;

    TrackingAreaPoller() = default;
    ~TrackingAreaPoller();
    TrackingAreaPoller(const TrackingAreaPoller&) = delete;
    TrackingAreaPoller& operator=(const TrackingAreaPoller&) = delete;

    // The program's poller.
    static TrackingAreaPoller& shared();

    // Registers a rectangle (desktop coordinates, origin at the top left of the first
    // screen). `display` is the frame of the display that holds the area: entering is
    // reported only while the pointer is on it (an empty frame: anywhere).
    AreaId addTrackingArea(const QRectF& rect, quint32 options, Owner owner, const QRectF& display = {});
    void updateTrackingArea(AreaId id, const QRectF& rect, const QRectF& display = {});
    void removeTrackingArea(AreaId id);
    int areaCount() const { return int(m_areas.size()); }
    bool isInside(AreaId id) const;

    // Polling: a repeating 0.1 s timer on the program's clock.
    void startPolling();
    void stopPolling();
    bool isPolling() const { return m_timer.isValid(); }
    // One check of the pointer against every area (what the timer runs).
    void poll();
    // The same with a given pointer position and button state.
    void pollAt(const QPointF& pointer, bool buttonHeld);

private:
    struct Area
    {
        QRectF rect;
        QRectF display;
        quint32 options = 0;
        Owner owner;
        bool inside = false;
    };
    std::map<AreaId, Area> m_areas;
    AreaId m_next = 1;
    Timer m_timer;
};

} // namespace pvl
