/*
 * Serves one script or shell runner on the bus, with the work split over three threads. The
 * receiving thread checks the caller, records the request in m_pending under a number and posts
 * the work to the main thread, which runs scripts in turn, starts shell processes and answers by
 * that number. The thread of m_delays watches the time limits; when one expires, it answers every
 * waiting request with an empty text and ends the process. m_pending is shared by all three
 * threads and m_knownPeers by the first two, each under its own mutex.
 */
#include "scriptrunner/ScriptRunnerService.h"

#include "scriptrunner/CallerCheck.h"
#include "scriptrunner/PivolanAppleScriptRunner.h"
#include "scriptrunner/ScriptRunnerNames.h"
#include "scriptrunner/ShellTask.h"

#include "platform/process/BusReading.h"
#include "platform/process/ProgramIdentifiers.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMetaType>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace pvl::runner {

namespace {

const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");

// A null argument is left off the message altogether, as GetId takes none; an empty but non-null
// one would still be sent.
QDBusMessage busCall(const char* method, const QString& argument = QString())
{
    QDBusMessage call = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService, QString::fromLatin1(method));
    if (!argument.isNull())
        call << argument;
    return call;
}

// A text that may be missing: a list of at most one string.
std::optional<QString> optionalText(const QVariant& value)
{
    const QStringList list = value.toStringList();
    if (list.isEmpty())
        return std::nullopt;
    // Strings after the first are ignored.
    return list.first();
}

QVariantList variantList(const QVariant& value)
{
    // An array of variants can arrive still packed in a QDBusArgument, which toList() would not
    // unpack; a plain list takes the second way.
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantList>(value.value<QDBusArgument>());
    return value.toList();
}

// The argument types listed here have to agree with the signatures receive() compares: as, d and b
// of the first method are its "asdb". A change to one side alone would announce a call that is
// then refused.
QString introspection(const QString& interface, ScriptRunnerService::Kind kind)
{
    QString methods;
    if (kind == ScriptRunnerService::Kind::Scripts) {
        methods = QStringLiteral("<method name=\"%1\"><arg name=\"source\" type=\"as\" direction=\"in\"/>"
                                 "<arg name=\"timeout\" type=\"d\" direction=\"in\"/><arg name=\"useJavaScript\" "
                                 "type=\"b\" direction=\"in\"/>"
                                 "<arg name=\"result\" type=\"s\" direction=\"out\"/></method>"
                                 "<method name=\"%2\"><arg name=\"source\" type=\"s\" direction=\"in\"/>"
                                 "<arg name=\"function\" type=\"s\" direction=\"in\"/><arg name=\"arguments\" "
                                 "type=\"av\" direction=\"in\"/>"
                                 "<arg name=\"useJavaScript\" type=\"b\" direction=\"in\"/><arg name=\"result\" "
                                 "type=\"s\" direction=\"out\"/></method>"
                                 "<method name=\"%3\"><arg name=\"path\" type=\"s\" direction=\"in\"/>"
                                 "<arg name=\"timeout\" type=\"d\" direction=\"in\"/><arg name=\"result\" type=\"s\" "
                                 "direction=\"out\"/></method>")
                      .arg(QLatin1String(kRunSource), QLatin1String(kRunHandler), QLatin1String(kRunFile));
    } else {
        methods = QStringLiteral("<method name=\"%1\"><arg name=\"launchPath\" type=\"as\" direction=\"in\"/>"
                                 "<arg name=\"parameters\" type=\"as\" direction=\"in\"/><arg name=\"script\" "
                                 "type=\"as\" direction=\"in\"/>"
                                 "<arg name=\"environmentVariables\" type=\"as\" direction=\"in\"/>"
                                 "<arg name=\"result\" type=\"s\" direction=\"out\"/></method>")
                      .arg(QLatin1String(kRunShellTask));
    }
    return QStringLiteral("<interface name=\"%1\">%2</interface>").arg(interface, methods);
}

} // namespace

// The exported object: hands every call of the service's interface to the service, on
// the receiving thread it lives in.
class ServiceDelegate : public QDBusVirtualObject
{
public:
    explicit ServiceDelegate(ScriptRunnerService& service) : m_service(service) { }

    QString introspect(const QString&) const override { return introspection(m_service.m_interface, m_service.m_kind); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        // Returning false leaves the message to QtDBus. A call that names no interface is not
        // taken either, since the comparison is exact.
        if (message.type() != QDBusMessage::MethodCallMessage || message.interface() != m_service.m_interface)
            return false;
        // Handled in this object's thread whichever thread delivers it: checking the
        // caller waits for the bus.
        QMetaObject::invokeMethod(
            this, [this, message] { m_service.receive(message); }, Qt::QueuedConnection);
        // Claims the call before it is checked or run; the reply or the error is sent later from
        // the stored message.
        return true;
    }

private:
    ScriptRunnerService& m_service;
};

// A name that kindForName does not know is served as a script runner. The service object stays in
// the thread that creates it, so whatever is posted to it runs there, while the delegate gets the
// receiving thread.
ScriptRunnerService::ScriptRunnerService(const QString& serviceName, QDBusConnection bus)
    : m_name(serviceName),
      m_interface(serviceName + QStringLiteral("Protocol")),
      m_kind(kindForName(serviceName).value_or(Kind::Scripts)),
      m_bus(std::move(bus))
{
    // Watches no name at first; callerAllowed adds the connections it has accepted, so that their
    // stored data can go when they leave.
    m_watcher = new QDBusServiceWatcher(QString(), m_bus, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &ScriptRunnerService::connectionLeft);
    m_receivingThread.setObjectName(QStringLiteral("requests"));
    m_receivingThread.start();
    m_delegate = std::make_unique<ServiceDelegate>(*this);
    // Only an object without a parent can change threads, so the delegate is held by a unique_ptr
    // instead of being a child of the service.
    m_delegate->moveToThread(&m_receivingThread);
}

ScriptRunnerService::~ScriptRunnerService()
{
    // The object and the name are withdrawn before the receiving thread is stopped. The wait makes
    // sure that no receive() is still using the members when they are destroyed.
    m_bus.unregisterObject(QString::fromLatin1(kObjectPath));
    m_bus.unregisterService(m_name);
    m_receivingThread.quit();
    m_receivingThread.wait();
}

std::optional<ScriptRunnerService::Kind> ScriptRunnerService::kindForName(const QString& serviceName)
{
    if (serviceName == QLatin1String(kAppleScriptRunnerName) || serviceName == QLatin1String(kGeneralRunnerName))
        return Kind::Scripts;
    if (serviceName == QLatin1String(kShellRunnerName))
        return Kind::Shell;
    return std::nullopt;
}

bool ScriptRunnerService::start(QString* error)
{
    if (!m_bus.isConnected()) {
        *error = QStringLiteral("no session bus");
        return false;
    }
    // The object is exported before the name is taken: once the name has an owner, the bus may
    // deliver calls that were waiting for it, and they need an object to reach.
    if (!m_bus.registerVirtualObject(QString::fromLatin1(kObjectPath), m_delegate.get(), QDBusConnection::SingleNode)) {
        *error = QStringLiteral("cannot export the object: %1").arg(m_bus.lastError().message());
        return false;
    }
    if (!m_bus.registerService(m_name)) {
        *error = QStringLiteral("cannot take the name %1: %2").arg(m_name, m_bus.lastError().message());
        return false;
    }
    // Not fatal: the service goes on with the limits the connection has.
    if (!keepBusReading(m_bus))
        std::fprintf(stderr, "pivolan-script-runner: the bus connection keeps its limits on held messages\n");
    // A service is of no use once its bus has gone (the session ended).
    auto* busCheck = new QTimer(this);
    connect(busCheck, &QTimer::timeout, this, [this] {
        if (!m_bus.isConnected())
            QCoreApplication::exit(0);
    });
    busCheck->start(1000);
    // The program may call again under a new copy: a copy queued for the name takes it
    // straight from the old one, without the name being free in between.
    m_programWatcher = new QDBusServiceWatcher(QString::fromLatin1(kProgramIdentifier), m_bus,
                                               QDBusServiceWatcher::WatchForUnregistration, this);
    // With requests still waiting, this check does nothing and the one posted by the last answer
    // ends the service. If the program leaves while one script runs, the process therefore ends
    // after that script's answer.
    connect(m_programWatcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        m_programGone = true;
        endWhenIdleAndAlone();
    });
    // A program that comes back before the last answer keeps the service running.
    connect(m_programWatcher, &QDBusServiceWatcher::serviceRegistered, this, [this] { m_programGone = false; });
    m_programWatcher->setWatchMode(QDBusServiceWatcher::WatchForRegistration |
                                   QDBusServiceWatcher::WatchForUnregistration);
    return true;
}

void ScriptRunnerService::endWhenIdleAndAlone()
{
    // Read without a lock, as the flag is written only by the watcher's slots, which run in the
    // same thread as this check.
    if (!m_programGone)
        return;
    {
        // The lock covers only the look at m_pending, which the receiving thread may be filling at
        // this moment.
        QMutexLocker lock(&m_pendingMutex);
        if (!m_pending.empty())
            return;
    }
    std::fprintf(stderr, "pivolan-script-runner: %s ends with the program\n", qPrintable(m_name));
    QCoreApplication::exit(0);
}

// ---- receiving thread

void ScriptRunnerService::refuse(const QDBusMessage& message, const QString& errorName, const QString& text)
{
    // A refused call never entered m_pending, so the error goes out directly and there is no
    // number to answer.
    m_bus.send(message.createErrorReply(errorName, text));
}

std::optional<BusPeer> ScriptRunnerService::peerOf(const QString& uniqueName)
{
    {
        QMutexLocker lock(&m_callersMutex);
        const auto known = m_knownPeers.constFind(uniqueName);
        if (known != m_knownPeers.constEnd())
            return *known;
    }
    // Asked with the mutex released, so that connectionLeft on the main thread does not wait for
    // the bus as well. The result is not stored here; callerAllowed does that once the caller has
    // passed.
    return busPeerFromCredentials(m_bus.call(busCredentialsCall(uniqueName)));
}

bool ScriptRunnerService::callerAllowed(const QString& sender)
{
    // Who owns the program's name right now: asked for every call, as the name may have
    // changed hands since the last one.
    const QDBusMessage owner = m_bus.call(busCall("GetNameOwner", QString::fromLatin1(kProgramIdentifier)));
    // The bus replies with an error when nobody owns the name, so without a running program every
    // caller is refused.
    if (owner.type() != QDBusMessage::ReplyMessage)
        return false;
    BusCaller program{owner.arguments().value(0).toString(), std::nullopt};
    if (program.uniqueName.isEmpty())
        return false;
    program.peer = peerOf(program.uniqueName);
    // A sender that owns the name itself takes over the peer just found, which saves a second
    // question to the bus.
    const BusCaller caller{sender, sender == program.uniqueName ? program.peer : peerOf(sender)};
    if (!callerIsTheProgram(caller, program, quint32(::getuid())))
        return false;
    // What the bus said of these connections stays true while they are on the bus.
    QStringList learnt;
    {
        QMutexLocker lock(&m_callersMutex);
        // Both peers are set here, because callerIsTheProgram is false without them; this is what
        // allows the dereference below. When caller and program are the same connection, the
        // second round finds the name already stored, so it is learnt once.
        const BusCaller* const served[] = {&caller, &program};
        for (const BusCaller* connection : served) {
            if (m_knownPeers.contains(connection->uniqueName))
                continue;
            m_knownPeers.insert(connection->uniqueName, *connection->peer);
            learnt << connection->uniqueName;
        }
    }
    for (const QString& name : std::as_const(learnt))
        QMetaObject::invokeMethod(
            this, [this, name] { m_watcher->addWatchedService(name); }, Qt::QueuedConnection);
    return true;
}

void ScriptRunnerService::receive(const QDBusMessage& message)
{
    const QString sender = message.service();
    // Checked before the member is looked at, so a refused caller gets the same error whether or
    // not the method exists.
    if (!callerAllowed(sender)) {
        refuse(message, QDBusError::errorString(QDBusError::AccessDenied),
               QStringLiteral("Only Pivolan may use %1").arg(m_name));
        return;
    }
    const QString member = message.member();
    const QString signature = message.signature();
    const QVariantList args = message.arguments();

    // The signature is compared along with the name, which is why the arguments can be indexed and
    // converted below without further checks.
    if (m_kind == Kind::Scripts && member == QLatin1String(kRunSource) && signature == QLatin1String("asdb")) {
        // The limit counts from the arrival of the request, also while it waits for the
        // main thread behind other scripts.
        const quint64 id = addPending(message);
        // The request is recorded before its limit is armed, so expire() finds it even with a
        // timeout of 0, which is due at once.
        auto cancel = m_delays.dispatch_after_delay([this] { expire(); }, args[1].toDouble());
        QMetaObject::invokeMethod(
            this,
            [this, id, cancel, sender, source = optionalText(args[0]), js = args[2].toBool()] {
                const QString text = runnerFor(sender).runAppleScript(source, js);
                // The limit is dropped as soon as the script returns. Left armed, it would later
                // end the whole process although this request had been answered.
                cancel(true);
                answer(id, text);
            },
            Qt::QueuedConnection);
    } else if (m_kind == Kind::Scripts && member == QLatin1String(kRunHandler) && signature == QLatin1String("ssavb")) {
        // This request carries no timeout and arms no limit. It can still be answered with an
        // empty text when the limit of another waiting request expires.
        const quint64 id = addPending(message);
        QMetaObject::invokeMethod(
            this,
            [this, id, sender, source = args[0].toString(), function = args[1].toString(),
             arguments = variantList(args[2]), js = args[3].toBool()] {
                answer(id, runnerFor(sender).runAppleScriptFunction(source, function, arguments, js));
            },
            Qt::QueuedConnection);
    } else if (m_kind == Kind::Scripts && member == QLatin1String(kRunFile) && signature == QLatin1String("sd")) {
        const quint64 id = addPending(message);
        // Although only the file is looked at, the request waits behind running scripts, and the
        // limit covers that wait.
        auto cancel = m_delays.dispatch_after_delay([this] { expire(); }, args[1].toDouble());
        QMetaObject::invokeMethod(
            this,
            [this, id, cancel, path = args[0].toString()] {
                const QString text = PivolanAppleScriptRunner::runAppleScriptAtPath(path);
                cancel(true);
                answer(id, text);
            },
            Qt::QueuedConnection);
    } else if (m_kind == Kind::Shell && member == QLatin1String(kRunShellTask) &&
               signature == QLatin1String("asasasas")) {
        const quint64 id = addPending(message);
        QMetaObject::invokeMethod(
            this,
            [this, id, args] {
                // Returns once the process has been started, so a long shell task does not hold up
                // the main thread; the answer comes from the process's signals.
                runShellTask(id, args[0].toStringList(), args[1].toStringList(), args[2].toStringList(),
                             args[3].toStringList());
            },
            Qt::QueuedConnection);
    } else {
        // A known method with other argument types ends here too, for example a source sent as "s"
        // instead of "as", and so does a shell request to a script runner.
        refuse(message, QDBusError::errorString(QDBusError::UnknownMethod),
               QStringLiteral("No method %1 with arguments (%2) in %3").arg(member, signature, m_interface));
    }
}

// ---- replies

quint64 ScriptRunnerService::addPending(const QDBusMessage& message)
{
    QMutexLocker lock(&m_pendingMutex);
    // Numbers only grow, so the map keeps the requests in order of arrival, the order in which
    // answerAll replies.
    const quint64 id = m_nextId++;
    m_pending.emplace(id, message);
    return id;
}

void ScriptRunnerService::answer(quint64 id, const QString& text)
{
    QDBusMessage request;
    {
        QMutexLocker lock(&m_pendingMutex);
        const auto found = m_pending.find(id);
        // Whoever takes the request out of the map under the lock sends its reply, so a request
        // gets one at most. A missing number means answerAll was first.
        if (found == m_pending.end())
            return;
        request = found->second;
        m_pending.erase(found);
    }
    m_bus.send(request.createReply(text));
    // The last answer after the program left ends the service.
    QMetaObject::invokeMethod(this, [this] { endWhenIdleAndAlone(); }, Qt::QueuedConnection);
}

void ScriptRunnerService::answerAll(const QString& text)
{
    std::map<quint64, QDBusMessage> waiting;
    {
        QMutexLocker lock(&m_pendingMutex);
        // Takes all requests in one step, so an answer() that comes later finds its number gone;
        // the sending then needs no lock.
        waiting.swap(m_pending);
    }
    for (const auto& [id, request] : waiting)
        m_bus.send(request.createReply(text));
}

// Runs on the delay thread, as the main thread may be stuck in the script that overran. One limit
// ends everything: with requests limited to 5 and 60 seconds and a function call waiting, all
// three get an empty text when the 5 seconds are over.
void ScriptRunnerService::expire()
{
    answerAll(QString());
    // The bus handles one connection's messages in order: once it has answered this
    // call, the answers above have left the process.
    m_bus.call(busCall("GetId"), QDBus::Block, 5000);
    // _exit does not flush the stdio buffers, so it is done here.
    std::fflush(nullptr);
    // The main thread may still be inside a script: end without running destructors.
    ::_exit(0);
}

// ---- main thread

PivolanAppleScriptRunner& ScriptRunnerService::runnerFor(const QString& sender)
{
    // For a new sender the index operator inserts an empty pointer, which is filled through the
    // reference. Each connection thus has a cache of its own, and scripts share no globals between
    // clients.
    std::shared_ptr<PivolanAppleScriptRunner>& runner = m_runners[sender];
    if (!runner)
        runner = std::make_shared<PivolanAppleScriptRunner>();
    return *runner;
}

void ScriptRunnerService::connectionLeft(const QString& sender)
{
    // The bus does not give a unique name out again, so what is kept under it is of no more use.
    // m_runners needs no lock, being used on the main thread only, but the receiving thread also
    // reads m_knownPeers.
    m_runners.remove(sender);
    m_watcher->removeWatchedService(sender);
    QMutexLocker lock(&m_callersMutex);
    m_knownPeers.remove(sender);
}

void ScriptRunnerService::runShellTask(quint64 id, const QStringList& launchPath, const QStringList& parameters,
                                       const QStringList& script, const QStringList& environment)
{
    auto optional = [](const QStringList& list) { return list.isEmpty() ? std::nullopt : std::optional(list.first()); };
    // The warm-up (no launch path) and a task without an interpreter have no output.
    if (launchPath.isEmpty() || launchPath.first().isEmpty()) {
        // Answered all the same, or the caller would go on waiting and the entry in m_pending
        // would keep the service from ending with the program.
        answer(id, QString());
        return;
    }
    auto* process = new QProcess(this);
    process->setProgram(launchPath.first());
    process->setArguments(ShellTask::arguments(optional(parameters), optional(script)));
    process->setProcessEnvironment(ShellTask::environment(optional(environment)));
    // A command that reads its input sees the end of it at once instead of waiting for text that
    // never comes.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // The exit code is not looked at: a command that fails is answered with whatever it had
    // written to standard output.
    connect(process, &QProcess::finished, this, [this, id, process] {
        answer(id, QString::fromUtf8(process->readAllStandardOutput()));
        process->deleteLater();
    });
    connect(process, &QProcess::errorOccurred, this, [this, id, process](QProcess::ProcessError error) {
        // Only a failed start comes without finished(). A crash reports both, and the handler
        // above then answers and deletes the process, so acting here too would do it twice.
        if (error != QProcess::FailedToStart)
            return;
        answer(id, QString());
        process->deleteLater();
    });
    // Started after both signals are connected, since a failure to start may be reported during
    // this very call.
    process->start();
}

} // namespace pvl::runner
