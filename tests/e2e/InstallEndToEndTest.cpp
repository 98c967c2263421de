// End to end, the install: `cmake --install` of this build into a temporary prefix puts
// the program, its helpers and the desktop's files in their folders; the installed
// program starts on an X display (Xvfb with openbox), finds its helpers, and writes into
// the user's folders the same entries as the install did. A prefix that cannot be written
// stops the install with a message that says so.

#include "ProgramUnderTest.h"
#include "PvlXDisplayFixture.h"

#include <QDBusConnection>

namespace {

const QString kCmake = PVL_CMAKE_COMMAND;
const QString kBuildDir = PVL_BUILD_DIR;

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing: " + path.toUtf8() + ")");
}

class InstallEndToEndTest : public ::testing::Test
{
protected:
    // Installs this build into prefix; the exit status, and the output with the errors.
    static int install(const QString& prefix, QString* output)
    {
        int status = -1;
        *output = ProgramUnderTest::runTool(QProcessEnvironment::systemEnvironment(), kCmake,
                                            {"--install", kBuildDir, "--prefix", prefix}, {}, &status, true);
        return status;
    }

    QTemporaryDir prefixes;
};

TEST_F(InstallEndToEndTest, TheInstalledProgramRunsWithItsHelpersAndDesktopFiles)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
    const QString prefix = prefixes.path() + "/usr";
    QString output;
    ASSERT_EQ(install(prefix, &output), 0) << output.toStdString();

    const QString program = prefix + "/bin/pivolan";
    const QString runner = prefix + "/libexec/pivolan/pivolan-script-runner";
    const QString relaunch = prefix + "/libexec/pivolan/pivolan-relaunch";
    for (const QString& executable : {program, runner, relaunch})
        EXPECT_TRUE(QFileInfo(executable).isExecutable()) << executable.toStdString();
    // The web module the program loads when its first web window opens.
    EXPECT_TRUE(QFileInfo(prefix + "/libexec/pivolan/libpivolan-web.so").isFile());
    const QString entry = prefix + "/share/applications/com.diduzuro.Pivolan.desktop";
    const QString autostart = prefix + "/etc/xdg/autostart/com.diduzuro.Pivolan.desktop";
    for (const QString& file :
         {entry, autostart, prefix + "/share/icons/hicolor/scalable/apps/com.diduzuro.Pivolan.svg",
          prefix + "/share/mime/packages/com.diduzuro.Pivolan.xml"})
        EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
    EXPECT_TRUE(contentOf(autostart).contains("\nExec=" + program.toUtf8() + " --autostart\n"))
        << contentOf(autostart).toStdString();
    EXPECT_TRUE(contentOf(entry).contains("\nIcon=com.diduzuro.Pivolan\n"));

    // The installed program answers --version.
    int status = -1;
    const QString version =
        ProgramUnderTest::runTool(QProcessEnvironment::systemEnvironment(), program, {"--version"}, {}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(version, "Pivolan " PVL_VERSION "\n");

    // It starts on a display and runs its relaunch helper from the helpers' folder.
    PvlXDisplay display;
    ASSERT_TRUE(display.start()) << display.error().toStdString();
    ProgramUnderTest pivolan;
    pivolan.program = program;
    QProcess* running = pivolan.startOnDisplay(display.name());
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        return !pivolan.logLines().filter("DIDLaunch END").isEmpty() || running->state() == QProcess::NotRunning;
    })) << pivolan.logLines().join('\n').toStdString();
    EXPECT_EQ(pivolan.logLines().filter("desktop: X11 display " + display.name()).size(), 1);
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        const QList<qint64> helpers = pivolan.table.applicationProcesses("com.diduzuro.PVLRelaunch");
        return helpers.size() == 1 &&
            QFileInfo(QString("/proc/%1/exe").arg(helpers.first())).symLinkTarget() ==
            QFileInfo(relaunch).canonicalFilePath();
    }));

    // What it writes into the user's folders is what the install put into the system's.
    const QString userEntry = pivolan.dataHome() + "/applications/com.diduzuro.Pivolan.desktop";
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return contentOf(userEntry).contains("x-scheme-handler/pvl;"); }));
    EXPECT_EQ(contentOf(userEntry), contentOf(entry));
    EXPECT_EQ(contentOf(pivolan.dataHome() + "/mime/packages/com.diduzuro.Pivolan.xml"),
              contentOf(prefix + "/share/mime/packages/com.diduzuro.Pivolan.xml"));
    for (const char* service : {"com.diduzuro.PivolanScriptRunner", "com.diduzuro.PivolanAppleScriptRunner",
                                "com.diduzuro.PivolanShellScriptRunner"}) {
        const QString name = QString("/dbus-1/services/%1.service").arg(service);
        const QByteArray installed = contentOf(prefix + "/share" + name);
        EXPECT_TRUE(installed.contains("Exec='" + runner.toUtf8() + "' --service ")) << installed.toStdString();
        EXPECT_EQ(contentOf(pivolan.dataHome() + name), installed) << service;
    }
    EXPECT_EQ(running->state(), QProcess::Running);
    pivolan.endAll();
    display.stop();
}

TEST_F(InstallEndToEndTest, APrefixThatCannotBeWrittenIsNamedWithWhatToDo)
{
    // A file where the prefix's folder would be: nobody, root included, can create it.
    QFile blocker(prefixes.path() + "/not-a-folder");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString prefix = blocker.fileName() + "/usr";
    QString output;
    EXPECT_NE(install(prefix, &output), 0);
    EXPECT_TRUE(output.contains("Cannot write to the install prefix " + prefix)) << output.toStdString();
    EXPECT_TRUE(output.contains("--prefix")) << output.toStdString();
    // Nothing was copied before the check.
    EXPECT_FALSE(output.contains("Installing:")) << output.toStdString();
}

} // namespace
