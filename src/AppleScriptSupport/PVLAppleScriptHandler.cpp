/*
 * Takes a scripting command from the session bus and sends its reply back. A bus call first has
 * its sender's user compared with the user of this process; then its parameters are unwrapped, the
 * shared secret is checked and the scripting table runs the command. The reply travels through a
 * callback, so the slot can return before the answer is known, and the bus message is answered
 * from a saved copy. Callers inside this process enter after the user check.
 */
#include "AppleScriptSupport/PVLAppleScriptHandler.h"

#include "app/PVLLog.h"
#include "scripting/PVLGenericScriptHandler.h"
#include "scripting/PVLScriptValues.h"
#include "scripting/PVLScriptingSecrets.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QPointer>

#include <unistd.h>

namespace {

// The parameters as the table reads them: bus variants unwrapped; structures, arrays and
// dictionaries are then left out by the table's own reading.
QVariantMap parametersFromBus(const QVariantMap& parameters)
{
    QVariantMap unwrapped;
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
        QVariant v = it.value();
        // A bus variant may itself hold another one, so this repeats until a plain value is left.
        while (v.userType() == qMetaTypeId<QDBusVariant>())
            v = v.value<QDBusVariant>().variant();
        unwrapped.insert(it.key(), v);
    }
    return PVLScriptValues::plainParameters(unwrapped);
}

QVariantList toBus(const QVariant& reply)
{
    if (!reply.isValid())
        return {};
    // The bus has no single-precision numbers.
    if (reply.typeId() == QMetaType::Float)
        return {double(reply.toFloat())};
    return {reply};
}

} // namespace

PVLAppleScriptHandler::PVLAppleScriptHandler(QObject* parent) : QObject(parent) {}

PVLAppleScriptHandler::~PVLAppleScriptHandler()
{
    // Only the handler that got the path gives it up; one whose registration failed because the
    // path was taken must not remove the other's object.
    if (m_registered)
        QDBusConnection::sessionBus().unregisterObject(QLatin1String(kObjectPath));
}

bool PVLAppleScriptHandler::registerOnBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    m_registered = bus.isConnected()
                   && bus.registerObject(QLatin1String(kObjectPath), this, QDBusConnection::ExportScriptableSlots);
    PVLLog("script", "scripting command on the session bus: %1", m_registered ? "ready" : "not available");
    return m_registered;
}

void PVLAppleScriptHandler::performDefaultImplementation(const QString& name, const QVariantMap& arguments,
                                                         std::function<void(const QVariant&)> answer)
{
    const QString request = QStringLiteral("\"%1\" from the session bus").arg(name);
    PVLScriptingSecrets::careForScriptingSecretWithParams(
        arguments, request, [name, arguments, answer = std::move(answer)](bool allowed) {
            if (!allowed) {
                answer(QVariant());
                return;
            }
            // The secret has done its work: it goes no further (commands copy parameters
            // into notifications).
            QVariantMap parameters = arguments;
            parameters.remove(QStringLiteral("shared_secret"));
            PVLGenericScriptHandler::Caller caller;
            caller.doNotClose = true;
            caller.scriptCommand = true;
            PVLGenericScriptHandler::sharedInstance()->performActionsForScriptCommand(name, parameters, caller, answer);
        });
}

QVariantList PVLAppleScriptHandler::Command(const QString& name, const QVariantMap& parameters)
{
    if (!calledFromDBus())
        return {};
    // Only the user's own processes drive the program.
    const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
    // A failed lookup is refused in the same way as a foreign user.
    if (!uid.isValid() || uid.value() != uint(::getuid())) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not the program's user"));
        return {};
    }
    setDelayedReply(true);
    const QDBusMessage call = message();
    QDBusConnection bus = connection();
    // The lambda holds copies of the message and the connection, since the QDBusContext ones are
    // valid only during the call. The list is wrapped in a QVariant so that it goes out as one
    // argument; passed bare, createReply would take its elements as separate arguments and an
    // empty list as no argument.
    performDefaultImplementation(name, parametersFromBus(parameters), [call, bus](const QVariant& reply) mutable {
        bus.send(call.createReply(QVariant::fromValue(toBus(reply))));
    });
    return {};
}
