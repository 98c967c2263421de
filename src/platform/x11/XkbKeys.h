#pragma once

#include "platform/events/KeyTranslator.h"

#include <QString>

#include <mutex>
#include <optional>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace pvl {

// Translations between the program's virtual key codes and characters over an
// xkbcommon keymap, shared by the X server's keymap and the keymaps compiled from
// layout names.
namespace XkbKeys {

// The text the key types on the layout (index) with the modifier flags held.
QString characters(xkb_keymap* keymap, quint32 layout, int virtualKey, quint64 flags);
// The key cap of the key on the layout: its unmodified text, a dead key's accent.
QString keyCap(xkb_keymap* keymap, quint32 layout, int virtualKey);
// The key (and modifiers) that types the character, each key on the layout `state`
// gives it; the fewest modifiers win.
std::optional<KeyStroke> keyFor(xkb_keymap* keymap, xkb_state* state, char32_t character);
// The name of the key's unmodified symbol on the layout, without the vendor prefix
// ("XF86Back" -> "Back"); empty for modifier keys and keys without a symbol.
QString symbolName(xkb_keymap* keymap, quint32 layout, int virtualKey);
// The layout's readable name; empty when the keymap has none.
QString layoutName(xkb_keymap* keymap, quint32 layout);

} // namespace XkbKeys

// A keyboard layout compiled by name from the system's XKB data ("us", "fr", "de" with
// an optional variant), for translating keys without a display. Every call may come from
// any thread.
class XkbLayoutKeymap : public KeyTranslator
{
public:
    explicit XkbLayoutKeymap(const QString& layout, const QString& variant = QString());
    ~XkbLayoutKeymap() override;
    XkbLayoutKeymap(const XkbLayoutKeymap&) = delete;
    XkbLayoutKeymap& operator=(const XkbLayoutKeymap&) = delete;

    // Whether the layout was found and compiled.
    bool isValid() const { return m_state != nullptr; }

    QString charactersForKey(int keyCode, quint64 flags = 0) const override;
    std::optional<KeyStroke> keyForCharacter(char32_t character) const override;
    QString keyCapForKey(int keyCode) const override;
    QString keySymbolNameForKey(int keyCode) const override;
    QString layoutName() const override;

private:
    mutable std::mutex m_mutex;
    xkb_context* m_context = nullptr;
    xkb_keymap* m_keymap = nullptr;
    xkb_state* m_state = nullptr;
};

} // namespace pvl
