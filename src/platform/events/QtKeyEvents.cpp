/*
 * Converts a Qt key event into the program's key code and modifier flags. keyStrokeOfKeyEvent()
 * first offers the native scan code and modifiers to the installed reader. If there is no scan
 * code, no reader or no answer, fromQt() works from a table of Qt keys and a mapping of Qt
 * modifiers. The two sources are not mixed: a stroke comes wholly from one or the other.
 */
#include "platform/events/QtKeyEvents.h"

#include "platform/events/EventFlags.h"

#include <QKeyEvent>

namespace pvl {

namespace {

// Holds the one reader, empty until set. The function-local static is built on first use, so
// installing a reader does not depend on the order in which globals are initialised.
NativeKeyEventReader& nativeReader()
{
    static NativeKeyEventReader reader;
    return reader;
}

// Several Qt keys may share a key code, such as Key_1 and Key_Exclam with 0x12, so the table can
// be read from Qt key to code but not uniquely back.
struct QtKey
{
    int qtKey;
    int keyCode;
};

// Qt's keys with the virtual key codes of the same keys on the ANSI (US) layout; a
// modifier key pressed alone has none.
constexpr QtKey kQtKeys[] = {
    {Qt::Key_A, 0x00},
    {Qt::Key_S, 0x01},
    {Qt::Key_D, 0x02},
    {Qt::Key_F, 0x03},
    {Qt::Key_H, 0x04},
    {Qt::Key_G, 0x05},
    {Qt::Key_Z, 0x06},
    {Qt::Key_X, 0x07},
    {Qt::Key_C, 0x08},
    {Qt::Key_V, 0x09},
    {Qt::Key_B, 0x0B},
    {Qt::Key_Q, 0x0C},
    {Qt::Key_W, 0x0D},
    {Qt::Key_E, 0x0E},
    {Qt::Key_R, 0x0F},
    {Qt::Key_Y, 0x10},
    {Qt::Key_T, 0x11},
    {Qt::Key_1, 0x12},
    {Qt::Key_2, 0x13},
    {Qt::Key_3, 0x14},
    {Qt::Key_4, 0x15},
    {Qt::Key_6, 0x16},
    {Qt::Key_5, 0x17},
    {Qt::Key_9, 0x19},
    {Qt::Key_7, 0x1A},
    {Qt::Key_8, 0x1C},
    {Qt::Key_0, 0x1D},
    {Qt::Key_O, 0x1F},
    {Qt::Key_U, 0x20},
    {Qt::Key_I, 0x22},
    {Qt::Key_P, 0x23},
    {Qt::Key_L, 0x25},
    {Qt::Key_J, 0x26},
    {Qt::Key_K, 0x28},
    {Qt::Key_N, 0x2D},
    {Qt::Key_M, 0x2E},
    {Qt::Key_Return, 0x24},
    {Qt::Key_Tab, 0x30},
    {Qt::Key_Space, 0x31},
    {Qt::Key_Backspace, 0x33},
    {Qt::Key_Escape, 0x35},
    {Qt::Key_Enter, 0x4C},
    {Qt::Key_Delete, 0x75},
    {Qt::Key_Left, 0x7B},
    {Qt::Key_Right, 0x7C},
    {Qt::Key_Down, 0x7D},
    {Qt::Key_Up, 0x7E},
    {Qt::Key_Home, 0x73},
    {Qt::Key_End, 0x77},
    {Qt::Key_PageUp, 0x74},
    {Qt::Key_PageDown, 0x79},
    {Qt::Key_Backtab, 0x30},
    {Qt::Key_Help, 0x72},
    {Qt::Key_Insert, 0x72},
    // The function keys.
    {Qt::Key_F1, 0x7A},
    {Qt::Key_F2, 0x78},
    {Qt::Key_F3, 0x63},
    {Qt::Key_F4, 0x76},
    {Qt::Key_F5, 0x60},
    {Qt::Key_F6, 0x61},
    {Qt::Key_F7, 0x62},
    {Qt::Key_F8, 0x64},
    {Qt::Key_F9, 0x65},
    {Qt::Key_F10, 0x6D},
    {Qt::Key_F11, 0x67},
    {Qt::Key_F12, 0x6F},
    {Qt::Key_F13, 0x69},
    {Qt::Key_F14, 0x6B},
    {Qt::Key_F15, 0x71},
    {Qt::Key_F16, 0x6A},
    {Qt::Key_F17, 0x40},
    {Qt::Key_F18, 0x4F},
    {Qt::Key_F19, 0x50},
    // The punctuation keys of the US layout, unshifted and shifted (Qt names the
    // symbol a key types with Shift held).
    {Qt::Key_Minus, 0x1B},
    {Qt::Key_Underscore, 0x1B},
    {Qt::Key_Equal, 0x18},
    {Qt::Key_Plus, 0x18},
    {Qt::Key_BracketLeft, 0x21},
    {Qt::Key_BraceLeft, 0x21},
    {Qt::Key_BracketRight, 0x1E},
    {Qt::Key_BraceRight, 0x1E},
    {Qt::Key_Semicolon, 0x29},
    {Qt::Key_Colon, 0x29},
    {Qt::Key_Apostrophe, 0x27},
    {Qt::Key_QuoteDbl, 0x27},
    {Qt::Key_Backslash, 0x2A},
    {Qt::Key_Bar, 0x2A},
    {Qt::Key_Comma, 0x2B},
    {Qt::Key_Less, 0x2B},
    {Qt::Key_Period, 0x2F},
    {Qt::Key_Greater, 0x2F},
    {Qt::Key_Slash, 0x2C},
    {Qt::Key_Question, 0x2C},
    {Qt::Key_QuoteLeft, 0x32},
    {Qt::Key_AsciiTilde, 0x32},
    {Qt::Key_Exclam, 0x12},
    {Qt::Key_At, 0x13},
    {Qt::Key_NumberSign, 0x14},
    {Qt::Key_Dollar, 0x15},
    {Qt::Key_Percent, 0x17},
    {Qt::Key_AsciiCircum, 0x16},
    {Qt::Key_Ampersand, 0x1A},
    {Qt::Key_Asterisk, 0x1C},
    {Qt::Key_ParenLeft, 0x19},
    {Qt::Key_ParenRight, 0x1D},
};

// Ctrl+Shift+1 arriving as Key_Exclam gives key code 0x12 with kCommand | kShift. Left and right
// modifiers are not told apart here, and Caps Lock is not reported, since the mapping has no entry
// for them.
KeyStroke fromQt(const QKeyEvent& event)
{
    // -1 marks a key missing from the table; KeyStroke's default of 0 would mean the A key. The
    // modifier flags are still filled in for such a key.
    KeyStroke stroke{-1, 0};
    for (const QtKey& k : kQtKeys)
        if (k.qtKey == event.key()) {
            stroke.keyCode = k.keyCode;
            break;
        }
    const Qt::KeyboardModifiers m = event.modifiers();
    struct Role
    {
        Qt::KeyboardModifier qt;
        quint64 flag;
    };
    constexpr Role kRoles[] = {
        {Qt::ControlModifier, EventFlags::kCommand},   {Qt::MetaModifier, EventFlags::kControl},
        {Qt::AltModifier, EventFlags::kOption},        {Qt::ShiftModifier, EventFlags::kShift},
        {Qt::KeypadModifier, EventFlags::kNumericPad},
    };
    for (const Role& r : kRoles)
        if (m & r.qt)
            stroke.flags |= r.flag;
    return stroke;
}

} // namespace

// An empty function turns native reading off again, as keyStrokeOfKeyEvent() tests the reader
// before calling it.
void setNativeKeyEventReader(NativeKeyEventReader reader)
{
    nativeReader() = std::move(reader);
}

KeyStroke keyStrokeOfKeyEvent(const QKeyEvent& event)
{
    // A scan code of 0 means the event carries no native key. The reader may also decline a key it
    // does not know, and then the Qt values decide.
    if (event.nativeScanCode() != 0 && nativeReader())
        if (const auto stroke = nativeReader()(event.nativeScanCode(), event.nativeModifiers()))
            return *stroke;
    return fromQt(event);
}

} // namespace pvl
