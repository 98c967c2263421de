/*
 * Checks PVLLoginItems against real .desktop files in an autostart folder below the fixture's home
 * path. The launchOnStartup default says whether an entry should exist, and the program path given
 * to the constructor decides which entry counts as this copy's own. The tests put other entries
 * beside it, call synchronizeLoginItem() and compare the folder's listing. The state lies in the
 * files, so separate PVLLoginItems objects see the same result.
 */
#include "StartupTestSupport.h"

#include "app/startup/PVLLoginItems.h"

#include <QProcess>
#include <QStandardPaths>

// The login item as an XDG autostart entry.
class StartupLoginItemsTest : public StartupTest
{
protected:
    QString autostart() const { return homePath() + "/.config/autostart"; }
    PVLLoginItems items(const QString& program = "/opt/Pivolan/bin/pivolan") const
    {
        return PVLLoginItems(autostart(), program);
    }
    void writeEntry(const QString& fileName, const QString& text)
    {
        QDir().mkpath(autostart());
        QFile f(autostart() + "/" + fileName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    // Sorted by name, so lists can be compared directly; a folder that does not exist gives an
    // empty list.
    QStringList entries() const { return QDir(autostart()).entryList({"*.desktop"}, QDir::Files, QDir::Name); }
};

TEST_F(StartupLoginItemsTest, SynchronisationFollowsTheSetting)
{
    const auto mine = items();
    defaults->setBool("launchOnStartup", true);
    mine.synchronizeLoginItem();
    // The second run must leave the single entry as it is.
    mine.synchronizeLoginItem();
    EXPECT_EQ(entries(), QStringList{"com.diduzuro.Pivolan.desktop"});
    EXPECT_TRUE(mine.isLoginItem());
    // The entry is there, but it starts a program at another path.
    EXPECT_FALSE(items("/elsewhere/pivolan").isLoginItem());

    // Off: every entry of this program goes, duplicates too.
    writeEntry("pivolan-copy.desktop", PVLLoginItems::desktopEntryText("/opt/Pivolan/bin/pivolan"));
    defaults->setBool("launchOnStartup", false);
    mine.synchronizeLoginItem();
    EXPECT_EQ(entries(), QStringList{});
    EXPECT_FALSE(mine.isLoginItem());
}

TEST_F(StartupLoginItemsTest, CleanUpTouchesOnlyTheProgramsOwnEntries)
{
    // Another copy of the program elsewhere, and entries of other programs that merely
    // mention the name.
    writeEntry("com.diduzuro.Pivolan.desktop", PVLLoginItems::desktopEntryText("/home/u/Old Pivolan/pivolan"));
    writeEntry("pivolan-backup.desktop",
               "[Desktop Entry]\nType=Application\nName=Pivolan backup\nExec=/home/u/Pivolan/backup.sh\n");
    writeEntry("notes.desktop", "[Desktop Entry]\nType=Application\nName=Notes\nExec=notes --open Pivolan\n");
    // The Exec line is exactly this program's, but the marker stands in another group. The entry
    // must survive, so neither the path nor a marker found just anywhere in the file is enough.
    writeEntry("fake.desktop",
               "[Desktop Entry]\nType=Application\nName=X\nExec=/opt/Pivolan/bin/pivolan\n"
               "[Other Group]\nX-Pivolan-LoginItem=true\n");

    // The first round removes the other copy's entry and adds none; the second adds this copy's
    // own. The three foreign files stay through both.
    for (bool setting : {false, true}) {
        SCOPED_TRACE(setting);
        defaults->setBool("launchOnStartup", setting);
        items().synchronizeLoginItem();
        QStringList expected{"fake.desktop", "notes.desktop", "pivolan-backup.desktop"};
        if (setting)
            expected.prepend("com.diduzuro.Pivolan.desktop");
        EXPECT_EQ(entries(), expected);
    }
    EXPECT_TRUE(items().isLoginItem());
    // This copy's own entry is never taken for another copy's.
    items().removeSameAppDifferentPath();
    EXPECT_TRUE(items().isLoginItem());
}

TEST_F(StartupLoginItemsTest, ExecValuesRoundTripAndTheValidatorAcceptsTheEntry)
{
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    ASSERT_FALSE(validator.isEmpty()) << "desktop-file-validate (package desktop-file-utils) is needed";
    // Paths with characters that need care in an Exec value: spaces, quotes, dollar signs,
    // backticks, a backslash and a percent sign. In the last one, "\t" is a real tab, followed by
    // "here".
    const QStringList programs = {
        "/opt/Pivolan/bin/pivolan",
        "/home/u/My Apps/pivolan",
        "/home/u/we\"ird/$HOME/`x`/back\\slash/100%/pivolan",
        "/tmp/tab\there/semi;colon/pivolan",
    };
    for (const QString& program : programs) {
        SCOPED_TRACE(program.toStdString());
        QDir(autostart()).removeRecursively();
        const auto entry = items(program);
        entry.addAppAsLoginItem();
        EXPECT_TRUE(entry.isLoginItem());
        // A path longer by one character must not match, so the whole path is compared after
        // unescaping.
        EXPECT_FALSE(items(program + "x").isLoginItem());

        QProcess p;
        p.start(validator, {autostart() + "/com.diduzuro.Pivolan.desktop"});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString() << p.readAllStandardError().toStdString();
    }
    // An open quote gives no program at all, while an unquoted value ends at the first space and
    // loses its arguments.
    EXPECT_EQ(PVLLoginItems::execProgram("\"unterminated"), QString());
    EXPECT_EQ(PVLLoginItems::execProgram("/usr/bin/x --flag %U"), "/usr/bin/x");
}

TEST_F(StartupLoginItemsTest, AutostartFolderFollowsXdgConfigHome)
{
    EXPECT_EQ(PVLLoginItems::standardAutostartDirectory(), homePath() + "/.config/autostart");
    qputenv("XDG_CONFIG_HOME", (homePath() + "/cfg").toLocal8Bit());
    EXPECT_EQ(PVLLoginItems::standardAutostartDirectory(), homePath() + "/cfg/autostart");
    // A relative value is ignored and the default below the home folder applies again. The
    // variable is looked up at each call, as the changing results show.
    qputenv("XDG_CONFIG_HOME", "relative/path");
    EXPECT_EQ(PVLLoginItems::standardAutostartDirectory(), homePath() + "/.config/autostart");
}

TEST_F(StartupLoginItemsTest, UnusableFolderChangesNothing)
{
    // The autostart folder's place is taken by a file.
    QFile blocker(autostart());
    // Opening creates an empty file at the folder's path, so neither the folder nor an entry in it
    // can be made.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    defaults->setBool("launchOnStartup", true);
    items().synchronizeLoginItem();
    EXPECT_FALSE(items().isLoginItem());
    // The file in the way must be left there, not replaced by a folder.
    EXPECT_TRUE(QFileInfo(autostart()).isFile());
}
