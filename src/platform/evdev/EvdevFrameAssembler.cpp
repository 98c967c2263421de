/*
 * Gathers kernel touch events into per-slot state and turns that state into a contact frame at
 * each SYN_REPORT. feed() sorts the events: slot values go to m_slots, a click waits in
 * m_pendingButton, and report() sends the frame first and the click after it. report() also copies
 * m_slots to m_committed, and beginResync() goes back to that copy, so a half-received frame
 * leaves no trace. Nothing here is locked, so feed(), beginResync() and deviceGone() need to be
 * called from one thread at a time.
 */
#include "platform/evdev/EvdevFrameAssembler.h"

#include <linux/input.h>

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace pvl {

namespace {

// The values are bit positions in m_problemsSeen: SlotBeyondDeclared is bit 0, DroppedEvents bit
// 2. An unsigned has room for 32 kinds.
enum Problem
{
    SlotBeyondDeclared,
    UnknownCode,
    DroppedEvents,
    ProblemCount
};

// Codes that belong to a touchpad's stream but carry nothing the frames need.
bool ignoredCode(int type, int code)
{
    switch (type) {
    case EV_SYN:
        return code == SYN_CONFIG || code == SYN_MT_REPORT;
    case EV_MSC:
        return code == MSC_TIMESTAMP || code == MSC_SCAN;
    case EV_KEY:
        // The right and middle buttons are ignored too: only BTN_LEFT reaches the button sink.
        return code == BTN_TOUCH || code == BTN_TOOL_FINGER || code == BTN_TOOL_DOUBLETAP ||
            code == BTN_TOOL_TRIPLETAP || code == BTN_TOOL_QUADTAP || code == BTN_TOOL_QUINTTAP || code == BTN_RIGHT ||
            code == BTN_MIDDLE;
    case EV_ABS:
        return code == ABS_X || code == ABS_Y || code == ABS_PRESSURE || code == ABS_TOOL_WIDTH ||
            code == ABS_MT_WIDTH_MAJOR || code == ABS_MT_WIDTH_MINOR || code == ABS_MT_DISTANCE ||
            code == ABS_MT_BLOB_ID || code == ABS_MT_TOOL_X || code == ABS_MT_TOOL_Y;
    default:
        return false;
    }
}

} // namespace

// The clamp keeps every index below m_slotCount inside the kMaxSlots arrays: a declared count of 0
// or -1 becomes 1, and 40 becomes 32.
EvdevFrameAssembler::EvdevFrameAssembler(const EvdevTouchpadInfo& info)
    : m_info(info), m_slotCount(std::clamp(info.slotCount, 1, kMaxSlots))
{ }

// Every call counts in m_dropped, but the text goes out only while the bit of its kind is unset. A
// SYN_DROPPED counts as one, however many events are skipped after it.
void EvdevFrameAssembler::problem(int kind, const QString& text)
{
    ++m_dropped;
    const unsigned bit = 1u << kind;
    if (m_problemsSeen & bit)
        return;
    m_problemsSeen |= bit;
    if (m_problemSink)
        m_problemSink(text);
    else
        qWarning("touchpad: %s", qUtf8Printable(text));
}

// m_buttonDown needs no rollback, since only report() changes it. The tracking ids come back as
// they were in the last frame, so contacts already delivered stay open until later events lift
// them.
void EvdevFrameAssembler::beginResync()
{
    std::copy(std::begin(m_committed), std::end(m_committed), std::begin(m_slots));
    m_currentSlot = m_committedSlot;
    m_pendingButton = -1;
    m_dropping = false;
}

// The rollback comes first, so that only contacts of the last delivered frame count as touching.
// With every tracking id at -1, report() then sends a frame of no contacts. A second call finds
// nothing touching and no button down, and sends nothing.
void EvdevFrameAssembler::deviceGone(double time)
{
    beginResync();
    bool touching = false;
    for (Slot& s : m_slots) {
        touching = touching || s.trackingId >= 0;
        s.trackingId = -1;
    }
    if (m_buttonDown)
        m_pendingButton = 0;
    if (touching || m_buttonDown)
        report(time);
}

void EvdevFrameAssembler::feed(double time, int type, int code, int value)
{
    if (type == EV_SYN && code == SYN_DROPPED) {
        // beginResync() clears m_dropping, so the flag has to be set after it.
        beginResync();
        m_dropping = true;
        problem(DroppedEvents, QStringLiteral("events dropped by the kernel; frame discarded"));
        return;
    }
    if (m_dropping) {
        // The SYN_REPORT that ends the gap only ends the skipping. It makes no frame, because the
        // events before it are incomplete.
        if (type == EV_SYN && code == SYN_REPORT)
            m_dropping = false;
        return;
    }
    if (type == EV_SYN && code == SYN_REPORT) {
        report(time);
        return;
    }
    if (type == EV_KEY && code == BTN_LEFT) {
        // Only the last change before SYN_REPORT survives: a press and a release within one frame
        // give 0.
        m_pendingButton = value ? 1 : 0;
        return;
    }
    if (type == EV_ABS && code == ABS_MT_SLOT) {
        // Stored unchecked; the range is tested when a value for the slot arrives. The kernel
        // names a slot only when it changes, so the number holds across frames.
        m_currentSlot = value;
        return;
    }
    if (type == EV_ABS && code >= ABS_MT_TOUCH_MAJOR && code <= ABS_MT_TOOL_Y) {
        if (m_currentSlot < 0 || m_currentSlot >= m_slotCount) {
            problem(SlotBeyondDeclared,
                    QStringLiteral("slot %1 beyond the %2 declared; dropped").arg(m_currentSlot).arg(m_slotCount));
            return;
        }
        Slot& s = m_slots[m_currentSlot];
        switch (code) {
        case ABS_MT_TRACKING_ID:
            if (value < 0 || s.trackingId < 0) {
                // A new contact (or a lift) starts without history.
                s.hasPrevious = false;
                s.minorSeen = false;
                s.tool = MT_TOOL_FINGER;
            }
            s.trackingId = value;
            return;
        case ABS_MT_POSITION_X:
            s.x = value;
            return;
        case ABS_MT_POSITION_Y:
            s.y = value;
            return;
        case ABS_MT_TOUCH_MAJOR:
            s.major = value;
            return;
        case ABS_MT_TOUCH_MINOR:
            s.minor = value;
            s.minorSeen = true;
            return;
        case ABS_MT_ORIENTATION:
            s.orientation = value;
            return;
        case ABS_MT_PRESSURE:
            s.pressure = value;
            return;
        case ABS_MT_TOOL_TYPE:
            s.tool = value;
            return;
        default:
            if (ignoredCode(type, code))
                return;
            break;
        }
    }
    if (ignoredCode(type, code))
        return;
    problem(UnknownCode, QStringLiteral("unknown event type %1 code %2; dropped").arg(type).arg(code));
}

// An axis without a range gives 0 instead of a division by zero. With -100 to 300, a value of 100
// gives 200 / 400 = 0.5, and 350 is held at 1.
float EvdevFrameAssembler::normalised(const EvdevAxis& axis, int value) const
{
    const int range = axis.maximum - axis.minimum;
    if (range <= 0)
        return 0;
    return std::clamp(float(value - axis.minimum) / float(range), 0.f, 1.f);
}

float EvdevFrameAssembler::millimetres(int value) const
{
    // The ellipse shares the position's units.
    const int resolution = m_info.x.resolution > 0 ? m_info.x.resolution : 1;
    return float(value) / float(resolution);
}

void EvdevFrameAssembler::report(double time)
{
    ++m_frameNumber;
    // The surface in millimetres: 6000 units at 40 per millimetre are 150. Without a resolution it
    // is 1, and velocityX then equals normalizedVelocityX.
    const float width = m_info.x.resolution > 0 ? float(m_info.x.maximum - m_info.x.minimum) / m_info.x.resolution : 1;
    const float height = m_info.y.resolution > 0 ? float(m_info.y.maximum - m_info.y.minimum) / m_info.y.resolution : 1;
    int n = 0;
    for (int i = 0; i < m_slotCount; ++i) {
        Slot& s = m_slots[i];
        if (s.trackingId < 0)
            continue;
        MultitouchContact c;
        c.frame = m_frameNumber;
        c.timestamp = time;
        c.identifier = i;
        c.state = 4;
        c.fingerKind = 2;
        float x = normalised(m_info.x, s.x);
        float y = 1.f - normalised(m_info.y, s.y);
        // Turned before the velocities are worked out, so that the previous position and this one
        // are in the same sense: (0.2, 0.9) becomes (0.8, 0.1).
        if (m_rotated) {
            x = 1.f - x;
            y = 1.f - y;
        }
        c.x = x;
        c.y = y;
        if (m_info.touchMajor.present) {
            c.majorAxis = millimetres(s.major);
            c.minorAxis = millimetres(m_info.touchMinor.present && s.minorSeen ? s.minor : s.major);
            c.size = std::sqrt(c.majorAxis * c.minorAxis) / 8.f;
        } else {
            c.size = 1.f;
        }
        // Comes after the ellipse, because it replaces the size worked out from it.
        if (s.tool == MT_TOOL_PALM)
            c.size = 3.f;
        if (m_info.pressure.present)
            c.pressure = normalised(m_info.pressure, s.pressure) * 500.f;
        c.angle = float(M_PI / 2);
        // With a maximum of 4, an orientation of 2 gives pi/2 - pi/4 = pi/4.
        if (m_info.orientation.present && m_info.orientation.maximum > 0)
            c.angle = float(M_PI / 2 - double(s.orientation) / m_info.orientation.maximum * (M_PI / 2));
        // A new contact has no previous position, and two frames of the same time would divide by
        // zero; both leave the velocities as the contact was created. Moving from 0.40 to 0.42 in
        // 0.01 s is 2 widths per second, or 300 mm per second on a 150 mm surface.
        if (s.hasPrevious && time > s.previousTime) {
            const float dt = float(time - s.previousTime);
            c.normalizedVelocityX = (x - s.previousX) / dt;
            c.normalizedVelocityY = (y - s.previousY) / dt;
            c.velocityX = c.normalizedVelocityX * width;
            c.velocityY = c.normalizedVelocityY * height;
        }
        s.hasPrevious = true;
        s.previousX = x;
        s.previousY = y;
        s.previousTime = time;
        m_frame[n++] = c;
    }
    // Copied after the loop, so that a rollback also brings back the previous positions that
    // belong to the last frame.
    std::copy(std::begin(m_slots), std::end(m_slots), std::begin(m_committed));
    m_committedSlot = m_currentSlot;
    // m_frame is overwritten by the next report, so a sink has to copy the contacts it wants to
    // keep. A frame with n = 0 is sent as well; it tells that all fingers are up.
    if (m_frameSink)
        m_frameSink(m_frame, n, time, m_frameNumber);
    if (m_pendingButton >= 0) {
        const int state = m_pendingButton;
        m_pendingButton = -1;
        m_buttonDown = state == 1;
        if (m_buttonSink)
            m_buttonSink(state);
    }
}

} // namespace pvl
