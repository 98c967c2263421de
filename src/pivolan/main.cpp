#include "app/PVLApplication.h"
#include "app/PVLCommandLine.h"
#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "app/startup/PVLLoginItems.h"
#include "pivolan/PVLComposition.h"
#include "platform/events/KeyLabels.h"
#include "platform/net/CertificateAuthorities.h"
#include "preferences/settings/PVLLanguageRegion.h"
#include "presets/entry/PVLOpenFileService.h"
#include "scripting/PVLURLScheme.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalFds[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char c = 1;
    [[maybe_unused]] auto n = ::write(g_signalFds[0], &c, 1);
}

// SIGTERM and SIGINT end the event loop through a socket pair, so the quit runs on the
// main thread like any other; no window can refuse it.
void installTerminationHandlers(QApplication& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFds) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char c;
        [[maybe_unused]] auto n = ::read(g_signalFds[1], &c, 1);
        PVLApplication::terminate();
    });
    struct sigaction sa = {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    // The command line first: --help, --version and a wrong option end here, before any
    // display, log, bus or other copy of the program is touched.
    const PVLCommandLine commandLine =
        PVLCommandLine::parse(PVLCommandLine::argumentsOf(argc, argv), QStringLiteral(PVL_VERSION));
    if (commandLine.outcome() != PVLCommandLine::Outcome::Run)
        return commandLine.printAndExitStatus();
    // The installed autostart entry starts every user's copy at login; it stays only for
    // those who switched "Launch Pivolan on Startup" on (their own login item, which has
    // the same name, starts it without this option).
    if (commandLine.autostart() && !PVLLoginItems::launchOnStartup())
        return 0;

    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // No graphics context is made at start: the web module makes the one its pages share
    // when the first web window opens.
    PVLApplication app(argc, argv);
    QApplication::setApplicationName("Pivolan");
    QApplication::setOrganizationDomain("diduzuro.com");
    QApplication::setApplicationVersion(QStringLiteral(PVL_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    installTerminationHandlers(app);

    // The file logger comes first, so that everything after it is logged.
    app.finishLaunching();
    // The interface language chosen in the preferences takes effect from this start.
    PVLLanguageRegion::installTranslations(app);
    // Qt's own shortcut texts (menus) name the keys as the rest of the program does.
    QCoreApplication::installTranslator(pvl::KeyLabels::newShortcutTranslator(&app));

    // Files opened with the program go to the copy that runs already, which stays.
    const QStringList openedFiles = PVLOpenFileService::filesFromArguments(app.arguments());
    if (!openedFiles.isEmpty() && PVLOpenFileService::handOverToRunningCopy(openedFiles))
        return 0;
    // So do "pvl" links.
    const QStringList openedURLs = PVLURLScheme::urlsFromArguments(app.arguments());
    if (!openedURLs.isEmpty() && PVLURLScheme::handOverURLsToRunningCopy(openedURLs))
        return 0;

    // Authorities that the environment adds for TLS (the forecast service, uploads).
    if (const int added = pvl::addCertificateAuthoritiesFromEnvironment())
        PVLLog("LAUNCH", "trusting %1 certificate authorities from SSL_CERT_FILE and SSL_CERT_DIR", added);

    // Every subsystem and the real back ends of this machine.
    PVLComposition composition(PVLComposition::programXDisplay());
    PivolanAppDelegate& delegate = composition.delegate();

    PVLOpenFileService openFileService;
    openFileService.registerOnBus();
    QTimer::singleShot(0, &delegate, &PivolanAppDelegate::applicationDidFinishLaunching);
    QTimer::singleShot(0, &delegate, [openedFiles, openedURLs] {
        PVLOpenFileService::installOpenWithFiles();
        PVLOpenFileService::openAfterLaunch(openedFiles);
        for (const QString& url : openedURLs)
            PVLURLScheme::openURL(url);
    });

    const int status = app.exec();
    PVLLog("TERMINATE", "Pivolan quits");
    return status;
}
