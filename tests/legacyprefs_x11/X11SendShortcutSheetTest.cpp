// The send-shortcut-to-app sheet and the application resolver against real peers:
//   - on Xvfb with openbox, `xdotool key ctrl+super+q` typed into the sheet's shortcut
//     field is recorded as "59,55,12" (Control is command, Super is control) and stored in
//     the row on Save; the sheet is drawn on the screen (ImageMagick's import), its shot
//     kept as pivolan-send-shortcut-sheet.png in the temporary folder;
//   - an entry installed by desktop-file-install into a temporary XDG_DATA_HOME resolves
//     to its desktop-file id;
//   - an application bundle whose Info.plist Python's plistlib wrote resolves from its
//     path and from pathlib's file URI.

#include "../forms_x11/FormProbeTest.h"

#include "platform/desktop/AppResolver.h"

#include <QFile>
#include <QUrl>

namespace {

class X11SendShortcutSheetTest : public FormProbeTest
{
protected:
    // Runs a tool without a display; its standard output, or nothing when it failed.
    static std::optional<QString> run(const QString& program, const QStringList& arguments,
                                      const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(program, arguments);
        if (!pvlWaitUntil([&] { return p.state() == QProcess::NotRunning; }, PvlXDisplay::kTimeoutMs)) {
            p.kill();
            p.waitForFinished();
            return std::nullopt;
        }
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return std::nullopt;
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
};

} // namespace

TEST_F(X11SendShortcutSheetTest, TheSheetRecordsCtrlSuperQFromXdotool)
{
    startDisplay({"xdotool", "import"});
    startProbe(QStringLiteral(PVL_SEND_SHORTCUT_PROBE));
    const QStringList sheet = expectLine("sheet");
    ASSERT_EQ(sheet.size(), 5);
    ASSERT_TRUE(display.run("xdotool", {"key", "--clearmodifiers", "ctrl+super+q"}));
    const QStringList recorded = expectLine("recorded");
    ASSERT_EQ(recorded.size(), 3);
    EXPECT_EQ(recorded[1], "59,55,12");
    // The field names the key by the display's keymap.
    EXPECT_TRUE(recorded[2].endsWith("Q")) << recorded[2].toStdString();

    // The sheet is drawn over the window it belongs to: its field, labels and buttons on
    // the light background.
    ASSERT_TRUE(shownDrawn(sheet, QStringLiteral("send-shortcut-sheet")))
        << ink.dark << " dark, " << ink.light << " light in " << sheet.join(' ').toStdString();
    QFile seen(exchange.filePath("sheet.seen"));
    ASSERT_TRUE(seen.open(QIODevice::WriteOnly));
    seen.close();

    const QStringList row = expectLine("row");
    ASSERT_EQ(row.size(), 3);
    EXPECT_EQ(row[1], "59,55,12");
    EXPECT_EQ(row[2], "128");
    ASSERT_TRUE(pvlWaitUntil([&] { return probe->state() == QProcess::NotRunning; }, PvlXDisplay::kTimeoutMs));
    EXPECT_EQ(probe->exitCode(), 0);
}

TEST_F(X11SendShortcutSheetTest, InstalledEntriesAndPlistlibBundlesResolve)
{
    for (const char* tool : {"desktop-file-install", "python3"})
        ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is listed in scripts/common.sh";
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const QByteArray savedHome = qgetenv("XDG_DATA_HOME");
    const QByteArray savedDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_HOME", data.filePath("home").toLocal8Bit());
    qputenv("XDG_DATA_DIRS", data.filePath("none").toLocal8Bit());

    // desktop-file-install validates the entry and installs it under the vendor prefix.
    const QString source = data.filePath("editor.desktop");
    QFile entry(source);
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Example Editor\nExec=true %F\nCategories=Utility;\n");
    entry.close();
    const QString applications = data.filePath("home/applications");
    ASSERT_TRUE(run("desktop-file-install", {"--dir=" + applications, "--vendor=org.example", source}));
    const QString installed = applications + "/org.example-editor.desktop";
    ASSERT_TRUE(QFile::exists(installed));
    EXPECT_EQ(pvl::AppResolver::bundleIdentifierForPath(installed), "org.example-editor");
    EXPECT_EQ(pvl::AppResolver::bundleIdentifierForPath(QUrl::fromLocalFile(installed).toString()),
              "org.example-editor");
    EXPECT_EQ(pvl::AppResolver::displayNameForPath(installed), "Example Editor");

    // A bundle as plistlib writes it (binary), with a blank in its name.
    const QString bundle = data.filePath("Apps/My Tool.app");
    const std::optional<QString> uri = run("python3",
                                           {"-c", R"(
import pathlib, plistlib, sys
app = pathlib.Path(sys.argv[1])
(app / "Contents").mkdir(parents=True)
with open(app / "Contents" / "Info.plist", "wb") as f:
    plistlib.dump({"CFBundleIdentifier": "org.example.MyTool", "CFBundleName": "My Tool"}, f, fmt=plistlib.FMT_BINARY)
print(app.as_uri())
)",
                                            bundle});
    ASSERT_TRUE(uri);
    EXPECT_TRUE(uri->startsWith("file:///")) << uri->toStdString();
    EXPECT_TRUE(uri->contains("My%20Tool.app")) << uri->toStdString();
    EXPECT_EQ(pvl::AppResolver::bundleIdentifierForPath(bundle), "org.example.MyTool");
    EXPECT_EQ(pvl::AppResolver::bundleIdentifierForPath(*uri), "org.example.MyTool");
    EXPECT_EQ(pvl::AppResolver::displayNameForPath(*uri), "My Tool");

    qputenv("XDG_DATA_HOME", savedHome);
    if (savedDirs.isNull())
        qunsetenv("XDG_DATA_DIRS");
    else
        qputenv("XDG_DATA_DIRS", savedDirs);
}
