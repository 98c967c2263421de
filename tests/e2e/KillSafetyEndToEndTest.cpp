// End to end, on a private session bus (run under dbus-run-session): the running program's
// configuration store and variables file are edited through its scripting command (gdbus)
// and the program is killed with SIGKILL at a moment chosen by a seeded random generator,
// fifty times. After each kill the store passes sqlite3's integrity check and holds every
// trigger whose add_new_trigger call returned, the variables file reads and holds every
// persistent variable whose call returned, and the user defaults file and the clipboard
// store (where they exist) are whole.

#include "ProgramUnderTest.h"
#include "StoreRows.h"

#include "app/PivolanAppDelegate.h"
#include "clipboard/PVLClipboardCoreData.h"
#include "model/PivolanDataModel.h"
#include "platform/core/UserDefaults.h"
#include "platform/plist/PropertyList.h"
#include "platform/store/PersistentStore.h"

#include <QDBusConnection>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <csignal>
#include <random>

namespace {

constexpr int kKills = 50;
constexpr unsigned kDefaultSeed = 95;

class KillSafetyEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pivolan.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        for (const char* tool : {"gdbus", "sqlite3"})
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool;
        pivolan.inProgramFolders([&] {
            pvl::UserDefaults writerDefaults(pivolan.home.path() + "/writer/defaults.plist",
                                             pivolan.home.path() + "/writer/global.plist");
            pvl::UserDefaults::setStandard(&writerDefaults);
            QCoreApplication::setApplicationVersion(QStringLiteral(PVL_VERSION));
            {
                PivolanAppDelegate writer;
                pvl::ObjectContext* store = writer.managedObjectContext();
                ASSERT_NE(store, nullptr);
                Preset* master = PvlRows::addPreset(*store, "Master", 2);
                PvlRows::addApp(*store, "PV.G", {master}, "Global");
                writer.saveAction();
                storePath = writer.currentPersistentStore()->path();
                variablesPath = PivolanAppDelegate::variablesFilePath();
                supportFolder = writer.applicationSupportDirectory();
            }
            pvl::UserDefaults::setStandard(nullptr);
            pvl::UserDefaults programDefaults;
            programDefaults.setBool("useAppleRemotePlugin", false);
            ASSERT_TRUE(programDefaults.synchronize());
            defaultsPath = programDefaults.persistentPath();
        });
    }
    void TearDown() override { pivolan.endAll(); }

    // Starts a gdbus call of the command; its output once it ends.
    QProcess* startCommand(const QString& name, const QString& parameters)
    {
        auto* gdbus = new QProcess;
        gdbus->start("gdbus",
                     {"call", "--session", "--dest", "com.diduzuro.Pivolan", "--object-path",
                      "/com/diduzuro/Pivolan/Scripting", "--method", "com.diduzuro.Pivolan.Scripting.Command", name,
                      parameters});
        return gdbus;
    }
    static QString finish(QProcess* gdbus)
    {
        gdbus->waitForFinished(ProgramUnderTest::kTimeoutMs);
        const QString out =
            gdbus->exitCode() == 0 ? QString::fromUtf8(gdbus->readAllStandardOutput()).trimmed() : QString();
        delete gdbus;
        return out;
    }
    void startProgram()
    {
        running = pivolan.start();
        ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
            return !finish(startCommand("get_active_touch_bar_group", "{}")).isEmpty() ||
                running->state() == QProcess::NotRunning;
        }));
        ASSERT_EQ(running->state(), QProcess::Running);
    }
    void kill()
    {
        ::kill(pid_t(running->processId()), SIGKILL);
        ASSERT_TRUE(running->waitForFinished(ProgramUnderTest::kTimeoutMs));
        pivolan.started.removeOne(running);
        delete running;
        running = nullptr;
    }

    // One edit: a new named trigger or a persistent variable. The parameters for gdbus.
    struct Edit
    {
        bool trigger = false;
        QString key; // the trigger's identifier, or the variable's name
        QString value; // the variable's value
        QString command() const { return trigger ? "add_new_trigger" : "set_persistent_string_variable"; }
        QString parameters() const
        {
            if (!trigger)
                return QStringLiteral("{'variableName': <'%1'>, 'to': <'%2'>}").arg(key, value);
            const QJsonObject record{
                {"PVLTriggerType", 643},           {"PVLTriggerClass", "PVLTriggerTypeOtherTriggers"},
                {"PVLPredefinedActionType", 248},  {"PVLNamedTriggerToTrigger", "other trigger"},
                {"PVLTriggerName", "kill " + key}, {"PVLUUID", key}};
            return QStringLiteral("{'json': <'%1'>}")
                .arg(QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
        }
        bool returned(const QString& answer) const
        {
            return trigger ? answer.contains(key) : answer == "([<'success'>],)";
        }
    };

    static QString sqlite(const QString& path, const QString& statement)
    {
        return ProgramUnderTest::runTool(QProcessEnvironment::systemEnvironment(), "sqlite3", {path, statement})
            .trimmed();
    }
    QStringList storedTriggers()
    {
        QString error;
        std::unique_ptr<pvl::PersistentStore> store =
            pvl::PersistentStore::open(storePath, PivolanDataModel::model(), &error);
        if (!store) {
            ADD_FAILURE() << "the store does not open: " << error.toStdString();
            return {};
        }
        pvl::ObjectContext context(PivolanDataModel::model(), store.get());
        QStringList ids;
        for (Gesture* g : context.fetch<Gesture>(Gesture::fetchRequest()))
            ids << g->uniqueIdentifier();
        return ids;
    }

    ProgramUnderTest pivolan;
    QProcess* running = nullptr;
    QString storePath;
    QString variablesPath;
    QString supportFolder;
    QString defaultsPath;
};

} // namespace

TEST_F(KillSafetyEndToEndTest, EditsWhoseCallReturnedSurviveSigkill)
{
    const unsigned seed =
        qEnvironmentVariableIsSet("PVL_KILL_SEED") ? qEnvironmentVariable("PVL_KILL_SEED").toUInt() : kDefaultSeed;
    std::printf("kill test seed %u (PVL_KILL_SEED repeats a run)\n", seed);
    std::mt19937 random(seed);
    QStringList returnedTriggers;
    QVariantMap returnedVariables;
    int number = 0;
    int triggerCalls = 0; // add_new_trigger calls sent, each logged when the program takes it
    for (int round = 1; round <= kKills; ++round) {
        SCOPED_TRACE(QStringLiteral("seed %1, kill %2").arg(seed).arg(round).toStdString());
        ASSERT_NO_FATAL_FAILURE(startProgram());
        // A few edits that return, then one in flight when the kill comes: right after
        // the call went out, once the program has taken it, or after it returned.
        const int returning = int(random() % 4);
        const int moment = int(random() % 3);
        for (int i = 0; i <= returning; ++i) {
            Edit edit;
            edit.trigger = random() % 2 == 0;
            edit.key = edit.trigger
                ? QStringLiteral("00000000-0000-4000-8000-%1").arg(++number, 12, 10, QLatin1Char('0'))
                : QStringLiteral("kill_%1").arg(++number);
            edit.value = QStringLiteral("value %1").arg(number);
            QProcess* call = startCommand(edit.command(), edit.parameters());
            triggerCalls += edit.trigger ? 1 : 0;
            const bool last = i == returning;
            if (last && moment == 0) {
                call->waitForStarted(ProgramUnderTest::kTimeoutMs);
                kill();
            } else if (last && moment == 1) {
                ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
                    return !edit.trigger ||
                        pivolan.logLines().filter("Trigger add_new_trigger").size() >= triggerCalls ||
                        call->state() == QProcess::NotRunning;
                }));
                kill();
            }
            const QString answer = finish(call);
            if (edit.returned(answer)) {
                if (edit.trigger)
                    returnedTriggers << edit.key;
                else
                    returnedVariables.insert(edit.key, edit.value);
            } else if (running) {
                ADD_FAILURE() << edit.command().toStdString() << " did not succeed: " << answer.toStdString();
            }
        }
        if (running) {
            ASSERT_NO_FATAL_FAILURE(kill());
        }

        EXPECT_EQ(sqlite(storePath, "PRAGMA integrity_check"), "ok");
        const QStringList stored = storedTriggers();
        for (const QString& id : returnedTriggers)
            EXPECT_TRUE(stored.contains(id)) << "trigger " << id.toStdString() << " is lost";
        bool ok = false;
        const QVariantMap variables = pvl::PropertyList::readFile(variablesPath, &ok).toMap();
        EXPECT_TRUE(ok || returnedVariables.isEmpty()) << "the variables file does not read";
        for (auto it = returnedVariables.cbegin(); it != returnedVariables.cend(); ++it)
            EXPECT_EQ(variables.value(it.key()).toString().toStdString(), it.value().toString().toStdString())
                << "variable " << it.key().toStdString();
        if (QFile::exists(defaultsPath)) {
            pvl::PropertyList::readFile(defaultsPath, &ok);
            EXPECT_TRUE(ok) << "the user defaults file does not read";
        }
        const QString clipboardStore = supportFolder + "/" + PVLClipboardCoreData::kFileName;
        if (QFile::exists(clipboardStore)) {
            EXPECT_EQ(sqlite(clipboardStore, "PRAGMA integrity_check"), "ok");
        }
        if (HasFailure())
            break;
    }
    std::printf("%d kills: %lld triggers and %lld variables whose call returned, all kept\n", kKills,
                static_cast<long long>(returnedTriggers.size()), static_cast<long long>(returnedVariables.size()));
}
