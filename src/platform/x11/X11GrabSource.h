#pragma once

#include "platform/events/EventTapChain.h"
#include "platform/events/OwnEventTable.h"
#include "platform/events/RawInputEvent.h"
#include "platform/x11/X11Connection.h"

#include <QObject>
#include <QString>

#include <xcb/xcb.h>

#include <array>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace pvl {

// Feeds the X11 desktop's input to the tap chain. On X11 the server delivers input to
// the windows itself; the program only observes it (observe(), fed from the raw input
// stream), and the taps' answer is ignored. Only where a tap owner registered a grab does
// the answer count: such grabs are set as synchronous passive grabs on the root window,
// so the server freezes the pointer (or keyboard) at a grabbed press and waits. The
// press goes through the chain on the main thread; passed, it is replayed to the window
// it was meant for; swallowed, it is dropped. A press the main thread does not decide in
// time is replayed anyway, so that a busy program never freezes the desktop, and the
// grab's tap hears of the time-out. A claimed key's press is not waited for: the reader
// drops it at once and hands it to the chain afterwards. A whole-keyboard grab (the
// shortcut recording) takes every key for the program while it lasts; its own focused
// window still gets them.
//
// The program's own presses (the poster tells of each before sending it) are let
// through at once, without the taps: a trigger whose action sends its own key runs once
// and the window gets the key. Only the old-size restore's drag marks a press the taps
// must see. A swallowed key keeps the keyboard until its release, so that the release
// is swallowed too; keys the program posts meanwhile first end that (a release of the
// held key through XTest, which the server does not repeat when the hand lets go).
//
// The grabs live on a connection of their own, read by a thread of their own: the
// time-out must fire while the main thread is busy.
class X11GrabSource : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDecisionTimeoutMs = 500;

    // Connects to the display (DISPLAY when empty), follows the chain's grabs and hands
    // the chain every event of the raw input stream (which must outlive the source).
    explicit X11GrabSource(EventTapChain& chain, const QString& displayName = QString(),
                           int decisionTimeoutMs = kDecisionTimeoutMs, RawInputEventStream& stream = rawInputEvents(),
                           QObject* parent = nullptr);
    ~X11GrabSource() override;

    bool isConnected() const { return m_connection != nullptr; }

    // One input event as the raw stream saw it: handed to the chain (its answer has no
    // effect), unless a grab hands the same input to the chain itself.
    void observe(const TapEvent& event);

    // The event the taps see for an observed one: modifier keys as modifier changes,
    // motion with a button held as a drag, the program's own posts with their marker.
    // `heldButtons` has bit n set while event button n is held.
    static TapEvent tapEventFor(const RawInputEvent& event, quint32 heldButtons);
    // Called with the event the taps made of a grabbed press when they changed it: the
    // press is dropped and this posts the changed one. Without it, the original is
    // replayed.
    void setChangedEventPoster(std::function<void(const TapEvent&)> poster);

    // Counts the clicks of a button from the server's time stamps: a press of the same
    // button within the double-click interval of the one before adds one, any other
    // starts at 1. The count goes into the press and its release (the click-state
    // field). The interval is the desktop's (the toolkit reads Net/DoubleClickTime of
    // XSETTINGS where a settings daemon names one), else 400 ms.
    class ClickCounter
    {
    public:
        static constexpr int kDefaultIntervalMs = 400;
        explicit ClickCounter(std::function<int()> intervalMs = {}) : m_intervalMs(std::move(intervalMs)) { }
        // The count of a press; the same press seen twice (raw and grabbed) counts once.
        int press(int button, quint64 timeMs);
        // The count of the last press of the button (for its release).
        int countOf(int button) const { return button == m_button ? m_count : 1; }

    private:
        std::function<int()> m_intervalMs;
        int m_button = -1;
        quint64 m_time = 0;
        int m_count = 0;
    };

    // The own-event table the program's posts enter (the release that ends a swallowed
    // key's hold is the program's own).
    void setOwnEventTable(OwnEventTable* table);
    // The program is about to post the press (X key code or X button): when a grab
    // covers it, it is let through unseen. Any thread.
    void expectOwnPress(OwnEventTable::Kind kind, int detail, qint64 marker);
    // The program is about to post a key: a swallowed key that still holds the
    // keyboard lets go of it first. Any thread.
    void endSwallowedKey();
    // Whether another client holds the keyboard grabbed (a password prompt, a screen
    // locker): asked without taking the keyboard. Any thread but the main one's reader.
    // While a grabbed press waits for the main thread, the last answer.
    bool keyboardHeldByAnotherClient();

private:
    struct Pending;

    void readEvents();
    // A key event reported while a swallowed key's grab holds the keyboard: the grab
    // ends, and the event is replayed to its window unless it is the key's own release.
    bool releaseSwallowedKey(const xcb_generic_event_t* event);
    void handleGrabbedPress(const xcb_generic_event_t* event);
    // Replays a grabbed press the poster announced as the program's own (reader thread).
    bool replayOwnPress(const xcb_generic_event_t* event);
    // The program's own key event of a key some grab holds.
    bool ownKeyOfGrab(const TapEvent& event) const;
    void forwardToOwnWindow(xcb_key_press_event_t key);
    // The device bits of the left and right modifier keys held while the keyboard is
    // grabbed, told from the X key codes of the grabbed keys (reader thread).
    quint64 grabbedSideBits(int xKeyCode, bool press, quint64 flags);
    void decide(const std::shared_ptr<Pending>& pending);
    // Listens to the key releases of every device on the grab connection, so that the
    // reader knows which release came before a grabbed press (the server's order).
    void selectRawKeyReleases();
    // The release of a grabbed key that came before its next press, when the raw stream
    // has not handed it to the chain yet: it goes now, before the press (main thread).
    void deliverReleaseBefore(const Pending& pending);
    // Whether a release the raw stream reports went to the chain already (main thread).
    bool releaseDeliveredEarly(const RawInputEvent& raw);
    // A swallowed key press: the keyboard goes on, and the key's grab holds until its
    // release (m_mutex held).
    void holdSwallowedKey(int virtualKey);
    // Waits until the server has thawed the keyboard after the last swallowed press.
    void awaitThaw();
    void applyGrabs();
    bool coveredByGrab(const TapEvent& event) const;
    static TapEvent tapEventFor(const xcb_generic_event_t* event);

    EventTapChain& m_chain;
    int m_timeoutMs;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_window_t m_wakeWindow = XCB_WINDOW_NONE;
    std::thread m_reader;

    mutable std::mutex m_mutex;
    std::condition_variable m_decided;
    bool m_stopping = false;
    RawInputEventStream& m_stream;
    RawInputEventStream::SubscriptionId m_subscription = 0;
    quint32 m_heldButtons = 0;
    // Markers of the program's own presses of grabbed buttons and keys, seen on the raw
    // stream, for the grab's copy of the same press (main thread).
    QList<std::pair<EventGrab, qint64>> m_ownGrabbedPresses;
    std::function<void(const TapEvent&)> m_repost;
    QList<EventGrab> m_grabs;
    // The grabs the server granted (another client may hold a combination).
    QList<EventGrab> m_heldGrabs;
    // Of these, the claimed ones: their presses are dropped by the reader at once.
    QList<EventGrab> m_claimedGrabs;
    bool m_keyboardGrabbed = false;
    quint64 m_grabbedSideBits = 0;
    // Main thread: the clicks of the raw stream and of grabbed presses.
    ClickCounter m_clicks;
    // The program's own presses announced by the poster, taken by their grab.
    OwnEventTable m_ownPresses;
    OwnEventTable* m_ownEvents = nullptr;
    // The X key code of a swallowed key whose grab still holds the keyboard (frozen
    // after each key it reports); 0 when none.
    int m_heldKey = 0;
    std::condition_variable m_heldKeyEnded;
    // The same key while the program has not released it itself (endSwallowedKey()).
    int m_swallowedKey = 0;
    // The time of the last property change of the wake window, and how many were read.
    quint32 m_serverTime = 0;
    quint64 m_serverTimeReads = 0;
    std::condition_variable m_serverTimeRead;
    // The reader waits for the main thread's answer to a grabbed press: a main thread
    // asking keyboardHeldByAnotherClient() does not wait for the reader then.
    bool m_awaitingAnswer = false;
    // The last answer of keyboardHeldByAnotherClient().
    bool m_heldByAnother = false;
    // The major opcode of XInput on the grab connection (0: the server has none).
    uint8_t m_xinputOpcode = 0;
    // Reader thread: the server time of the last release of each X key code since the
    // key's last grabbed press.
    std::array<std::optional<quint32>, 256> m_releaseSincePress{};
    // Main thread: the time of the last release of each X key code the chain was given,
    // and the releases it was given before the raw stream reported them.
    std::array<std::optional<quint32>, 256> m_releaseDelivered{};
    QList<std::pair<int, quint32>> m_earlyReleases;
    // The round trip after the last thaw of a swallowed press, not yet waited for.
    std::optional<xcb_get_input_focus_cookie_t> m_thawSync;
};

} // namespace pvl
