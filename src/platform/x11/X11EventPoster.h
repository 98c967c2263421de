#pragma once

#include "platform/events/EventPoster.h"
#include "platform/events/OwnEventTable.h"
#include "platform/x11/X11Connection.h"

#include <QList>

#include <mutex>
#include <optional>

namespace pvl {

// Posts the program's synthetic events into the X server through the XTest extension:
// keys by the virtual key code table (a key event's modifier flags are pressed around it
// when not already held; fn has no X key and is dropped), mouse buttons and motion at the
// event's location, and scroll steps as wheel buttons 4 (up), 5 (down), 6 (left) and 7
// (right). System-defined, application-defined and gesture events have no X form: they
// are only recorded. Every event sent enters the own-event table, so that the raw event
// coming back is known as the program's. The held modifiers are read from the server's
// XKB state. post() may be called from any thread.
class X11EventPoster : public EventPoster
{
public:
    static constexpr int kRecordedLimit = 64;

    // The connection and the table must outlive the poster.
    X11EventPoster(X11Connection& connection, OwnEventTable& ownEvents);

    // Whether the server has XTest (without it posts go nowhere).
    bool isAvailable() const { return m_xtest; }

    void post(const SyntheticEvent& event) override;
    quint64 heldModifierFlags() const override;
    bool isReal() const override { return true; }

    // The last events that have no X form, oldest first.
    QList<SyntheticEvent> recordedEvents() const;

private:
    void fakeKey(bool press, int xKeyCode, qint64 marker);
    void fakeButton(bool press, int xButton, qint64 marker);
    void moveTo(const QPointF& location, qint64 marker);
    std::optional<QPoint> pointer() const;

    X11Connection& m_x;
    OwnEventTable& m_own;
    bool m_xtest = false;
    bool m_xkb = false;
    mutable std::mutex m_mutex; // one post at a time; the recorded events
    QList<SyntheticEvent> m_recorded;
};

// The X button of a synthetic event's button number (0 left, 1 right, 2 centre, 3 and up
// the side buttons 8, 9, ...), and back.
int xButtonForEventButton(int button);
int eventButtonForXButton(int xButton);

} // namespace pvl
