/*
 * Translates between virtual key codes and text by querying an xkbcommon keymap. The lookups by
 * key first map the virtual code to an X key code and come back empty when there is none or no
 * keymap; keyFor goes the other way and searches the keymap for a symbol. XkbLayoutKeymap compiles
 * a keymap of its own in the constructor and calls the same functions on layout 0, holding its
 * mutex because the xkb objects are shared between callers.
 */
#include "platform/x11/XkbKeys.h"

#include "platform/x11/X11KeyCodes.h"

#include <xkbcommon/xkbcommon.h>

namespace pvl {

namespace {

// The core modifiers the roles use; a level that needs others (AltGr, Num Lock) is
// not one the program can press.
constexpr xkb_mod_mask_t kRoleMask = 0x01 | 0x04 | 0x08 | 0x40;
constexpr int kMaxLevelsSearched = 8;

// What a dead key types before a space: its spacing accent.
struct DeadKey
{
    xkb_keysym_t sym;
    char16_t accent;
};
constexpr DeadKey kDeadKeys[] = {
    {XKB_KEY_dead_grave, u'`'},          {XKB_KEY_dead_acute, u'\u00B4'},
    {XKB_KEY_dead_circumflex, u'^'},     {XKB_KEY_dead_tilde, u'~'},
    {XKB_KEY_dead_macron, u'\u00AF'},    {XKB_KEY_dead_breve, u'\u02D8'},
    {XKB_KEY_dead_abovedot, u'\u02D9'},  {XKB_KEY_dead_diaeresis, u'\u00A8'},
    {XKB_KEY_dead_abovering, u'\u02DA'}, {XKB_KEY_dead_doubleacute, u'\u02DD'},
    {XKB_KEY_dead_caron, u'\u02C7'},     {XKB_KEY_dead_cedilla, u'\u00B8'},
    {XKB_KEY_dead_ogonek, u'\u02DB'},
};

} // namespace

namespace XkbKeys {

QString characters(xkb_keymap* keymap, quint32 layout, int virtualKey, quint64 flags)
{
    const int xKey = X11KeyCodes::xKeyCodeForVirtual(virtualKey);
    if (!keymap || xKey < 0)
        return {};
    // The layout with only the asked modifiers held.
    xkb_state* probe = xkb_state_new(keymap);
    if (!probe)
        return {};
    // The modifiers go in as held down and the layout as the locked one. The state is new, so keys
    // or locks active elsewhere have no influence on the text.
    xkb_state_update_mask(probe, X11KeyCodes::xModifiersFromFlags(flags), 0, 0, 0, 0, layout);
    char text[64] = {};
    xkb_state_key_get_utf8(probe, xkb_keycode_t(xKey), text, sizeof text);
    xkb_state_unref(probe);
    // The buffer starts zeroed, so a key that types nothing gives an empty string; longer text is
    // cut to 63 bytes and the terminator.
    return QString::fromUtf8(text);
}

QString keyCap(xkb_keymap* keymap, quint32 layout, int virtualKey)
{
    const int xKey = X11KeyCodes::xKeyCodeForVirtual(virtualKey);
    if (!keymap || xKey < 0)
        return {};
    const xkb_keysym_t* syms = nullptr;
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap, xkb_keycode_t(xKey));
    if (layouts == 0)
        return {};
    // A key may have fewer layouts than the keymap: index 2 on a key with a single layout falls
    // back to layout 0.
    const xkb_layout_index_t l = layout < layouts ? layout : 0;
    if (xkb_keymap_key_get_syms_by_level(keymap, xkb_keycode_t(xKey), l, 0, &syms) != 1)
        return {};
    // A dead key types no text by itself, so the table must be consulted before characters() is
    // asked.
    for (const DeadKey& d : kDeadKeys)
        if (d.sym == syms[0])
            return QString(QChar(d.accent));
    const QString text = characters(keymap, l, virtualKey, 0);
    // Control characters (return, tab, escape, delete) show nothing.
    if (text.size() == 1 && (text.at(0).unicode() < 0x20 || text.at(0).unicode() == 0x7F))
        return {};
    return text;
}

QString symbolName(xkb_keymap* keymap, quint32 layout, int virtualKey)
{
    const int xKey = X11KeyCodes::xKeyCodeForVirtual(virtualKey);
    if (!keymap || xKey < 0)
        return {};
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap, xkb_keycode_t(xKey));
    const xkb_keysym_t* syms = nullptr;
    if (layouts == 0 ||
        xkb_keymap_key_get_syms_by_level(keymap, xkb_keycode_t(xKey), layout < layouts ? layout : 0, 0, &syms) != 1)
        return {};
    // Modifier keys are named by their role, never by their symbol.
    const xkb_keysym_t sym = syms[0];
    // The second range takes in the ISO modifiers, such as the level 3 shift that AltGr sends.
    if ((sym >= XKB_KEY_Shift_L && sym <= XKB_KEY_Hyper_R) ||
        (sym >= XKB_KEY_ISO_Lock && sym <= XKB_KEY_ISO_Level5_Lock))
        return {};
    char name[64] = {};
    if (xkb_keysym_get_name(sym, name, sizeof name) <= 0)
        return {};
    // "XF86AudioPlay" becomes "AudioPlay", and "dead_acute" becomes "dead acute".
    QString text = QString::fromLatin1(name);
    if (text.startsWith(QLatin1String("XF86")))
        text.remove(0, 4);
    return text.replace(u'_', u' ');
}

std::optional<KeyStroke> keyFor(xkb_keymap* keymap, xkb_state* state, char32_t character)
{
    const xkb_keysym_t wanted = xkb_utf32_to_keysym(character);
    if (!keymap || !state || wanted == XKB_KEY_NoSymbol)
        return std::nullopt;
    const xkb_keycode_t first = xkb_keymap_min_keycode(keymap);
    const xkb_keycode_t last = xkb_keymap_max_keycode(keymap);
    // Level by level, so that a key typing the character without modifiers wins over
    // one that needs them; keys in ascending order.
    for (xkb_level_index_t level = 0; level < kMaxLevelsSearched; ++level) {
        for (xkb_keycode_t key = first; key <= last; ++key) {
            // A key without a virtual code could not be named in the result, so it is passed over.
            const int virtualKey = X11KeyCodes::virtualForXKeyCode(int(key));
            if (virtualKey < 0)
                continue;
            // The effective layout is asked for key by key, since a key with fewer layouts than
            // the active index resolves to another one. The number of levels differs between keys
            // too.
            const xkb_layout_index_t layout = xkb_state_key_get_layout(state, key);
            if (layout == XKB_LAYOUT_INVALID || level >= xkb_keymap_num_levels_for_key(keymap, key, layout))
                continue;
            const xkb_keysym_t* syms = nullptr;
            // A level that yields several symbols at once would type more than the wanted
            // character, so exactly one is required.
            if (xkb_keymap_key_get_syms_by_level(keymap, key, layout, level, &syms) != 1 || syms[0] != wanted)
                continue;
            // Several modifier combinations may reach the same level; the first made up of role
            // modifiers alone is taken. The role mask is 0x4D, so 0x01 passes, while 0x81 is
            // refused for its 0x80 bit. An empty mask passes as no modifiers.
            xkb_mod_mask_t masks[16];
            const size_t n = xkb_keymap_key_get_mods_for_level(keymap, key, layout, level, masks, 16);
            for (size_t i = 0; i < n; ++i)
                if ((masks[i] & ~kRoleMask) == 0)
                    return KeyStroke{virtualKey, X11KeyCodes::flagsFromXModifiers(quint16(masks[i]))};
        }
    }
    return std::nullopt;
}

QString layoutName(xkb_keymap* keymap, quint32 layout)
{
    const char* name = keymap ? xkb_keymap_layout_get_name(keymap, layout) : nullptr;
    return name ? QString::fromUtf8(name) : QString();
}

} // namespace XkbKeys

XkbLayoutKeymap::XkbLayoutKeymap(const QString& layout, const QString& variant)
{
    // With this flag the XKB default variables of the environment cannot change which layout is
    // compiled.
    m_context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (!m_context)
        return;
    // The names structure only points into these byte arrays, so they must outlive the compile
    // call.
    const QByteArray l = layout.toUtf8();
    const QByteArray v = variant.toUtf8();
    xkb_rule_names names = {};
    names.rules = "evdev";
    names.model = "pc105";
    names.layout = l.constData();
    names.variant = v.isEmpty() ? nullptr : v.constData();
    // When compiling fails both pointers stay null: isValid() is false and the lookups return
    // empty results.
    m_keymap = xkb_keymap_new_from_names(m_context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (m_keymap)
        m_state = xkb_state_new(m_keymap);
}

XkbLayoutKeymap::~XkbLayoutKeymap()
{
    // Released in the reverse order of creation. The unref functions accept null, so a constructor
    // that stopped halfway needs no special case.
    xkb_state_unref(m_state);
    xkb_keymap_unref(m_keymap);
    xkb_context_unref(m_context);
}

QString XkbLayoutKeymap::charactersForKey(int keyCode, quint64 flags) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state ? XkbKeys::characters(m_keymap, 0, keyCode, flags) : QString();
}

std::optional<KeyStroke> XkbLayoutKeymap::keyForCharacter(char32_t character) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // No check of m_state is needed here, as keyFor itself refuses a null keymap or state.
    return XkbKeys::keyFor(m_keymap, m_state, character);
}

QString XkbLayoutKeymap::keyCapForKey(int keyCode) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state ? XkbKeys::keyCap(m_keymap, 0, keyCode) : QString();
}

QString XkbLayoutKeymap::keySymbolNameForKey(int keyCode) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state ? XkbKeys::symbolName(m_keymap, 0, keyCode) : QString();
}

QString XkbLayoutKeymap::layoutName() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return XkbKeys::layoutName(m_keymap, 0);
}

} // namespace pvl
