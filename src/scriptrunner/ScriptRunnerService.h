#pragma once

#include "scriptrunner/DelayQueue.h"
#include "platform/process/BusPeers.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QThread>

#include <map>
#include <memory>
#include <optional>

class QDBusServiceWatcher;

namespace pvl::runner {

class PivolanAppleScriptRunner;
class ServiceDelegate;

// One runner service on the session bus (the script runner of this system, the general
// script runner or the shell-task runner, by the name it is started under).
//
// Requests arrive on a receiving thread of their own, which checks the caller, arms the
// request's time limit at once and queues the work for the main thread; scripts run
// there one at a time, across all connections. A request answered by its time limit ends
// the process: every request still waiting is answered with "" first.
class ScriptRunnerService : public QObject
{
    Q_OBJECT
public:
    enum class Kind
    {
        Scripts,
        Shell
    };

    ScriptRunnerService(const QString& serviceName, QDBusConnection bus);
    ~ScriptRunnerService() override;

    // The kind of service a bus name stands for; nothing for a name this executable does
    // not serve.
    static std::optional<Kind> kindForName(const QString& serviceName);

    // Exports the object and takes the name; false with the reason when either fails.
    bool start(QString* error);

private:
    friend class ServiceDelegate;

    // ---- receiving thread
    void receive(const QDBusMessage& message);
    bool callerAllowed(const QString& sender);
    std::optional<BusPeer> peerOf(const QString& uniqueName);
    void refuse(const QDBusMessage& message, const QString& errorName, const QString& text);

    // ---- replies (any thread); each request is answered once
    quint64 addPending(const QDBusMessage& message);
    void answer(quint64 id, const QString& text);
    void answerAll(const QString& text);
    // Answers every waiting request with "", makes sure the answers left the process,
    // and ends it.
    [[noreturn]] void expire();

    // ---- main thread
    PivolanAppleScriptRunner& runnerFor(const QString& sender);
    void runShellTask(quint64 id, const QStringList& launchPath, const QStringList& parameters,
                      const QStringList& script, const QStringList& environment);
    void connectionLeft(const QString& sender);

    const QString m_name;
    const QString m_interface;
    const Kind m_kind;
    QDBusConnection m_bus;

    QThread m_receivingThread;
    std::unique_ptr<ServiceDelegate> m_delegate;
    DelayQueue m_delays;

    QMutex m_pendingMutex;
    quint64 m_nextId = 1;
    std::map<quint64, QDBusMessage> m_pending;

    // The credentials of the connections served (and of the program's name owner), kept
    // until they leave the bus.
    QMutex m_callersMutex;
    QHash<QString, BusPeer> m_knownPeers;

    // Main thread only: the runners of the client connections, dropped when the
    // connection leaves the bus.
    QHash<QString, std::shared_ptr<PivolanAppleScriptRunner>> m_runners;
    QDBusServiceWatcher* m_watcher = nullptr;
    // The program's name left the bus (the program ended): the service ends as soon as no
    // request is waiting or running, since nobody else may call it.
    QDBusServiceWatcher* m_programWatcher = nullptr;
    bool m_programGone = false;
    void endWhenIdleAndAlone();
};

} // namespace pvl::runner
