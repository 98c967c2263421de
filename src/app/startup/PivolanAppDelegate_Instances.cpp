// Other copies of the program and its relaunch helper: the announcement of this copy,
// the end of older copies and of old helpers, and the start of a fresh helper.

#include "app/PivolanAppDelegate.h"

#include "app/PVLApplication.h"
#include "app/PVLLog.h"
#include "app/startup/PivolanAppDelegateStartupState.h"
#include "platform/core/Paths.h"
#include "platform/process/ProcessTable.h"
#include "platform/process/ProgramIdentifiers.h"

#include <QCoreApplication>

using pvl::startup::call;

namespace {

const char* const kInstanceStarted = "PivolanInstanceStarted";
const char* const kUserIdKey = "userId";
// Tells the copies apart (the user id alone does not).
const char* const kInstanceKey = "instance";

using pvl::kProgramIdentifier;
using pvl::kRelaunchHelperIdentifier;
// The application identifier of the program's other edition in the session.
const char* const kOtherEditionIdentifier = "com.diduzuro.pivolan-keldora";
// The helper's executable beside the program.
const char* const kRelaunchHelperName = "pivolan-relaunch";

// How long an older copy may take to end by itself before it is ended at once.
constexpr double kTerminationGraceSeconds = 3.0;
// When the helper is looked for again after its start.
constexpr double kHelperRecheckSeconds = 3.0;

std::atomic<quint64> g_launchedForUserID{0xFFFFFFFFu};

} // namespace

quint32 PivolanAppDelegate::currentUserId()
{
    return pvl::processTable().currentUserId();
}

bool PivolanAppDelegate::isUserLoggedIn()
{
    // A program running in a desktop session runs for a logged-in user.
    return true;
}

quint32 PivolanAppDelegate::launchedForUserID()
{
    return quint32(g_launchedForUserID.load());
}

QString PivolanAppDelegate::programPath()
{
    return QCoreApplication::applicationFilePath();
}

QString PivolanAppDelegate::relaunchHelperPath()
{
    if (QCoreApplication::applicationDirPath().isEmpty())
        return {};
    return pvl::Paths::helperProgram(QLatin1String(kRelaunchHelperName));
}

void PivolanAppDelegate::listenToOtherPVLInstanceLaunches()
{
    g_launchedForUserID.store(currentUserId());
    pvl::processTable().registerApplication(QLatin1String(kProgramIdentifier));
    auto& s = *m_startup;
    auto& distributed = pvl::DistributedNotificationCenter::shared();
    s.distributedCenter = &distributed;
    // Observing before posting: this copy's own announcement comes back to it, and what
    // arrives after it comes from newer copies.
    s.distributedObservers.push_back(distributed.addObserver(
        QLatin1String(kInstanceStarted),
        [this](const QString&, const QString&, const QVariantMap& userInfo) { pivolanInstanceLaunched(userInfo); }));
    distributed.post(QLatin1String(kInstanceStarted), {},
                     {{QLatin1String(kUserIdKey), qint64(launchedForUserID())},
                      {QLatin1String(kInstanceKey), m_startup->instanceIdentifier}});
}

void PivolanAppDelegate::pivolanInstanceLaunched(const QVariantMap& userInfo)
{
    auto& s = *m_startup;
    if (userInfo.value(QLatin1String(kInstanceKey)).toString() == m_startup->instanceIdentifier) {
        s.ownAnnouncementSeen = true;
        return;
    }
    // Announcements before this copy's own come from older copies, which this copy ends
    // itself (killAllOtherInstances); those of other users' copies change nothing.
    bool ok = false;
    const qint64 userId = userInfo.value(QLatin1String(kUserIdKey)).toLongLong(&ok);
    if (!s.ownAnnouncementSeen || !ok || userId != qint64(launchedForUserID()))
        return;
    PVLLog("LAUNCH", "quit: a newer Pivolan instance started");
    if (terminateHandler)
        terminateHandler();
    else
        PVLApplication::terminate();
}

void PivolanAppDelegate::killAllOtherInstances()
{
    auto& table = pvl::processTable();
    const qint64 own = table.currentProcessId();
    const std::pair<const char*, const char*> copies[] = {
        {kProgramIdentifier, "quit other Pivolan instance"},
        {kOtherEditionIdentifier, "quit other Pivolan Keldora instance"},
    };
    for (const auto& [identifier, message] : copies) {
        for (const qint64 pid : table.applicationProcesses(QLatin1String(identifier))) {
            if (pid == own)
                continue;
            // Asked to end first, so that the older copy saves its state on the way out;
            // ended at once when it is still there after the grace time.
            table.terminate(pid);
            PVLLog("LAUNCH", message);
            pvl::clock().callAfter(kTerminationGraceSeconds, [pid, id = QString::fromLatin1(identifier)] {
                auto& t = pvl::processTable();
                if (t.applicationProcesses(id).contains(pid))
                    t.forceTerminate(pid);
            });
        }
    }
    for (const qint64 pid : table.applicationProcesses(QLatin1String(kRelaunchHelperIdentifier))) {
        table.forceTerminate(pid);
        PVLLog("LAUNCH", "closing previous instance of Pivolan relaunch");
    }
}

void PivolanAppDelegate::launchPVLRelaunchApp()
{
    const QString helper = relaunchHelperPath();
    if (helper.isEmpty())
        return;
    const QStringList arguments = {QStringLiteral("-pvlPath"), programPath()};
    if (pvl::processTable().startDetached(helper, arguments) == 0)
        PVLLog("LAUNCH", "could not start the relaunch helper %1", helper);
    pvl::startup::after(this, kHelperRecheckSeconds, [helper, arguments](PivolanAppDelegate&) {
        auto& table = pvl::processTable();
        if (table.applicationProcesses(QLatin1String(kRelaunchHelperIdentifier)).isEmpty())
            table.startDetached(helper, arguments);
    });
}
