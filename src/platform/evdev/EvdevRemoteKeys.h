#pragma once

#include <functional>

namespace pvl {

// Turns the key events of an infrared receiver into the button events of the infrared
// remote reader (InfraredRemoteReader): the plain button code on press, the code +
// 65536 (pressed) at the first autorepeat of the key, which the kernel sends while a
// button is held (rc-core repeats after about 500 ms), and on release the plain code,
// or the hold code when the hold was reported.
//
// | button    | code | keys                                                        |
// |-----------|------|-------------------------------------------------------------|
// | Up        | 1    | KEY_UP, KEY_VOLUMEUP                                         |
// | Down      | 2    | KEY_DOWN, KEY_VOLUMEDOWN                                     |
// | Left      | 3    | KEY_LEFT, KEY_PREVIOUSSONG, KEY_PREVIOUS, KEY_REWIND, KEY_BACK |
// | Right     | 4    | KEY_RIGHT, KEY_NEXTSONG, KEY_NEXT, KEY_FASTFORWARD, KEY_FORWARD |
// | Center    | 5    | KEY_ENTER, KEY_OK, KEY_SELECT, KEY_KPENTER                   |
// | Menu      | 6    | KEY_MENU                                                     |
// | Play/Pause| 7    | KEY_PLAYPAUSE, KEY_PLAY, KEY_PAUSE                           |
//
// One button at a time, as a remote sends them: a press while another button is down
// ends that one without a release event. After the kernel dropped events (SYN_DROPPED in
// the stream, or beginResync()), the press in progress is forgotten (its release fires
// nothing) and everything up to the next SYN_REPORT is taken as state, without events:
// nothing is reported from a press that was not seen whole.
//
// A remote that pairs as a Bluetooth HID device (the Siri Remote) is read the same way,
// with Buttons::HidRemote: each key's press and release is reported as the HID usage
// of the remote's button on the consumer page (hidUsageOf), with no hold code: the
// remote's own input times its holds.
class EvdevRemoteKeys
{
public:
    static constexpr int kHoldOffset = 65536;
    using Sink = std::function<void(int code, bool pressed)>;
    enum class Buttons
    {
        InfraredRemote,
        HidRemote
    };

    explicit EvdevRemoteKeys(Buttons buttons = Buttons::InfraredRemote) : m_buttons(buttons) { }

    // The button code of a key, 0 for keys a remote button does not use.
    static int buttonOf(int key);
    // The consumer-page usage of a HID remote's button that the kernel reports as this
    // key, 0 for other keys:
    // | button                 | usage | keys                      |
    // |------------------------|-------|---------------------------|
    // | volume up, down        | 233, 234 | KEY_VOLUMEUP, KEY_VOLUMEDOWN |
    // | the voice button       | 4     | KEY_VOICECOMMAND          |
    // | play/pause             | 205   | KEY_PLAYPAUSE             |
    // | the TV button          | 96    | KEY_INFO, KEY_TV          |
    // | menu                   | 134   | KEY_MENU, KEY_BACK        |
    // | the surface's click    | 128   | KEY_SELECT, KEY_ENTER     |
    // | power                  | 48    | KEY_POWER                 |
    static int hidUsageOf(int key);
    // Whether a device with these keys has any remote button.
    static bool hasRemoteKeys(const std::function<bool(int key)>& hasKey, Buttons buttons = Buttons::InfraredRemote);

    void setSink(Sink sink) { m_sink = std::move(sink); }
    void feed(int type, int code, int value);
    void beginResync();
    void endResync() { m_resyncing = false; }
    // The device went away: a button still down is forgotten.
    void deviceGone() { m_held = 0; }

private:
    void report(int code, bool pressed);

    Buttons m_buttons;
    Sink m_sink;
    int m_held = 0;
    bool m_holdReported = false;
    bool m_resyncing = false;
};

} // namespace pvl
