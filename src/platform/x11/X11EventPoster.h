#pragma once

#include "platform/events/EventPoster.h"
#include "platform/events/KeyTranslator.h"
#include "platform/events/OwnEventTable.h"
#include "platform/events/RawInputEvent.h"
#include "platform/x11/X11Connection.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <functional>

#include <memory>
#include <mutex>
#include <optional>

namespace pvl {

// Posts the program's synthetic events into the X server through the XTest extension:
// keys by the virtual key code table (a key event's modifier flags are pressed around it
// when not already held; fn has no X key and is dropped), mouse buttons and motion at the
// event's location, and scroll steps as wheel buttons 4 (up), 5 (down), 6 (left) and 7
// (right). The media keys (system-defined events of the auxiliary control buttons) are
// pressed as their XF86 keysyms (X11EventPoster_MediaKeys.cpp). Other system-defined,
// application-defined and gesture events have no X form: they are only recorded. Every event sent enters the own-event table, so that the raw event
// coming back is known as the program's. The held modifiers are read from the server's
// XKB state. A key event that carries text types that text: with the key and modifiers
// the keymap finds for it, or, when no key of the layout makes it, with a spare key code
// bound to the character's keysym for that press and unbound shortly after (so the
// receiving client has read the binding by then). post() may be called from any thread.
//
// A posted key carries exactly the modifiers it names, as a key event does that brings
// its own modifier flags: the modifier keys the user holds and the key does not name are
// let go of before its press, and pressed again after its release where the user still
// holds them; a user's release that comes while they are pressed on the user's behalf
// lets go of them again. Modifiers the program pressed itself stay down.
class X11EventPoster : public EventPoster
{
public:
    static constexpr int kRecordedLimit = 64;

    // The connection and the table must outlive the poster.
    X11EventPoster(X11Connection& connection, OwnEventTable& ownEvents);

    ~X11EventPoster() override;

    // The keymap that finds the keys of typed text (not owned; may be null).
    void setKeyTranslator(const KeyTranslator* keys) { m_keys = keys; }
    // Seconds a spare key stays bound after its release.
    static constexpr double kSpareKeyHold = 0.2;
    // Seconds between binding a spare key and pressing it: the clients read the new
    // binding when they get to it, and a busy one pressed sooner sees no symbol.
    static constexpr double kSpareKeySettle = 0.1;

    // Whether the server has XTest (without it posts go nowhere).
    bool isAvailable() const { return m_xtest; }

    void post(const SyntheticEvent& event) override;

    // A key event of the raw input stream: the modifier keys the user holds are known
    // from it (the server's state shows what the poster made of them).
    void noteObservedKey(const RawInputEvent& event);
    // `beforeKeys` runs before each key is posted (a grab of the program that still
    // holds the keyboard lets go of it); `ownPress` hears of each key and button press
    // before it is sent (X key code or button), so that the program's grabs can let
    // their own presses through.
    void setGrabHooks(std::function<void()> beforeKeys,
                      std::function<void(OwnEventTable::Kind kind, int detail, qint64 marker)> ownPress);
    quint64 heldModifierFlags() const override;
    bool isReal() const override { return true; }

    // The last events that have no X form, oldest first.
    QList<SyntheticEvent> recordedEvents() const;

private:
    // Presses the modifier keys of flags that the server does not hold yet, and the twin
    // keys of those only the hand holds; answers them in the order to let go of them.
    QList<int> pressMissingModifiers(quint64 flags, qint64 marker);
    // Whether the key gives one of the X modifiers of the mask in the server's mapping.
    bool keyGivesModifier(int xKeyCode, quint16 xMask) const;
    // The X key codes of the modifier keys down now.
    QList<int> heldModifierKeys() const;
    // Lets go of the held modifier keys whose flag is not wanted (but not exceptKey),
    // remembering them for restoreModifiers().
    void releaseUnwantedModifiers(quint64 wanted, int exceptKey, qint64 marker);
    void restoreModifiers(qint64 marker);
    void fakeKey(bool press, int xKeyCode, qint64 marker);
    void fakeButton(bool press, int xButton, qint64 marker);
    void moveTo(const QPointF& location, qint64 marker);
    std::optional<QPoint> pointer() const;
    void postText(const SyntheticEvent& event);
    // A media key event: false when the event is none (or its key has no keysym).
    bool postMediaKey(const SyntheticEvent& event);
    // The key code whose first level is the keysym; 0 when no key has it.
    int keyForKeysym(quint32 keysym) const;
    // A key code without symbols bound to the keysym; 0 when the server has none free.
    int bindSpareKey(quint32 keysym);
    void unbindSpareKey(int xKeyCode);

    X11Connection& m_x;
    OwnEventTable& m_own;
    bool m_xtest = false;
    bool m_xkb = false;
    mutable std::mutex m_mutex; // one post at a time; the recorded events
    QList<SyntheticEvent> m_recorded;
    const KeyTranslator* m_keys = nullptr;
    // The keys pressed for texts still down, and the spare keys bound now.
    QHash<QString, int> m_textKeys;
    QList<int> m_boundSpares;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    // Modifier keys (X key codes) held by the user as the raw stream saw them, pressed
    // by the program's own modifier events, let go of for posted keys and not pressed
    // again yet, and pressed again on the user's behalf.
    QSet<int> m_userHeld;
    QSet<int> m_programHeld;
    // Modifier keys whose press by the program's own modifier events was left out because
    // the hand held them: their release is left out too.
    QSet<int> m_leftToUser;
    QList<int> m_released;
    QSet<int> m_pressedForUser;
    std::function<void()> m_beforeKeys;
    std::function<void(OwnEventTable::Kind, int, qint64)> m_ownPress;
};

// The X button of a synthetic event's button number (0 left, 1 right, 2 centre, 3 and up
// the side buttons 8, 9, ...), and back.
int xButtonForEventButton(int button);
int eventButtonForXButton(int xButton);

} // namespace pvl
