/*
 * Keeps the program's start at login as a desktop entry in an autostart directory.
 * synchronizeLoginItem() drives the rest: it clears entries for other program paths, then adds or
 * removes the own one to match the user default. Nothing is cached, so each check reads the
 * directory again. The path is written through quoteExecArgument() and escapeValue() and read back
 * through unescapeValue() and execProgram(); a change to one direction needs the same change in
 * the other, or the program no longer recognises its own entry.
 */
#include "app/startup/PVLLoginItems.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {

// Written into each entry made here and required by ownEntries(), which keeps the removals away
// from the autostart files of other programs.
const char* const kMarkerKey = "X-Pivolan-LoginItem";
const char* const kLaunchOnStartup = "launchOnStartup";

// Characters that make an Exec argument need quoting.
const QString kReservedExecCharacters = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");

// The string-value escapes of desktop entries: \s \n \t \r \\ .
QString unescapeValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A backslash that ends the value has nothing to escape and is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar n = value[++i];
        switch (n.unicode()) {
        case 's':
            out += QLatin1Char(' ');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        // Covers the escaped backslash; with an unknown escape the backslash is dropped and the
        // character kept.
        default:
            out += n;
            break;
        }
    }
    return out;
}

QString escapeValue(const QString& value)
{
    // Spaces are not escaped here. The reader trims values, but an argument with a space already
    // stands in quotes, so its outer spaces survive.
    QString out;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

// One argument of an Exec value: quoted when it holds a reserved character, with '"',
// '`', '$' and '\' escaped inside the quotes; '%' doubled (field codes).
QString quoteExecArgument(const QString& argument)
{
    QString arg = argument;
    arg.replace(QLatin1Char('%'), QLatin1String("%%"));
    const bool needsQuotes =
        std::any_of(arg.begin(), arg.end(), [](QChar c) { return kReservedExecCharacters.contains(c); });
    if (!needsQuotes)
        return arg;
    QString out = QStringLiteral("\"");
    for (const QChar c : arg) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('"');
}

// The keys of the [Desktop Entry] group, values unescaped; empty when the file cannot
// be read.
QHash<QString, QString> readDesktopEntry(const QString& path)
{
    QHash<QString, QString> keys;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return keys;
    // Keys count only between the [Desktop Entry] header and the next header, so an Exec in
    // another group cannot replace the main one.
    bool inGroup = false;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inGroup || eq <= 0)
            continue;
        // Splits at the first equals sign, so the value may contain more of them. Trimming comes
        // before unescaping, which lets a \s at either end survive as a space. A repeated key
        // keeps its last value.
        keys.insert(line.left(eq).trimmed(), unescapeValue(line.mid(eq + 1).trimmed()));
    }
    return keys;
}

} // namespace

PVLLoginItems::PVLLoginItems(QString autostartDirectory, QString programPath)
    : m_directory(std::move(autostartDirectory)), m_programPath(std::move(programPath))
{ }

QString PVLLoginItems::standardAutostartDirectory()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative path counts as unset, as the base directory specification asks.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = pvl::Paths::homeDirectory() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart");
}

PVLLoginItems PVLLoginItems::standard()
{
    return PVLLoginItems(standardAutostartDirectory(), PivolanAppDelegate::programPath());
}

QString PVLLoginItems::loginItemFileName()
{
    return pvl::Paths::bundleIdentifier() + QStringLiteral(".desktop");
}

QString PVLLoginItems::desktopEntryText(const QString& programPath)
{
    // Two layers, in this order: quoting for the Exec argument, then escaping for the string
    // value. The path /opt/a$b becomes "/opt/a\$b" and stands in the file as "/opt/a\\$b". Both
    // values go into a single arg() call, so a %2 inside the path is not taken for the second
    // placeholder.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Pivolan\n"
                          "Comment=Starts Pivolan at login\n"
                          "Exec=%1\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n"
                          "%2=true\n")
        .arg(escapeValue(quoteExecArgument(programPath)), QLatin1String(kMarkerKey));
}

// Expects a value that unescapeValue() has already treated and returns its first argument without
// quotes, escapes and doubled percent signs. From "/opt/a\$b" --x it returns /opt/a$b.
QString PVLLoginItems::execProgram(const QString& execValue)
{
    const QString value = execValue.trimmed();
    QString program;
    if (value.startsWith(QLatin1Char('"'))) {
        qsizetype i = 1;
        for (; i < value.size() && value[i] != QLatin1Char('"'); ++i) {
            if (value[i] == QLatin1Char('\\') && i + 1 < value.size())
                ++i;
            program += value[i];
        }
        if (i >= value.size())
            return {}; // no closing quote
    } else {
        program = value.section(QLatin1Char(' '), 0, 0);
    }
    return program.replace(QLatin1String("%%"), QLatin1String("%"));
}

QList<PVLLoginItems::Entry> PVLLoginItems::ownEntries() const
{
    QList<Entry> entries;
    const QDir dir(m_directory);
    for (const QString& name : dir.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name)) {
        const QString path = dir.filePath(name);
        const auto keys = readDesktopEntry(path);
        // A file that could not be read has no keys and is passed over here too.
        if (keys.value(QLatin1String(kMarkerKey)) != QLatin1String("true"))
            continue;
        entries.append(Entry{path, execProgram(keys.value(QStringLiteral("Exec")))});
    }
    return entries;
}

bool PVLLoginItems::isLoginItem() const
{
    const auto entries = ownEntries();
    // The paths are compared as plain text; links are not resolved.
    return std::any_of(entries.begin(), entries.end(), [this](const Entry& e) { return e.program == m_programPath; });
}

void PVLLoginItems::addAppAsLoginItem() const
{
    if (!pvl::Paths::ensureDirectory(m_directory))
        return;
    // The data goes to a temporary file that replaces the entry only at commit(), so a failure in
    // any of the three steps leaves an existing entry as it was.
    QSaveFile file(QDir(m_directory).filePath(loginItemFileName()));
    if (!file.open(QIODevice::WriteOnly) || file.write(desktopEntryText(m_programPath).toUtf8()) < 0 || !file.commit())
        PVLLog("LAUNCH", "could not write the login item %1", file.fileName());
}

void PVLLoginItems::removeAppFromLoginItems() const
{
    for (const auto& e : ownEntries())
        if (e.program == m_programPath)
            QFile::remove(e.filePath);
}

void PVLLoginItems::removeSameAppDifferentPath() const
{
    // An entry without a readable Exec has an empty program, which differs from a non-empty own
    // path, so it is removed as well.
    for (const auto& e : ownEntries())
        if (e.program != m_programPath)
            QFile::remove(e.filePath);
}

bool PVLLoginItems::launchOnStartup()
{
    return pvl::UserDefaults::standard().boolForKey(QLatin1String(kLaunchOnStartup));
}

void PVLLoginItems::synchronizeLoginItem() const
{
    // Runs whatever the setting is, so entries left by copies at other paths go even when starting
    // at login is off.
    removeSameAppDifferentPath();
    const bool launchOnStartup = PVLLoginItems::launchOnStartup();
    // The own entry is touched only when it disagrees with the setting; one that is already there
    // and wanted is not rewritten.
    if (isLoginItem()) {
        if (!launchOnStartup)
            removeAppFromLoginItems();
    } else if (launchOnStartup) {
        addAppAsLoginItem();
    }
}
