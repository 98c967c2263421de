/*
 * Watches a program through the process table and starts it again once a restart has been asked
 * for. start() sets a slow idle check; a request swaps it for a fast check plus a deadline, and
 * whichever comes first starts the program. Both the idle exit and the restart end in finish(),
 * which stops the timers and reports the exit status once.
 */
#include "relaunch/PVLRelaunchHelper.h"

#include "platform/core/DistributedNotificationCenter.h"
#include "platform/process/ProcessTable.h"

#include <QFileInfo>
#include <QStringList>
#include <QtDebug>

PVLRelaunchHelper::PVLRelaunchHelper(QString programPath, pvl::DistributedNotificationCenter& center,
                                     std::function<void(int)> finished)
    : m_programPath(std::move(programPath)), m_center(center), m_finished(std::move(finished))
{ }

PVLRelaunchHelper::~PVLRelaunchHelper()
{
    m_timer.cancel();
    m_deadline.cancel();
    if (m_observer)
        m_center.removeObserver(m_observer);
}

QString PVLRelaunchHelper::programPathFromArguments(const QStringList& arguments)
{
    const qsizetype i = arguments.indexOf(QStringLiteral("-pvlPath"));
    // An index below 1 covers both a missing option (-1) and a match on the program name (0); with
    // three arguments and the option at 1, the path at 2 is just in range.
    if (i < 1 || i + 1 >= arguments.size())
        return {};
    const QFileInfo program(arguments.at(i + 1));
    if (!program.isAbsolute() || !program.isFile() || !program.isExecutable())
        return {};
    return program.absoluteFilePath();
}

void PVLRelaunchHelper::start()
{
    m_observer =
        m_center.addDarwinObserver(QLatin1String(kRestartNotification), [this](const QString&) { restartRequested(); });
    m_timer = pvl::clock().callEvery(kIdleCheckSeconds, 0, [this] { checkWhileIdle(); });
}

bool PVLRelaunchHelper::programRunning() const
{
    return !pvl::processTable().applicationProcesses(QLatin1String(kProgramIdentifier)).isEmpty();
}

void PVLRelaunchHelper::checkWhileIdle()
{
    if (!m_restarting && !programRunning()) {
        qInfo("pivolan-relaunch: the program is no longer running");
        finish(0);
    }
}

void PVLRelaunchHelper::restartRequested()
{
    // A repeated request changes nothing, so it cannot push the deadline back.
    if (m_restarting || m_done)
        return;
    m_restarting = true;
    qInfo("pivolan-relaunch: restart of %s requested", qPrintable(m_programPath));
    m_timer.cancel();
    m_timer = pvl::clock().callEvery(kRestartCheckSeconds, 0, [this] { checkWhileRestarting(); });
    m_deadline = pvl::clock().callAfter(kRestartWaitLimitSeconds, [this] {
        qWarning("pivolan-relaunch: %s did not end; starting it anyway", qPrintable(m_programPath));
        startProgram();
    });
    // Runs after both timers are set, so that finish() can cancel them when the program is already
    // gone.
    checkWhileRestarting();
}

void PVLRelaunchHelper::checkWhileRestarting()
{
    if (!m_done && !programRunning())
        startProgram();
}

void PVLRelaunchHelper::startProgram()
{
    // The check and the deadline both lead here; the flag keeps a second copy from being started.
    if (m_done)
        return;
    const qint64 pid = pvl::processTable().startDetached(m_programPath, {});
    if (pid == 0)
        qWarning("pivolan-relaunch: could not start %s", qPrintable(m_programPath));
    else
        qInfo("pivolan-relaunch: started %s (pid %lld)", qPrintable(m_programPath), pid);
    finish(pid == 0 ? 1 : 0);
}

void PVLRelaunchHelper::finish(int status)
{
    if (m_done)
        return;
    m_done = true;
    m_timer.cancel();
    m_deadline.cancel();
    if (m_finished)
        m_finished(status);
}
