/*
 * Checks what LinuxSystemInformation reports by handing it a temporary folder as the root of the
 * file system. Each table row says which files exist below that root and what text should come
 * back. The kernel test is different: it uses no made-up root and compares with what the uname
 * program prints on the running machine.
 */
#include "platform/events/SystemInformation.h"
#include "PvlRunTool.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Joins root and path as plain text, so path has to begin with a slash. A failed assertion here
// returns only from this helper, and the calling test goes on.
void write(const QString& root, const QString& path, const QByteArray& bytes)
{
    QDir(root).mkpath(QFileInfo(root + path).path());
    QFile f(root + path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(SystemInformationTest, ModelAndSerialFromTheFirmwareElseTheMachineId)
{
    struct Case
    {
        const char* productName; // null: no such file
        const char* productSerial;
        const char* machineId;
        const char* model;
        const char* serial;
    };
    // The expected texts have lost the trailing newline of the files. Without a serial file, or
    // with one that holds only blanks, the serial is the machine id; with no files at all both
    // texts are empty.
    const Case cases[] = {
        {"ThinkPad X1\n", "PF-12345\n", "abc123\n", "ThinkPad X1", "PF-12345"},
        {"Desktop", nullptr, "0123456789abcdef\n", "Desktop", "0123456789abcdef"},
        {"Desktop", "  \n", "feed\n", "Desktop", "feed"}, // a blank firmware serial
        {nullptr, nullptr, nullptr, "", ""},
    };
    for (const Case& c : cases) {
        // A new root for each row, so no file of an earlier row can answer for one that is null
        // here.
        QTemporaryDir root;
        if (c.productName)
            write(root.path(), "/sys/class/dmi/id/product_name", c.productName);
        if (c.productSerial)
            write(root.path(), "/sys/class/dmi/id/product_serial", c.productSerial);
        if (c.machineId)
            write(root.path(), "/etc/machine-id", c.machineId);
        const pvl::LinuxSystemInformation info(root.path());
        EXPECT_EQ(info.model(), c.model);
        EXPECT_EQ(info.serialNumber(), c.serial);
        // The same version is expected in each row, whichever files exist.
        EXPECT_EQ(info.version(), (pvl::SystemVersion{10, 15, 7}));
    }
}

TEST(SystemInformationTest, DistributionIsThePrettyNameOfOsRelease)
{
    struct Case
    {
        const char* etc; // null: no /etc/os-release
        const char* usrLib; // null: no /usr/lib/os-release
        const char* distribution;
    };
    // The C++ escapes hide the shell ones: the fourth row's file holds "Say \"hi\" \$5" and yields
    // Say "hi" $5. Double quotes, single quotes and a bare value with an escaped blank are all
    // covered, and an empty name counts like a missing one.
    const Case cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n", nullptr,
         "Debian GNU/Linux 12 (bookworm)"},
        {"PRETTY_NAME='Fedora Linux 39 (Workstation Edition)'\n", nullptr, "Fedora Linux 39 (Workstation Edition)"},
        {"PRETTY_NAME=Arch\\ Linux\n", nullptr, "Arch Linux"},
        // Shell escapes within double quotes; a line that only begins like the key is another key.
        {"PRETTY_NAME_EXTRA=\"x\"\nPRETTY_NAME=\"Say \\\"hi\\\" \\$5\"\n", nullptr, "Say \"hi\" $5"},
        // The first file that exists counts, even without the name: the default then.
        {"NAME=Minimal\n", "PRETTY_NAME=\"Other\"\n", "Linux"},
        {"PRETTY_NAME=\"\"\n", nullptr, "Linux"},
        {nullptr, "PRETTY_NAME=\"Ubuntu 22.04.4 LTS\"\n", "Ubuntu 22.04.4 LTS"},
        {nullptr, nullptr, "Linux"},
    };
    for (const Case& c : cases) {
        QTemporaryDir root;
        if (c.etc)
            write(root.path(), "/etc/os-release", c.etc);
        if (c.usrLib)
            write(root.path(), "/usr/lib/os-release", c.usrLib);
        EXPECT_EQ(pvl::LinuxSystemInformation(root.path()).distribution(), c.distribution) << (c.etc ? c.etc : "");
    }
}

TEST(SystemInformationTest, KernelIsTheOneUnameReports)
{
    // The kernel's name, release and machine type, as uname(1) prints them.
    const PvlToolRun uname = pvlRunTool("uname", {"-srm"});
    ASSERT_TRUE(uname.ok()) << uname.describe();
    const QStringList words = uname.output().split(' ');
    // Guards the indexing below, where a text such as "Linux 6.1.0 x86_64" becomes "Linux 6.1.0
    // (x86_64)".
    ASSERT_EQ(words.size(), 3);
    EXPECT_EQ(pvl::LinuxSystemInformation().kernel(), QString("%1 %2 (%3)").arg(words[0], words[1], words[2]));
}

} // namespace
