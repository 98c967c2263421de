#pragma once

#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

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
class PVLAppleScriptHandler : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.diduzuro.Pivolan.Scripting")
public:
    static constexpr const char* kObjectPath = "/com/diduzuro/Pivolan/Scripting";
    static constexpr const char* kInterface = "com.diduzuro.Pivolan.Scripting";

    explicit PVLAppleScriptHandler(QObject* parent = nullptr);
    ~PVLAppleScriptHandler() override;

    // Exports the object on the session bus; false when there is no bus or the path is taken.
    bool registerOnBus();

    // Runs one command for a caller of this process (tests, the program itself): the
    // secret check, then the table; answer gets the reply (invalid for none).
    static void performDefaultImplementation(const QString& name, const QVariantMap& arguments,
                                             std::function<void(const QVariant&)> answer);

public slots:
    Q_SCRIPTABLE QVariantList Command(const QString& name, const QVariantMap& parameters);

private:
    bool m_registered = false;
};
