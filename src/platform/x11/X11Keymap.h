#pragma once

#include "platform/events/KeyTranslator.h"
#include "platform/x11/X11Connection.h"

#include <mutex>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace pvl {

// The X server's keyboard map and state, kept current through XKB's notifications (a
// new layout, a changed map, a changed state), translating between the program's
// virtual key codes and characters with xkbcommon. The modifier flags map by role
// (command = Control, option = Alt, control = Super, shift = Shift).
class X11Keymap : public KeyTranslator
{
public:
    // The connection must outlive the keymap.
    explicit X11Keymap(X11Connection& connection);
    ~X11Keymap() override;
    X11Keymap(const X11Keymap&) = delete;
    X11Keymap& operator=(const X11Keymap&) = delete;

    // Whether the server's keymap could be read.
    bool isValid() const;

    QString charactersForKey(int keyCode, quint64 flags = 0) const override;
    std::optional<KeyStroke> keyForCharacter(char32_t character) const override;
    QString keyCapForKey(int keyCode) const override;
    QString keySymbolNameForKey(int keyCode) const override;
    QString layoutName() const override;

private:
    void onEvent(const xcb_generic_event_t* event);
    // Reads the keymap and state from the server anew.
    void reload();

    X11Connection& m_x;
    X11Connection::SubscriptionId m_subscription = 0;
    uint8_t m_xkbFirstEvent = 0;
    int32_t m_deviceId = -1;
    xkb_context* m_context = nullptr;
    mutable std::mutex m_mutex;
    xkb_keymap* m_keymap = nullptr;
    xkb_state* m_state = nullptr;
};

} // namespace pvl
