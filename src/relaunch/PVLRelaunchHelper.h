#pragma once

#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "platform/process/ProgramIdentifiers.h"

#include <QString>

#include <functional>

namespace pvl {
class DistributedNotificationCenter;
}

// The relaunch helper: runs beside the program and, when the program asks for a restart
// (the Darwin notification "com.diduzuro.Pivolan.restart"), waits until the program has
// ended and starts it again. It ends itself after the restart, and also when the program
// is gone without having asked for one, so that no helper outlives its program.
class PVLRelaunchHelper
{
public:
    // The restart notification and the application identifiers it listens and looks for.
    static constexpr const char* kRestartNotification = pvl::kRestartNotification;
    static constexpr const char* kHelperIdentifier = pvl::kRelaunchHelperIdentifier;
    static constexpr const char* kProgramIdentifier = pvl::kProgramIdentifier;
    // How often the helper looks whether the program still runs, while idle and while
    // it waits for the program to end.
    static constexpr double kIdleCheckSeconds = 2.0;
    static constexpr double kRestartCheckSeconds = 0.1;
    // How long it waits for the program to end before it starts the new copy anyway.
    static constexpr double kRestartWaitLimitSeconds = 10.0;

    // programPath: the program's executable; finished: called once with the exit
    // status when the helper is done.
    PVLRelaunchHelper(QString programPath, pvl::DistributedNotificationCenter& center,
                      std::function<void(int status)> finished);
    ~PVLRelaunchHelper();

    // Starts listening for restart requests and watching the program.
    void start();
    // What a restart request does (also called by the notification).
    void restartRequested();

    // Reads "-pvlPath <path>" from the arguments (the program name first); empty when it
    // is missing or does not name an executable file by an absolute path.
    static QString programPathFromArguments(const QStringList& arguments);

private:
    bool programRunning() const;
    void checkWhileIdle();
    void checkWhileRestarting();
    void startProgram();
    void finish(int status);

    QString m_programPath;
    pvl::DistributedNotificationCenter& m_center;
    std::function<void(int)> m_finished;
    pvl::ObserverId m_observer = 0;
    pvl::Timer m_timer;
    pvl::Timer m_deadline;
    bool m_restarting = false;
    bool m_done = false;
};
