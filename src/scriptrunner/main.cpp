// The runner services: scripts and shell tasks run here, in a process of their own on the
// session bus, started by the bus when the program first calls the service's name.

#include "scriptrunner/ScriptRunnerNames.h"
#include "scriptrunner/ScriptRunnerService.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pivolan-script-runner"));

    // "--service <name>" picks the service; the script runner of this system by default.
    QString name = QString::fromLatin1(pvl::runner::kAppleScriptRunnerName);
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype option = arguments.indexOf(QStringLiteral("--service"));
    if (option >= 0)
        name = arguments.value(option + 1);
    if (!pvl::runner::ScriptRunnerService::kindForName(name)) {
        std::fprintf(stderr, "pivolan-script-runner: unknown service name \"%s\"\n", qPrintable(name));
        return 2;
    }

    pvl::runner::ScriptRunnerService service(name, QDBusConnection::sessionBus());
    QString error;
    if (!service.start(&error)) {
        std::fprintf(stderr, "pivolan-script-runner: %s\n", qPrintable(error));
        return 1;
    }
    return app.exec();
}
