// A test program that dies by a crash after starting a process that shares its output:
// run by the group-guard test, which reads the output until every writer is gone.
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

TEST(GroupGuardProbe, CrashesWithAChildHoldingItsOutput)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QStringLiteral("sleep"), {QStringLiteral("300")});
    ASSERT_TRUE(child.waitForStarted());
    std::printf("child %lld\n", static_cast<long long>(child.processId()));
    std::fflush(stdout);
    std::abort();
}
