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

// Rounds run one after another on the same store and variables file, so the last round also checks
// that edits of the first one outlived 49 later kills.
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
        // The store is written from this process but in the program's folders, so the paths
        // gathered here are the ones the program uses and the checks after each kill read.
        pivolan.inProgramFolders([&] {
            // This process's own settings go to a separate writer folder, so the program's
            // defaults file gets nothing but what programDefaults writes below.
            pvl::UserDefaults writerDefaults(pivolan.home.path() + "/writer/defaults.plist",
                                             pivolan.home.path() + "/writer/global.plist");
            pvl::UserDefaults::setStandard(&writerDefaults);
            QCoreApplication::setApplicationVersion(QStringLiteral(PVL_VERSION));
            {
                // The delegate lives in a scope of its own so that it is gone before the standard
                // defaults it runs with are reset, and before the program opens the same store.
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
            // writerDefaults is a local of this lambda, so the standard pointer must be cleared
            // before it goes out of scope.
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
        // The caller owns the process and hands it to finish() once, which reads and deletes it.
        // Keeping start and finish apart lets a test kill the program while the call is still
        // open.
        auto* gdbus = new QProcess;
        gdbus->start("gdbus",
                     {"call", "--session", "--dest", "com.diduzuro.Pivolan", "--object-path",
                      "/com/diduzuro/Pivolan/Scripting", "--method", "com.diduzuro.Pivolan.Scripting.Command", name,
                      parameters});
        return gdbus;
    }
    static QString finish(QProcess* gdbus)
    {
        // An exit code other than zero gives an empty string, which no check in Edit::returned()
        // accepts. Deleting the process also ends a gdbus that is still running after the timeout,
        // so the pointer must not be used afterwards.
        gdbus->waitForFinished(ProgramUnderTest::kTimeoutMs);
        const QString out =
            gdbus->exitCode() == 0 ? QString::fromUtf8(gdbus->readAllStandardOutput()).trimmed() : QString();
        delete gdbus;
        return out;
    }
    void startProgram()
    {
        running = pivolan.start();
        // Each poll makes a complete scripting call, and any non-empty answer means the program is
        // serving commands. The second condition ends the wait early when the program exits during
        // start; the assertion below then tells the two outcomes apart.
        ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
            return !finish(startCommand("get_active_touch_bar_group", "{}")).isEmpty() ||
                running->state() == QProcess::NotRunning;
        }));
        ASSERT_EQ(running->state(), QProcess::Running);
    }
    void kill()
    {
        ::kill(pid_t(running->processId()), SIGKILL);
        // The process must have ended before its files are read or a new program is started on
        // them.
        ASSERT_TRUE(running->waitForFinished(ProgramUnderTest::kTimeoutMs));
        // The pointer leaves the started list before it is deleted, so that the list keeps no
        // dangling entry for endAll() in TearDown.
        pivolan.started.removeOne(running);
        delete running;
        // Null is how the edit loop knows that the kill has already happened: it decides whether
        // an unanswered call is a failure and whether a kill is still due.
        running = nullptr;
    }

    // One edit: a new named trigger, a new name for one, its deletion, or a persistent
    // variable. The parameters for gdbus.
    enum class Kind { Add, Update, Delete, Variable };
    // One edit with both sides of its call: command() and parameters() build the request, and
    // returned() recognises the answer that makes the edit binding for the later checks.
    struct Edit
    {
        Kind kind = Kind::Variable;
        QString key; // the trigger's identifier, or the variable's name
        QString value; // the trigger's name, or the variable's value
        bool onTrigger() const { return kind != Kind::Variable; }
        QString command() const
        {
            switch (kind) {
            case Kind::Add:
                return "add_new_trigger";
            case Kind::Update:
                return "update_trigger";
            case Kind::Delete:
                return "delete_trigger";
            case Kind::Variable:
                break;
            }
            return "set_persistent_string_variable";
        }
        // Builds a dictionary in the text form gdbus parses, for example {'variableName':
        // <'kill_7'>, 'to': <'value 7'>}. Keys and values go between single quotes without
        // escaping, so they must not contain one; the JSON text itself uses double quotes.
        QString parameters() const
        {
            if (kind == Kind::Variable)
                return QStringLiteral("{'variableName': <'%1'>, 'to': <'%2'>}").arg(key, value);
            if (kind == Kind::Delete)
                return QStringLiteral("{'uuid': <'%1'>}").arg(key);
            QJsonObject record{{"PVLTriggerName", value}};
            if (kind == Kind::Add) {
                record.insert("PVLTriggerType", 643);
                record.insert("PVLTriggerClass", "PVLTriggerTypeOtherTriggers");
                record.insert("PVLPredefinedActionType", 248);
                record.insert("PVLNamedTriggerToTrigger", "other trigger");
                // The test chooses the identifier itself, so it knows which trigger an add was
                // about even when the answer never arrives. An update names its trigger outside
                // the JSON instead.
                record.insert("PVLUUID", key);
            }
            const QString json = QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
            return kind == Kind::Add ? QStringLiteral("{'json': <'%1'>}").arg(json)
                                     : QStringLiteral("{'uuid': <'%1'>, 'json': <'%2'>}").arg(key, json);
        }
        bool returned(const QString& answer) const
        {
            // Apart from an add, the whole printed reply must match, so an error reply from the
            // program does not count as success. For an add it is enough that the reply contains
            // the chosen identifier.
            switch (kind) {
            case Kind::Add:
                return answer.contains(key);
            case Kind::Update:
                return answer == "(@av [],)";
            case Kind::Delete:
                return answer == "([<'deleted'>],)";
            case Kind::Variable:
                break;
            }
            return answer == "([<'success'>],)";
        }
    };

    static QString sqlite(const QString& path, const QString& statement)
    {
        return ProgramUnderTest::runTool(QProcessEnvironment::systemEnvironment(), "sqlite3", {path, statement})
            .trimmed();
    }
    // The stored triggers: identifier and name.
    QHash<QString, QString> storedTriggers()
    {
        // Opens the file through the program's own store classes, in this process; both tests call
        // it while the program is dead. A store that does not open adds a failure as well as
        // returning an empty hash, because an empty hash alone would satisfy the checks for
        // deleted triggers.
        QString error;
        std::unique_ptr<pvl::PersistentStore> store =
            pvl::PersistentStore::open(storePath, PivolanDataModel::model(), &error);
        if (!store) {
            ADD_FAILURE() << "the store does not open: " << error.toStdString();
            return {};
        }
        // Declared after the store it works on, so it is destroyed first.
        pvl::ObjectContext context(PivolanDataModel::model(), store.get());
        QHash<QString, QString> triggers;
        for (Gesture* g : context.fetch<Gesture>(Gesture::fetchRequest()))
            triggers.insert(g->uniqueIdentifier(), g->gestureConfig());
        return triggers;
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
    // The draws below are plain remainders of the generator's output, whose sequence the C++
    // standard fixes for a given seed.
    std::mt19937 random(seed);
    // What every returned call left: triggers by identifier with their names, deleted
    // triggers, variables. A trigger whose last edit was in flight at a kill may or may
    // not have it: it is no longer checked nor edited.
    QHash<QString, QString> returnedTriggers;
    QSet<QString> returnedDeletes;
    QVariantMap returnedVariables;
    // Never reset between rounds, so each new key and each value is unique in the whole run and an
    // old value cannot pass for a new one.
    int number = 0;
    int addCalls = 0; // add_new_trigger calls sent, each logged when the program takes it
    qsizetype updates = 0;
    for (int round = 1; round <= kKills; ++round) {
        SCOPED_TRACE(QStringLiteral("seed %1, kill %2").arg(seed).arg(round).toStdString());
        // A failed ASSERT inside a helper only leaves that helper; the wrapper ends the test as
        // well, so no edit is sent to a program that did not start.
        ASSERT_NO_FATAL_FAILURE(startProgram());
        // A few edits that return, then one in flight when the kill comes: right after
        // the call went out, once the program has taken it, or after it returned.
        const int returning = int(random() % 4);
        // 0 kills once gdbus has started, 1 once the program has logged an add, and 2 matches
        // neither branch in the loop, so the kill comes after it with all calls answered.
        const int moment = int(random() % 3);
        // The bound is inclusive: with returning at 2 there are three edits, and the one with i =
        // 2 is the last, which may be cut off. With 0 the only edit is the last.
        for (int i = 0; i <= returning; ++i) {
            Edit edit;
            const int pick = int(random() % 4);
            const QStringList known = returnedTriggers.keys();
            // With no known trigger, picks 1, 2 and 3 all become an add. Updates and deletes
            // therefore have at least one identifier to choose from, and the remainder by
            // known.size() below never divides by zero.
            edit.kind = pick == 0 ? Kind::Variable : pick == 1 || known.isEmpty() ? Kind::Add
                : pick == 2                                                     ? Kind::Update
                                                                                : Kind::Delete;
            ++number;
            // Number 7 gives the variable kill_7, or the trigger
            // 00000000-0000-4000-8000-000000000007.
            if (edit.kind == Kind::Variable)
                edit.key = QStringLiteral("kill_%1").arg(number);
            else if (edit.kind == Kind::Add)
                edit.key = QStringLiteral("00000000-0000-4000-8000-%1").arg(number, 12, 10, QLatin1Char('0'));
            else
                edit.key = known.value(int(random() % quint32(known.size())));
            edit.value = QStringLiteral("value %1").arg(number);
            QProcess* call = startCommand(edit.command(), edit.parameters());
            addCalls += edit.kind == Kind::Add ? 1 : 0;
            const bool last = i == returning;
            if (last && moment == 0) {
                // Waits for the gdbus process only, not for its message, so the edit may be
                // stored, half done or never seen when the kill comes.
                call->waitForStarted(ProgramUnderTest::kTimeoutMs);
                kill();
            } else if (last && moment == 1) {
                // Kinds other than an add meet the condition at once. An add killed in an earlier
                // round before it was logged can leave the log short of addCalls; the wait then
                // ends when gdbus itself does.
                ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
                    return edit.kind != Kind::Add ||
                        pivolan.logLines().filter("Trigger add_new_trigger").size() >= addCalls ||
                        call->state() == QProcess::NotRunning;
                }));
                kill();
            }
            // Read after a kill too: an answer that got out before the program died still binds it
            // to keep the edit.
            const QString answer = finish(call);
            if (edit.returned(answer)) {
                if (edit.kind == Kind::Variable) {
                    returnedVariables.insert(edit.key, edit.value);
                } else if (edit.kind == Kind::Delete) {
                    returnedTriggers.remove(edit.key);
                    returnedDeletes.insert(edit.key);
                } else {
                    returnedTriggers.insert(edit.key, edit.value);
                    updates += edit.kind == Kind::Update ? 1 : 0;
                }
            } else if (running) {
                ADD_FAILURE() << edit.command().toStdString() << " did not succeed: " << answer.toStdString();
            } else if (edit.onTrigger()) {
                // The outcome is unknown, so the trigger leaves the checked set and is not added
                // to returnedDeletes either. An unanswered variable needs nothing, since its key
                // was never inserted and is not used again.
                returnedTriggers.remove(edit.key);
            }
        }
        if (running) {
            ASSERT_NO_FATAL_FAILURE(kill());
        }

        EXPECT_EQ(sqlite(storePath, "PRAGMA integrity_check"), "ok");
        const QHash<QString, QString> stored = storedTriggers();
        for (auto it = returnedTriggers.cbegin(); it != returnedTriggers.cend(); ++it) {
            EXPECT_TRUE(stored.contains(it.key())) << "trigger " << it.key().toStdString() << " is lost";
            EXPECT_EQ(stored.value(it.key()).toStdString(), it.value().toStdString())
                << "trigger " << it.key().toStdString();
        }
        for (const QString& id : returnedDeletes)
            EXPECT_FALSE(stored.contains(id)) << "deleted trigger " << id.toStdString() << " came back";
        bool ok = false;
        const QVariantMap variables = pvl::PropertyList::readFile(variablesPath, &ok).toMap();
        // Until a first variable call has returned there may be no file to read, which is not a
        // failure.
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
        // The expectations above do not stop the test. Going on would report the same loss again
        // in every later round.
        if (HasFailure())
            break;
    }
    // The trigger figure is what is still in the checked set at the end, without deleted or
    // unsettled ones, while the update figure counts every returned update.
    std::printf("%d kills: %lld triggers (%lld updates), %lld deletes and %lld variables whose call returned, all "
                "kept\n",
                kKills, static_cast<long long>(returnedTriggers.size()), static_cast<long long>(updates),
                static_cast<long long>(returnedDeletes.size()), static_cast<long long>(returnedVariables.size()));
}

// The fixed case of the random test: the kill follows the delete's answer directly. The result is
// checked twice, in the store file and through a restarted program, which must answer the same
// delete request with 'not found'.
TEST_F(KillSafetyEndToEndTest, ATriggerDeletedRightBeforeAKillStaysDeleted)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    Edit add{Kind::Add, "00000000-0000-4000-8000-00000000d001", "to delete"};
    ASSERT_TRUE(add.returned(finish(startCommand(add.command(), add.parameters()))));
    Edit remove{Kind::Delete, add.key, {}};
    ASSERT_EQ(finish(startCommand(remove.command(), remove.parameters())), "([<'deleted'>],)");
    ASSERT_NO_FATAL_FAILURE(kill());
    EXPECT_FALSE(storedTriggers().contains(add.key));
    // The program started again does not know it either.
    ASSERT_NO_FATAL_FAILURE(startProgram());
    EXPECT_EQ(finish(startCommand(remove.command(), remove.parameters())), "([<'not found'>],)");
}
