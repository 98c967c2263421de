/*
 * Writes one D-Bus activation file for each of the three runner services, all naming the same
 * executable and differing in the service name passed to it. Each file is compared with the wanted
 * content and replaced only when it differs, and the bus is told once, after the loop. A file that
 * cannot be written makes the result false but does not keep the others from being tried.
 */
#include "actions/PVLScriptRunnerServiceFiles.h"

#include "actions/PVLScriptRunnerClients.h"
#include "app/PVLLog.h"
#include "platform/core/Paths.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// The bus reads Exec lines with shell quoting rules: the path goes in single quotes, a
// single quote inside it as '\''.
QString quoted(const QString& text)
{
    QString inner = text;
    // Done before the outer quotes are added, which would otherwise be escaped too. For example,
    // /opt/it's/run becomes '/opt/it'\''s/run'.
    inner.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

} // namespace

QString PVLScriptRunnerServicesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/dbus-1/services");
}

bool PVLInstallScriptRunnerServiceFiles(QString runnerExecutable, QString servicesFolder)
{
    if (runnerExecutable.isEmpty())
        runnerExecutable = pvl::Paths::helperProgram(QStringLiteral("pivolan-script-runner"));
    if (servicesFolder.isEmpty())
        servicesFolder = PVLScriptRunnerServicesFolder();
    if (!QDir().mkpath(servicesFolder)) {
        PVLLog("LAUNCH", "cannot create %1", servicesFolder);
        return false;
    }
    bool ok = true;
    bool changed = false;
    for (const char* name : {PVLScriptRunnerClients::kGeneralRunnerName, PVLScriptRunnerClients::kAppleScriptRunnerName,
                             PVLScriptRunnerClients::kShellRunnerName}) {
        const QString service = QString::fromLatin1(name);
        // Both values go into one arg() call, which fills the places in a single pass, so a path
        // that itself contains "%1" is left as it is.
        const QByteArray content = QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2 --service %1\n")
                                       .arg(service, quoted(runnerExecutable))
                                       .toUtf8();
        const QString path = servicesFolder + QLatin1Char('/') + service + QStringLiteral(".service");
        QFile existing(path);
        // A file that is missing or cannot be read counts as different and goes on to be written.
        if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content)
            continue;
        QSaveFile file(path);
        // QSaveFile writes to a temporary file and puts it in place at commit(), so a failed or
        // short write leaves the previous service file whole.
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
            PVLLog("LAUNCH", "cannot write %1", path);
            ok = false;
            continue;
        }
        changed = true;
    }
    // Also runs when another file failed, since those that were written still need to be read.
    // NoBlock means the function returns without waiting for the bus to finish.
    if (changed && QDBusConnection::sessionBus().isConnected())
        QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                                          QStringLiteral("/org/freedesktop/DBus"),
                                                                          QStringLiteral("org.freedesktop.DBus"),
                                                                          QStringLiteral("ReloadConfig")),
                                           QDBus::NoBlock);
    return ok;
}
