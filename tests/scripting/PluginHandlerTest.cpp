// The plug-in host: the registry and its trigger types, notifications of any shape from
// any process, the use check and Touch Bar plug-in bundles loaded from "Plugins".

#include "ScriptingTestSupport.h"

#include "model/PVLData.h"
#include "platform/core/DistributedNotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "scripting/PVLPluginHandler.h"
#include "scripting/PVLTouchBarPlugin.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace {

// The plug-in's own ids as texts, with their names. A trigger type is the plug-in's starting id
// plus such an id: 13 becomes 2013 and 999, the highest allowed, becomes 2999.
const QVariantMap kRemote{{"1", "Up"}, {"13", "Center"}, {"999", "Last"}};

class PluginHandlerTest : public ScriptingTest
{
protected:
    // The empty name lets the observer hear notifications of any name, the test's own posts
    // included. It is added before the handler exists, so what the handler posts while it is made
    // is heard too.
    void SetUp() override
    {
        ScriptingTest::SetUp();
        center = pvl::DistributedNotificationCenter::shared().addObserver(
            {}, [this](const QString& name, const QString&, const QVariantMap&) { seen << name; });
    }
    // The handler goes first, while the centre and the base fixture still work. The observer
    // captures this fixture and must be removed before the fixture is destroyed.
    void TearDown() override
    {
        handler.reset();
        pvl::DistributedNotificationCenter::shared().removeObserver(center);
        ScriptingTest::TearDown();
    }
    // Made at the first call and then kept, so a test can put a stored registry into the defaults
    // or bundles on the disk beforehand. A post before the first call finds no handler listening.
    PVLPluginHandler& host()
    {
        if (!handler)
            handler = std::make_unique<PVLPluginHandler>();
        return *handler;
    }
    // Posts as a plug-in process would.
    static void post(const QString& name, const QString& object, const QVariantMap& userInfo)
    {
        pvl::DistributedNotificationCenter::shared().post(name, object, userInfo);
    }
    // A trigger of the global pseudo-app (or of app) for the type; ran records its action.
    Gesture* triggerForType(qint64 type, qint64 action, APP* app = nullptr, Preset* preset = nullptr)
    {
        Gesture* g = PvlRows::addTrigger(*context(), app ? app : global, preset ? preset : master, type, 3, action);
        delegate->saveAction();
        return g;
    }

    std::unique_ptr<PVLPluginHandler> handler;
    pvl::ObserverId center = 0;
    // Names of the notifications heard, in order, without their contents.
    QStringList seen;
};

TEST_F(PluginHandlerTest, RegistryGivesEachPluginItsThousandTypes)
{
    defaults->setObject("pluginDictionary", QVariantMap{{"1", QVariantMap{{"Apple Remote Plugin", kRemote}}}});
    // The starting id is the index plus one, times a thousand: index 1 gives 2000, index 2 gives
    // 3000.
    EXPECT_EQ(host().getStartingIDForPluginName("Apple Remote Plugin"), 2000);
    EXPECT_EQ(host().getStartingIDForPluginName("Unknown"), -1);
    // A single ready notification after two calls of host() shows that the handler was made once.
    EXPECT_EQ(seen, QStringList{"PVLReadyNotification"});
    EXPECT_EQ(pvl::PVLData::pluginRegistry(), &host());

    triggerForType(2013, 41);
    triggerForType(2999, 42);
    // The first type of the next plug-in. It catches an id of 1000 spilling over, as 2000 + 1000
    // would fire action 43.
    triggerForType(3000, 43);
    // The id may come as text or as a number; both lead to a trigger, here to 2013 and 2999.
    post("PVLPluginNotification", {}, {{"Apple Remote Plugin", "13"}});
    post("PVLPluginNotification", {}, {{"Apple Remote Plugin", 999}});
    // Ids it never registered, names nobody registered and wrong shapes fire nothing.
    for (const QVariantMap& bad :
         {QVariantMap{{"Apple Remote Plugin", 1000}}, QVariantMap{{"Apple Remote Plugin", 5}},
          QVariantMap{{"Apple Remote Plugin", QVariantList{13}}}, QVariantMap{{"Apple Remote Plugin", "13x"}},
          QVariantMap{{"Unknown", 13}}, QVariantMap{}})
        post("PVLPluginNotification", {}, bad);
    // Gives the triggers time to run, and also gives a wrongly accepted id the chance to show
    // itself before the check.
    advance(0.1);
    EXPECT_EQ(ran, (QStringList{"41", "42"}));

    // Rules of registration: a known name needs ids 1-999, a new one 0-999; a new index is
    // one more than the highest in use.
    const struct
    {
        const char* label;
        QVariantMap userInfo;
        QStringList alerts;
        // Minus one if that name is not registered afterwards. The map is sorted, so for two names
        // the first one is "A-Pad".
        qint64 start; // of the plug-in registered under the first name
    } cases[] = {
        {"known name with id 0",
         {{"Apple Remote Plugin", QVariantMap{{"0", "Zero"}}}},
         {"Plugin registration failed"},
         2000},
        {"known name with id 1000",
         {{"Apple Remote Plugin", QVariantMap{{"1000", "Next"}}}},
         {"Plugin registration failed"},
         2000},
        {"new name with id 0", {{"Dial", QVariantMap{{"0", "Zero"}}}}, {}, 3000},
        {"new name with id 1000", {{"Knob", QVariantMap{{"1000", "Next"}}}}, {"Plugin registration failed"}, -1},
        {"two names",
         {{"A-Pad", QVariantMap{{"1", "One"}}}, {"B-Pad", QVariantMap{{"1", "One"}}}},
         {"only one plugin at once"},
         4000},
        {"wrong shape", {{"Slider", QVariantList{"1"}}}, {}, -1},
        {"names not texts", {{"Slider", QVariantMap{{"1", 5}}}}, {}, -1},
    };
    // All cases use the same handler, so their order counts: Dial takes index 2 with 3000, the
    // refused Knob uses up no index, and A-Pad takes index 3 with 4000.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The desktop keeps the alerts of all cases, so the ones of this case are those past this
        // count.
        const qsizetype shown = desktop.alertsShown().size();
        seen.clear();
        post("PVLPluginRegistration", {}, c.userInfo);
        QStringList alerts;
        for (const pvl::AlertRequest& a : desktop.alertsShown().mid(shown))
            alerts << a.messageText;
        EXPECT_EQ(alerts, c.alerts);
        EXPECT_EQ(host().getStartingIDForPluginName(c.userInfo.firstKey()), c.start);
        // Sent once for each registration, refused or not, so a plug-in waiting for it gets its
        // reply in both cases.
        EXPECT_EQ(seen.count("PVLDidRegisterPlugin"), 1);
    }
    // Of two names in one registration the first is taken and the second dropped, besides the
    // alert.
    EXPECT_EQ(host().getStartingIDForPluginName("B-Pad"), -1);
    // The known plug-in keeps its index when it registers again.
    post("PVLPluginRegistration", {}, {{"Apple Remote Plugin", QVariantMap{{"5", "Five"}}}});
    EXPECT_EQ(host().getStartingIDForPluginName("Apple Remote Plugin"), 2000);
    QStringList names;
    for (const auto& p : host().registeredPlugins())
        names << QStringLiteral("%1:%2").arg(p.index).arg(p.name);
    // The list comes in the order of the indexes, and the refused plug-ins have left no entry.
    EXPECT_EQ(names, (QStringList{"1:Apple Remote Plugin", "2:Dial", "3:A-Pad"}));
    // The registry survives in the user defaults.
    EXPECT_EQ(defaults->objectForKey("pluginDictionary").toMap().keys(), (QStringList{"1", "2", "3"}));

    // After a removal the next plug-in never takes an index still in use.
    post("PVLRemovePluginNotification", "Dial", {});
    post("PVLRemovePluginNotification", "Nobody", {});
    post("PVLPluginRegistration", {}, {{"Wheel", QVariantMap{{"2", "Turn"}}}});
    EXPECT_EQ(host().getStartingIDForPluginName("Dial"), -1);
    // Indexes 1 and 3 are left, so the new one is 4 and starts at 5000. The gap at 2 stays empty;
    // counting the entries instead would give 3 and clash with A-Pad.
    EXPECT_EQ(host().getStartingIDForPluginName("Wheel"), 5000);
    EXPECT_EQ(host().getStartingIDForPluginName("A-Pad"), 4000);
}

// Entries are judged one by one: an index that is no number, an entry with two names and one that
// is no map are left out, and the good one beside them still loads with its own index.
TEST_F(PluginHandlerTest, StoredRegistryOfTheWrongShapeIsLeftOut)
{
    defaults->setObject("pluginDictionary",
                        QVariantMap{{"1", QVariantMap{{"Good", QVariantMap{{"3", "Three"}}}}},
                                    {"x", QVariantMap{{"Bad index", QVariantMap{{"3", "Three"}}}}},
                                    {"2", QVariantMap{{"Two names", QVariantMap{}}, {"Other", QVariantMap{}}}},
                                    {"3", "not a map"}});
    EXPECT_EQ(host().registeredPlugins().size(), 1);
    EXPECT_EQ(host().getStartingIDForPluginName("Good"), 2000);
}

TEST_F(PluginHandlerTest, OnlyOneRegistrationAlertIsOpenAtATime)
{
    // Makes the handler, so that it is there to hear the registrations below.
    host();
    // A registration arriving while the first alert is still open shows none of its own.
    struct NestedDesktop : pvl::SimDesktop
    {
        std::function<void()> whileOpen;
        pvl::AlertResponse runModalAlert(const pvl::AlertRequest& alert) override
        {
            // The function is taken out before it is called. If the nested registration did open
            // an alert, this method would run again and must not post once more.
            if (auto fn = std::exchange(whileOpen, nullptr))
                fn();
            // The base records the alert after the nested post has run, so an alert from inside
            // would be counted as well.
            return pvl::SimDesktop::runModalAlert(alert);
        }
    } nested;
    // From here alerts go to the local desktop, which dies at the end of the test. The fixture's
    // own must be put back before that; the check in between is an EXPECT so that the last line is
    // reached in any case.
    pvl::setDesktop(&nested);
    nested.whileOpen = [] {
        post("PVLPluginRegistration", {}, {{"Other", QVariantMap{{"1", "a"}}}, {"Second", QVariantMap{{"1", "b"}}}});
    };
    // Two names in one registration raise an alert, and so does the nested one when it comes
    // alone, so the count of 1 is due to the alert already open.
    post("PVLPluginRegistration", {}, {{"One", QVariantMap{{"1", "a"}}}, {"Two", QVariantMap{{"1", "b"}}}});
    EXPECT_EQ(nested.alertsShown().size(), 1);
    pvl::setDesktop(&desktop);
}

// The answers change as triggers are added, so the order of the steps matters. An empty app name
// and "global" give the same answers here.
TEST_F(PluginHandlerTest, UseCheckCountsActivePresetsOnly)
{
    defaults->setObject("pluginDictionary", QVariantMap{{"1", QVariantMap{{"Apple Remote Plugin", kRemote}}}});
    Preset* off = PvlRows::addPreset(*context(), "Off", 0);
    APP* editor = PvlRows::addApp(*context(), "org.example.editor", {master});
    APP* viewer = PvlRows::addApp(*context(), "org.example.viewer", {master});
    triggerForType(2005, 1, viewer, off); // a switched-off preset never counts
    const QString kName = "Apple Remote Plugin";
    EXPECT_FALSE(host().checkIfPluginIsUsedInApp(kName, QString()));
    // The viewer has a trigger of the right type, but it sits in the preset that is switched off.
    EXPECT_FALSE(host().checkIfPluginIsUsedInApp(kName, "org.example.viewer"));

    triggerForType(2005, 1, editor);
    EXPECT_FALSE(host().checkIfPluginIsUsedInApp(kName, QString())); // not the starting id
    EXPECT_FALSE(host().checkIfPluginIsUsedInApp(kName, "global"));
    // For an app's own triggers a type inside the plug-in's thousand is enough: 2005 counts from
    // the start at 2000, even though id 5 is not among the registered ones.
    EXPECT_TRUE(host().checkIfPluginIsUsedInApp(kName, "org.example.editor"));
    EXPECT_FALSE(host().checkIfPluginIsUsedInApp(kName, "org.example.viewer"));

    triggerForType(2000, 1); // the global pseudo-app, exactly the starting id
    EXPECT_TRUE(host().checkIfPluginIsUsedInApp(kName, QString()));
    EXPECT_TRUE(host().checkIfPluginIsUsedInApp(kName, "global"));
    // The viewer itself gained nothing; the global trigger counts for it too.
    EXPECT_TRUE(host().checkIfPluginIsUsedInApp(kName, "org.example.viewer"));
    EXPECT_FALSE(host().checkIfPluginIsUsedInApp("Unknown", "global"));
}

// Works on real folders and a real library. They have to be in place before the first call of
// host().
class PluginBundlesTest : public PluginHandlerTest
{
protected:
    QString pluginsFolder() const { return delegate->applicationSupportDirectory() + "/Plugins"; }
    // A bundle folder with an Info file and, unless withLibrary is false, the sample library.
    QString bundle(const QString& folder, const QJsonObject& info, bool withLibrary = true,
                   const QString& library = PVL_SAMPLE_PLUGIN)
    {
        const QString path = pluginsFolder() + "/" + folder;
        // Creates the Plugins folder as well if it is missing. The checks here are EXPECT because
        // ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(QDir().mkpath(path));
        QFile file(path + "/Info.json");
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(info).toJson());
        if (withLibrary) {
            // QFile::copy does not overwrite, so a folder can be given its library once.
            EXPECT_TRUE(QFile::copy(library, path + "/libsample.so"));
        }
        return path;
    }
};

// One good bundle among four with a single defect: no identifier, no library, a library that
// cannot be loaded, and a folder name with another ending. A bad bundle must not keep the good one
// from loading.
TEST_F(PluginBundlesTest, BundlesWithGoodInfoAndLibraryLoad)
{
    bundle("Sample.pvltouchbarplugin",
           {{"PVLPluginName", "Sample"}, {"PVLPluginIdentifier", "org.example.sample"}, {"PVLPluginIcon", "icon"}});
    QImage icon(4, 4, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    // The Info file names the icon without its ending, and the picture lies beside it as icon.png.
    ASSERT_TRUE(icon.save(pluginsFolder() + "/Sample.pvltouchbarplugin/icon.png"));
    bundle("NoId.pvltouchbarplugin", {{"PVLPluginName", "No id"}});
    bundle("NoLibrary.pvltouchbarplugin", {{"PVLPluginName", "N"}, {"PVLPluginIdentifier", "org.example.nolib"}},
           false);
    // A library that is no plug-in is logged and skipped.
    const QString broken = bundle("Broken.pvltouchbarplugin",
                                  {{"PVLPluginName", "B"}, {"PVLPluginIdentifier", "org.example.broken"}}, false);
    QFile junk(broken + "/libbroken.so");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not an ELF file");
    // Closed so that the bytes are on the disk before the loader tries the file.
    junk.close();
    // Info and library are both good here, so the folder's ending alone keeps it out.
    bundle("Elsewhere.folder", {{"PVLPluginName", "E"}, {"PVLPluginIdentifier", "org.example.elsewhere"}});

    const auto& bundles = host().pluginBundles();
    EXPECT_EQ(bundles.keys(), QStringList{"org.example.sample"});
    // value() returns a copy; binding it to a const reference keeps that copy alive to the end of
    // the test.
    const PVLPluginHandler::Bundle& sample = bundles.value("org.example.sample");
    EXPECT_EQ(sample.pluginName, "Sample");
    EXPECT_FALSE(sample.pluginIcon.isNull());
    ASSERT_NE(sample.factory, nullptr);
    // The factory hands over a bare pointer and the test owns the instance. It is destroyed at the
    // end of the test body, before TearDown drops the handler.
    std::unique_ptr<PVLTouchBarPlugin> item(sample.factory->createInstance());
    EXPECT_EQ(item->touchBarTitleString(), "Sample");
    item->didReceiveNewConfigurationValues({{"title", "Changed"}});
    // New values replace the title on the living instance; it need not be made again.
    EXPECT_EQ(item->touchBarTitleString(), "Changed");
    EXPECT_EQ(host().pluginNameForBundleIdentifier("org.example.sample"), "Sample");
    // A bundle that failed to load is answered like an unknown one, with an empty name.
    EXPECT_EQ(host().pluginNameForBundleIdentifier("org.example.broken"), "");
}

} // namespace
