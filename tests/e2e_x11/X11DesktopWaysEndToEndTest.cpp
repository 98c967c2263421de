// End to end on a real X display (Xvfb, openbox): actions that go the Linux desktop's
// own ways, fired from outside (dbus-send posts the notification of a named trigger) and
// checked from outside.
// - "Paste custom text" pastes with the chord of the application in front: a GTK text
//   view takes Control+V and prints its text; a stock xterm, which has no key for the
//   CLIPBOARD, gets Shift+Insert with the text in PRIMARY, and runs cat into a file.
// - "Hide All Windows" iconifies the windows of every other application (xprop WM_STATE).
// - "Launch Application / Open File" with an attached desktop entry opens the entry as
//   text, in the default application for text of the test's own mimeapps.list, and never
//   runs it: the file its Exec line would touch is never made.
// - A "Window Title" condition holds for an xterm, which has no accessibility, by the
//   title the window manager publishes: the row that runs when the condition's group
//   comes true pastes into the xterm with that title, and nothing reaches one with
//   another title.

#include "../e2e/ProgramStore.h"
#include "PvlTextClients.h"

#include "dispatch/PVLActivationGroups.h"
#include "model/PVLFile.h"
#include "platform/predicate/Predicate.h"

#include <QDBusConnection>
#include <QFile>
#include <QStandardPaths>

namespace {

constexpr qint64 kNamedTrigger = 607;
constexpr qint64 kPasteCustomText = 118;
constexpr qint64 kHideAllWindows = 50;
constexpr qint64 kOpenPath = 49;
constexpr qint64 kConditionGroupMode = 3;
constexpr qint64 kGroupEntered = 654;

class X11DesktopWaysEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pivolan.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        for (const char* tool : {"xdotool", "xprop", "xterm", "dbus-send"})
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is listed in scripts/common.sh";
        ASSERT_TRUE(display.start()) << display.error().toStdString();
    }
    void TearDown() override
    {
        pivolan.endAll();
        display.stop();
    }

    static bool fire(const QString& name)
    {
        return QProcess::execute("dbus-send", {"--session", "--type=signal", "/",
                                               "org.pivolan.DistributedNotification.Posted", "string:" + name,
                                               "string:", "string:{}"}) == 0;
    }
    QString focusedWindow(const QString& name) { return pvlFocusWindowNamed(display, name); }
    // A stock xterm with the title, whose cat writes what reaches it into the file.
    QProcess* catTerm(const QString& title, const QString& file, const QString& geometry = "60x10+300+300")
    {
        return display.startClient("xterm", {"-T", title, "-geometry", geometry, "-e", "sh", "-c",
                                             "stty -icanon -echo; exec cat > \"$0\"", file});
    }
    static QString contents(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    bool iconic(const QString& window)
    {
        return display.run("xprop", {"-id", window, "WM_STATE"}).value_or("").contains("Iconic");
    }
    std::string log() const { return pivolan.logLines().join('\n').toStdString(); }

    PvlXDisplay display;
    ProgramUnderTest pivolan;
};

TEST_F(X11DesktopWaysEndToEndTest, CustomTextPastesIntoAGtkTextViewAndIntoXterm)
{
    pvlWriteProgramStore(pivolan, [](pvl::ObjectContext& store, Preset* master, APP* global) {
        PvlRows::addNamedTrigger(store, global, master, kNamedTrigger, "PivolanE2E.Paste", kPasteCustomText)
            ->setLaunchPath("pasted words");
    });
    QProcess* running = pvlLaunchProgramOnDisplay(pivolan, display);
    ASSERT_TRUE(running) << log();

    QProcess* view = display.startClient("/usr/bin/python3", {"-c", kPvlGtkTextViewScript, "pvl paste view"});
    ASSERT_TRUE(view);
    ASSERT_FALSE(focusedWindow("^pvl paste view$").isEmpty());
    ASSERT_TRUE(fire("PivolanE2E.Paste"));
    QString printed;
    EXPECT_TRUE(pvlWaitUntil([&] {
        printed += QString::fromUtf8(view->readAllStandardOutput());
        return printed.contains("\"pasted words\"");
    })) << printed.toStdString()
        << log();

    const QString received = pivolan.home.path() + "/received";
    ASSERT_TRUE(catTerm("pvl paste term", received));
    ASSERT_FALSE(focusedWindow("^pvl paste term$").isEmpty());
    ASSERT_TRUE(fire("PivolanE2E.Paste"));
    EXPECT_TRUE(pvlWaitUntil([&] { return contents(received) == "pasted words"; }))
        << contents(received).toStdString() << "\n"
        << log();
    EXPECT_EQ(running->state(), QProcess::Running);
}

TEST_F(X11DesktopWaysEndToEndTest, HideAllWindowsIconifiesXtermAndAGtkWindow)
{
    pvlWriteProgramStore(pivolan, [](pvl::ObjectContext& store, Preset* master, APP* global) {
        PvlRows::addNamedTrigger(store, global, master, kNamedTrigger, "PivolanE2E.HideAll", kHideAllWindows);
    });
    QProcess* running = pvlLaunchProgramOnDisplay(pivolan, display);
    ASSERT_TRUE(running) << log();
    ASSERT_TRUE(display.startClient("/usr/bin/python3", {"-c", kPvlGtkTextViewScript, "pvl gtk window"}));
    const QString gtk = focusedWindow("^pvl gtk window$");
    ASSERT_FALSE(gtk.isEmpty());
    ASSERT_TRUE(catTerm("pvl hidden term", pivolan.home.path() + "/unused"));
    const QString term = focusedWindow("^pvl hidden term$");
    ASSERT_FALSE(term.isEmpty());
    ASSERT_FALSE(iconic(gtk) || iconic(term));

    ASSERT_TRUE(fire("PivolanE2E.HideAll"));
    EXPECT_TRUE(pvlWaitUntil([&] { return iconic(gtk) && iconic(term); }))
        << display.run("xprop", {"-id", gtk, "WM_STATE"}).value_or("?").toStdString()
        << display.run("xprop", {"-id", term, "WM_STATE"}).value_or("?").toStdString() << log();
    EXPECT_EQ(running->state(), QProcess::Running);
}

TEST_F(X11DesktopWaysEndToEndTest, AnAttachedDesktopEntryOpensAsTextAndNeverRuns)
{
    // The default application for text: a script that writes down the file it was given.
    const QString viewed = pivolan.home.path() + "/viewed";
    const QString viewer = pivolan.home.path() + "/viewer.sh";
    {
        QFile script(viewer);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n").arg(viewed).toUtf8());
    }
    ASSERT_TRUE(QFile::setPermissions(viewer, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner));
    ASSERT_TRUE(QDir().mkpath(pivolan.dataHome() + "/applications"));
    ASSERT_TRUE(QDir().mkpath(pivolan.configHome()));
    {
        QFile entry(pivolan.dataHome() + "/applications/pvl-text-viewer.desktop");
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=PVL Text Viewer\nExec=%1 %f\n"
                                   "MimeType=text/plain;\n")
                        .arg(viewer)
                        .toUtf8());
        QFile defaults(pivolan.configHome() + "/mimeapps.list");
        ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
        defaults.write("[Default Applications]\ntext/plain=pvl-text-viewer.desktop\n");
    }
    // The entry that comes attached: run, it would make the marker.
    const QString marker = pivolan.home.path() + "/marker";
    const QString name = "pvl-attached-" + QFileInfo(pivolan.home.path()).fileName() + ".desktop";
    pvlWriteProgramStore(pivolan, [&](pvl::ObjectContext& store, Preset* master, APP* global) {
        Gesture* row = PvlRows::addNamedTrigger(store, global, master, kNamedTrigger, "PivolanE2E.Open", kOpenPath);
        row->setLaunchPath("/from/a/preset/" + name);
        PVLFile* file = store.insert<PVLFile>();
        file->setName(name);
        file->setContent(QStringLiteral("[Desktop Entry]\nType=Application\nName=Marker\nExec=touch %1\n")
                             .arg(marker)
                             .toUtf8());
        row->addFilesObject(file);
    });
    QProcess* running = pvlLaunchProgramOnDisplay(pivolan, display);
    ASSERT_TRUE(running) << log();

    ASSERT_TRUE(fire("PivolanE2E.Open"));
    EXPECT_TRUE(pvlWaitUntil([&] { return contents(viewed).endsWith("/" + name); }))
        << contents(viewed).toStdString() << "\n"
        << log();
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_EQ(running->state(), QProcess::Running);
}

TEST_F(X11DesktopWaysEndToEndTest, AWindowTitleConditionHoldsForAnXtermByItsWindowManagerTitle)
{
    // A group whose condition reads the window title, and the row that runs when the
    // condition comes true: a paste into the window.
    pvlWriteProgramStore(pivolan, [](pvl::ObjectContext& store, Preset* master, APP* global) {
        APP* group = PvlRows::addApp(store, "Titled", {master}, "Titled");
        group->setProcessMatchMode(kConditionGroupMode);
        group->setActivationPredicate(PVLActivationGroups::archivedActivationPredicate(
            pvl::Predicate::fromFormat("windowName CONTAINS 'pvl title match'")));
        PvlRows::addNamedTrigger(store, global, master, kGroupEntered, "Titled", kPasteCustomText)
            ->setLaunchPath("title matched");
    });
    QProcess* running = pvlLaunchProgramOnDisplay(pivolan, display);
    ASSERT_TRUE(running) << log();

    // Another title first: the condition does not hold.
    const QString other = pivolan.home.path() + "/other";
    ASSERT_TRUE(catTerm("pvl other term", other, "60x10+20+20"));
    ASSERT_FALSE(focusedWindow("^pvl other term$").isEmpty());
    ASSERT_TRUE(display.run("xdotool", {"type", "--delay", "60", "zz"}));
    EXPECT_TRUE(pvlWaitUntil([&] { return contents(other).contains("zz"); })) << log();
    EXPECT_FALSE(contents(other).contains("title matched"));

    // The xterm with the title in front: the group comes true, its row pastes there.
    const QString matching = pivolan.home.path() + "/matching";
    ASSERT_TRUE(catTerm("pvl title match", matching, "60x10+300+300"));
    ASSERT_FALSE(focusedWindow("^pvl title match$").isEmpty());
    EXPECT_TRUE(pvlWaitUntil([&] { return contents(matching) == "title matched"; }))
        << contents(matching).toStdString() << "\n"
        << log();
    EXPECT_FALSE(contents(other).contains("title matched"));
    EXPECT_EQ(running->state(), QProcess::Running);
}

} // namespace
