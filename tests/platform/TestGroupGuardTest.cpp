// Test programs end with everything they started: a crashed test program must not leave
// a process behind that holds CTest's output pipe open.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(TestGroupGuardTest, ACrashedTestProgramTakesWhatItStartedWithIt)
{
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    // The probe guards itself as CTest's test programs do, not as a child of this one.
    const QByteArray guarded = qgetenv("PVL_TEST_GROUP_GUARDED");
    qunsetenv("PVL_TEST_GROUP_GUARDED");
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t probe = fork();
    if (probe == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(null, STDIN_FILENO);
        execl(PVL_GROUP_GUARD_PROBE, PVL_GROUP_GUARD_PROBE, "--gtest_brief=1", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (!guarded.isNull())
        qputenv("PVL_TEST_GROUP_GUARDED", guarded);
    close(null);
    close(out[1]);
    ASSERT_GE(probe, 0);
    int status = 0;
    ASSERT_EQ(waitpid(probe, &status, 0), probe);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;

    // The output ends once its last writer is gone; the probe's "sleep 300" is one.
    QByteArray text;
    bool ended = false;
    for (;;) {
        pollfd p{out[0], POLLIN, 0};
        const int ready = poll(&p, 1, 30000);
        if (ready <= 0)
            break;
        char buffer[512];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ended = n == 0;
            break;
        }
        text.append(buffer, n);
    }
    close(out[0]);
    EXPECT_TRUE(ended) << text.toStdString();
    const int at = text.indexOf("child ");
    ASSERT_GE(at, 0) << text.toStdString();
    const pid_t child = static_cast<pid_t>(text.mid(at + 6).split('\n').first().toLongLong());
    ASSERT_GT(child, 0);
    if (!ended)
        kill(child, SIGKILL);
}

} // namespace
