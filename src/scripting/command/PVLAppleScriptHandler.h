#pragma once

#include "platform/process/BusPeers.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

// The program's scripting command on the session bus, where other programs of the user
// send the commands of the scripting table:
//
//   bus name     com.diduzuro.Pivolan
//   object       /com/diduzuro/Pivolan/Scripting
//   interface    com.diduzuro.Pivolan.Scripting
//   method       Command(s name, a{sv} parameters) -> av
//
// The answer is a list with the command's reply (a string or a number) or an empty list
// for none. A request passes the general scripting secret first ("shared_secret" among
// the parameters); calls from processes of other users are refused. Replies that come
// later ("get_location", commands that run triggers) are sent when they are known; the
// bus keeps the caller waiting meanwhile, never the program.
//
// Calls answered with a bus error instead:
// - org.freedesktop.DBus.Error.InvalidArgs: a parameter's value is not a string, a number
//   or a boolean (variants are looked through);
// - org.freedesktop.DBus.Error.LimitsExceeded: the call carries more than
//   kMaxCallCharacters characters of text (name, keys and values together);
// - org.freedesktop.DBus.Error.AccessDenied: the caller runs as another user, or the bus
//   could not say who it is.
// The caller's user comes from the bus daemon without waiting for it: the call is
// answered later, and what the daemon said is kept per caller connection.
class PVLAppleScriptHandler : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.diduzuro.Pivolan.Scripting")
public:
    static constexpr const char* kObjectPath = "/com/diduzuro/Pivolan/Scripting";
    static constexpr const char* kInterface = "com.diduzuro.Pivolan.Scripting";
    // The largest command worth sending: the table reads JSON up to the same size.
    static constexpr qsizetype kMaxCallCharacters = qsizetype(16) << 20;

    explicit PVLAppleScriptHandler(QObject* parent = nullptr);
    ~PVLAppleScriptHandler() override;

    // Exports the object on the bus (the session bus unless told); false when there is
    // no bus or the path is taken. Callers are identified through lookup (the bus
    // daemon of the connection unless told).
    bool registerOnBus(QDBusConnection bus = QDBusConnection::sessionBus(), pvl::BusPeerCache::Lookup lookup = {});

    // Runs one command for a caller of this process (tests, the program itself): the
    // secret check, then the table; answer gets the reply (invalid for none).
    static void performDefaultImplementation(const QString& name, const QVariantMap& arguments,
                                             std::function<void(const QVariant&)> answer);

    // The parameters of a bus call as the table reads them (variants looked through), or
    // the error the call is answered with.
    static std::optional<QDBusError> readBusParameters(const QString& name, const QVariantMap& parameters,
                                                       QVariantMap* plain);

public slots:
    Q_SCRIPTABLE QVariantList Command(const QString& name, const QVariantMap& parameters);

private:
    std::optional<QDBusConnection> m_bus;
    std::unique_ptr<pvl::BusPeerCache> m_callers;
};
