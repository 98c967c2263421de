// The scripting command on a bus of the test's own: parameter types and sizes answered
// with bus errors, and the caller's user learnt from the bus daemon without holding up
// the program.

#include "../platform/PowerPrivateBus.h"
#include "ScriptingTestSupport.h"

#include "scripting/command/PVLAppleScriptHandler.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusSignature>
#include <QDBusVariant>

#include <unistd.h>

namespace {

// A Command call whose answer is collected when it comes.
class PendingCommand
{
public:
    PendingCommand(QDBusConnection& caller, const QString& name, const QVariantMap& parameters)
    {
        QDBusMessage call =
            QDBusMessage::createMethodCall("org.pivolan.test.Command", PVLAppleScriptHandler::kObjectPath,
                                           PVLAppleScriptHandler::kInterface, "Command");
        call << name << parameters;
        auto* watcher = new QDBusPendingCallWatcher(caller.asyncCall(call, 60000));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, state = m_answer] {
            *state = watcher->reply();
            watcher->deleteLater();
        });
    }
    bool answered() const { return m_answer->has_value(); }
    QDBusMessage message() const { return m_answer->value_or(QDBusMessage()); }
    // The reply's value as text ("(none)" for an empty list), or the error's name.
    QString text() const
    {
        const QDBusMessage m = message();
        if (m.type() != QDBusMessage::ReplyMessage)
            return m.errorName();
        const QVariant first = m.arguments().value(0);
        const QVariantList list =
            first.canConvert<QDBusArgument>() ? qdbus_cast<QVariantList>(first.value<QDBusArgument>()) : first.toList();
        if (list.isEmpty())
            return "(none)";
        QVariant value = list.first();
        while (value.canConvert<QDBusVariant>())
            value = value.value<QDBusVariant>().variant();
        return value.toString();
    }

private:
    std::shared_ptr<std::optional<QDBusMessage>> m_answer = std::make_shared<std::optional<QDBusMessage>>();
};

class BusCommandTest : public ScriptingTest
{
protected:
    void SetUp() override
    {
        ScriptingTest::SetUp();
        ASSERT_TRUE(privateBus.isValid());
        server = privateBus.connect("command-server");
        caller = privateBus.connect("command-caller");
        ASSERT_TRUE(server.registerService("org.pivolan.test.Command"));
    }
    void TearDown() override
    {
        handler.reset();
        ScriptingTest::TearDown();
    }
    void exportCommand(pvl::BusPeerCache::Lookup lookup = {})
    {
        handler = std::make_unique<PVLAppleScriptHandler>();
        ASSERT_TRUE(handler->registerOnBus(server, std::move(lookup)));
    }
    // Lets the bus and the virtual clock run until the call is answered.
    bool waitFor(const PendingCommand& command)
    {
        return PrivateBus::waitUntil([&] {
            advance(0.01);
            return command.answered();
        });
    }
    QString answer(const QString& name, const QVariantMap& parameters)
    {
        PendingCommand command(caller, name, parameters);
        EXPECT_TRUE(waitFor(command)) << name.toStdString();
        return command.text();
    }

    PrivateBus privateBus;
    QDBusConnection server{QString()};
    QDBusConnection caller{QString()};
    std::unique_ptr<PVLAppleScriptHandler> handler;
};

QVariant commandVariant(const QVariant& value)
{
    return QVariant::fromValue(QDBusVariant(value));
}

TEST_F(BusCommandTest, ValuesOfOtherTypesAreAnsweredWithAnError)
{
    ASSERT_NO_FATAL_FAILURE(exportCommand());
    const QString invalid = "org.freedesktop.DBus.Error.InvalidArgs";
    const struct
    {
        const char* what;
        QVariant to;
        QString answer;
    } cases[] = {
        {"a string", commandVariant("text"), "success"},
        {"a number", commandVariant(2.5), "success"},
        {"a boolean", commandVariant(true), "success"},
        {"a byte", commandVariant(QVariant::fromValue(uchar(7))), "success"},
        {"a variant in a variant", commandVariant(commandVariant("deep")), "success"},
        {"a list of strings", commandVariant(QStringList{"a", "b"}), invalid},
        {"a map", commandVariant(QVariantMap{{"a", 1}}), invalid},
        {"bytes", commandVariant(QByteArray("x")), invalid},
        {"an object path", commandVariant(QVariant::fromValue(QDBusObjectPath("/x"))), invalid},
        {"a signature", commandVariant(QVariant::fromValue(QDBusSignature("s"))), invalid},
    };
    for (const auto& c : cases)
        EXPECT_EQ(answer("set_string_variable", {{"variableName", "v"}, {"to", c.to}}), c.answer) << c.what;
    // A wrong type under a key the command does not read is an error all the same, and
    // the error names the key and the type.
    PendingCommand command(caller, "get_active_touch_bar_group", {{"extra", commandVariant(QStringList{"a"})}});
    ASSERT_TRUE(waitFor(command));
    EXPECT_EQ(command.message().errorName(), invalid);
    EXPECT_TRUE(command.message().errorMessage().contains("\"extra\" is of type as")) << command.text().toStdString();
    EXPECT_EQ(answer("get_string_variable", {{"variableName", commandVariant("v")}}), "deep");
}

TEST_F(BusCommandTest, CallsLargerThanTheLimitAreRefused)
{
    ASSERT_NO_FATAL_FAILURE(exportCommand());
    const QString name = "set_string_variable";
    // Name, keys and values together: exactly the limit passes, one character more does not.
    const qsizetype room = PVLAppleScriptHandler::kMaxCallCharacters - name.size() - QString("variableName").size() -
        QString("v").size() - QString("to").size();
    EXPECT_EQ(answer(name, {{"variableName", commandVariant("v")}, {"to", commandVariant(QString(room, 'x'))}}),
              "success");
    EXPECT_EQ(answer(name, {{"variableName", commandVariant("v")}, {"to", commandVariant(QString(room + 1, 'x'))}}),
              "org.freedesktop.DBus.Error.LimitsExceeded");
    EXPECT_EQ(answer("get_string_variable", {{"variableName", commandVariant("v")}}).size(), room);
}

TEST_F(BusCommandTest, TheCallerIsIdentifiedWithoutHoldingUpTheProgram)
{
    QList<std::pair<QString, pvl::BusPeerCache::Answer>> asked;
    ASSERT_NO_FATAL_FAILURE(exportCommand([&](const QString& name, pvl::BusPeerCache::Answer done) {
        asked.append({name, std::move(done)});
    }));
    // Sent one after the other before the bus has said who the caller is: the program
    // goes on meanwhile, and both are answered in order once it has.
    PendingCommand set(caller, "set_string_variable",
                       {{"variableName", commandVariant("order")}, {"to", commandVariant("1")}});
    PendingCommand get(caller, "get_string_variable", {{"variableName", commandVariant("order")}});
    ASSERT_TRUE(PrivateBus::waitUntil([&] { return !asked.isEmpty(); }));
    processEvents();
    EXPECT_FALSE(set.answered());
    ASSERT_EQ(asked.size(), 1) << "one question per caller connection";
    EXPECT_EQ(asked.first().first, caller.baseService());
    asked.takeFirst().second(pvl::BusPeer{quint32(::getuid()), 1});
    ASSERT_TRUE(waitFor(get));
    EXPECT_EQ(set.text(), "success");
    EXPECT_EQ(get.text(), "1");

    // Another user's connection, and one the bus cannot tell about, are refused.
    QDBusConnection stranger = privateBus.connect("command-stranger");
    PendingCommand refused(stranger, "get_string_variable", {{"variableName", commandVariant("order")}});
    ASSERT_TRUE(PrivateBus::waitUntil([&] { return !asked.isEmpty(); }));
    asked.takeFirst().second(pvl::BusPeer{quint32(::getuid()) + 1, 2});
    ASSERT_TRUE(waitFor(refused));
    EXPECT_EQ(refused.text(), "org.freedesktop.DBus.Error.AccessDenied");
    QDBusConnection unknown = privateBus.connect("command-unknown");
    PendingCommand unidentified(unknown, "get_string_variable", {{"variableName", commandVariant("order")}});
    ASSERT_TRUE(PrivateBus::waitUntil([&] { return !asked.isEmpty(); }));
    asked.takeFirst().second(std::nullopt);
    ASSERT_TRUE(waitFor(unidentified));
    EXPECT_EQ(unidentified.text(), "org.freedesktop.DBus.Error.AccessDenied");
}

} // namespace
