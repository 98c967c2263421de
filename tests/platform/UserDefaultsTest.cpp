/*
 * Checks how settings are converted on reading, layered, announced and saved to property list
 * files, and which folders they use. A change is seen at once in the object that made it but
 * reaches the file only through synchronize() or after some time has passed on the test clock.
 * Tests that make a further UserDefaults on the same file therefore save first and use the new
 * object as a later start of the program.
 */
#include "PvlTest.h"

#include "platform/core/Paths.h"
#include "platform/plist/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace pvl;

class UserDefaultsTest : public PvlTest
{ };

TEST_F(UserDefaultsTest, TypedReadsOfAbsentAndPresentValues)
{
    // One stored value and what each typed read makes of it. Reads never fail: what cannot be
    // converted gives false, 0 or an empty text, as the list row shows. Fractions are cut, so 2.75
    // reads as 2, and "YES" is true although its number is 0.
    struct Case
    {
        QVariant value;
        bool b;
        qint64 i;
        double d;
        QString s;
    };
    const std::vector<Case> cases = {
        {QVariant(), false, 0, 0, ""},       {true, true, 1, 1, "1"},
        {false, false, 0, 0, "0"},           {qint64(7), true, 7, 7, "7"},
        {2.75, true, 2, 2.75, "2.75"},       {QString("YES"), true, 0, 0, "YES"},
        {QString("12"), true, 12, 12, "12"}, {QString("abc"), false, 0, 0, "abc"},
        {QVariantList{1}, false, 0, 0, ""},
    };
    for (const auto& c : cases) {
        // All rows reuse one key. The invalid value of the first row leaves it reading like an
        // absent key.
        defaults->setObject("k", c.value);
        SCOPED_TRACE(c.value.toString().toStdString());
        EXPECT_EQ(defaults->boolForKey("k"), c.b);
        EXPECT_EQ(defaults->integerForKey("k"), c.i);
        EXPECT_DOUBLE_EQ(defaults->doubleForKey("k"), c.d);
        EXPECT_EQ(defaults->stringForKey("k"), c.s);
    }
    EXPECT_TRUE(defaults->arrayForKey("missing").isEmpty());
    EXPECT_TRUE(defaults->dictionaryForKey("missing").isEmpty());
}

TEST_F(UserDefaultsTest, PersistentValueOverridesGlobalWhichOverridesRegistered)
{
    // The global file is in place before d is made, so d finds it from the start.
    PropertyList::writeFile(Paths::configDirectory() + "/.GlobalPreferences.plist",
                            QVariantMap{{"g", "global"}, {"both", "global"}});
    UserDefaults d;
    d.registerDefaults({{"g", "registered"}, {"both", "registered"}, {"r", "registered"}});
    d.setObject("both", "persistent");
    EXPECT_EQ(d.stringForKey("r"), "registered");
    EXPECT_EQ(d.stringForKey("g"), "global");
    EXPECT_EQ(d.stringForKey("both"), "persistent");
    // Removing takes away only the persistent value, and the global one below it shows through
    // again.
    d.removeObjectForKey("both");
    EXPECT_EQ(d.stringForKey("both"), "global");
    // Registered values are fallbacks held apart from the persistent ones, so they do not end up
    // among the settings to be saved.
    EXPECT_FALSE(d.persistentDomain().contains("r"));
}

TEST_F(UserDefaultsTest, ValuesSurviveReopeningWithEveryKind)
{
    // The values are picked for what a file format could lose: a letter outside ASCII, a number
    // too large for 32 bits, and bytes that begin with a zero, which is why their length of 3 is
    // given.
    const QVariantMap values{
        {"string", "héllo"},
        {"int", qint64(-5)},
        {"big", qint64(1) << 40},
        {"double", 0.125},
        {"bool", true},
        {"data", QByteArray("\x00\x01\xff", 3)},
        {"array", QVariantList{1, "two", QVariantMap{{"three", 3.5}}}},
        {"dict", QVariantMap{{"nested", QVariantList{}}}},
    };
    for (auto it = values.begin(); it != values.end(); ++it)
        defaults->setObject(it.key(), it.value());
    // The reopened object below reads the file, so the changes have to be written by now.
    ASSERT_TRUE(defaults->synchronize());

    UserDefaults reopened;
    for (auto it = values.begin(); it != values.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_EQ(reopened.objectForKey(it.key()), it.value());
    }
}

// A settings file that cannot be read as settings is moved aside, never written over:
// the program starts with the defaults and the file's content is still there.
TEST_F(UserDefaultsTest, DamagedFileIsKeptBesideTheNewOne)
{
    const QString path = Paths::configDirectory() + "/damaged.plist";
    // The stamp can be worked out once for the whole test because the test clock stands still
    // until it is advanced.
    const QString stamp = clock.currentDateTime().toUTC().toString("yyyyMMdd-HHmmss");
    // A well-formed property list whose top level is an array, so it parses but cannot serve as
    // settings.
    const QByteArray array = PropertyList::serialize(QVariantList{1, 2}, PropertyList::Format::Xml);
    struct Case
    {
        const char* name;
        QByteArray content;
    };
    const Case cases[] = {
        {"not a property list", "<?xml version=\"1.0\"?><plist><dict><key>a</key><str"},
        {"a list instead of settings", array},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the copy left by the previous row. The stamp is the same, so the name would
        // otherwise be taken and the new copy would get a number at its end.
        QDir(Paths::configDirectory()).removeRecursively();
        QDir().mkpath(Paths::configDirectory());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        // Closing flushes the content to disk before UserDefaults reads it.
        f.close();
        UserDefaults d(path);
        EXPECT_TRUE(d.persistentDomain().isEmpty());
        const QString copy = d.damagedFileCopy();
        EXPECT_EQ(copy, path + ".damaged-" + stamp);
        QFile kept(copy);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), c.content);
        // Saving new settings must create a fresh file at the original path and leave the copy as
        // it was, which is read again below.
        d.setBool("PVLNew", true);
        ASSERT_TRUE(d.synchronize());
        EXPECT_EQ(PropertyList::readFile(path).toMap().value("PVLNew"), QVariant(true));
        kept.seek(0);
        EXPECT_EQ(kept.readAll(), c.content);
        EXPECT_TRUE(UserDefaults(path).damagedFileCopy().isEmpty()) << "the new file is sound";
    }
    // A second damage the same second keeps both copies.
    QFile f(path);
    // The copy from the last row is still there under the same stamp, so this one must end in
    // "-2".
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("again");
    f.close();
    EXPECT_EQ(UserDefaults(path).damagedFileCopy(), path + ".damaged-" + stamp + "-2");
    EXPECT_TRUE(defaults->damagedFileCopy().isEmpty());
}

TEST_F(UserDefaultsTest, ChangesReachTheFileShortlyAfterWithoutSynchronize)
{
    defaults->setBool("PVLSomething", true);
    // The change is held back at first; the file appears once a second has passed.
    EXPECT_FALSE(QFileInfo::exists(defaults->persistentPath()));
    advance(1.0);
    ASSERT_TRUE(QFileInfo::exists(defaults->persistentPath()));
    EXPECT_EQ(PropertyList::readFile(defaults->persistentPath()).toMap().value("PVLSomething"), QVariant(true));
}

TEST_F(UserDefaultsTest, EveryChangePostsTheChangeNotification)
{
    QStringList keys;
    center.addObserver(UserDefaults::didChangeNotification, nullptr,
                       [&](const Notification& n) { keys << n.userInfo.value("key").toString(); });
    defaults->setInteger("a", 1);
    defaults->removeObjectForKey("a");
    defaults->registerDefaults({{"b", 2}});
    // Setting and removing post one notification each with the key. Registering posts a single one
    // that names no key, which reads as an empty text.
    EXPECT_EQ(keys, (QStringList{"a", "a", ""}));
}

TEST_F(UserDefaultsTest, PathsFollowTheEnvironment)
{
    EXPECT_EQ(Paths::applicationSupportDirectory(), homePath() + "/.local/share/Pivolan");
    EXPECT_TRUE(QFileInfo(Paths::applicationSupportDirectory()).isDir());
    EXPECT_EQ(Paths::configDirectory(), homePath() + "/.config/Pivolan");
    EXPECT_EQ(Paths::temporaryDirectory(), homePath() + "/tmp");
}

// Without $TMPDIR the program's temporary files stay in the user's own runtime folder,
// not in /tmp where other users and other running copies meet.
TEST_F(UserDefaultsTest, TemporaryFilesStayInTheUsersRuntimeFolder)
{
    // The environment belongs to the whole process, so both variables are saved here and put back
    // at the end for the tests that follow.
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedTmp = qgetenv("TMPDIR");
    const QString runtime = homePath() + "/run";
    ASSERT_TRUE(QDir().mkpath(runtime));
    qunsetenv("TMPDIR");
    struct Case {
        QByteArray runtimeDir;
        QString expected;
    };
    // The runtime folder counts only if it exists: a path to a missing folder gives /tmp, just as
    // an unset variable does.
    for (const Case& c : {Case{QFile::encodeName(runtime), runtime}, Case{QFile::encodeName(homePath() + "/missing"), "/tmp"},
                          Case{QByteArray(), "/tmp"}}) {
        SCOPED_TRACE(c.runtimeDir.constData());
        if (c.runtimeDir.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", c.runtimeDir);
        EXPECT_EQ(Paths::temporaryDirectory(), c.expected);
    }
    qputenv("TMPDIR", savedTmp);
    if (savedRuntime.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
}

TEST(PropertyListTest, XmlAndBinaryRoundTripAndBadInputIsRejected)
{
    // The date is a whole number of seconds, since dates in XML property lists carry no fraction.
    const QVariantMap v{{"a", QVariantList{qint64(-1), 1.5, false, QString("x")}},
                        {"d", QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC)}};
    for (auto f : {PropertyList::Format::Xml, PropertyList::Format::Binary}) {
        bool ok = false;
        EXPECT_EQ(PropertyList::parse(PropertyList::serialize(v, f), &ok), QVariant(v));
        EXPECT_TRUE(ok);
    }
    // Starts as true so that the check below proves that parse() cleared it; the loop above starts
    // from false for the same reason.
    bool ok = true;
    EXPECT_FALSE(PropertyList::parse("not a plist", &ok).isValid());
    EXPECT_FALSE(ok);
}
