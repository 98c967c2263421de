// The application resolver of the choosers over files the test writes: desktop entries
// in the user's and the system's data folders, application bundles with an Info.plist,
// plain paths and file URLs alike, and what unreadable files give.

#include "PvlTest.h"

#include "platform/desktop/AppResolver.h"
#include "platform/desktop/DesktopEntries.h"
#include "platform/plist/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QUrl>

namespace {

// The fixture keeps everything on disk and in the environment: the tests write files below the
// test home, and the static AppResolver functions are then asked about them. No resolver object is
// held between calls.
class AppResolverTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        system = homePath() + "/system-data";
        // The folder is named here but not created, so each test decides whether system data
        // exists. The app chooser test depends on that.
        qputenv("XDG_DATA_DIRS", system.toLocal8Bit());
        // This is read, not set, so it needs a value once PvlTest::SetUp has run. With the
        // variable unset, the string would be empty and the user entries would be written to
        // "/applications".
        user = qEnvironmentVariable("XDG_DATA_HOME");
    }
    void TearDown() override
    {
        // The environment belongs to the whole process, so without this the override would reach
        // later tests that do not use this fixture.
        qunsetenv("XDG_DATA_DIRS");
        PvlTest::TearDown();
    }
    // Missing parent folders are created, and WriteOnly truncates a file that exists, so a second
    // write replaces the first. The file is flushed and closed when f leaves scope, before the
    // caller can read it. A failed open fails the test but does not stop it.
    static QString write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    static QString entry(const QString& path, const char* type = "Application", const char* name = "Editor")
    {
        return write(path, QByteArray("[Desktop Entry]\nType=") + type + "\nName=" + name + "\nExec=editor %F\n");
    }
    // The name includes the ".app" ending, and the returned path is the bundle folder, not the
    // Info.plist inside it.
    QString bundle(const QString& name, const QVariantMap& info)
    {
        const QString path = homePath() + "/Apps/" + name;
        QDir().mkpath(path + "/Contents");
        EXPECT_TRUE(pvl::PropertyList::writeFile(path + "/Contents/Info.plist", info));
        return path;
    }

    QString user;
    QString system;
};

} // namespace

TEST_F(AppResolverTest, DesktopEntriesGiveTheirDesktopFileIds)
{
    // The id comes from the path below the applications folder, with a dash for each slash:
    // "kde/org.example.Editor.desktop" gives "kde-org.example.Editor". Outside such a folder only
    // the file name counts, as with "tool" below.
    const QString nested = entry(user + "/applications/kde/org.example.Editor.desktop");
    const QString systemEntry = entry(system + "/applications/org.example.Viewer.desktop");
    const QString elsewhere = entry(homePath() + "/Downloads/tool.desktop");
    // This entry and the next lie in a proper folder with a proper ending, so their empty ids must
    // come from the contents: a type other than Application, and keys without a group header.
    const QString link = entry(user + "/applications/site.desktop", "Link");
    const QString noGroup = write(user + "/applications/broken.desktop", "Type=Application\n");

    const std::pair<QString, QString> cases[] = {
        {nested, "kde-org.example.Editor"},
        {QUrl::fromLocalFile(nested).toString(), "kde-org.example.Editor"},
        {systemEntry, "org.example.Viewer"},
        {elsewhere, "tool"},
        {link, ""},
        {noGroup, ""},
        {user + "/applications/missing.desktop", ""},
    };
    for (const auto& [path, id] : cases)
        EXPECT_EQ(pvl::AppResolver::bundleIdentifierForPath(path), id) << path.toStdString();
    // The name is the entry's Name key, here the helper's default, and not taken from the file
    // name.
    EXPECT_EQ(pvl::AppResolver::displayNameForPath(systemEntry), "Editor");
    EXPECT_EQ(pvl::DesktopEntries::applicationFolders().value(0), user + "/applications");
}

TEST_F(AppResolverTest, BundlesGiveTheirIdentifierFromPathsAndFileUrls)
{
    // The space makes the plain path and the encoded URL differ ("My App.app" against
    // "My%20App.app"), so the URL cases also test the decoding.
    const QString app =
        bundle("My App.app", {{"CFBundleIdentifier", "org.example.MyApp"}, {"CFBundleDisplayName", "My Application"}});
    // A number as identifier must give an empty id, not "42". With no CFBundleDisplayName, the
    // shown name falls back to CFBundleName.
    const QString numeric = bundle("Numeric.app", {{"CFBundleIdentifier", 42}, {"CFBundleName", "Numeric"}});
    const QString garbage = homePath() + "/Apps/Garbage.app";
    write(garbage + "/Contents/Info.plist", "not a property list");
    const QString list = homePath() + "/Apps/List.app";
    QDir().mkpath(list + "/Contents");
    // This is a valid property list, but its root is an array, so there is no key to look up.
    pvl::PropertyList::writeFile(list + "/Contents/Info.plist", QVariantList{1, 2});
    const QString empty = homePath() + "/Apps/Empty.app";
    QDir().mkpath(empty);

    // A file URL counts as local with an empty host or "localhost"; another host gives nothing,
    // even though the path part exists on this machine.
    const std::pair<QString, QString> cases[] = {
        {app, "org.example.MyApp"},
        {app + "/", "org.example.MyApp"},
        {QUrl::fromLocalFile(app).toString(QUrl::FullyEncoded), "org.example.MyApp"},
        {QUrl::fromLocalFile(app).toString(QUrl::FullyEncoded) + "/", "org.example.MyApp"},
        {"file://localhost" + QUrl::fromLocalFile(app).path(QUrl::FullyEncoded), "org.example.MyApp"},
        {"file://otherhost" + QUrl::fromLocalFile(app).path(QUrl::FullyEncoded), ""},
        {"https://example.org/My%20App.app", ""},
        {numeric, ""},
        {garbage, ""},
        {list, ""},
        {empty, ""},
        {homePath() + "/Apps/Missing.app", ""},
        {"", ""},
    };
    for (const auto& [path, id] : cases)
        EXPECT_EQ(pvl::AppResolver::bundleIdentifierForPath(path), id) << path.toStdString();
    EXPECT_EQ(pvl::AppResolver::displayNameForPath(app), "My Application");
    EXPECT_EQ(pvl::AppResolver::displayNameForPath(numeric), "Numeric");
    EXPECT_EQ(pvl::AppResolver::localPath("file:///opt/My%20App.app"), "/opt/My App.app");
}

TEST_F(AppResolverTest, TheAppChooserStartsInTheFirstApplicationFolderThatExists)
{
    QDir().mkpath(system + "/applications");
    pvl::OpenPanelRequest panel = pvl::AppResolver::applicationOpenPanel();
    EXPECT_EQ(panel.directory, system + "/applications");
    EXPECT_EQ(panel.allowedFileTypes, (QStringList{"desktop", "app"}));
    EXPECT_FALSE(panel.allowsMultipleSelection);
    // Creating the user's folder changes the next answer, so the folder must be looked up on each
    // request and not remembered from the first.
    QDir().mkpath(user + "/applications");
    EXPECT_EQ(pvl::AppResolver::applicationOpenPanel().directory, user + "/applications");
}

TEST_F(AppResolverTest, TheFileManagerRowIsTheDesktopsFileManager)
{
    const QString config = homePath() + "/system-config";
    qputenv("XDG_CONFIG_DIRS", config.toLocal8Bit());
    // The variable is a colon-separated list. Its first name, in lower case, gives the "xfce-"
    // prefix of the list file in the last step.
    qputenv("XDG_CURRENT_DESKTOP", "XFCE:GNOME");
    const QString userConfig = qEnvironmentVariable("XDG_CONFIG_HOME");
    const char* finder = pvl::AppResolver::kFileManagerIdentifier;
    // Three file managers are installed before the first check, which still expects an empty id:
    // being installed is not enough without an association for inode/directory.
    entry(system + "/applications/org.gnome.Nautilus.desktop", "Application", "Files");
    entry(system + "/applications/thunar.desktop", "Application", "Thunar File Manager");
    entry(user + "/applications/pcmanfm.desktop", "Application", "PCManFM");

    // Nothing installed says who opens folders: the row says what it is, never the
    // stored name of another desktop's file manager.
    EXPECT_EQ(pvl::AppResolver::desktopIdentifier(finder), "");
    EXPECT_EQ(pvl::AppResolver::shownName(finder, "Finder"), "File Manager");

    // Steps from the weakest source to the strongest; each later one wins.
    const struct
    {
        QString file;
        QByteArray contents;
        const char* id;
        const char* name;
    } steps[] = {
        // What the packages declare; the first installed one they list.
        {system + "/applications/mimeinfo.cache",
         "[MIME Cache]\ninode/directory=gone.desktop;org.gnome.Nautilus.desktop;thunar.desktop;\n",
         "org.gnome.Nautilus", "Files"},
        // The system's configured default, then the general user default.
        {config + "/mimeapps.list", "[Default Applications]\ninode/directory=thunar.desktop\n", "thunar",
         "Thunar File Manager"},
        // Another group's entry does not count.
        {userConfig + "/mimeapps.list",
         "[Added Associations]\ninode/directory=pcmanfm.desktop;\n[Default Applications]\ntext/plain=pcmanfm.desktop\n",
         "thunar", "Thunar File Manager"},
        {userConfig + "/mimeapps.list", "[Default Applications]\ninode/directory=missing.desktop;pcmanfm.desktop\n",
         "pcmanfm", "PCManFM"},
        // The desktop's own list before the general one.
        {userConfig + "/xfce-mimeapps.list", "[Default Applications]\ninode/directory=thunar.desktop\n", "thunar",
         "Thunar File Manager"},
    };
    // Files from earlier steps stay in place, so each step must win over them, and reordering the
    // steps would change the expected ids. Names without an installed entry are skipped:
    // "gone.desktop" gives way to Nautilus, and "missing.desktop" to pcmanfm.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.file.toStdString());
        write(s.file, s.contents);
        EXPECT_EQ(pvl::AppResolver::desktopIdentifier(finder), s.id);
        EXPECT_EQ(pvl::AppResolver::shownName(finder, "Finder"), s.name);
    }
    // The identifier is matched as stored rows spell it; other rows are untouched.
    EXPECT_EQ(pvl::AppResolver::desktopIdentifier("COM.apple.Finder"), "thunar");
    EXPECT_EQ(pvl::AppResolver::desktopIdentifier("org.example.Editor"), "org.example.Editor");
    // For an ordinary row the stored name is passed through, whereas the file manager row above
    // ignores the "Finder" it was given.
    EXPECT_EQ(pvl::AppResolver::shownName("org.example.Editor", "My Editor"), "My Editor");
    // TearDown does not clear these two. The checks above are all EXPECT, which continue after a
    // failure; an ASSERT would return early and leave both set for later tests.
    qunsetenv("XDG_CONFIG_DIRS");
    qunsetenv("XDG_CURRENT_DESKTOP");
}
