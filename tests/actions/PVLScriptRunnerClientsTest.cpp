// The script-runner clients without a bus: the time limit they send, and the scripts
// they run in process on the main thread.

#include "PvlTest.h"
#include "PvlWaitUntil.h"

#include "actions/PVLScriptRunnerClients.h"

#include <QThread>

namespace {

class PVLScriptRunnerClientsTest : public PvlTest
{ };

TEST_F(PVLScriptRunnerClientsTest, TimeLimitFromTheSetting)
{
    const struct
    {
        QVariant setting;
        double limit;
    } cases[] = {
        {QVariant(), 100}, {0.5, 100}, {0.0, 100}, {-3, 100}, {1, 1}, {2.5, 2.5}, {"7", 7}, {"soon", 100},
    };
    for (const auto& c : cases) {
        defaults->setObject("PVLAppleScriptTimeout", c.setting);
        EXPECT_EQ(PVLScriptRunnerClients::appleScriptTimeout(), c.limit) << c.setting.toString().toStdString();
    }
    EXPECT_EQ(PVLScriptRunnerClients::kFileTimeout, 100);
}

TEST_F(PVLScriptRunnerClientsTest, InProcessScriptsRunOnTheMainThread)
{
    PVLScriptRunnerClients clients; // no session bus here: the connections simply fail
    struct Answer
    {
        bool called = false;
        QVariant value;
    };
    auto run = [&](const QString& source, bool js) {
        Answer answer;
        clients.runAppleScriptOnMainThread(source, js, [&](const QVariant& v) {
            EXPECT_TRUE(QThread::currentThread() == qApp->thread());
            answer = {true, v};
        });
        EXPECT_TRUE(answer.called) << source.toStdString();
        return answer.value;
    };
    EXPECT_EQ(run("['a', 'b'].join('+')", true), QVariant("a+b"));
    EXPECT_FALSE(run("throw new Error('at run time')", true).isValid());
    EXPECT_FALSE(run("throw 'not an error object'", true).isValid());
    EXPECT_FALSE(run("function (", true).isValid());
    EXPECT_EQ(run("return \"x\"", false), QVariant("error in script"));

    // From another thread the caller waits until the script has run on the main thread.
    QVariant fromThread;
    std::unique_ptr<QThread> thread(QThread::create(
        [&] { clients.runAppleScriptOnMainThread("6 * 7", true, [&](const QVariant& v) { fromThread = v; }); }));
    thread->start();
    EXPECT_TRUE(pvlWaitUntil([&] { return thread->isFinished(); }));
    EXPECT_EQ(fromThread, QVariant("42"));

    QVariant file;
    clients.runAppleScripWithPathOnMainThread("~/script.scpt", [&](const QVariant& v) { file = v; });
    EXPECT_EQ(file, QVariant("error in script"));
}

} // namespace
