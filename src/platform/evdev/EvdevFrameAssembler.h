#pragma once

#include "platform/multitouch/MultitouchContact.h"

#include <QString>

#include <functional>

namespace pvl {

// The range of one absolute axis as the kernel declares it; resolution in units per
// millimetre (0: not declared).
struct EvdevAxis
{
    bool present = false;
    int minimum = 0;
    int maximum = 0;
    int resolution = 0;
};

// What the frame assembler needs to know of a touchpad: its multitouch axes and the
// number of slots it declares.
struct EvdevTouchpadInfo
{
    int slotCount = 0;
    EvdevAxis x, y, touchMajor, touchMinor, orientation, pressure;
};

// Turns the event stream of a multitouch protocol B touchpad into contact frames: one
// frame per SYN_REPORT with every active slot, in slot order. The conversion:
//
// | contact field        | from                                                        |
// |----------------------|-------------------------------------------------------------|
// | identifier           | the slot number                                             |
// | x                    | (X - min) / (max - min), 0 left .. 1 right                  |
// | y                    | 1 - (Y - min) / (max - min): 0 at the edge nearest the user |
// | majorAxis, minorAxis | ABS_MT_TOUCH_MAJOR / MINOR in mm (X resolution; minor =     |
// |                      | major when absent); 0 when the pad reports no ellipse       |
// | size                 | sqrt(major * minor) / 8 (an 8 mm finger is 1); 1 without an |
// |                      | ellipse; a palm tool (MT_TOOL_PALM) is 3, above palm size    |
// | pressure             | ABS_MT_PRESSURE scaled from its range to 0 .. 500           |
// | angle                | pi/2 - ABS_MT_ORIENTATION / max * pi/2 (pi/2: along y)      |
// | velocityX, Y         | mm per second from the slot's previous position             |
// | normalizedVelocity   | the same in surface widths and heights per second           |
// | fingerKind           | 2 (a finger; this hardware names no thumbs)                 |
// | state                | 4 (touching)                                                |
// | frame, timestamp     | count of SYN_REPORTs, the event's time in seconds           |
//
// BTN_LEFT goes to the button sink (1 pressed, 0 released) right after the frame of its
// SYN_REPORT. After SYN_DROPPED the changes since the last SYN_REPORT are discarded
// and so is everything up to the next SYN_REPORT; beginResync() discards the same way
// and lets the events that follow restore the state. Slots beyond those declared and
// unknown event codes are dropped; each kind of problem is reported once. When the
// device goes away with fingers down (or its button held), deviceGone() lifts them
// all in one last frame (and releases the button), so that no gesture stays open.
class EvdevFrameAssembler
{
public:
    static constexpr int kMaxSlots = 32;
    using FrameSink = std::function<void(const MultitouchContact* contacts, int count, double timestamp, int frame)>;
    using ButtonSink = std::function<void(int state)>;
    using ProblemSink = std::function<void(const QString& problem)>;

    explicit EvdevFrameAssembler(const EvdevTouchpadInfo& info);

    void setFrameSink(FrameSink sink) { m_frameSink = std::move(sink); }
    void setButtonSink(ButtonSink sink) { m_buttonSink = std::move(sink); }
    void setProblemSink(ProblemSink sink) { m_problemSink = std::move(sink); }
    // 2: the surface is turned by half a turn; 0: as built.
    void setOrientation(int orientation) { m_rotated = orientation == 2; }

    void feed(double time, int type, int code, int value);
    void beginResync();
    void deviceGone(double time);

    int framesAssembled() const { return m_frameNumber; }
    int eventsDropped() const { return m_dropped; }

private:
    struct Slot
    {
        int trackingId = -1;
        int x = 0, y = 0, major = 0, minor = 0, orientation = 0, pressure = 0, tool = 0;
        bool minorSeen = false;
        // The position at the last frame, for velocities.
        bool hasPrevious = false;
        float previousX = 0, previousY = 0;
        double previousTime = 0;
    };
    void report(double time);
    void problem(int kind, const QString& text);
    float normalised(const EvdevAxis& axis, int value) const;
    float millimetres(int value) const;

    EvdevTouchpadInfo m_info;
    int m_slotCount;
    Slot m_slots[kMaxSlots];
    Slot m_committed[kMaxSlots];
    int m_currentSlot = 0;
    int m_committedSlot = 0;
    bool m_dropping = false;
    bool m_rotated = false;
    int m_pendingButton = -1;
    bool m_buttonDown = false;
    int m_frameNumber = 0;
    int m_dropped = 0;
    unsigned m_problemsSeen = 0;
    MultitouchContact m_frame[kMaxSlots];
    FrameSink m_frameSink;
    ButtonSink m_buttonSink;
    ProblemSink m_problemSink;
};

} // namespace pvl
