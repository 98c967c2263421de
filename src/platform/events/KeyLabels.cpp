/*
 * Turns modifier flags into the key names shown on screen. One table fixes both the names and
 * their order: modifierNames() walks it, modifierText() and shortcutText() join its result, and
 * modifierName() looks up a single role. The Qt translator reuses that lookup, so Qt's shortcut
 * texts get the same words. Names are translated on each call and not cached.
 */
#include "platform/events/KeyLabels.h"

#include "platform/events/EventFlags.h"

#include <QCoreApplication>
#include <QTranslator>

namespace pvl::KeyLabels {

namespace {

// One row per modifier key, in the order the desktop writes them; the left and right bits
// are the device bits of the key's two copies (0 where the keyboard has one).
struct ModifierKey
{
    quint64 role;
    const char* name;
    quint64 left, right;
};
constexpr ModifierKey kModifierKeys[] = {
    {EventFlags::kFn, "Fn", 0, 0},
    {EventFlags::kControl, "Super", SideBits::kLeftControl, SideBits::kRightControl},
    {EventFlags::kCommand, "Ctrl", SideBits::kLeftCommand, SideBits::kRightCommand},
    {EventFlags::kOption, "Alt", SideBits::kLeftOption, SideBits::kRightOption},
    {EventFlags::kShift, "Shift", SideBits::kLeftShift, SideBits::kRightShift},
    {EventFlags::kCapsLock, "Caps Lock", 0, 0},
};

QString tr(const char* text)
{
    return QCoreApplication::translate("KeyLabels", text);
}

// Qt's shortcut texts by the word Qt uses, mapped to ours: Qt's Meta is the Super key.
class ShortcutTranslator : public QTranslator
{
public:
    using QTranslator::QTranslator;
    // A QTranslator with no loaded file counts as empty, and installTranslator() returns false for
    // an empty one; the words here live in code.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        // This check also ends the recursion: modifierName() below calls translate() with the
        // context "KeyLabels", which comes back here once installed. A null string sends Qt on to
        // the next translator or the source text.
        if (qstrcmp(context, "QShortcut") != 0 || !sourceText)
            return {};
        static const std::pair<const char*, quint64> kQtWords[] = {{"Meta", EventFlags::kControl},
                                                                   {"Ctrl", EventFlags::kCommand},
                                                                   {"Alt", EventFlags::kOption},
                                                                   {"Shift", EventFlags::kShift}};
        for (const auto& [word, role] : kQtWords)
            if (qstrcmp(sourceText, word) == 0)
                return modifierName(role);
        return {};
    }
};

} // namespace

QString modifierName(quint64 roleFlag)
{
    for (const ModifierKey& k : kModifierKeys)
        if (k.role == roleFlag)
            return tr(k.name);
    return {};
}

QStringList modifierNames(quint64 flags)
{
    QStringList names;
    for (const ModifierKey& k : kModifierKeys) {
        // A side bit counts as held even without the role flag. Rows with 0 for both sides depend
        // on the role flag alone.
        const bool left = k.left && (flags & k.left), right = k.right && (flags & k.right);
        if (!(flags & k.role) && !left && !right)
            continue;
        const QString name = tr(k.name);
        // Equal means both sides or neither is known, so no side is named: 0x8 gives "Left Ctrl",
        // 0x8 | 0x10 gives "Ctrl", and so does the role flag alone.
        if (left == right)
            names << name;
        else
            names << (left ? tr("Left %1") : tr("Right %1")).arg(name);
    }
    return names;
}

QString modifierText(quint64 flags)
{
    return modifierNames(flags).join(kJoiner);
}

QString shortcutText(quint64 flags, const QString& keyName)
{
    QStringList parts = modifierNames(flags);
    if (!keyName.isEmpty())
        parts << keyName;
    return parts.join(kJoiner);
}

QTranslator* newShortcutTranslator(QObject* parent)
{
    return new ShortcutTranslator(parent);
}

} // namespace pvl::KeyLabels
