/*
 * Exercises the state a PivolanAppDelegate keeps by itself: user variables, framework flags, the
 * shortcut recording flag and the counter for trigger ids. Variables live in a temporary and a
 * persistent map; lookups try the temporary one first, and only the persistent one goes to the
 * property list file, once setupPVLVariableStorage has loaded it. Several tests build a second
 * delegate on the same file or store to play a restart, so what it reports can come only from
 * disk. Trigger ids continue from a number kept in the store's metadata, or in the delegate when
 * there is no store.
 */
#include "PvlTest.h"

#include "app/PivolanAppDelegate.h"
#include "model/Gesture.h"
#include "model/PivolanDataModel.h"
#include "platform/plist/PropertyList.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/PersistentStore.h"

#include <QFile>
#include <QProcess>

#include <thread>
#include <vector>

class DelegateStateTest : public PvlTest
{
protected:
    // Runs a Python snippet (plistlib is in its standard library); returns its stdout.
    static QString runPython(const QString& code, const QStringList& args = {})
    {
        // The arguments follow the code after -c, so Python sees the first of them as sys.argv[1].
        // Failures are reported with EXPECT, since ASSERT cannot be used in a function that
        // returns a value.
        QProcess p;
        p.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), code} + args);
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
};

TEST_F(DelegateStateTest, LookupPrefersTemporaryVariables)
{
    PivolanAppDelegate d;
    d.setupPVLVariableStorage();
    d.setPersistentVariable("shared", "persistent");
    d.setPersistentVariable("onlyPersistent", 7);
    // The same name is put in both maps, so the lookup below shows which one wins.
    d.setTempVariable("shared", "temporary");

    EXPECT_EQ(d.variableValueForName("shared").toString(), "temporary");
    EXPECT_EQ(d.variableValueForName("onlyPersistent").toInt(), 7);
    EXPECT_FALSE(d.variableValueForName("nowhere").isValid());

    d.setTempVariable("shared", QVariant()); // removing the temporary uncovers the persistent
    EXPECT_EQ(d.variableValueForName("shared").toString(), "persistent");
}

TEST_F(DelegateStateTest, VariablesFileLifecycle)
{
    const QString path = PivolanAppDelegate::variablesFilePath();
    EXPECT_TRUE(path.endsWith("/Pivolan/pvl_user_variables.plist"));
    {
        PivolanAppDelegate d;
        // Before the storage is set up nothing is written, so an early save cannot
        // replace the file with an empty dictionary.
        EXPECT_FALSE(d.savePersistentVariables());
        EXPECT_FALSE(QFile::exists(path));

        d.setupPVLVariableStorage(); // no file yet: empty
        EXPECT_TRUE(d.persistentVariables().isEmpty());
        ASSERT_TRUE(d.savePersistentVariables());
        bool ok = false;
        // An empty map is still written as a dictionary, and the ok flag tells a file that was
        // read from one that could not be.
        EXPECT_EQ(pvl::PropertyList::readFile(path, &ok), QVariant(QVariantMap()));
        EXPECT_TRUE(ok);

        d.setPersistentVariable("counter", 3);
        // Temporary variables are not part of the save, which is why "session" is unknown to the
        // restarted delegate below.
        d.setTempVariable("session", "gone after restart");
        ASSERT_TRUE(d.savePersistentVariables());
    }
    PivolanAppDelegate restarted;
    // Loading merges instead of replacing: "counter" arrives from the file while "setEarly", set
    // before there was any storage, stays.
    restarted.setPersistentVariable("setEarly", true); // before set-up: kept on top of the file
    restarted.setupPVLVariableStorage();
    EXPECT_EQ(restarted.variableValueForName("counter").toInt(), 3);
    EXPECT_TRUE(restarted.variableValueForName("setEarly").toBool());
    EXPECT_FALSE(restarted.variableValueForName("session").isValid());
}

TEST_F(DelegateStateTest, UnusableFilesGiveEmptyVariables)
{
    const QString path = PivolanAppDelegate::variablesFilePath();
    // Two kinds of bad content: bytes that do not parse at all, and a well-formed property list
    // whose root is an array where a dictionary is needed.
    for (const QByteArray& content :
         {QByteArray("not a property list"), pvl::PropertyList::serialize(QVariantList{1, 2})}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        // Closing flushes the buffered bytes, so the delegate below reads the full content and not
        // an empty file.
        f.close();
        PivolanAppDelegate d;
        d.setupPVLVariableStorage();
        // A bad file still counts as set up, so the storage is usable and starts out empty.
        EXPECT_TRUE(d.hasPersistentVariableStorage());
        EXPECT_TRUE(d.persistentVariables().isEmpty());
    }
}

TEST_F(DelegateStateTest, PythonPlistlibReadsOurFileAndWeReadItsFiles)
{
    PivolanAppDelegate d;
    d.setupPVLVariableStorage();
    // Umlauts, angle brackets, an ampersand and quotes test both the text encoding and the XML
    // escaping.
    d.setPersistentVariable("text", QString::fromUtf8("Grüße <&> \"quoted\""));
    d.setPersistentVariable("int", 42);
    d.setPersistentVariable("float", 0.5);
    d.setPersistentVariable("flag", true);
    d.setPersistentVariable("list", QVariantList{"a", 1});
    ASSERT_TRUE(d.savePersistentVariables());

    // Sorted keys give the output one fixed order, so it can be compared as a single string. JSON
    // also shows the types: a flag stored as a number would print 1 instead of true. With
    // ensure_ascii off, the umlaut is printed as it is and not as an escape.
    const QString read = runPython("import plistlib,sys,json\n"
                                   "with open(sys.argv[1],'rb') as f: d=plistlib.load(f)\n"
                                   "print(json.dumps(d, sort_keys=True, ensure_ascii=False))\n",
                                   {PivolanAppDelegate::variablesFilePath()});
    EXPECT_EQ(read,
              QString::fromUtf8(
                  R"({"flag": true, "float": 0.5, "int": 42, "list": ["a", 1], "text": "Grüße <&> \"quoted\""})"));

    for (const char* fmt : {"FMT_XML", "FMT_BINARY"}) {
        // The doubled backslash leaves the escape for Python to resolve, and %1 becomes the name
        // of the plistlib format. Each round overwrites the file saved above, so the reader has to
        // recognise XML and binary by the content alone.
        runPython(QString("import plistlib,sys\n"
                          "d={'name':'Wi-Fi \\u00e9','count':5,'ratio':1.25,'on':False,'nested':{'k':[1,'x']}}\n"
                          "with open(sys.argv[1],'wb') as f: plistlib.dump(d,f,fmt=plistlib.%1)\n")
                      .arg(fmt),
                  {PivolanAppDelegate::variablesFilePath()});
        PivolanAppDelegate fromPython;
        fromPython.setupPVLVariableStorage();
        const QVariantMap vars = fromPython.persistentVariables();
        EXPECT_EQ(vars.value("name").toString(), QString::fromUtf8("Wi-Fi é")) << fmt;
        EXPECT_EQ(vars.value("count").toInt(), 5) << fmt;
        EXPECT_DOUBLE_EQ(vars.value("ratio").toDouble(), 1.25) << fmt;
        // Compared as a variant because toBool would also give false if the key were missing.
        EXPECT_EQ(vars.value("on"), QVariant(false)) << fmt;
        EXPECT_EQ(vars.value("nested").toMap().value("k"), QVariant(QVariantList{1, "x"})) << fmt;
    }
}

TEST_F(DelegateStateTest, ConcurrentWritersLoseNoUpdate)
{
    PivolanAppDelegate d;
    d.setupPVLVariableStorage();
    constexpr int kThreads = 4, kIncrements = 500;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&d, t] {
            for (int i = 0; i < kIncrements; ++i) {
                // The read, the addition and the write happen inside one updateVariables call.
                // Done as a lookup followed by a separate set, two threads could both read 7 and
                // both store 8, losing one increment.
                d.updateVariables(
                    [](QVariantMap& temp, QVariantMap&) { temp["count"] = temp.value("count").toInt() + 1; });
                // Each thread writes its own persistent name, which leaves exactly four entries
                // however the threads interleave.
                d.setPersistentVariable(QString("writer%1").arg(t), i);
            }
        });
    }
    // Saving while the writers change the maps checks that a save can take a consistent copy in
    // the middle of updates.
    for (int i = 0; i < 200; ++i) { // the main thread reads and saves meanwhile
        (void)d.variableValueForName("count");
        EXPECT_TRUE(d.savePersistentVariables());
    }
    // The totals are final only after all writers have ended: 4 threads with 500 increments each
    // give 2000.
    for (auto& w : writers)
        w.join();
    EXPECT_EQ(d.variableValueForName("count").toInt(), kThreads * kIncrements);
    EXPECT_EQ(d.persistentVariables().size(), kThreads);
}

TEST_F(DelegateStateTest, FrameworkVersionSetsTheTwoFlags)
{
    struct Case
    {
        // A variant, because the version may be stored as a number or as text, and both must be
        // understood.
        QVariant version; // invalid: no file
        bool newFramework, forceTouch;
    };
    // The cases sit on both sides of two limits. 205 sets nothing and 205.5 sets newFramework, so
    // that limit is exclusive; 263 leaves forceTouch off while the text "263.1" turns it on, so
    // fractions count there too. Text without a number and a missing file set neither flag.
    const Case cases[] = {
        {205, false, false},   {205.5, true, false},  {263, true, false},         {264, true, true},
        {"263.1", true, true}, {"abc", false, false}, {QVariant(), false, false},
    };
    const QString path = homePath() + "/version.plist";
    for (const auto& c : cases) {
        // Without this, the case that has no file would read the one written for "abc".
        QFile::remove(path);
        if (c.version.isValid()) {
            ASSERT_TRUE(pvl::PropertyList::writeFile(path, QVariantMap{{"CFBundleVersion", c.version}}));
        }
        // A new delegate for each case, since newFramework, once set, would carry over into the
        // next one.
        PivolanAppDelegate d;
        d.checkFrameworkVersion(path);
        EXPECT_EQ(d.newFramework(), c.newFramework) << c.version.toString().toStdString();
        EXPECT_EQ(d.forceTouchCapableFramework(), c.forceTouch) << c.version.toString().toStdString();
    }
    // A later check with an older version never clears newFramework.
    PivolanAppDelegate d;
    // 300 is above both limits and sets both flags. The check with 100 then takes back forceTouch,
    // which follows the latest version read, but not newFramework.
    ASSERT_TRUE(pvl::PropertyList::writeFile(path, QVariantMap{{"CFBundleVersion", 300}}));
    d.checkFrameworkVersion(path);
    ASSERT_TRUE(pvl::PropertyList::writeFile(path, QVariantMap{{"CFBundleVersion", 100}}));
    d.checkFrameworkVersion(path);
    EXPECT_TRUE(d.newFramework());
    EXPECT_FALSE(d.forceTouchCapableFramework());
}

TEST_F(DelegateStateTest, ShortcutRecordingOfTheNewWindowCannotBeClearedByTheOldOne)
{
    PivolanAppDelegate d;
    d.setCurrentlyRecordingShortcutNewUI(true);
    d.setCurrentlyRecordingShortcut(true);
    // The old window's setter reports the end of its own recording while the new window is still
    // recording, so the shared answer has to stay true. It turns false only after the new window's
    // flag is cleared and the old setter is called again.
    d.setCurrentlyRecordingShortcut(false);
    EXPECT_TRUE(d.currentlyRecordingShortcut());
    d.setCurrentlyRecordingShortcutNewUI(false);
    d.setCurrentlyRecordingShortcut(false);
    EXPECT_FALSE(d.currentlyRecordingShortcut());
}

TEST_F(DelegateStateTest, TriggerIdsComeFromTheStoreCounter)
{
    const QString path = homePath() + "/ids.sqlite";
    {
        auto store = pvl::PersistentStore::open(path, PivolanDataModel::model());
        ASSERT_TRUE(store);
        pvl::ObjectContext context(PivolanDataModel::model(), store.get());
        PivolanAppDelegate d;
        // With no triggers the highest id counts as 0, so the first one handed out is 1.
        EXPECT_EQ(d.nextGestureID(context), 1); // empty store, no counter yet
        for (int order : {7, 41, 3})
            context.insert<Gesture>()->setOrder(order);
        PivolanAppDelegate other;
        // Drops the counter left by the first call, so the next id has to be worked out from the
        // triggers: the highest order among 7, 41 and 3 is 41, which gives 42.
        store->setMetadataValue("NextUnusedGestureID", QVariant());
        EXPECT_EQ(other.nextGestureID(context), 42);
        EXPECT_EQ(other.nextGestureID(context), 43);
        // The stored number is the next free id, not the last one given out: after 42 and 43 it is
        // 44.
        EXPECT_EQ(store->metadataValue("NextUnusedGestureID").toInt(), 44);
        ASSERT_TRUE(context.save());
    }
    auto reopened = pvl::PersistentStore::open(path, PivolanDataModel::model());
    ASSERT_TRUE(reopened);
    pvl::ObjectContext context(PivolanDataModel::model(), reopened.get());
    PivolanAppDelegate d;
    // The highest order in the store is still 41, so 44 can only have come from the counter saved
    // with it.
    EXPECT_EQ(d.nextGestureID(context), 44);
}

TEST_F(DelegateStateTest, TriggerIdsNeverRepeatWithoutAStore)
{
    // A context without a store has no metadata to hold the counter, so the delegate must remember
    // the last id itself.
    pvl::ObjectContext context(PivolanDataModel::model(), nullptr);
    context.insert<Gesture>()->setOrder(41);
    PivolanAppDelegate d;
    EXPECT_EQ(d.nextGestureID(context), 42);
    EXPECT_EQ(d.nextGestureID(context), 43); // two calls before a save get distinct ids
    // No trigger was inserted for the two ids, so a search of the context alone would have given
    // 42 twice.
    EXPECT_EQ(PivolanAppDelegate::maxExistingImageID(context), 41);
}
