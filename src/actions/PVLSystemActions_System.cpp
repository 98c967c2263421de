// Actions on the system and on the program itself: the file manager, the login window,
// sleep, log-out, the screen saver, the program's restart, quit, preferences and on/off,
// the window under the pointer, and the process-priority helper.

#include "actions/PVLSystemActions.h"

#include "app/PVLLog.h"
#include "platform/desktop/Desktop.h"
#include "platform/permissions/Permissions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <cstdio>

namespace {

// In seconds, as later() takes it.
constexpr double kLoginScreenDelay = 0.2;
// In milliseconds, as QProcess takes it: getFinderDefault can block its caller for 5 seconds
// before it gives up.
constexpr int kDefaultsTimeoutMs = 5000;

// Install and uninstall build their commands from the same paths, so changing one here leaves a
// helper installed under the old path out of uninstall's reach.
const QString kHelperFolder = QStringLiteral("/Library/Application Support/Pivolan");
const QString kHelperApp = QStringLiteral("PivoloProcessPrioWatcher.app");
// Used in two ways: with ".plist" added it is the file copied out of the resources, and alone it
// is the job label given to launchctl remove.
const QString kHelperJob = QStringLiteral("com.diduzuro.PivoloProcessPrioWatcher");
const QString kDaemonPlist = QStringLiteral("/Library/LaunchDaemons/com.diduzuro.PivoloProcessPrioWatcher.plist");
// The install commands write only the daemon plist. This one is just looked for, and removed, on
// uninstall.
const QString kAgentPlist = QStringLiteral("/Library/LaunchAgents/com.diduzuro.PivoloProcessPrioWatcher.plist");

// Flushed at once, because stdout is buffered when it goes to a pipe or file and the line could
// otherwise wait there while the system suspends or logs out.
void writeOut(const char* text)
{
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

void PVLSystemActions::showFinder()
{
    // Comes before setLast(-1), which clears the memory of the last overview that this check works
    // from. On false the action stops and the memory stays as it is.
    if (!checkLastAction())
        return;
    setLast(-1);
    // The file manager, at the home folder.
    if (!pvl::desktop().openURL(QUrl::fromLocalFile(QDir::homePath())))
        PVLLog("ACT", "the file manager could not be opened");
}

void PVLSystemActions::switchToLoginScreen()
{
    if (!checkLastAction())
        return;
    setLast(-1);
    // The outcome is known only when the timer fires, so a failure can only be logged. If this
    // object goes within the 0.2 seconds, the switch does not happen.
    later(kLoginScreenDelay, [] {
        if (!pvl::systemServices().switchToLoginScreen())
            notAvailable(QStringLiteral("the login window"));
    });
}

void PVLSystemActions::sleep()
{
    if (!checkLastAction())
        return;
    // Sent before the suspend request, since afterwards the machine may already be going to sleep.
    // The result is ignored, and an absent pointer topic does not stop the sleep.
    topic(PVLActionTopicId::Pointer, "setMoving:", {false});
    setLast(-1);
    // The request is made inside the condition, so the printed line reports whether the service
    // accepted it.
    writeOut(pvl::systemServices().suspend() ? "Computer is going to sleep!" : "Computer wouldn't sleep");
}

void PVLSystemActions::logout()
{
    if (!checkLastAction())
        return;
    setLast(-1);
    writeOut(pvl::systemServices().logOut() ? "Computer is going to logout!" : "Computer wouldn't logout");
}

// The check still runs, so an overview opened by the program may be closed even though only a log
// line follows.
void PVLSystemActions::toggleHidden()
{
    if (!checkLastAction())
        return;
    notAvailable(QStringLiteral("the file manager's hidden files"));
}

void PVLSystemActions::restartPVL()
{
    if (m_n.delegate)
        m_n.delegate->restartApp(nullptr);
}

void PVLSystemActions::quitPVL()
{
    if (m_n.delegate)
        m_n.delegate->terminate(nullptr);
}

// Takes the same route as quitPVL, through the delegate's terminate; neither does anything without
// a delegate.
void PVLSystemActions::terminateImmediately()
{
    if (m_n.delegate)
        m_n.delegate->terminate(nullptr);
}

void PVLSystemActions::openPreferences()
{
    if (m_n.delegate)
        m_n.delegate->showWindow(nullptr);
}

// Forgets the last overview without closing it, as checkLastAction is not asked here, and does so
// even when there is no delegate to toggle.
void PVLSystemActions::pvlToggleOnOff()
{
    setLast(-1);
    if (m_n.delegate)
        m_n.delegate->togglePivolanOnOff(nullptr);
}

void PVLSystemActions::windowUnderCursorOperation(const QString& operation)
{
    setLast(-1);
    // Without the accessibility permission nothing is sent and nothing is logged, but the overview
    // memory has already been cleared.
    if (!isAPIActivated())
        return;
    // The operation name goes on as it came, without arguments, and the result is dropped. An
    // unknown name is not caught here.
    if (PVLActionTopic* windows = m_n.topic(PVLActionTopicId::Windows))
        windows->perform(PVLOperation{PVLActionTopicId::Windows, operation});
}

void PVLSystemActions::launchSiri()
{
    notAvailable(QStringLiteral("Siri"));
}

void PVLSystemActions::toggleDarkMode()
{
    notAvailable(QStringLiteral("dark mode"));
}

void PVLSystemActions::toggleDoNotDisturb()
{
    // Through the notification server's inhibition; a server without one is told once.
    if (!pvl::systemServices().toggleDoNotDisturb() && !m_doNotDisturbMissingLogged) {
        // Silences only the log line: the toggle is tried again at every call. The flag is not
        // reset after a success, so a later failure stays silent.
        m_doNotDisturbMissingLogged = true;
        notAvailable(QStringLiteral("Do Not Disturb (the notification server cannot hold notifications back)"));
    }
}

void PVLSystemActions::startScreensaver()
{
    if (!pvl::systemServices().startScreenSaver())
        notAvailable(QStringLiteral("the screen saver"));
}

// Asks anew at each call and keeps no answer here. windowUnderCursorOperation depends on it before
// it sends anything.
bool PVLSystemActions::isAPIActivated() const
{
    return pvl::permissions().isProcessTrusted();
}

void PVLSystemActions::enableAccessibility()
{
    if (m_n.delegate)
        m_n.delegate->showAccessibilityConfiguration();
}

// Takes the raw output of the defaults tool: "YES\n" is trimmed to "YES" and reads as on, while
// "0", "2" and empty output read as off.
bool PVLSystemActions::defaultReadsAsOn(const QString& output)
{
    const QString value = output.trimmed();
    return value == QLatin1String("1") || value.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0 ||
        value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// Runs the tool and waits for it, so the calling thread stands still meanwhile. A tool that cannot
// be started, a timeout, a crash and a key without a value all read as off.
bool PVLSystemActions::getFinderDefault(const QString& key) const
{
    QProcess defaults;
    // Keeps error text out of the standard output, which is the only part that is read as the
    // value.
    defaults.setProcessChannelMode(QProcess::SeparateChannels);
    defaults.start(QStringLiteral("/usr/bin/defaults"),
                   {QStringLiteral("read"), QStringLiteral("com.apple.finder"), key});
    if (!defaults.waitForFinished(kDefaultsTimeoutMs)) {
        defaults.kill();
        // Waits for the killed process to end, because a QProcess should not be destroyed while
        // its process is still running.
        defaults.waitForFinished();
        return false;
    }
    // Only a crash is ruled out here; the exit code is not looked at. A failed read still gives
    // false, since it leaves no value on standard output.
    return defaults.exitStatus() == QProcess::NormalExit &&
        defaultReadsAsOn(QString::fromUtf8(defaults.readAllStandardOutput()));
}

// The order matters: the folder has to exist before the copy, and the plist has to be in place and
// owned by root before launchctl loads it as a daemon.
QList<QStringList> PVLSystemActions::processPriorityInstallCommands(const QString& bundlePath)
{
    const QString resources = bundlePath + QStringLiteral("/Contents/Resources/");
    return {
        {QStringLiteral("mkdir"), QStringLiteral("-p"), kHelperFolder},
        {QStringLiteral("cp"), QStringLiteral("-R"), resources + kHelperApp, kHelperFolder},
        {QStringLiteral("cp"), resources + kHelperJob + QStringLiteral(".plist"), kDaemonPlist},
        {QStringLiteral("chown"), QStringLiteral("root:wheel"), kDaemonPlist},
        {QStringLiteral("launchctl"), QStringLiteral("load"), QStringLiteral("-w"), kDaemonPlist},
    };
}

// Adds four commands for each plist that is present, so both give eight and none gives an empty
// list, which the caller takes as nothing to do.
QList<QStringList> PVLSystemActions::processPriorityUninstallCommands(bool daemonPlist, bool agentPlist)
{
    QList<QStringList> commands;
    for (const auto& [present, plist] : {std::pair(daemonPlist, kDaemonPlist), std::pair(agentPlist, kAgentPlist)}) {
        if (!present)
            continue;
        // The unload comes before the rm because launchctl reads the plist at that path to know
        // what to unload.
        commands << QStringList{QStringLiteral("launchctl"), QStringLiteral("unload"), plist}
                 << QStringList{QStringLiteral("launchctl"), QStringLiteral("remove"), kHelperJob}
                 << QStringList{QStringLiteral("rm"), QStringLiteral("-f"), plist}
                 << QStringList{QStringLiteral("rm"), QStringLiteral("-rf"),
                                kHelperFolder + QLatin1Char('/') + kHelperApp};
    }
    return commands;
}

// Single quotes keep the shell from interpreting spaces, $ and the like. A quote inside an
// argument closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
QString PVLSystemActions::shellLine(const QList<QStringList>& commands)
{
    QStringList lines;
    for (const QStringList& command : commands) {
        QStringList quoted;
        // Taken by value because replace changes the string in place.
        for (QString argument : command)
            quoted << QLatin1Char('\'') + argument.replace(QLatin1Char('\''), QLatin1String("'\\''")) +
                    QLatin1Char('\'');
        lines << quoted.join(QLatin1Char(' '));
    }
    // With && the shell stops at the first command that fails, so later steps do not run on a
    // half-done one. An empty list gives an empty line.
    return lines.join(QLatin1String(" && "));
}

// Builds the commands and records them for recordedHelperCommands; none is run here.
void PVLSystemActions::installProcessPriorityHelper()
{
    const QString bundle = QFileInfo(QCoreApplication::applicationDirPath()).absoluteFilePath();
    m_helperCommands = processPriorityInstallCommands(bundle);
    notAvailable(QStringLiteral("the process priority helper"));
}

void PVLSystemActions::uninstallProcessPriorityHelper()
{
    // Replaces the recorded list even when the new one is empty, so the commands of an earlier
    // install are no longer there afterwards.
    m_helperCommands =
        processPriorityUninstallCommands(QFileInfo::exists(kDaemonPlist), QFileInfo::exists(kAgentPlist));
    // With neither plist on disk there is nothing to remove, and the call ends without a log line.
    if (m_helperCommands.isEmpty())
        return;
    notAvailable(QStringLiteral("the process priority helper"));
}
