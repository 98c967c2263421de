/*
 * Sends scripts and shell tasks to three D-Bus runner services and runs some scripts inside this
 * process. Connecting replaces all three connections and sends each a warm-up request; its answer
 * arms the handler that treats a later end of the connection as a loss. A loss starts a repeating
 * timer that reconnects until a warm-up is answered. Requests and answers meet on different
 * threads, so m_lock guards the connection variables, the busy flag, the timer and the counters.
 */
#include "actions/PVLScriptRunnerClients.h"

#include "actions/PVLScriptRunnerConnection.h"
#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "platform/core/UserDefaults.h"
#include "platform/script/ScriptObject.h"

#include <QDBusError>
#include <QDir>

namespace {

const QString kTag = QStringLiteral("XPC");

// The requests of the runner interfaces (see the service for their arguments).
const QString kRunSource = QStringLiteral("runAppleScript");
const QString kRunHandler = QStringLiteral("runAppleScriptFunction");
const QString kRunFile = QStringLiteral("runAppleScriptAtPath");
const QString kRunShellTask = QStringLiteral("runShellTaskWithLaunchPath");

// D-Bus has no null string: a text that may be missing travels as a list of at most one
// string, the empty list standing for none.
QStringList optionalText(const QString& text)
{
    return text.isNull() ? QStringList() : QStringList{text};
}

QString expandTilde(const QString& path)
{
    // Only the user's own home is expanded: "~/a.scpt" becomes the home path plus "/a.scpt", as
    // mid(1) keeps the slash, while "~other/a.scpt" stays as it is.
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

QVariant replyValue(const std::optional<QString>& text)
{
    // No answer becomes an invalid QVariant, which a caller can tell from a script that answered
    // with empty text.
    return text ? QVariant(*text) : QVariant();
}

} // namespace

PVLScriptRunnerClients::PVLScriptRunnerClients(QObject* parent) : QObject(parent)
{
    // The queue must run before the first connection is made, since each connection is given it to
    // work on.
    m_queue.setObjectName(QStringLiteral("script runners"));
    m_queue.start();
    initHelperConnection();
}

PVLScriptRunnerClients::~PVLScriptRunnerClients()
{
    // The connections are taken out under the lock but the queue is waited for without it:
    // handlers still running there take m_lock themselves, and waiting while holding it would
    // deadlock.
    QList<PVLScriptRunnerConnection*> connections;
    {
        QMutexLocker lock(&m_lock);
        retryTimer.cancel();
        for (PVLScriptRunnerConnection** c : {&_appleScriptService, &_appleScriptService2, &_shellScriptService}) {
            if (*c)
                connections << *c;
            *c = nullptr;
        }
    }
    // The program is going: requests still waiting are dropped, no handler runs. Once
    // the queue has stopped nothing else touches the connections.
    m_queue.quit();
    m_queue.wait();
    qDeleteAll(connections);
}

// Returns a reference so that callers can read, replace or clear the connection of a service.
// Callers hold m_lock.
PVLScriptRunnerConnection*& PVLScriptRunnerClients::variable(Service service)
{
    switch (service) {
    case Service::General:
        return _appleScriptService;
    case Service::AppleScript:
        return _appleScriptService2;
    case Service::Shell:
        break;
    }
    return _shellScriptService;
}

double PVLScriptRunnerClients::appleScriptTimeout()
{
    // A value below 1, such as 0, gives 100; 30 stays 30.
    const float configured = pvl::UserDefaults::standard().floatForKey(QStringLiteral("PVLAppleScriptTimeout"));
    return configured < 1 ? 100.0 : double(configured);
}

bool PVLScriptRunnerClients::isWaitingForReplyFromAppleScript() const
{
    QMutexLocker lock(&m_lock);
    return waitingForReplyFromAppleScript;
}

int PVLScriptRunnerClients::interruptionCount() const
{
    QMutexLocker lock(&m_lock);
    return m_interruptionCount;
}

// ---- connections

void PVLScriptRunnerClients::initHelperConnection()
{
    initHelperConnectionWithErrorHandler({});
}

void PVLScriptRunnerClients::initHelperConnectionWithErrorHandler(const std::function<void(const QString&)>&)
{
    const Service services[] = {Service::General, Service::Shell, Service::AppleScript};
    const char* names[] = {kGeneralRunnerName, kShellRunnerName, kAppleScriptRunnerName};

    QList<PVLScriptRunnerConnection*> old;
    {
        QMutexLocker lock(&m_lock);
        for (Service s : services) {
            if (variable(s))
                old << variable(s);
            // From here until the new connections are stored, routed requests find no connection
            // and are answered at once with an invalid value.
            variable(s) = nullptr;
        }
    }
    const bool quiet = retryingQuietly();
    for (PVLScriptRunnerConnection* connection : old) {
        if (connection->serviceName() == QLatin1String(kShellRunnerName) && !quiet)
            PVLLog(kTag, "invalidate");
        // Called without the lock, because the handler that warmUpAnswered() installs takes m_lock
        // itself.
        connection->invalidate();
    }

    PVLScriptRunnerConnection* made[3];
    for (int i = 0; i < 3; ++i) {
        auto* connection = new PVLScriptRunnerConnection(QString::fromLatin1(names[i]), &m_queue);
        const Service service = services[i];
        // Both handlers are in place before resume(), so an early end is not missed. Until the
        // warm-up is answered, invalidation is only logged; a service that cannot be reached is
        // noticed through the error of the warm-up request.
        connection->setInterruptionHandler([this, connection, service] { interrupted(connection, service); });
        connection->setInvalidationHandler([this] {
            if (!retryingQuietly())
                PVLLog(kTag, "error init apple script xpc");
        });
        made[i] = connection;
    }
    {
        QMutexLocker lock(&m_lock);
        for (int i = 0; i < 3; ++i)
            variable(services[i]) = made[i];
    }
    // In the order general runner, shell runner, script runner of this system.
    for (PVLScriptRunnerConnection* connection : made)
        connection->resume();

    // The warm-up is the first request of each new connection: it proves the service
    // reachable, and the script runner makes the connection's script cache with it.
    const double timeout = appleScriptTimeout();
    for (int i = 0; i < 3; ++i) {
        PVLScriptRunnerConnection* connection = made[i];
        const Service service = services[i];
        sendWarmUp(
            connection, service, timeout,
            [this, connection, service](const std::optional<QString>& text) {
                // A missing text is a failed call. Any real answer, even an empty one, shows that
                // the service is there.
                if (text)
                    warmUpAnswered(connection, service);
            },
            true);
    }
}

void PVLScriptRunnerClients::sendWarmUp(PVLScriptRunnerConnection* connection, Service service, double timeout,
                                        const std::function<void(const std::optional<QString>&)>& answer,
                                        bool withErrorHandler)
{
    PVLScriptRunnerConnection::ErrorHandler onError;
    if (withErrorHandler)
        onError = [this](const QDBusError& error) {
            connectionLost(error.name() + QStringLiteral(": ") + error.message());
        };
    // Four empty lists stand for four missing texts, and an empty list for a missing source, so
    // the warm-up names nothing to run.
    if (service == Service::Shell)
        connection->send(kRunShellTask, {QStringList(), QStringList(), QStringList(), QStringList()}, answer, onError);
    else
        connection->send(kRunSource, {QStringList(), timeout, false}, answer, onError);
}

void PVLScriptRunnerClients::warmUpAnswered(PVLScriptRunnerConnection* connection, Service service)
{
    {
        // The first answer after a loss ends the retrying, whichever service it came from. The
        // timer is reset because connectionLost() starts a new one only while this one is not
        // valid, and the logged losses are forgotten so that the next outage is reported again.
        QMutexLocker lock(&m_lock);
        if (retryTimer.isValid()) {
            PVLLog(kTag, "Reconnect Apple Script XPC");
            retryTimer.cancel();
            retryTimer = pvl::Timer();
            m_retryAttempts = 0;
            m_loggedLosses.clear();
        }
    }
    // From now on an end of this connection is a loss to recover from. The handler
    // forgets only this connection: a newer one may have taken its place meanwhile.
    connection->setInvalidationHandler([this, connection, service] {
        PVLLog(kTag, "Invalidate Apple Script XPC");
        {
            QMutexLocker lock(&m_lock);
            if (variable(service) == connection)
                variable(service) = nullptr;
        }
        connectionLost(QString());
    });
}

// Counts each interruption, but sends a new warm-up only when more than kWarmUpWindow has passed
// since the last one. Without that limit, a service that ends again on its warm-up would be called
// over and over.
void PVLScriptRunnerClients::interrupted(PVLScriptRunnerConnection* connection, Service service)
{
    const double now = pvl::clock().now();
    bool warmUp = false;
    {
        QMutexLocker lock(&m_lock);
        // One warm-up per window, whichever of the three services ended.
        if (now - _lastXPCCrashTime > kWarmUpWindow) {
            _lastXPCCrashTime = now;
            warmUp = true;
        }
    }
    if (warmUp) {
        PVLLog(kTag,
               QString::fromUtf8(service == Service::Shell ? "shell script contains error and crashes PVL"
                                                           : "apple script contains error and crashes PVL"));
        // Sent outside the lock. For the shell runner a failure of this warm-up does not start
        // reconnecting; for the two script runners it does.
        sendWarmUp(
            connection, service, appleScriptTimeout(),
            [](const std::optional<QString>&) { PVLLog(kTag, "interrupt reply"); }, service != Service::Shell);
    }
    QMutexLocker lock(&m_lock);
    ++m_interruptionCount;
}

void PVLScriptRunnerClients::connectionLost(const QString& error)
{
    // Losses are reported from the queue, so the work is queued to this object's own thread, where
    // the timer is started. Qt drops the call if this object is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, error] {
            QMutexLocker lock(&m_lock);
            // Each loss once until the services are reachable again: an unreachable service
            // fails the same way at every attempt.
            const bool known = m_loggedLosses.contains(error);
            // Three losses with the same text give one log line and one timer: the first finds the
            // text new and the timer not valid, the other two find both in place.
            m_loggedLosses.insert(error);
            if (!retryTimer.isValid())
                retryTimer = pvl::clock().callEvery(kReconnectInterval, 0, [this] { retryConnections(); });
            lock.unlock();
            if (!known)
                PVLLog(kTag, "Lost Connection Will try to reconnect every 10 seconds. X: %1", error);
        },
        Qt::QueuedConnection);
}

void PVLScriptRunnerClients::retryConnections()
{
    {
        QMutexLocker lock(&m_lock);
        // Counted before reconnecting, since initHelperConnection() asks retryingQuietly() what to
        // log.
        ++m_retryAttempts;
    }
    initHelperConnection();
}

bool PVLScriptRunnerClients::retryingQuietly() const
{
    QMutexLocker lock(&m_lock);
    // An ordinary connect (0 attempts) and the first retry (1) still log; from the second retry
    // on, the repeated messages are left out until a warm-up is answered.
    return m_retryAttempts > 1;
}

// ---- routed requests

void PVLScriptRunnerClients::routeScript(const QString& method, const QVariantList& arguments, PVLReply reply)
{
    // The general runner takes one script at a time, and scripts that arrive meanwhile go to the
    // second runner. Of three scripts started in a row, the first goes to the general runner and
    // the other two to the second; once the first is answered, the next script goes to the general
    // runner again. Testing and setting the flag under one lock keeps two callers from both taking
    // it.
    QMutexLocker lock(&m_lock);
    if (!waitingForReplyFromAppleScript) {
        if (_appleScriptService) {
            waitingForReplyFromAppleScript = true;
            // Any answer, also the nothing of a failed call, frees the general runner for
            // the next script.
            _appleScriptService->send(method, arguments, [this, reply](const std::optional<QString>& text) {
                {
                    // The flag is cleared and the lock released before the reply runs, because the
                    // reply may start another script, which comes back here and needs both.
                    QMutexLocker lock(&m_lock);
                    waitingForReplyFromAppleScript = false;
                }
                if (reply)
                    reply(replyValue(text));
            });
            return;
        }
    } else if (_appleScriptService2) {
        _appleScriptService2->send(method, arguments, [reply](const std::optional<QString>& text) {
            if (reply)
                reply(replyValue(text));
        });
        return;
    }
    // Released for the same reason: this reply runs right here, on the caller's thread.
    lock.unlock();
    // No connection (it is being made again): nobody would ever answer.
    if (reply)
        reply(QVariant());
}

void PVLScriptRunnerClients::runAppleScriptInBackground(const QString& source, bool useJS, PVLReply reply)
{
    routeScript(kRunSource, {optionalText(source), appleScriptTimeout(), useJS}, std::move(reply));
}

void PVLScriptRunnerClients::runAppleScriptInBackground(const QString& source, const QString& function,
                                                        const QVariantList& arguments, bool useJS, PVLReply reply)
{
    // fromValue() keeps the handler's arguments together as one element, so the request has four
    // arguments however many the handler takes.
    routeScript(kRunHandler, {source, function, QVariant::fromValue(arguments), useJS}, std::move(reply));
}

void PVLScriptRunnerClients::runAppleScripWithPathInBackground(const QString& path, PVLReply reply)
{
    // Script files run with the fixed kFileTimeout, not with the configured timeout.
    routeScript(kRunFile, {expandTilde(path), kFileTimeout}, std::move(reply));
}

void PVLScriptRunnerClients::runShellTaskWithLaunchPath(const QString& launchPath, const QString& parameters,
                                                        const QString& script, const QString& environmentVars,
                                                        PVLReply reply)
{
    // Shell tasks need no busy flag: all of them go to the one shell connection. An error of a
    // task is only logged and does not start reconnecting, unlike that of the warm-up sent on
    // connecting.
    QMutexLocker lock(&m_lock);
    if (_shellScriptService) {
        _shellScriptService->send(
            kRunShellTask,
            {optionalText(launchPath), optionalText(parameters), optionalText(script), optionalText(environmentVars)},
            [reply](const std::optional<QString>& text) {
                if (reply)
                    reply(replyValue(text));
            },
            [](const QDBusError& error) { PVLLog(kTag, "error %1", error.message()); });
        return;
    }
    lock.unlock();
    PVLLog(kTag, "error %1", QStringLiteral("no connection to %1").arg(QLatin1String(kShellRunnerName)));
    if (reply)
        reply(QVariant());
}

// ---- in process

void PVLScriptRunnerClients::runAppleScript(const QString& source, bool useJS)
{
    // The block captures the parameters by reference, so it must have finished before this method
    // returns.
    PivolanAppDelegate::runOnMainQueueWithoutDeadlocking([&] {
        const auto script =
            pvl::ScriptObject::make(source, useJS ? pvl::ScriptLanguage::JavaScript : pvl::ScriptLanguage::AppleScript);
        if (script)
            script->execute();
    });
}

void PVLScriptRunnerClients::runAppleScript(const QString& source)
{
    runAppleScript(source, false);
}

void PVLScriptRunnerClients::runAppleScriptOnMainThread(const QString& source, bool useJS, PVLReply reply)
{
    PivolanAppDelegate::runOnMainQueueWithoutDeadlocking([&] {
        const auto script =
            pvl::ScriptObject::make(source, useJS ? pvl::ScriptLanguage::JavaScript : pvl::ScriptLanguage::AppleScript);
        // A script object that could not be made answers with the fixed error text. One that was
        // made but returns nothing answers with an invalid QVariant.
        const QVariant result = script ? replyValue(script->execute()) : QVariant(QStringLiteral("error in script"));
        if (reply)
            reply(result);
    });
}

void PVLScriptRunnerClients::runAppleScripWithPathOnMainThread(const QString& path, PVLReply reply)
{
    // Script files are AppleScript files, which cannot be loaded here.
    Q_UNUSED(path);
    // The caller still gets its reply, on the main thread and with the same text as for a script
    // that could not be made, so it is not left waiting.
    PivolanAppDelegate::runOnMainQueueWithoutDeadlocking([&] {
        if (reply)
            reply(QVariant(QStringLiteral("error in script")));
    });
}
