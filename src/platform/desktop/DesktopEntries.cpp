/*
 * Builds an in-memory index of desktop entries and looks running applications up in it. The
 * constructor walks the applications folders, turns each file path into an id, has parse read the
 * file and stores the result in one list, with several hashes that map a key to a position in that
 * list. byId and match then answer from these hashes without touching the disk. The order of the
 * folders matters, because an entry read earlier keeps its id, window class and program name
 * against later ones.
 */
#include "platform/desktop/DesktopEntries.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace pvl {

namespace {

// Desktop files are small; a bigger one is no entry we want to read whole.
constexpr qint64 kMaxEntryBytes = 256 * 1024;

// The first word of an Exec line, unquoted, without its folder.
QString execProgramOf(const QString& exec)
{
    // For "/usr/bin/konsole --new" the result is "konsole". A quoted program may contain spaces:
    // in "/opt/a b/run" with its quotes the closing quote is at 13, so 12 characters from position
    // 1 are taken. Without a closing quote the rest of the text counts as the word.
    QString word = exec.trimmed();
    if (word.startsWith(QLatin1Char('"'))) {
        const qsizetype end = word.indexOf(QLatin1Char('"'), 1);
        word = word.mid(1, end < 0 ? -1 : end - 1);
    } else {
        word = word.section(QLatin1Char(' '), 0, 0);
    }
    return QFileInfo(word).fileName();
}

} // namespace

DesktopEntries::DesktopEntries(QStringList dataDirs)
{
    if (dataDirs.isEmpty())
        dataDirs = dataFolders();
    for (const QString& dataDir : dataDirs) {
        const QString base = QDir(dataDir).filePath(QStringLiteral("applications"));
        QDirIterator it(base, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The id of "applications/kde/konsole.desktop" is "kde-konsole".
            QString id = QDir(base).relativeFilePath(path);
            // "kde/konsole.desktop" loses its last 8 characters here and becomes "kde-konsole" on
            // the next line. The name filter of the iterator ensures that the suffix is there.
            id.chop(int(qstrlen(".desktop")));
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            // A user's file thus hides a system file of the same id. The id is registered only
            // after parse succeeds, so a refused file leaves it free for a later folder.
            if (m_byId.contains(id))
                continue;
            DesktopEntry entry;
            if (!parse(path, id, &entry))
                continue;
            // The hashes keep positions and not pointers, since the list may move its elements
            // while it grows.
            const qsizetype index = m_entries.size();
            m_entries << entry;
            m_byId.insert(id, index);
            m_byLowerId.insert(id.toLower(), index);
            m_byPath.insert(path, index);
            if (!entry.startupWMClass.isEmpty() && !m_byWMClass.contains(entry.startupWMClass))
                m_byWMClass.insert(entry.startupWMClass, index);
            if (!entry.execProgram.isEmpty() && !m_byExec.contains(entry.execProgram))
                m_byExec.insert(entry.execProgram, index);
        }
    }
}

QStringList DesktopEntries::dataFolders()
{
    QStringList folders;
    folders << QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    if (system.isEmpty())
        system = QStringLiteral("/usr/local/share:/usr/share");
    folders << system.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return folders;
}

QStringList DesktopEntries::applicationFolders()
{
    QStringList folders;
    for (const QString& dir : dataFolders())
        folders << QDir::cleanPath(dir + QStringLiteral("/applications"));
    return folders;
}

QString DesktopEntries::idForPath(const QString& path)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString relative = QFileInfo(clean).fileName();
    for (const QString& folder : applicationFolders()) {
        // The added slash keeps a sibling such as "/usr/share/applications-extra" from matching.
        // Both sides went through cleanPath, as this compares plain text.
        if (clean.startsWith(folder + QLatin1Char('/'))) {
            relative = clean.mid(folder.size() + 1);
            break;
        }
    }
    relative.replace(QLatin1Char('/'), QLatin1Char('-'));
    if (relative.endsWith(QLatin1String(".desktop")))
        relative.chop(int(qstrlen(".desktop")));
    return relative;
}

// The entry is filled while the lines are read, before the type is known, so a caller must discard
// it when the answer is false.
bool DesktopEntries::parse(const QString& path, const QString& id, DesktopEntry* entry)
{
    QFile file(path);
    if (file.size() > kMaxEntryBytes || !file.open(QIODevice::ReadOnly))
        return false;
    bool inMainGroup = false;
    QString type;
    entry->id = id;
    entry->path = path;
    for (const QByteArray& rawLine : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Other groups, such as those for an entry's extra actions, can have their own Name
            // and Exec, which would overwrite the main ones if they were not skipped.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // This drops lines without "=" (-1) and lines with an empty key (0). The split is at the
        // first "=", so a value may contain more of them.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        // Keys are compared whole, so a translated "Name[de]" does not replace the plain name. Of
        // a repeated key the last value stays.
        if (key == QLatin1String("Name"))
            entry->name = value;
        else if (key == QLatin1String("Icon"))
            entry->icon = value;
        else if (key == QLatin1String("Exec"))
            entry->execProgram = execProgramOf(value);
        else if (key == QLatin1String("StartupWMClass"))
            entry->startupWMClass = value;
        else if (key == QLatin1String("Type"))
            type = value;
    }
    return type == QLatin1String("Application");
}

const DesktopEntry* DesktopEntries::byId(const QString& id) const
{
    const auto it = m_byId.constFind(id);
    return it == m_byId.constEnd() ? nullptr : &m_entries[*it];
}

const DesktopEntry* DesktopEntries::match(const QString& launchedEntryPath, const QString& wmInstance,
                                          const QString& wmClass, const QString& executableName) const
{
    auto found = [this](const QHash<QString, qsizetype>& index, const QString& key) -> const DesktopEntry* {
        // An argument the caller leaves empty takes no part in the search.
        if (key.isEmpty())
            return nullptr;
        const auto it = index.constFind(key);
        return it == index.constEnd() ? nullptr : &m_entries[*it];
    };
    // The five lookups run before the loop starts, and their order in the list decides which hit
    // is returned.
    for (const DesktopEntry* e :
         {found(m_byPath, launchedEntryPath), found(m_byWMClass, wmClass), found(m_byLowerId, wmClass.toLower()),
          found(m_byLowerId, wmInstance.toLower()), found(m_byExec, executableName)})
        if (e)
            return e;
    return nullptr;
}

} // namespace pvl
