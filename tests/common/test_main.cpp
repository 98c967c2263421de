#include <QApplication>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// A test program that dies without cleaning up (a crash, a kill) leaves behind what its
// fixtures started: X servers, window managers, the program under test, terminals. They
// hold CTest's output pipe, and CTest waits for them until its time-out. So the test
// program leads a process group of its own, and a guard process in that group kills the
// whole group once the test program is gone, however it ended. Processes started by a
// guarded test (probes) stay in its group. Where the program runs in a terminal's
// foreground group (a developer's shell), it keeps that group, so that Ctrl+C reaches
// everything as before.
void guardTheProcessGroup()
{
    if (std::getenv("PVL_TEST_GROUP_GUARDED"))
        return;
    if (isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp())
        return;
    if (getpgrp() != getpid() && setpgid(0, 0) != 0)
        return;
    setenv("PVL_TEST_GROUP_GUARDED", "1", 1);
    const pid_t test = getpid();
    sigset_t parentGone;
    sigemptyset(&parentGone);
    sigaddset(&parentGone, SIGTERM);
    sigaddset(&parentGone, SIGINT);
    sigaddset(&parentGone, SIGHUP);
    sigset_t before;
    sigprocmask(SIG_BLOCK, &parentGone, &before);
    const pid_t guard = fork();
    if (guard != 0) {
        // The test program (or a failed fork: then it runs unguarded).
        sigprocmask(SIG_SETMASK, &before, nullptr);
        return;
    }
    // The guard: told by the kernel when the test program ends; by then the test's own
    // clean-up has run, or could not.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() == test) {
        int signal = 0;
        sigwait(&parentGone, &signal);
    }
    kill(-test, SIGKILL);
    _exit(0);
}

} // namespace

// Every test executable runs with a QApplication on the offscreen platform, so widget
// tests need no display.
int main(int argc, char** argv)
{
    // Before any thread starts: the guard is a fork of this process.
    guardTheProcessGroup();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName("Pivolan");
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
