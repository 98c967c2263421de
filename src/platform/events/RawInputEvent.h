#pragma once

#include <QPointF>
#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace pvl {

// One input event as the desktop's input devices produced it, observed without taking it
// from anyone (keys, buttons, motion and wheel), for the program's event taps.
struct RawInputEvent
{
    enum class Type
    {
        KeyDown,
        KeyUp,
        ButtonDown,
        ButtonUp,
        Motion,
        Scroll
    };

    Type type = Type::KeyDown;
    // Key events: the program's virtual key code; -1 for a key the program has no code for.
    int keyCode = -1;
    // The device's own code: the X key code of a key, the X button number of a button or
    // wheel step; 0 for motion.
    int nativeCode = 0;
    // The modifier flags (PVLModifierFlags bits) in force with this event; a modifier key's
    // own flag is set on its press and cleared on its release.
    quint64 flags = 0;
    // Button events: the button as synthetic events number it (0 left, 1 right, 2 centre,
    // 3 and up the others).
    int button = 0;
    // The pointer position (top-left origin of the desktop).
    QPointF location{};
    // Motion: the device's unaccelerated deltas. Scroll: steps, positive up and left.
    double deltaX = 0;
    double deltaY = 0;
    // The server's time stamp in milliseconds.
    quint64 time = 0;
    // Whether the program posted this event itself, and the marker it posted it with.
    bool own = false;
    qint64 marker = 0;

    bool operator==(const RawInputEvent&) const = default;
};

// Hands every observed input event to its subscribers, in order of subscription, on the
// thread that publishes (the thread of the desktop connection: the main thread).
// Subscribing and unsubscribing are safe from any thread and inside a handler.
class RawInputEventStream
{
public:
    using Handler = std::function<void(const RawInputEvent& event)>;
    using SubscriptionId = quint64;

    SubscriptionId subscribe(Handler handler);
    void unsubscribe(SubscriptionId id);
    bool hasSubscribers() const;
    // Delivers the event to every subscriber (the desktop back end, or a test).
    void publish(const RawInputEvent& event) const;

private:
    mutable std::mutex m_mutex;
    std::map<SubscriptionId, std::shared_ptr<Handler>> m_handlers;
    SubscriptionId m_next = 1;
};

// The program's one stream of observed input events (empty where no back end feeds it).
RawInputEventStream& rawInputEvents();

} // namespace pvl
