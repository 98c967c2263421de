#include "clipboard/PVLPasteShortcut.h"

#include "app/PVLLog.h"
#include "app/ui/PVLImageHelpers.h"
#include "clipboard/PVLClipboardCoreData.h"
#include "platform/core/UserDefaults.h"

#include <QSet>

namespace {

// Window classes and desktop ids of terminals, lower-cased, for terminals started
// without a desktop entry (xterm from a shell) or whose entry lacks the category.
const QSet<QString>& knownTerminals()
{
    static const QSet<QString> names = {
        "xterm",
        "uxterm",
        "lxterm",
        "koi8rxterm",
        "rxvt",
        "urxvt",
        "urxvt-256color",
        "rxvt-unicode",
        "st",
        "st-256color",
        "eterm",
        "aterm",
        "gnome-terminal",
        "gnome-terminal-server",
        "org.gnome.terminal",
        "org.gnome.console",
        "kgx",
        "org.gnome.ptyxis",
        "ptyxis",
        "konsole",
        "org.kde.konsole",
        "yakuake",
        "org.kde.yakuake",
        "alacritty",
        "org.alacritty",
        "kitty",
        "foot",
        "footclient",
        "wezterm",
        "org.wezfurlong.wezterm",
        "terminator",
        "tilix",
        "com.gexperts.tilix",
        "xfce4-terminal",
        "mate-terminal",
        "lxterminal",
        "qterminal",
        "sakura",
        "terminology",
        "guake",
        "tilda",
        "termite",
        "cool-retro-term",
        "deepin-terminal",
        "io.elementary.terminal",
        "x-terminal-emulator",
        "contour",
        "ghostty",
        "com.mitchellh.ghostty",
        "blackbox",
        "com.raggesilver.blackbox",
        "hyper",
        "tabby",
    };
    return names;
}

// Window classes of terminals whose Shift+Insert pastes PRIMARY and that have no chord
// for the CLIPBOARD by default.
const QSet<QString>& primaryOnlyTerminals()
{
    static const QSet<QString> names = {
        "xterm", "uxterm", "lxterm", "koi8rxterm", "rxvt", "urxvt", "urxvt-256color", "rxvt-unicode", "eterm", "aterm",
    };
    return names;
}

constexpr const char* kStandard = "55,%1"; // the paste shortcut: Control+V here
constexpr const char* kTerminal = "56,55,%1"; // with Shift
constexpr const char* kShiftInsert = "56,114"; // Shift and the key where Insert is

} // namespace

namespace PVLPasteShortcut {

bool isTerminal(const QString& bundleIdentifier)
{
    if (bundleIdentifier.isEmpty())
        return false;
    if (knownTerminals().contains(bundleIdentifier.toLower()))
        return true;
    const QString categories = PVLImageHelpers::desktopEntryValue(bundleIdentifier, QStringLiteral("Categories"));
    return categories.split(QLatin1Char(';')).contains(QLatin1String("TerminalEmulator"));
}

bool pastesPrimaryOnly(const QString& bundleIdentifier)
{
    if (bundleIdentifier.isEmpty())
        return false;
    if (primaryOnlyTerminals().contains(bundleIdentifier.toLower()))
        return true;
    // A desktop entry of its own ("debian-xterm"): the window class it names, or the
    // program its Exec line starts.
    const auto value = [&](const char* key) {
        return PVLImageHelpers::desktopEntryValue(bundleIdentifier, QLatin1String(key)).toLower();
    };
    const QString program = value("Exec").section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    return primaryOnlyTerminals().contains(value("StartupWMClass")) ||
        primaryOnlyTerminals().contains(program.section(QLatin1Char('/'), -1));
}

Paste pasteFor(const QString& bundleIdentifier, quint16 vKey)
{
    const QVariantMap perApp = pvl::UserDefaults::standard().dictionaryForKey(QLatin1String(kPerAppKey));
    QString chord;
    for (auto it = perApp.cbegin(); it != perApp.cend(); ++it)
        if (it.key().compare(bundleIdentifier, Qt::CaseInsensitive) == 0)
            chord = it.value().toString().remove(QLatin1Char(' ')).toLower();
    if (chord == QLatin1String("control+v"))
        return {QString::fromLatin1(kStandard).arg(vKey)};
    if (chord == QLatin1String("control+shift+v"))
        return {QString::fromLatin1(kTerminal).arg(vKey)};
    // Shift+Insert pastes PRIMARY in terminals and the CLIPBOARD elsewhere: both hold
    // the clip.
    const Paste shiftInsert{QString::fromLatin1(kShiftInsert), true};
    if (chord == QLatin1String("shift+insert"))
        return shiftInsert;
    if (!chord.isEmpty())
        PVLLog(QLatin1String(PVLClipboardCoreData::kLogTag),
               "unknown paste chord \"%1\" for %2 (Control+V, Control+Shift+V or Shift+Insert)", chord,
               bundleIdentifier);
    if (pastesPrimaryOnly(bundleIdentifier))
        return shiftInsert;
    return {QString::fromLatin1(isTerminal(bundleIdentifier) ? kTerminal : kStandard).arg(vKey)};
}

} // namespace PVLPasteShortcut
