// pivolan-relaunch: started by the program with "-pvlPath <program>"; restarts the
// program when it asks for it.

#include "platform/core/DistributedNotificationCenter.h"
#include "platform/process/ProcessTable.h"
#include "relaunch/PVLRelaunchHelper.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pivolan-relaunch"));

    const QString program = PVLRelaunchHelper::programPathFromArguments(QCoreApplication::arguments());
    if (program.isEmpty()) {
        qCritical("usage: pivolan-relaunch -pvlPath <absolute path of the program>");
        return 2;
    }
    pvl::DBusDistributedCenter center;
    if (!center.isConnected()) {
        qCritical("pivolan-relaunch: no session bus");
        return 1;
    }
    pvl::DistributedNotificationCenter::setShared(&center);
    pvl::SystemProcessTable processes;
    pvl::setProcessTable(&processes);

    PVLRelaunchHelper helper(program, center, [](int status) { QCoreApplication::exit(status); });
    helper.start();
    // Registered once the helper listens, so that whoever finds it may ask for a restart
    // at once.
    processes.registerApplication(QLatin1String(PVLRelaunchHelper::kHelperIdentifier));

    const int status = app.exec();
    pvl::setProcessTable(nullptr);
    pvl::DistributedNotificationCenter::setShared(nullptr);
    return status;
}
