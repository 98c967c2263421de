#pragma once

#include "dispatch/PVLReply.h"
#include "platform/core/Clock.h"

#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThread>
#include <QVariantList>

#include <optional>

class PVLScriptRunnerConnection;
class QDBusError;

// The program's side of the runner services: one connection each to the general script
// runner, the script runner of this system and the shell-task runner; scripts and shell
// tasks go out, one text comes back per request. The action primitives own one.
//
// Connections are tried with an empty request ("warm-up") when they are made; one that
// cannot be reached makes all three be made again every 10 seconds until a warm-up is
// answered. When a service's process ends, its connection stays and sends a warm-up,
// at most one per 5 seconds across the three, which starts the service again.
//
// Scripts go to the general runner while no request to it is waiting, else to the
// script runner of this system, so a long script does not hold up the next.
//
// Every routed request is answered once: with the service's text, or with nothing when
// the service is unreachable, failed or ended before answering. Answers come on the
// connections' own thread, never on the main thread. Callable from any thread.
class PVLScriptRunnerClients : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* kGeneralRunnerName = "com.diduzuro.PivolanScriptRunner";
    static constexpr const char* kAppleScriptRunnerName = "com.diduzuro.PivolanAppleScriptRunner";
    static constexpr const char* kShellRunnerName = "com.diduzuro.PivolanShellScriptRunner";
    // Script files always get this limit; handler calls get none.
    static constexpr double kFileTimeout = 100;
    static constexpr double kWarmUpWindow = 5;
    static constexpr double kReconnectInterval = 10;

    // Made on the main thread; makes the connections at once.
    explicit PVLScriptRunnerClients(QObject* parent = nullptr);
    ~PVLScriptRunnerClients() override;

    void initHelperConnection();
    // The handler is not used; kept for callers that pass one.
    void initHelperConnectionWithErrorHandler(const std::function<void(const QString&)>& handler);

    // Routed requests: the script's result text to the reply, or nothing.
    void runAppleScriptInBackground(const QString& source, bool useJS, PVLReply reply);
    void runAppleScriptInBackground(const QString& source, const QString& function, const QVariantList& arguments,
                                    bool useJS, PVLReply reply);
    // A leading "~" stands for the home folder.
    void runAppleScripWithPathInBackground(const QString& path, PVLReply reply);
    // The task's output to the reply, or nothing when it could not be sent.
    void runShellTaskWithLaunchPath(const QString& launchPath, const QString& parameters, const QString& script,
                                    const QString& environmentVars, PVLReply reply);

    // In-process runs on the main thread; the caller waits until the script has run.
    void runAppleScript(const QString& source, bool useJS);
    void runAppleScript(const QString& source);
    // The result's text, nothing when the run failed; "error in script" when no script
    // could be made (AppleScript has no interpreter here).
    void runAppleScriptOnMainThread(const QString& source, bool useJS, PVLReply reply);
    void runAppleScripWithPathOnMainThread(const QString& path, PVLReply reply);

    // The limit of source requests: "PVLAppleScriptTimeout" as a float, 100 seconds when
    // below 1 or absent.
    static double appleScriptTimeout();

    bool isWaitingForReplyFromAppleScript() const;
    // How many times a service was seen ending, warm-up or not.
    int interruptionCount() const;

private:
    enum class Service
    {
        General,
        AppleScript,
        Shell
    };
    PVLScriptRunnerConnection*& variable(Service service);
    void routeScript(const QString& method, const QVariantList& arguments, PVLReply reply);
    void sendWarmUp(PVLScriptRunnerConnection* connection, Service service, double timeout,
                    const std::function<void(const std::optional<QString>&)>& answer, bool withErrorHandler);
    void interrupted(PVLScriptRunnerConnection* connection, Service service);
    void warmUpAnswered(PVLScriptRunnerConnection* connection, Service service);
    // The error block: logs the loss and starts the reconnect timer when none runs.
    void connectionLost(const QString& error);
    // One tick of the reconnect timer.
    void retryConnections();
    // True from the second reconnect attempt of an outage on: the attempts go on without
    // a word, since the lines of the first would only be repeated every ten seconds.
    bool retryingQuietly() const;

    QThread m_queue;

    // One lock for the variables below; held only for reading and writing them and for
    // handing a request to a connection, never while a reply or the main thread runs.
    mutable QMutex m_lock;
    PVLScriptRunnerConnection* _appleScriptService = nullptr;
    PVLScriptRunnerConnection* _appleScriptService2 = nullptr;
    PVLScriptRunnerConnection* _shellScriptService = nullptr;
    bool waitingForReplyFromAppleScript = false;
    pvl::Timer retryTimer;
    // Reconnect attempts and logged losses since the services were last reachable.
    int m_retryAttempts = 0;
    QSet<QString> m_loggedLosses;
    double _lastXPCCrashTime = 0;
    int m_interruptionCount = 0;
};
