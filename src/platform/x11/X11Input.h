#pragma once

#include "platform/events/OwnEventTable.h"
#include "platform/events/RawInputEvent.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11EventPoster.h"
#include "platform/x11/X11Keymap.h"
#include "platform/x11/X11RawInput.h"

namespace pvl {

// The input side of an X11 desktop on the shared connection: the event poster (XTest),
// the raw event listener (XInput 2) that publishes on the raw input stream, the
// own-event table the two share, and the keymap (XKB) that translates keys and
// characters. The poster hears of the user's keys from the stream.
class X11Input
{
public:
    // The connection and the stream must outlive the input.
    explicit X11Input(X11Connection& connection, RawInputEventStream& stream = rawInputEvents())
        : m_poster(connection, m_own), m_raw(connection, m_own, stream), m_keymap(connection), m_stream(stream)
    {
        m_poster.setKeyTranslator(&m_keymap);
        m_subscription = m_stream.subscribe([this](const RawInputEvent& e) { m_poster.noteObservedKey(e); });
    }
    ~X11Input() { m_stream.unsubscribe(m_subscription); }
    X11Input(const X11Input&) = delete;
    X11Input& operator=(const X11Input&) = delete;

    X11EventPoster& poster() { return m_poster; }
    X11RawInput& rawInput() { return m_raw; }
    OwnEventTable& ownEvents() { return m_own; }
    X11Keymap& keymap() { return m_keymap; }

private:
    OwnEventTable m_own;
    X11EventPoster m_poster;
    X11RawInput m_raw;
    X11Keymap m_keymap;
    RawInputEventStream& m_stream;
    RawInputEventStream::SubscriptionId m_subscription = 0;
};

} // namespace pvl
