#include "pivolan/PVLComposition.h"

#include "actions/PVLScriptRunnerServiceFiles.h"
#include "app/PVLAppServices.h"
#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "pivolan/PVLPlatformWiring.h"
#include "pivolan/PVLWiring.h"
#include "platform/core/Paths.h"

#include <QCoreApplication>
#include <QGuiApplication>

QString PVLComposition::programXDisplay()
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return {};
    return qEnvironmentVariable("DISPLAY");
}

PVLComposition::PVLComposition(const QString& xDisplay)
{
    m_platform = std::make_unique<PVLPlatformBackends>(xDisplay);
    // The bus starts the runner services from the files written here.
    PVLInstallScriptRunnerServiceFiles();
    PVLLog("LAUNCH", "Pivolan started, pid %1, application support %2, session bus %3",
           QCoreApplication::applicationPid(), pvl::Paths::applicationSupportDirectory(),
           m_platform->hasDistributedCenter());

    // The subsystems above the application core fill the delegate's engine slots; the
    // launch handler runs once the event loop has started.
    m_delegate = std::make_unique<PivolanAppDelegate>();
    m_appServices = std::make_unique<PVLAppServices>(*m_delegate);
    m_subsystems = PVLWireSubsystems(*m_delegate, *m_platform);
    PVLWirePreferences(*m_delegate, *m_platform);
}

PVLComposition::~PVLComposition()
{
    PVLUnwireSubsystems();
    // The engines go while the real back ends are still installed, so that what they give
    // back at the end reaches the desktop (the slow mouse's pointer acceleration); the
    // parts they use go after them, and the back ends last.
    m_appServices.reset();
    m_delegate.reset();
    m_subsystems.reset();
    m_platform->uninstall();
}
