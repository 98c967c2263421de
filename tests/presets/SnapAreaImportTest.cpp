// Halvora's snap areas from its XML store (fixtures in halvora/, checked with xmllint):
// areas, apps and displays become snap areas of the master preset; hot keys become
// keyboard-shortcut triggers; a broken or missing file imports nothing.

#include "PresetTestSupport.h"

#include "model/HLVDisplay.h"
#include "model/lifecycle/PVLStoreEngines.h"
#include "presets/PVLSnapAreaImporter.h"
#include "PvlRunTool.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

// The macro is a string literal, joined to "/halvora" at compile time, so the fixtures are read
// from the folder the build names, whatever the working directory.
const QString kFixtures = QStringLiteral(PVL_PRESETS_SOURCE_DIR "/halvora");

// The snap-area controller: matches displays by their display id, keeps the descriptions
// it was given and counts the reloads.
class FakeSnapAreas : public PVLSnapAreaRefresh, public PVLSnapAreaDisplayMatching
{
public:
    // The context is only borrowed and must outlive this object.
    explicit FakeSnapAreas(pvl::ObjectContext* context) : m_context(context) { }
    void finishAddingOrDeleting() override { ++reloads; }
    void checkIfSnapAreasAreUsed() override { }
    // Finds or creates: a display id seen before gives the stored row again, so areas on the same
    // display share one object. A new row gets only its id and vendor.
    HLVCDisplay* findCoreDataDisplayForDisplay(const HLVDisplay& d) override
    {
        // Recorded before the search, so the list shows each question asked, including those
        // answered from the store.
        described << d;
        for (HLVCDisplay* stored : m_context->fetch<HLVCDisplay>(HLVCDisplay::fetchRequest()))
            if (stored->displayID() == d.displayID)
                return stored;
        auto* stored = m_context->insert<HLVCDisplay>();
        stored->setDisplayID(d.displayID);
        stored->setVendor(d.vendorID);
        return stored;
    }

    QList<HLVDisplay> described;
    int reloads = 0;

private:
    pvl::ObjectContext* m_context;
};

// Imports from a copy of a fixture placed where the importer looks for Halvora's store, with the
// fake controller in place of the real one and restarts merely counted.
class SnapAreaImportTest : public PresetTest
{
protected:
    void SetUp() override
    {
        PresetTest::SetUp();
        master = masterPresetNamed("Default");
        // The app that an imported trigger is expected to be attached to; the hot-key test looks
        // for it by this bundle identifier.
        APP* global = context()->insert<APP>();
        global->setName("Global");
        global->setBundleIdentifier("PV.G");
        global->addBelongsToPresetsObject(master);
        // Saved before any import, so that pending changes found afterwards come from the import
        // and not from this setup.
        delegate->saveAction();
        snapAreas = std::make_unique<FakeSnapAreas>(context());
        // The fake is reached by two routes, the store engines for reloads and the installed
        // matcher for displays, so both are set here and both are cleared in TearDown.
        delegate->storeEngines().snapAreas = snapAreas.get();
        PVLSnapAreaDisplayMatching::install(snapAreas.get());
    }
    void TearDown() override
    {
        // Both places hold plain pointers, while the fake itself lives until the fixture is
        // destroyed. They are cleared first so that nothing in the base teardown can call it.
        delegate->storeEngines().snapAreas = nullptr;
        PVLSnapAreaDisplayMatching::install(nullptr);
        PresetTest::TearDown();
    }
    void hotKeys(const QVariantMap& keys)
    {
        // Written to the defaults file the importer names and synchronized, so the keys are on
        // disk before the import. A failed ASSERT leaves only this helper; the calling test goes
        // on.
        pvl::UserDefaults halvora(PVLSnapAreaImporter::halvoraDefaultsPath());
        halvora.setObject("registeredHotkeys", keys);
        ASSERT_TRUE(halvora.synchronize());
    }
    // Imports the fixture from Halvora's place; the message is answered.
    int import(const QString& fixture)
    {
        const QString source = PVLSnapAreaImporter::sourcePath();
        QDir().mkpath(QFileInfo(source).absolutePath());
        // QFile::copy does not overwrite, so a file from an earlier call must go first. With an
        // empty fixture name nothing is copied, which makes the case of a missing store.
        QFile::remove(source);
        if (!fixture.isEmpty()) {
            EXPECT_TRUE(QFile::copy(kFixtures + "/" + fixture, source));
        }
        PVLSnapAreaImporter importer;
        // Set before parsing, because a finished import asks for a restart; here that only raises
        // a counter.
        importer.setRestartHandler([this] { ++restarts; });
        importer.parseHalvoraXML();
        advance(0);
        return importer.importedCount();
    }
    QList<HLVDragPoint*> points() { return context()->fetch<HLVDragPoint>(HLVDragPoint::fetchRequest()); }
    HLVDragPoint* pointLabelled(const QByteArray& label)
    {
        // Null when no area has the label, so tests check the result before using it.
        for (HLVDragPoint* p : points())
            if (p->label() == label)
                return p;
        return nullptr;
    }
    static QStringList appsOf(const HLVDragPoint* p)
    {
        QStringList out;
        for (const HLVDragPointApp* a : p->belongsToApps())
            out << a->bundleIdentifier();
        return out;
    }
    // The triggers made from hot keys are told from other gestures by their action number, 168.
    QList<Gesture*> snapTriggers()
    {
        QList<Gesture*> out;
        for (Gesture* g : context()->fetch<Gesture>(Gesture::fetchRequest()))
            if (g->action() == 168)
                out << g;
        return out;
    }

    Preset* master = nullptr;
    std::unique_ptr<FakeSnapAreas> snapAreas;
    int restarts = 0;
};

// Checks the fixtures themselves: if broken.xml were well formed, the failure test below would no
// longer exercise a parse error.
TEST_F(SnapAreaImportTest, TheFixturesAreWellFormedXmlOrNotAsTheyClaim)
{
    const QString xmllint = QStandardPaths::findExecutable("xmllint");
    ASSERT_FALSE(xmllint.isEmpty()) << "xmllint is listed in scripts/common.sh";
    for (const auto& [name, wellFormed] : {std::pair{"storedata.xml", true}, std::pair{"broken.xml", false}}) {
        const PvlToolRun lint = pvlRunTool(xmllint, {"--noout", kFixtures + "/" + name});
        // Whether the tool finished is checked apart from its verdict. Otherwise an xmllint that
        // never ran properly would pass as proof that broken.xml is malformed.
        ASSERT_TRUE(lint.finished) << lint.describe();
        EXPECT_EQ(lint.ok(), wellFormed) << name << lint.describe();
    }
}

TEST_F(SnapAreaImportTest, AreasAppsDisplaysAndHotKeysBecomeTheMastersSnapAreas)
{
    // The key ends in 11: area z11's, not area z1's.
    hotKeys({{"registeredHotkey-11", QVariantMap{{"keyCode", 124}, {"modifiers", 262144}}}});
    EXPECT_EQ(import("storedata.xml"), 2);
    // An ASSERT, because the next check takes the last alert and needs one to exist.
    ASSERT_EQ(alertMessages(), QStringList{"Import Complete"});
    EXPECT_EQ(desktop.alertsShown().last().informativeText,
              "Import from Halvora complete (imported 2 Snap Areas). Pivolan will now restart.");
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(snapAreas->reloads, 1);
    // The import has to save its own work, as nothing in the test does so after it.
    EXPECT_FALSE(context()->hasChanges());

    // Only the two areas on a display, none of the store information's.
    ASSERT_EQ(points().size(), 2);
    HLVDragPoint* left = pointLabelled("Left half");
    HLVDragPoint* right = pointLabelled("Right half");
    ASSERT_TRUE(left && right);
    // "Left half" is nine bytes long, so no line break or padding from the XML has stayed in the
    // label.
    EXPECT_EQ(left->label().size(), 9);
    EXPECT_EQ(left->belongsToPreset(), master);
    EXPECT_EQ(left->previewFrame(), "{{0, 0}, {720, 900}}");
    // The empty attribute takes nothing, and not the next attribute's text either.
    EXPECT_EQ(left->keyboardShortcut(), "");
    EXPECT_DOUBLE_EQ(left->roundness(), 4.5);
    EXPECT_DOUBLE_EQ(left->animationDuration(), 0.25);
    EXPECT_TRUE(left->needsCmd());
    EXPECT_FALSE(left->needsShift());
    // The two relations are separate: the left area has both, the right one sits on the display
    // without snapping to it.
    EXPECT_TRUE(left->sitsOnDisplay() && left->snapsToDisplay());
    EXPECT_TRUE(right->sitsOnDisplay() && !right->snapsToDisplay());
    // Compared as pointers: both areas must refer to the same stored display, not to two equal
    // copies.
    EXPECT_EQ(left->sitsOnDisplay(), right->sitsOnDisplay());
    EXPECT_FALSE(left->uuid().isEmpty());
    // The uuids must differ because a trigger names its area by uuid, as checked further down.
    EXPECT_NE(left->uuid(), right->uuid());
    // An area listed by two apps keeps the later one.
    EXPECT_EQ(appsOf(left), QStringList{"com.example.first"});
    EXPECT_EQ(appsOf(right), QStringList{"com.example.second"});
    const QList<HLVDragPointApp*> apps = context()->fetch<HLVDragPointApp>(HLVDragPointApp::fetchRequest());
    ASSERT_EQ(apps.size(), 2);
    // The app is found by its identifier, so the order of the fetch does not matter. The loop
    // cannot pass by finding nothing, since appsOf(left) has already shown that this app exists.
    for (HLVDragPointApp* a : apps)
        if (a->bundleIdentifier() == "com.example.first") {
            EXPECT_EQ(a->custom1(), "first custom");
            EXPECT_EQ(a->name(), "First");
        }

    // The display as Halvora described it; unreadable numbers and sizes read as zero.
    ASSERT_EQ(snapAreas->described.size(), 1);
    const HLVDisplay& d = snapAreas->described.first();
    EXPECT_EQ(d.importID, "z101");
    EXPECT_EQ(d.vendorID, 1552);
    EXPECT_EQ(d.modelNumber, 40);
    EXPECT_TRUE(d.isMain);
    EXPECT_FALSE(d.isBuiltIn);
    EXPECT_EQ(d.screenFrame, QRectF(0, 0, 1440, 900));
    EXPECT_EQ(d.resolution, QSizeF(2880, 1800));
    EXPECT_EQ(d.screenSize, QSizeF(0, 0));
    EXPECT_EQ(d.serialNumber, 0);
    EXPECT_EQ(d.displayID, 69733382);

    // One trigger, for the area whose number ends the hot key's name, in the master preset.
    const QList<Gesture*> triggers = snapTriggers();
    ASSERT_EQ(triggers.size(), 1);
    const Gesture* t = triggers.first();
    EXPECT_EQ(t->isTouchpad(), 9);
    // The trigger points to its area through the uuid in launchPath. The hot key's number 11 leads
    // to the right area, so the left one's uuid here would mean that the number was matched
    // wrongly.
    EXPECT_EQ(t->launchPath(), right->uuid());
    // The readable text is derived from the two numbers stored by hotKeys(): key code 124 gives
    // "right" and modifiers 262144 give "ctrl".
    EXPECT_EQ(t->shortcut(), "ctrl-right");
    EXPECT_EQ(t->keycode(), 124);
    EXPECT_EQ(t->modifierKeys(), 262144);
    // The area's frame travels with the trigger: on the display 1440 wide and 900 high, the right
    // half starts at x = 720 and is 720 wide.
    EXPECT_EQ(t->additionalString(), "{{720, 0}, {720, 900}}");
    EXPECT_EQ(t->belongsToPreset(), master);
    // Despite its name, gestures() gives the apps the trigger belongs to: here just the global one
    // made in SetUp.
    ASSERT_EQ(t->gestures().size(), 1);
    EXPECT_EQ((*t->gestures().begin())->bundleIdentifier(), "PV.G");
    EXPECT_GT(t->order(), 0);
}

TEST_F(SnapAreaImportTest, WithoutTheSnapAreaControllerEveryAreaIsDropped)
{
    // Both routes are closed, so no area can be given a display. The import still ends with its
    // normal message and a count of 0, unlike an unreadable store, which gives -1.
    delegate->storeEngines().snapAreas = nullptr;
    PVLSnapAreaDisplayMatching::install(nullptr);
    EXPECT_EQ(import("storedata.xml"), 0);
    EXPECT_EQ(desktop.alertsShown().last().informativeText,
              "Import from Halvora complete (imported 0 Snap Areas). Pivolan will now restart.");
    EXPECT_EQ(points().size(), 0);
    EXPECT_EQ(snapTriggers().size(), 0);
}

TEST_F(SnapAreaImportTest, ABrokenOrMissingStoreImportsNothing)
{
    hotKeys({{"registeredHotkey-101", QVariantMap{{"keyCode", 1}, {"modifiers", 0}}}});
    for (const QString& fixture : {QString("broken.xml"), QString()}) {
        // Alerts add up over the passes of the loop, so only those after this position belong to
        // the current import.
        const qsizetype before = alertMessages().size();
        EXPECT_EQ(import(fixture), -1);
        ASSERT_EQ(alertMessages().mid(before), QStringList{"Import Error"}) << fixture.toStdString();
        EXPECT_EQ(desktop.alertsShown().last().informativeText,
                  "An error occured while trying to import from Halvora.");
        EXPECT_EQ(points().size(), 0);
        EXPECT_EQ(context()->fetch<HLVDragPointApp>(HLVDragPointApp::fetchRequest()).size(), 0);
        // Failure must also be free of side effects: the controller is not told to reload and no
        // restart is asked for.
        EXPECT_EQ(snapAreas->reloads, 0);
        EXPECT_EQ(restarts, 0);
    }
}

} // namespace
