// The X11 grab source on a private Xvfb with openbox: grabbed buttons and keys go
// through the tap chain and are replayed or dropped as the taps answer, checked with a
// real client (xev) and real input (xdotool); a press the program does not decide in time
// is replayed and the tap told.

#include "PvlTest.h"
#include "PvlXDisplaySuite.h"

#include "platform/events/EventMarkers.h"
#include "platform/events/EventTapChain.h"
#include "platform/events/SystemHotKeys.h"
#include "platform/x11/X11GrabSource.h"
#include "platform/x11/X11Input.h"
#include "platform/x11/X11KeyCodes.h"
#include "platform/x11/X11KeyState.h"

#include <QRegularExpression>

namespace {

class X11GrabSourceTest : public PvlXDisplaySuite<PvlTest>
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        // xev prints every event of its window; the test reads what reached it.
        xev = display->startClient("xev", {"-name", "pvlgrab", "-event", "button", "-event", "keyboard"});
        ASSERT_NE(xev, nullptr);
        // The last test's xev may still be going away.
        const auto found = display->findWindow({"--name", "^pvlgrab$"});
        ASSERT_TRUE(found);
        window = *found;
        // Focused once the window manager has taken the window in: a pointer put in it
        // before then is left behind when the window manager places the window.
        ASSERT_TRUE(display->focusWindow(window));
        ASSERT_TRUE(display->run("xdotool", {"mousemove", "--window", window, "60", "60"}));
    }
    void TearDown() override
    {
        source.reset();
        if (xev) {
            xev->terminate();
            pvlWaitUntil([&] { return xev->state() == QProcess::NotRunning; });
        }
        PvlTest::TearDown();
    }

    // A tap that records what it sees and swallows what `swallow` says.
    std::shared_ptr<pvl::InputTap> addTap(std::function<bool(pvl::TapEventType, const pvl::TapEvent&)> swallow)
    {
        auto tap = chain.createTap(
            {pvl::EventTapLocation::HID, pvl::EventTapPlacement::HeadInsert, pvl::EventTapOptions::Default,
             ~pvl::TapEventMask(0)},
            [this, swallow](pvl::InputTap&, pvl::TapEventType type, pvl::TapEvent& e) -> pvl::TapEvent* {
                seen.append(type);
                seenEvents.append(e);
                return swallow(type, e) ? nullptr : &e;
            });
        tap->addToRunLoop();
        return tap;
    }

    // Runs xdotool with the arguments while the event loop keeps answering the grabs.
    bool xdotool(const QStringList& arguments)
    {
        QProcess p;
        p.setProcessEnvironment(display->environment());
        p.start("xdotool", arguments);
        return pvlWaitUntil([&] { return p.state() == QProcess::NotRunning; }) && p.exitCode() == 0;
    }

    // What xev printed so far.
    QString xevOutput()
    {
        m_xevText += QString::fromUtf8(xev->readAllStandardOutput());
        return m_xevText;
    }
    bool xevSaw(const QString& eventName, const QString& detail)
    {
        const QRegularExpression re(eventName + QStringLiteral(" event[^\\n]*\\n(?:[^\\n]+\\n)*?[^\\n]*") +
                                    QRegularExpression::escape(detail));
        return re.match(xevOutput()).hasMatch();
    }
    bool waitForXev(const QString& eventName, const QString& detail)
    {
        return pvlWaitUntil([&] { return xevSaw(eventName, detail); }, 20000);
    }

    QProcess* xev = nullptr;
    QString window;
    pvl::EventTapChain chain;
    std::unique_ptr<pvl::X11GrabSource> source;
    QList<pvl::TapEventType> seen;
    QList<pvl::TapEvent> seenEvents;

private:
    QString m_xevText;
};

// The time a tap has to decide a grabbed press in the tests of a decision. The taps answer
// on the test's main thread, which a loaded machine can keep waiting longer than the
// program's half second; the press is then replayed as undecided. That is the time-out's
// own behaviour (tested below with a tap that answers only once the window has the
// press), not the one a test of a decision checks.
constexpr int kDecidedInTimeMs = 60000;

// The X11 input listener on a connection of its own, publishing on a raw stream of its
// own (for a grab source to observe).
struct ObservedInput
{
    explicit ObservedInput(const QString& displayName) : x(displayName), input(x, stream) { }
    pvl::X11Connection x;
    pvl::RawInputEventStream stream;
    pvl::X11Input input;
};

TEST_F(X11GrabSourceTest, aSwallowedGrabbedButtonNeverReachesTheWindowWhileOthersDo)
{
    source = std::make_unique<pvl::X11GrabSource>(chain, display->name(), kDecidedInTimeMs);
    ASSERT_TRUE(source->isConnected());
    // Button 8 of the desktop is the program's extra button 3.
    auto tap = addTap([](pvl::TapEventType t, const pvl::TapEvent&) { return t == pvl::TapEventType::OtherMouseDown; });
    chain.addGrab(pvl::EventGrab{pvl::EventGrab::Kind::Button, 3}, tap);

    ASSERT_TRUE(xdotool({"click", "8"}));
    ASSERT_TRUE(xdotool({"click", "9"}));
    ASSERT_TRUE(waitForXev("ButtonPress", "button 9"));
    EXPECT_FALSE(xevSaw("ButtonPress", "button 8")) << xevOutput().toStdString();
    ASSERT_FALSE(seenEvents.isEmpty());
    EXPECT_EQ(seenEvents[0].type(), pvl::TapEventType::OtherMouseDown);
    EXPECT_EQ(seenEvents[0].integerValueField(pvl::TapEventField::MouseEventButtonNumber), 3);
    EXPECT_EQ(seen.count(pvl::TapEventType::OtherMouseDown), 1);
}

TEST_F(X11GrabSourceTest, aPassedGrabbedButtonIsReplayedToItsWindow)
{
    source = std::make_unique<pvl::X11GrabSource>(chain, display->name(), kDecidedInTimeMs);
    auto tap = addTap([](pvl::TapEventType, const pvl::TapEvent&) { return false; });
    chain.addGrab(pvl::EventGrab{pvl::EventGrab::Kind::Button, 3, 0, 0x20000 /* shift */}, tap);

    ASSERT_TRUE(xdotool({"keydown", "shift", "click", "8", "keyup", "shift"}));
    ASSERT_TRUE(waitForXev("ButtonPress", "button 8"));
    ASSERT_FALSE(seenEvents.isEmpty());
    EXPECT_EQ(seenEvents[0].flags() & 0x20000, 0x20000u);
}

TEST_F(X11GrabSourceTest, aPressNotDecidedInTimeIsReplayedAndTheTapHearsOfTheTimeOut)
{
    source = std::make_unique<pvl::X11GrabSource>(chain, display->name(), 200);
    // The program is busy: the callback returns only once the window has the press.
    auto tap = addTap([this](pvl::TapEventType t, const pvl::TapEvent&) {
        if (t == pvl::TapEventType::OtherMouseDown) {
            EXPECT_TRUE(pvlWaitUntil([&] { return xevSaw("ButtonPress", "button 8"); }, 20000));
        }
        return true;
    });
    chain.addGrab(pvl::EventGrab{pvl::EventGrab::Kind::Button, 3}, tap);

    ASSERT_TRUE(xdotool({"click", "8"}));
    ASSERT_TRUE(pvlWaitUntil([&] { return seen.contains(pvl::TapEventType::TapDisabledByTimeout); }, 20000));
    EXPECT_TRUE(xevSaw("ButtonPress", "button 8"));
    EXPECT_FALSE(tap->isEnabled());
}

// A claimed key is the program's while the program is too busy to answer: its press is
// dropped at once, the keys after it go on to the window, and the taps hear of the press
// afterwards (their answer, here "pass", no longer counts).
TEST_F(X11GrabSourceTest, aClaimedKeyNeverReachesTheWindowThoughTheTapsAnswerLate)
{
    source = std::make_unique<pvl::X11GrabSource>(chain, display->name(), 200);
    constexpr int kVirtualEscape = 53;
    // Busy: the callback returns only once the window has the key typed after the claimed
    // one, which a keyboard held for the answer would keep back.
    auto tap = addTap([this](pvl::TapEventType t, const pvl::TapEvent& e) {
        if (t == pvl::TapEventType::KeyDown &&
            e.integerValueField(pvl::TapEventField::KeyboardEventKeycode) == kVirtualEscape) {
            EXPECT_TRUE(pvlWaitUntil([&] { return xevSaw("KeyPress", "(keysym 0x78, x)"); }, 20000))
                << xevOutput().toStdString();
        }
        return false;
    });
    pvl::EventGrab escape{pvl::EventGrab::Kind::Key, 0, kVirtualEscape, 0};
    escape.claimed = true;
    chain.addGrab(escape, tap);

    QProcess typing;
    typing.setProcessEnvironment(display->environment());
    typing.start("xdotool", {"key", "--delay", "0", "Escape", "x"});
    ASSERT_TRUE(waitForXev("KeyRelease", "(keysym 0x78, x)"));
    ASSERT_TRUE(pvlWaitUntil([&] { return typing.state() == QProcess::NotRunning; }));
    EXPECT_TRUE(pvlWaitUntil([&] { return seen.contains(pvl::TapEventType::KeyDown); }, 20000));
    EXPECT_FALSE(xevSaw("KeyPress", "Escape")) << xevOutput().toStdString();
    EXPECT_FALSE(seen.contains(pvl::TapEventType::TapDisabledByTimeout));
    EXPECT_TRUE(tap->isEnabled());
}

TEST_F(X11GrabSourceTest, theWholeKeyboardIsTheProgramsWhileItHoldsAKeyboardGrab)
{
    source = std::make_unique<pvl::X11GrabSource>(chain, display->name(), kDecidedInTimeMs);
    auto tap = addTap([](pvl::TapEventType t, const pvl::TapEvent&) { return t == pvl::TapEventType::KeyDown; });
    const auto grab = chain.addGrab(pvl::EventGrab{pvl::EventGrab::Kind::Keyboard}, tap);

    ASSERT_TRUE(xdotool({"key", "a"}));
    ASSERT_TRUE(pvlWaitUntil([&] { return seen.contains(pvl::TapEventType::KeyUp); }, 20000));
    EXPECT_EQ(seen.count(pvl::TapEventType::KeyDown), 1);

    chain.removeGrab(grab);
    ASSERT_TRUE(xdotool({"key", "b"}));
    ASSERT_TRUE(waitForXev("KeyPress", "(keysym 0x62, b)"));
    EXPECT_FALSE(xevSaw("KeyPress", "(keysym 0x61, a)"));
}

// A swallowed key holds its grab until its own release. Keys that come meanwhile were
// meant for the focused window and reach it in order: a tool's burst lets go of the
// modifiers before the key, and keys the program types while the hand still holds the
// key (Shift+A here) must not go to the grab.
TEST_F(X11GrabSourceTest, keysThatComeWhileASwallowedKeyIsHeldReachTheWindowInOrder)
{
    ObservedInput observed(display->name());
    ASSERT_TRUE(observed.input.rawInput().isListening());
    source = std::make_unique<pvl::X11GrabSource>(chain, display->name(), kDecidedInTimeMs, observed.stream);
    source->setOwnEventTable(&observed.input.ownEvents());
    pvl::X11EventPoster& poster = observed.input.poster();
    poster.setGrabHooks([this] { source->endSwallowedKey(); },
                        [this](pvl::OwnEventTable::Kind kind, int detail, qint64 marker) {
                            source->expectOwnPress(kind, detail, marker);
                        });
    constexpr int kVirtualK = 40;
    constexpr int kVirtualJ = 38;
    constexpr int kVirtualA = 0;
    constexpr quint64 kControl = 0x100000; // command is Control on X
    constexpr quint64 kAlt = 0x80000;
    constexpr quint64 kShift = 0x20000;
    bool typeShiftA = false;
    auto tap = addTap([&](pvl::TapEventType t, const pvl::TapEvent& e) {
        const int key = int(e.integerValueField(pvl::TapEventField::KeyboardEventKeycode));
        const bool grabbed = t == pvl::TapEventType::KeyDown && (key == kVirtualK || key == kVirtualJ);
        if (grabbed && typeShiftA) {
            // As a trigger's action does: after the tap answered.
            QMetaObject::invokeMethod(
                qApp,
                [&poster] {
                    for (const bool down : {true, false}) {
                        pvl::SyntheticEvent key;
                        key.type = down ? pvl::SyntheticEvent::Type::KeyDown : pvl::SyntheticEvent::Type::KeyUp;
                        key.keyCode = kVirtualA;
                        key.flags = kShift;
                        key.marker = pvl::EventMarkers::kKeyboard;
                        poster.post(key);
                    }
                },
                Qt::QueuedConnection);
        }
        return grabbed;
    });
    chain.addGrab(pvl::EventGrab{pvl::EventGrab::Kind::Key, 0, kVirtualK, kControl | kAlt}, tap);
    chain.addGrab(pvl::EventGrab{pvl::EventGrab::Kind::Key, 0, kVirtualJ, kControl}, tap);

    // xev: "KeyRelease event, ...\n    root ...\n    state 0xc, keycode 37 (keysym 0xffe3, Control_L)".
    const auto count = [&](const QString& event, const QString& keysym) {
        const QRegularExpression re(event + QStringLiteral(R"( event,[^\n]*\n[^\n]*\n[^\n]*\(keysym 0x[0-9a-f]+, )") +
                                    keysym + QStringLiteral("\\)"));
        int n = 0;
        for (auto it = re.globalMatch(xevOutput()); it.hasNext(); it.next())
            ++n;
        return n;
    };
    // Ten bursts in a row, with no time between the events.
    for (int i = 1; i <= 10; ++i) {
        ASSERT_TRUE(xdotool({"key", "--delay", "0", "ctrl+alt+k"}));
        ASSERT_TRUE(pvlWaitUntil([&] { return count("KeyRelease", "Alt_L") == i; }, 20000))
            << "burst " << i << "\n" << xevOutput().toStdString();
        EXPECT_EQ(count("KeyRelease", "Control_L"), i) << xevOutput().toStdString();
    }
    EXPECT_EQ(count("KeyPress", "Control_L"), 10);
    EXPECT_EQ(count("KeyPress", "Alt_L"), 10);
    EXPECT_EQ(count("KeyPress", "k"), 0) << xevOutput().toStdString();

    // Control+J held while the program types Shift+A.
    typeShiftA = true;
    ASSERT_TRUE(xdotool({"keydown", "ctrl", "keydown", "j"}));
    // (The poster presses Shift around the press of A and around its release.)
    EXPECT_TRUE(pvlWaitUntil([&] { return count("KeyRelease", "A") == 1; }, 20000)) << xevOutput().toStdString();
    EXPECT_TRUE(pvlWaitUntil([&] { return count("KeyRelease", "Shift_L") == count("KeyPress", "Shift_L"); }, 20000))
        << xevOutput().toStdString();
    EXPECT_GE(count("KeyPress", "Shift_L"), 1) << xevOutput().toStdString();
    EXPECT_EQ(count("KeyPress", "A"), 1) << xevOutput().toStdString();
    ASSERT_TRUE(xdotool({"keyup", "j", "keyup", "ctrl"}));
    // Nothing is left held: a plain key reaches the window.
    ASSERT_TRUE(xdotool({"key", "b"}));
    EXPECT_TRUE(waitForXev("KeyPress", "(keysym 0x62, b)"));
    EXPECT_EQ(count("KeyPress", "j"), 0) << xevOutput().toStdString();
    source.reset();
}

// The raw stream is read on another connection than the grabs and may lag behind them:
// the release of a grabbed key still reaches the taps before the key's next press, else
// the press looks like the held key's auto-repeat and its hot key runs nothing. The raw
// stream's late copy of that release is not handed on a second time.
TEST_F(X11GrabSourceTest, aGrabbedKeysReleaseReachesTheTapsBeforeItsNextPressWhenTheRawStreamLags)
{
    using T = pvl::TapEventType;
    // Published by the test, which plays a raw stream that has not caught up yet.
    pvl::RawInputEventStream stream;
    source = std::make_unique<pvl::X11GrabSource>(chain, display->name(), kDecidedInTimeMs, stream);
    constexpr int kVirtualK = 40;
    constexpr quint64 kControl = 0x100000; // command is Control on X
    QList<T> keyK;
    QList<quint64> releaseTimes;
    auto tap = addTap([&](T t, const pvl::TapEvent& e) {
        if (e.integerValueField(pvl::TapEventField::KeyboardEventKeycode) != kVirtualK ||
            (t != T::KeyDown && t != T::KeyUp))
            return false;
        keyK.append(t);
        if (t == T::KeyUp)
            releaseTimes.append(e.timestamp() / 1000000);
        return t == T::KeyDown;
    });
    chain.addGrab(pvl::EventGrab{pvl::EventGrab::Kind::Key, 0, kVirtualK, kControl}, tap);

    // Two presses in a burst: the release between them may share the presses' time.
    ASSERT_TRUE(xdotool({"keydown", "ctrl", "key", "k", "key", "k", "keyup", "ctrl"}));
    EXPECT_TRUE(pvlWaitUntil([&] { return keyK.count(T::KeyDown) == 2; }));
    ASSERT_EQ(keyK, (QList<T>{T::KeyDown, T::KeyUp, T::KeyDown}));

    // The raw stream catches up: its copy of the first release is dropped, the second
    // release (never before a grabbed press) comes through it.
    const auto publishRelease = [&](quint64 time) {
        pvl::RawInputEvent raw;
        raw.type = pvl::RawInputEvent::Type::KeyUp;
        raw.keyCode = kVirtualK;
        raw.nativeCode = pvl::X11KeyCodes::xKeyCodeForVirtual(kVirtualK);
        raw.flags = kControl;
        raw.time = time;
        stream.publish(raw);
    };
    publishRelease(releaseTimes[0]);
    publishRelease(releaseTimes[0]);
    EXPECT_EQ(keyK, (QList<T>{T::KeyDown, T::KeyUp, T::KeyDown, T::KeyUp}));
    source.reset();
}

// A hot key held down repeats as presses without releases between them: the grab
// connection's own view of the releases makes none.
TEST_F(X11GrabSourceTest, aHeldGrabbedKeysAutoRepeatComesWithoutReleases)
{
    using T = pvl::TapEventType;
    ObservedInput observed(display->name());
    source = std::make_unique<pvl::X11GrabSource>(chain, display->name(), kDecidedInTimeMs, observed.stream);
    constexpr int kVirtualK = 40;
    constexpr quint64 kControl = 0x100000;
    QList<T> keyK;
    auto tap = addTap([&](T t, const pvl::TapEvent& e) {
        if (e.integerValueField(pvl::TapEventField::KeyboardEventKeycode) != kVirtualK ||
            (t != T::KeyDown && t != T::KeyUp))
            return false;
        keyK.append(t);
        return t == T::KeyDown;
    });
    chain.addGrab(pvl::EventGrab{pvl::EventGrab::Kind::Key, 0, kVirtualK, kControl}, tap);

    ASSERT_TRUE(xdotool({"keydown", "ctrl", "keydown", "k"}));
    // The server repeats the held key after its repeat delay.
    EXPECT_TRUE(pvlWaitUntil([&] { return keyK.count(T::KeyDown) >= 3; }, 20000));
    EXPECT_EQ(keyK.count(T::KeyUp), 0);
    ASSERT_TRUE(xdotool({"keyup", "k", "keyup", "ctrl"}));
    EXPECT_TRUE(pvlWaitUntil([&] { return keyK.contains(T::KeyUp); }));
    EXPECT_EQ(keyK.count(T::KeyUp), 1);
    source.reset();
}

// Secure input on X: another client that holds the keyboard (as a password prompt does)
// is seen; asking takes nothing from anyone, and the program's own grabs do not count.
TEST_F(X11GrabSourceTest, aKeyboardHeldByAnotherClientIsSeenWithoutTakingTheKeys)
{
    source = std::make_unique<pvl::X11GrabSource>(chain, display->name(), kDecidedInTimeMs);
    auto tap = addTap([](pvl::TapEventType, const pvl::TapEvent&) { return false; });
    EXPECT_FALSE(source->keyboardHeldByAnotherClient());
    // Asking took nothing: the window still gets its keys.
    ASSERT_TRUE(xdotool({"key", "b"}));
    ASSERT_TRUE(waitForXev("KeyPress", "(keysym 0x62, b)"));

    // The program's own whole-keyboard grab is no other client's.
    const auto own = chain.addGrab(pvl::EventGrab{pvl::EventGrab::Kind::Keyboard}, tap);
    EXPECT_FALSE(source->keyboardHeldByAnotherClient());
    chain.removeGrab(own);

    pvl::X11Connection other(display->name());
    ASSERT_TRUE(other.isConnected());
    xcb_connection_t* c = other.connection();
    pvl::X11Reply<xcb_grab_keyboard_reply_t> grabbed(xcb_grab_keyboard_reply(
        c, xcb_grab_keyboard(c, 0, other.root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr));
    ASSERT_TRUE(grabbed);
    ASSERT_EQ(grabbed->status, XCB_GRAB_STATUS_SUCCESS);
    EXPECT_TRUE(source->keyboardHeldByAnotherClient());
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    xcb_flush(c);
    EXPECT_TRUE(pvlWaitUntil([&] { return !source->keyboardHeldByAnotherClient(); }));
}

// Asking on the main thread while a grabbed press waits for the main thread's answer:
// the question does not wait for the reader, and the press is answered, not handed on
// when its time runs out.
TEST_F(X11GrabSourceTest, askingForAnotherClientsKeyboardGrabWhileAPressWaitsLeavesThePressToTheTaps)
{
    source = std::make_unique<pvl::X11GrabSource>(chain, display->name(), kDecidedInTimeMs);
    constexpr int kVirtualB = 11;
    auto tap = addTap([](pvl::TapEventType t, const pvl::TapEvent&) { return t == pvl::TapEventType::KeyDown; });
    chain.addGrab(pvl::EventGrab{pvl::EventGrab::Kind::Key, 0, kVirtualB, 0}, tap);

    // The press is at the reader (or before the question in the server's order) once
    // xdotool has ended; this thread, waiting without its event loop, has not answered.
    QProcess press;
    press.setProcessEnvironment(display->environment());
    press.start("xdotool", {"keydown", "b"});
    ASSERT_TRUE(press.waitForFinished(60000));
    EXPECT_FALSE(source->keyboardHeldByAnotherClient());
    EXPECT_TRUE(pvlWaitUntil([&] { return seen.contains(pvl::TapEventType::KeyDown); }, 20000));
    ASSERT_TRUE(xdotool({"keyup", "b", "key", "x"}));
    ASSERT_TRUE(waitForXev("KeyPress", "(keysym 0x78, x)"));
    EXPECT_FALSE(xevSaw("KeyPress", "(keysym 0x62, b)")) << xevOutput().toStdString();
    EXPECT_FALSE(seen.contains(pvl::TapEventType::TapDisabledByTimeout));
}

// The desktop's observed input through the raw stream of the X11 input listener.
TEST_F(X11GrabSourceTest, clicksModifierPressesAndTheProgramsOwnPostsReachTheTapsOnce)
{
    ObservedInput observed(display->name());
    ASSERT_TRUE(observed.x.isConnected());
    ASSERT_TRUE(observed.input.rawInput().isListening());
    source = std::make_unique<pvl::X11GrabSource>(chain, display->name(), kDecidedInTimeMs, observed.stream);
    pvl::X11Input& input = observed.input;
    auto tap = addTap([](pvl::TapEventType, const pvl::TapEvent&) { return false; });
    // Button 9 (the program's 4) is grabbed: its press comes through the grab only.
    chain.addGrab(pvl::EventGrab{pvl::EventGrab::Kind::Button, 4}, tap);
    using T = pvl::TapEventType;

    ASSERT_TRUE(xdotool({"click", "1"}));
    ASSERT_TRUE(xdotool({"key", "shift"}));
    ASSERT_TRUE(xdotool({"click", "9"}));
    ASSERT_TRUE(pvlWaitUntil([&] { return seen.count(T::OtherMouseUp) == 1; }, 20000));
    QList<T> buttons;
    QList<quint64> flags;
    for (const pvl::TapEvent& e : seenEvents) {
        if (e.type() == T::FlagsChanged)
            flags.append(e.flags() & 0x20000);
        else if (e.type() != T::MouseMoved)
            buttons.append(e.type());
    }
    EXPECT_EQ(buttons, QList<T>({T::LeftMouseDown, T::LeftMouseUp, T::OtherMouseDown, T::OtherMouseUp}));
    // Shift down, then up (the tool may add a modifier change of its own).
    ASSERT_GE(flags.size(), 2);
    EXPECT_EQ(flags.first(), 0x20000u);
    EXPECT_EQ(flags.last(), 0u);
    ASSERT_TRUE(waitForXev("ButtonPress", "button 9"));

    // The program's own click comes back marked with its marker.
    seen.clear();
    seenEvents.clear();
    pvl::SyntheticEvent down;
    down.type = pvl::SyntheticEvent::Type::LeftMouseDown;
    down.location = QPointF(100, 100);
    down.marker = pvl::EventMarkers::kPointer;
    pvl::SyntheticEvent up = down;
    up.type = pvl::SyntheticEvent::Type::LeftMouseUp;
    input.poster().post(down);
    input.poster().post(up);
    ASSERT_TRUE(pvlWaitUntil([&] { return seen.contains(T::LeftMouseUp); }, 20000));
    for (const pvl::TapEvent& e : seenEvents) {
        if (e.type() == T::LeftMouseDown || e.type() == T::LeftMouseUp) {
            EXPECT_EQ(e.integerValueField(pvl::TapEventField::EventSourceUserData), pvl::EventMarkers::kPointer);
        }
    }
    // The source listens to the stream, which ends with this test.
    source.reset();
}

// Real clicks on the server: two quick ones are a double click in the press and its
// release, slow ones stay single; a grabbed button counts the same way. The count follows
// the time stamps the server gave the presses, not the pace xdotool meant: a loaded server
// can stamp a quick pair far apart or a slow pair close together, so a pair is clicked
// again until the stamps show the pace the case is about.
TEST_F(X11GrabSourceTest, clickCountsFollowTheServersTiming)
{
    ObservedInput observed(display->name());
    ASSERT_TRUE(observed.input.rawInput().isListening());
    // The taps answer in time however busy the machine: the counts are the point here.
    source = std::make_unique<pvl::X11GrabSource>(chain, display->name(), kDecidedInTimeMs, observed.stream);
    auto tap = addTap([](pvl::TapEventType, const pvl::TapEvent&) { return false; });
    chain.addGrab(pvl::EventGrab{pvl::EventGrab::Kind::Button, 1}, tap); // X button 3
    using T = pvl::TapEventType;
    // No settings daemon names another double-click time on the test display.
    constexpr quint64 kIntervalMs = pvl::X11GrabSource::ClickCounter::kDefaultIntervalMs;
    struct Case
    {
        const char* button;
        const char* delayMs;
        T down, up;
        bool quick;
    };
    const Case cases[] = {
        {"1", "100", T::LeftMouseDown, T::LeftMouseUp, true},
        {"3", "100", T::RightMouseDown, T::RightMouseUp, true},
        {"1", "700", T::LeftMouseDown, T::LeftMouseUp, false},
    };
    constexpr int kAttempts = 10;
    for (const Case& c : cases) {
        bool paced = false;
        for (int attempt = 0; attempt < kAttempts && !paced; ++attempt) {
            // The middle button between pairs: the next pair's first press starts anew.
            seen.clear();
            ASSERT_TRUE(xdotool({"click", "2"}));
            ASSERT_TRUE(pvlWaitUntil([&] { return seen.contains(T::OtherMouseUp); }, 20000));
            seen.clear();
            seenEvents.clear();
            ASSERT_TRUE(xdotool({"click", "--repeat", "2", "--delay", c.delayMs, c.button}));
            ASSERT_TRUE(pvlWaitUntil([&] { return seen.count(c.up) == 2; }, 20000)) << c.button << " " << c.delayMs;
            QList<qint64> counts;
            QList<quint64> pressedAtMs;
            for (const pvl::TapEvent& e : seenEvents) {
                if (e.type() == c.down)
                    pressedAtMs.append(e.timestamp() / 1000000);
                if (e.type() == c.down || e.type() == c.up)
                    counts.append(e.integerValueField(pvl::TapEventField::MouseEventClickState));
            }
            ASSERT_EQ(pressedAtMs.size(), 2);
            const bool close = pressedAtMs[1] - pressedAtMs[0] <= kIntervalMs;
            const QList<qint64> expected = close ? QList<qint64>{1, 1, 2, 2} : QList<qint64>{1, 1, 1, 1};
            EXPECT_EQ(counts, expected) << "button " << c.button << ", pressed " << pressedAtMs[1] - pressedAtMs[0]
                                        << " ms apart on the server";
            paced = close == c.quick;
        }
        EXPECT_TRUE(paced) << "button " << c.button << ": the server never stamped a pair " << c.delayMs
                           << " ms apart on the " << (c.quick ? "near" : "far") << " side of the interval";
    }
    source.reset();
}

// System hot keys as grabs on the chain: the grabbed combination's press and release
// are reported and never reach the focused window; the key state follows the keys held.
TEST_F(X11GrabSourceTest, aSystemHotKeyReportsItsPressAndReleaseAndTakesTheKey)
{
    ObservedInput observed(display->name());
    ASSERT_TRUE(observed.x.isConnected());
    ASSERT_TRUE(observed.input.rawInput().isListening());
    source = std::make_unique<pvl::X11GrabSource>(chain, display->name(), kDecidedInTimeMs, observed.stream);
    pvl::TapChainHotKeys hotKeys(chain);
    QList<std::pair<quint32, pvl::SystemHotKeys::Kind>> reports;
    hotKeys.setHandler([&](quint32 id, pvl::SystemHotKeys::Kind kind) { reports.append({id, kind}); });
    constexpr int kVirtualK = 40;
    constexpr quint64 kCommand = 0x100000;
    ASSERT_TRUE(hotKeys.registerHotKey(7, kVirtualK, kCommand));
    // Another number cannot take the same combination.
    EXPECT_FALSE(hotKeys.registerHotKey(8, kVirtualK, kCommand));

    // Command is Control on X.
    ASSERT_TRUE(xdotool({"key", "ctrl+k"}));
    using K = pvl::SystemHotKeys::Kind;
    ASSERT_TRUE(pvlWaitUntil([&] { return reports.size() == 2; })) << reports.size();
    EXPECT_EQ(reports, (QList<std::pair<quint32, K>>{{7, K::Pressed}, {7, K::Released}}));
    // A key typed after it reaches the window; the hot key's k never did.
    ASSERT_TRUE(xdotool({"key", "j"}));
    ASSERT_TRUE(waitForXev("KeyPress", "(keysym 0x6a, j)"));
    EXPECT_FALSE(xevSaw("KeyPress", "(keysym 0x6b, k)"));

    // Unregistered, the combination reaches the window again.
    hotKeys.unregisterHotKey(7);
    ASSERT_TRUE(xdotool({"key", "ctrl+k"}));
    ASSERT_TRUE(waitForXev("KeyPress", "(keysym 0x6b, k)"));
    EXPECT_EQ(reports.size(), 2);

    pvl::X11KeyState keys(observed.x);
    constexpr int kVirtualA = 0;
    ASSERT_TRUE(xdotool({"keydown", "shift", "keydown", "a"}));
    EXPECT_TRUE(keys.isKeyDown(kVirtualA));
    EXPECT_EQ(keys.modifierFlags() & (0x20000 | 0x2 | 0x4), quint64(0x20000 | 0x2));
    ASSERT_TRUE(xdotool({"keyup", "a", "keyup", "shift"}));
    EXPECT_FALSE(keys.isKeyDown(kVirtualA));
    EXPECT_EQ(keys.modifierFlags() & 0x20000, 0u);
    // The source listens to the stream, which ends with this test.
    source.reset();
}

} // namespace

namespace x11_click_counts {

// Click counts from the server's time stamps, with the desktop's interval.
TEST(X11ClickCounterTest, PressesOfOneButtonWithinTheIntervalCountUp)
{
    struct Press
    {
        int button;
        quint64 timeMs;
        int count;
    };
    struct Case
    {
        const char* what;
        int intervalMs; // 0: the interval the desktop names is missing
        QList<Press> presses;
    };
    const Case cases[] = {
        {"double and triple", 400, {{0, 1000, 1}, {0, 1300, 2}, {0, 1650, 3}}},
        {"too slow starts again", 400, {{0, 1000, 1}, {0, 1401, 1}, {0, 1500, 2}}},
        {"another button starts again", 400, {{0, 1000, 1}, {1, 1100, 1}, {0, 1200, 1}}},
        {"the desktop's longer interval", 1000, {{0, 1000, 1}, {0, 1900, 2}}},
        {"400 ms without one", 0, {{0, 1000, 1}, {0, 1400, 2}, {0, 1801, 1}}},
        // The raw copy and the grabbed copy of one press count once.
        {"the same press twice", 400, {{0, 1000, 1}, {0, 1000, 1}, {0, 1200, 2}, {0, 1200, 2}}},
        {"a clock that went back", 400, {{0, 5000, 1}, {0, 100, 1}}},
    };
    for (const Case& c : cases) {
        pvl::X11GrabSource::ClickCounter counter(
            [&c] { return c.intervalMs ? c.intervalMs : pvl::X11GrabSource::ClickCounter::kDefaultIntervalMs; });
        for (const Press& p : c.presses) {
            EXPECT_EQ(counter.press(p.button, p.timeMs), p.count) << c.what << " at " << p.timeMs;
            EXPECT_EQ(counter.countOf(p.button), p.count) << c.what << ": the release carries the press's count";
        }
    }
}

} // namespace x11_click_counts
