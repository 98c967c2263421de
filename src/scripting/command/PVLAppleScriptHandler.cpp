/*
 * Takes scripting commands from the session bus and answers each with a list or a bus error. A
 * call is first reduced to plain values and measured, then its sender's user is looked up, then
 * the secret is checked, and only after that does the shared script handler run the command. The
 * last three stages hand their results on through callbacks, so the bus reply is sent by a
 * callback and not by the slot's return value. Registration has to succeed before bus calls are
 * served, since it creates the cache that identifies callers.
 */
#include "scripting/command/PVLAppleScriptHandler.h"

#include "app/PVLLog.h"
#include "platform/process/BusReading.h"
#include "scripting/PVLGenericScriptHandler.h"
#include "scripting/PVLScriptValues.h"
#include "scripting/PVLScriptingSecrets.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>

#include <unistd.h>

namespace {

// The bus type of a value a caller sent, as the error names it.
QString busTypeOfScriptingValue(const QVariant& value)
{
    if (value.canConvert<QDBusArgument>())
        return value.value<QDBusArgument>().currentSignature();
    // The signature is null for a type that has none on the bus; the Qt type name then stands in
    // for it.
    if (const char* signature = QDBusMetaType::typeToSignature(value.metaType()))
        return QString::fromLatin1(signature);
    return QString::fromLatin1(value.metaType().name());
}

// An invalid reply becomes an empty list and a float 0.5 becomes a list holding the double 0.5.
QVariantList scriptingReplyToBus(const QVariant& reply)
{
    if (!reply.isValid())
        return {};
    // The bus has no single-precision numbers.
    if (reply.typeId() == QMetaType::Float)
        return {double(reply.toFloat())};
    return {reply};
}

} // namespace

PVLAppleScriptHandler::PVLAppleScriptHandler(QObject* parent) : QObject(parent) { }

PVLAppleScriptHandler::~PVLAppleScriptHandler()
{
    // Set only once registration has succeeded, so a handler that failed to register leaves the
    // path alone.
    if (m_bus)
        m_bus->unregisterObject(QLatin1String(kObjectPath));
}

bool PVLAppleScriptHandler::registerOnBus(QDBusConnection bus, pvl::BusPeerCache::Lookup lookup)
{
    const bool registered = bus.isConnected() &&
        bus.registerObject(QLatin1String(kObjectPath), this, QDBusConnection::ExportScriptableSlots);
    PVLLog("script", "scripting command on the session bus: %1", registered ? "ready" : "not available");
    if (!registered)
        return false;
    // Failure here is only logged: the object is already exported and stays so.
    if (!pvl::keepBusReading(bus))
        PVLLog("script", "the bus connection keeps its limits on held messages: large calls may stall it");
    m_bus = bus;
    m_callers =
        std::make_unique<pvl::BusPeerCache>(lookup ? std::move(lookup) : pvl::BusPeerCache::busLookup(bus, this));
    return true;
}

void PVLAppleScriptHandler::performDefaultImplementation(const QString& name, const QVariantMap& arguments,
                                                         std::function<void(const QVariant&)> answer)
{
    const QString request = QStringLiteral("\"%1\" from the session bus").arg(name);
    PVLScriptingSecrets::careForScriptingSecretWithParams(
        arguments, request, [name, arguments, answer = std::move(answer)](bool allowed) {
            // A refused secret gives an invalid reply, which a bus caller receives as an empty
            // list, just like a command without a reply.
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

std::optional<QDBusError> PVLAppleScriptHandler::readBusParameters(const QString& name, const QVariantMap& parameters,
                                                                   QVariantMap* plain)
{
    qsizetype characters = name.size();
    QVariantMap values;
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
        QVariant v = it.value();
        // Variants may be nested, so unwrapping goes on until the value itself is reached; the
        // error below then names the inner type.
        while (v.userType() == qMetaTypeId<QDBusVariant>())
            v = v.value<QDBusVariant>().variant();
        const QVariant value = PVLScriptValues::plainValue(v);
        if (!value.isValid()) {
            return QDBusError(QDBusError::InvalidArgs,
                              QStringLiteral("The value of \"%1\" is of type %2: parameters are strings, numbers or "
                                             "booleans")
                                  .arg(it.key(), busTypeOfScriptingValue(v)));
        }
        characters += it.key().size();
        // Numbers and booleans count by their key alone: name "play" with "volume" = 5 makes 4 + 6
        // = 10, and with "volume" = "loud" 14.
        if (value.typeId() == QMetaType::QString)
            characters += value.toString().size();
        values.insert(it.key(), value);
    }
    // Exactly 16,777,216 characters still pass. A value of a wrong type is reported ahead of the
    // size, and the output is written only when both checks pass.
    if (characters > kMaxCallCharacters) {
        return QDBusError(
            QDBusError::LimitsExceeded,
            QStringLiteral("The command carries more than %1 Mi characters").arg(kMaxCallCharacters >> 20));
    }
    *plain = std::move(values);
    return std::nullopt;
}

QVariantList PVLAppleScriptHandler::Command(const QString& name, const QVariantMap& parameters)
{
    if (!calledFromDBus() || !m_callers)
        return {};
    QVariantMap plain;
    if (const std::optional<QDBusError> refused = readBusParameters(name, parameters, &plain)) {
        sendErrorReply(refused->name(), refused->message());
        return {};
    }
    // From here on the returned list is ignored, so every path below must send its own reply or
    // the caller waits until its time-out.
    setDelayedReply(true);
    // The message and connection belong to the call being handled, so copies are taken for the
    // callbacks, which may run after the slot has returned.
    const QDBusMessage call = message();
    QDBusConnection bus = connection();
    // Only the user's own processes drive the program. The bus daemon says who the
    // caller is; the call waits for that answer, the program does not.
    m_callers->identify(call.service(), [call, bus, name, plain](const std::optional<pvl::BusPeer>& peer) mutable {
        if (!peer || peer->uid != quint32(::getuid())) {
            bus.send(call.createErrorReply(QDBusError::AccessDenied,
                                           peer ? QStringLiteral("not the program's user")
                                                : QStringLiteral("the caller is unknown")));
            return;
        }
        performDefaultImplementation(name, plain, [call, bus](const QVariant& reply) mutable {
            // Wrapped in one variant, the list travels as a single argument; passed bare, its
            // elements would become the reply's arguments and an empty list would send none.
            bus.send(call.createReply(QVariant::fromValue(scriptingReplyToBus(reply))));
        });
    });
    return {};
}
