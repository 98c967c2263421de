#include "clipboard/PVLClipboardKeys.h"

#include "platform/events/EventFlags.h"

namespace PVLClipboardKeys {

namespace {

using namespace pvl::EventFlags;

constexpr quint64 kAllModifiers = kCapsLock | kShift | kControl | kOption | kCommand | kNumericPad | kFn;

// Each key handler looks at the focus; it answers the command and whether the key is
// consumed.
using Handler = Decision (*)(const Key&);

Decision fixed(Command command)
{
    return {command, true};
}

Decision arrowDown(const Key& key)
{
    if (key.focus == Focus::List || key.focus == Focus::PreviewText)
        return {};
    return fixed(Command::FocusListFirstRow);
}

Decision arrowUp(const Key& key)
{
    if (key.focus == Focus::List && key.selectedRow == 0)
        return fixed(Command::FocusSearch);
    return {};
}

Decision arrowLeft(const Key&)
{
    return {};
}

Decision arrowRight(const Key& key)
{
    if (key.focus == Focus::List && !key.previewTextHidden)
        return fixed(Command::FocusPreview);
    return {};
}

Decision enter(const Key& key)
{
    if (key.flags & kCommand)
        return fixed(Command::Paste);
    if (key.flags & (kShift | kControl | kOption))
        return {};
    if (key.focus == Focus::List)
        return fixed(Command::Paste);
    // The search field hands the focus to the list; elsewhere Return types a line break.
    if (key.focus == Focus::SearchField)
        return fixed(Command::FocusListFirstRow);
    return {};
}

Decision deleteKey(const Key& key)
{
    if (key.focus == Focus::List)
        return fixed(Command::DeleteSelected);
    return {};
}

struct Row
{
    int keyCode;
    int otherKeyCode; // a second key with the same row; -1 for none
    quint64 flag; // a flag that must be held; 0 for any modifiers
    Handler handler;
    Command command; // for rows without a handler
};

constexpr Row kTable[] = {
    {kDown, -1, 0, arrowDown, Command::None},
    {kUp, -1, 0, arrowUp, Command::None},
    {kLeft, -1, 0, arrowLeft, Command::None},
    {kRight, -1, 0, arrowRight, Command::None},
    {kEscape, -1, 0, nullptr, Command::Close},
    {kDelete, -1, 0, deleteKey, Command::None},
    {kF, -1, kCommand, nullptr, Command::FocusSearch},
    {kS, -1, kCommand, nullptr, Command::SaveAs},
    {kD, -1, kCommand, nullptr, Command::PasteAsFile},
    {kE, -1, kCommand, nullptr, Command::EditImage},
    {kV, -1, kFn, nullptr, Command::TypePaste},
    {kV, -1, kControl, nullptr, Command::TypePaste},
    {kP, -1, kCommand, nullptr, Command::PasteAsPlainText},
    {kW, -1, kCommand, nullptr, Command::Close},
    {kJ, -1, kCommand, nullptr, Command::PasteAsOneLine},
    {kReturn, kKeypadEnter, 0, enter, Command::None},
};

} // namespace

Decision route(const Key& key)
{
    for (const Row& row : kTable) {
        if (key.keyCode != row.keyCode && key.keyCode != row.otherKeyCode)
            continue;
        if (row.flag && !(key.flags & row.flag))
            continue;
        return row.handler ? row.handler(key) : fixed(row.command);
    }
    // Typing while the list has the focus starts a search with what was typed.
    if (!key.characters.trimmed().isEmpty() && !(key.flags & kAllModifiers) && key.focus == Focus::List)
        return {Command::TypeIntoSearch, false};
    return {};
}

} // namespace PVLClipboardKeys
