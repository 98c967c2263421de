#include "app/PVLApplication.h"

#include "app/PVLLog.h"
#include "app/PVLLogger.h"
#include "app/PivolanAppDelegate.h"
#include "platform/core/UserDefaults.h"

PVLApplication::PVLApplication(int& argc, char** argv) : QApplication(argc, argv) {}

PVLApplication::~PVLApplication()
{
    PVLLogFlush();
    PVLLogRoutePlatformLog(false);
}

const QStringList& PVLApplication::developmentMachineUUIDs()
{
    static const QStringList uuids = {
        QStringLiteral("6F1D4C2A-93B7-4E05-A8D1-2C7F0B3E9A41"),
        QStringLiteral("B24E8F60-1A3C-4D7E-9F25-7C0D6E8A1B53"),
        QStringLiteral("0C9A7E15-D4B2-4F86-8E3A-5B1F2D6C7E90"),
    };
    return uuids;
}

bool PVLApplication::installLogging(const std::shared_ptr<PVLLogger>& logger, const QString& machineUUID,
                                    bool adminModeActive)
{
    PVLLogAddLogger(logger);
    const bool route = !developmentMachineUUIDs().contains(machineUUID) && !adminModeActive;
    if (route)
        PVLLogRoutePlatformLog(true);
    return route;
}

void PVLApplication::finishLaunching()
{
    installLogging(PVLLogger::sharedInstance(), PivolanAppDelegate::getMachineUUID(),
                   pvl::UserDefaults::standard().boolForKey("PVLAdminModeActive"));
}
