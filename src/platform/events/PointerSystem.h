#pragma once

#include <QList>
#include <QPointF>
#include <QtGlobal>

#include <optional>

namespace pvl {

// One display as the display configuration sees it.
struct DisplayInfo
{
    quint32 id = 0;
    bool main = false;
    // Whether the display shows the same picture as another one (it is in a mirror set).
    bool mirrored = false;
};

// What the program asks of the input system and the displays beyond posting events:
// moving the pointer without an event, the buttons held, the pointer's visibility, the
// caps-lock lock, display mirroring and the night colour filter. The real desktop
// implements what its server offers; a facility it lacks answers "not available"
// (false or nothing) and the caller logs that. Every call may come from any thread.
class PointerSystem
{
public:
    // Mouse buttons in pressedMouseButtons().
    static constexpr quint32 kLeftButtonMask = 1u << 0;
    static constexpr quint32 kRightButtonMask = 1u << 1;
    static constexpr quint32 kCenterButtonMask = 1u << 2;

    virtual ~PointerSystem() = default;

    // Puts the pointer at the point (top-left coordinates) without a motion event.
    virtual void warpPointer(const QPointF& point) = 0;
    // The mouse buttons the hardware holds down right now.
    virtual quint32 pressedMouseButtons() const = 0;
    // Hides or shows the pointer for every application; false when that cannot be done.
    virtual bool setCursorHidden(bool hidden) = 0;
    // The caps-lock lock; nothing when it cannot be read.
    virtual std::optional<bool> capsLockState() const = 0;
    virtual bool setCapsLockState(bool on) = 0;
    // The online displays; empty when they cannot be listed.
    virtual QList<DisplayInfo> onlineDisplays() const = 0;
    // Makes every display of the list show the picture of `target`; target 0 ends
    // mirroring for them. False when the configuration could not be made (or the server
    // cannot mirror).
    virtual bool mirrorDisplays(const QList<quint32>& displays, quint32 target) = 0;
    // The night colour filter: false when the system has none.
    virtual bool setNightShiftStrength(double strength) = 0;
    // Whether the system's screen zoom is on.
    virtual bool screenZoomOn() const { return false; }

    // The pointer acceleration of mice and of trackpads (where the system keeps one
    // value for both, both read and set it); nothing / false when it is not available.
    enum class AccelerationDevice
    {
        Mouse,
        Trackpad
    };
    virtual std::optional<double> pointerAcceleration(AccelerationDevice) const { return std::nullopt; }
    virtual bool setPointerAcceleration(AccelerationDevice, double) { return false; }
};

// The facility the program uses (never null: one that does nothing and answers "not
// available" until the application installs another); tests install their own.
PointerSystem& pointerSystem();
void setPointerSystem(PointerSystem* system);

} // namespace pvl
