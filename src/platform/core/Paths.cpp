#include "platform/core/Paths.h"
#include "platform/process/ProgramIdentifiers.h"

#include "PvlInstallDirs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace pvl::Paths {

namespace {
QString envDir(const char* name)
{
    const QByteArray v = qgetenv(name);
    return v.isEmpty() ? QString() : QString::fromLocal8Bit(v);
}
} // namespace

QString homeDirectory()
{
    const QString h = envDir("HOME");
    return h.isEmpty() ? QDir::homePath() : h;
}

bool ensureDirectory(const QString& path)
{
    return !path.isEmpty() && QDir().mkpath(path);
}

QString applicationSupportDirectory()
{
    QString base = envDir("XDG_DATA_HOME");
    if (base.isEmpty())
        base = homeDirectory() + "/.local/share";
    const QString dir = base + "/Pivolan";
    ensureDirectory(dir);
    return dir;
}

QString configDirectory()
{
    QString base = envDir("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = homeDirectory() + "/.config";
    const QString dir = base + "/Pivolan";
    ensureDirectory(dir);
    return dir;
}

QString temporaryDirectory()
{
    // /tmp is shared by every user of the machine and every running copy of the program:
    // a folder of a fixed name there would be another user's, or emptied by another
    // copy's start. The user's runtime folder is private to them and emptied at logout.
    const QString t = envDir("TMPDIR");
    if (!t.isEmpty())
        return t;
    const QString runtime = envDir("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime;
    return QStringLiteral("/tmp");
}

QString desktopDirectory()
{
    return homeDirectory() + "/Desktop";
}

QString helperProgram(const QString& name)
{
    return helperProgram(name, QCoreApplication::applicationFilePath());
}

namespace {

// Beside the program, else in the installed helpers' folder; the path beside the program
// when neither holds a file that passes the check.
QString helperPath(const QString& name, const QString& programPath, bool executable)
{
    const QDir programDir = QFileInfo(programPath).absoluteDir();
    const QString beside = programDir.filePath(name);
    const QString installed = QDir::cleanPath(programDir.filePath(QStringLiteral(PVL_HELPERS_FROM_BINDIR "/") + name));
    for (const QString& candidate : {beside, installed}) {
        const QFileInfo info(candidate);
        if (info.isFile() && (!executable || info.isExecutable()))
            return candidate;
    }
    return beside;
}

} // namespace

QString helperProgram(const QString& name, const QString& programPath)
{
    return helperPath(name, programPath, true);
}

QString helperFile(const QString& name)
{
    return helperPath(name, QCoreApplication::applicationFilePath(), false);
}

QString bundleIdentifier()
{
    return QLatin1String(kProgramIdentifier);
}

} // namespace pvl::Paths
