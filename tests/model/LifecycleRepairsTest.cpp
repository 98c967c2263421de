/*
 * Exercises the repairs and migrations that a stored gesture database goes through, mostly by
 * comparing rows, metadata flags and log lines before and after. The repairs that belong to
 * opening are tested by writing old-style rows with seedStore, opening that file with makeStore
 * and reading the result through the managed object context. The Touch Bar, fn-flag and import
 * steps are instead called on PVLDatabaseMigrationAndMaintenance once a store is open. Finished
 * repairs leave a flag in the store's metadata, or in the user defaults for the preset import, and
 * several tests open or call twice to prove that the flag stops a repeat. Seeding, stub callbacks
 * and defaults therefore have to be in place before the step that reads them.
 */
#include "LifecycleTestSupport.h"

#include "model/APP.h"
#include "model/Gesture.h"
#include "model/HLVDragPoint.h"
#include "model/Preset.h"
#include "model/Trait.h"

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Encodes a solid red image of the given size and, when paddedTo exceeds the encoded length, fills
// up with zero bytes to exactly that length. This sets pixel size and byte size independently:
// png(100, 100, 150000) is a small picture in a heavy blob.
QByteArray png(int width, int height, int paddedTo = 0)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    if (bytes.size() < paddedTo)
        bytes.append(QByteArray(paddedTo - bytes.size(), '\0')); // trailing bytes: still that image
    return bytes;
}

// Scans a fresh fetch of all gestures and returns the first with this description, or null if
// there is none. Tests use descriptions as row keys because identifiers may be rewritten by the
// repair under test.
Gesture* gestureWithDesc(ObjectContext& context, const QString& desc)
{
    for (Gesture* g : context.fetch<Gesture>(Gesture::fetchRequest()))
        if (g->desc() == desc)
            return g;
    return nullptr;
}

// Accepts upper-case hex in 8-4-4-4-12 groups only. Seeded values such as "SAME" or an empty
// string fail it, so a match proves that the identifier was replaced.
bool isUuid(const QString& s)
{
    return QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(s).hasMatch();
}

} // namespace

class LifecycleRepairsTest : public LifecycleTest
{ };

// Identifiers must be unique over all entities together, not per entity. The first holder keeps
// its value and later holders get a new one, so here four rows change: the second gesture, the
// trait, the second app and the preset.
TEST_F(LifecycleRepairsTest, OpeningRenewsDuplicateAndEmptyIdentifiersAcrossEntities)
{
    seedStore(kRunning, [](ObjectContext& c) {
        auto* first = c.insert<Gesture>();
        first->setDesc("first");
        first->setUniqueIdentifier("SAME");
        auto* second = c.insert<Gesture>();
        second->setDesc("second");
        second->setUniqueIdentifier("SAME");
        // The only trait in the store, so its identifier clashes solely with the gestures'. A
        // check limited to one entity would leave it alone.
        auto* trait = c.insert<Trait>();
        trait->setUniqueIdentifier("SAME");
        auto* app1 = c.insert<APP>();
        app1->setName("one");
        app1->setUniqueIdentifier("APPID");
        auto* app2 = c.insert<APP>();
        app2->setName("two");
        app2->setUniqueIdentifier("APPID");
        // An empty identifier is renewed even though no other row shares it.
        c.insert<Preset>()->setUniqueIdentifier("");
    });
    auto store = makeStore();
    ObjectContext* context = store->managedObjectContext();
    ASSERT_TRUE(context);

    EXPECT_EQ(gestureWithDesc(*context, "first")->uniqueIdentifier(), "SAME");
    EXPECT_TRUE(isUuid(gestureWithDesc(*context, "second")->uniqueIdentifier()));
    EXPECT_TRUE(isUuid(context->fetch<Trait>(Trait::fetchRequest()).value(0)->uniqueIdentifier()));
    // The two apps are told apart by position, which relies on the fetch returning them in
    // insertion order.
    const QList<APP*> apps = context->fetch<APP>(APP::fetchRequest());
    EXPECT_EQ(apps.value(0)->uniqueIdentifier(), "APPID");
    EXPECT_TRUE(isUuid(apps.value(1)->uniqueIdentifier()));
    EXPECT_TRUE(isUuid(context->fetch<Preset>(Preset::fetchRequest()).value(0)->uniqueIdentifier()));

    // The bar is escaped because this is a regular expression. The whole list is compared, so an
    // additional migrate line, or a changed order, fails the test.
    EXPECT_EQ(logged.filter(QRegularExpression("^migrate\\|")),
              QStringList({"migrate|fixing uuids", "migrate|new uuid 1", "migrate|new uuid 10"}));
    EXPECT_TRUE(variantToBool(store->currentPersistentStore()->metadataValue("UUIDFIX5")));
    EXPECT_FALSE(context->hasChanges()) << "the repair saves what it changed";
}

// Pins the limits for stored icons. Height 121 is replaced and 120 is kept; 102400 bytes are kept
// and 150000 are replaced, even if the picture itself is small.
TEST_F(LifecycleRepairsTest, OversizedIconsAreReplacedByThumbnails)
{
    // Installed before the store opens, since opening runs the icon repair. The stub returns the
    // width it was handed, such as "thumb of 200", which shows that the thumbnailer received the
    // decoded picture and that its result was stored unchanged.
    PVLDatabaseMigrationAndMaintenance::setIconThumbnailer(
        [](const QImage& image) { return QByteArray("thumb of ") + QByteArray::number(image.width()); });
    struct Case
    {
        const char* name;
        QByteArray icon;
        bool replaced;
    };
    // The first two cases break one dimension each and "heavy" breaks only the byte size. "edge"
    // sits at 120 by 120 and 102400 bytes and must survive. "no image" is far over the byte size
    // but cannot be decoded, so it is left as it is.
    const std::vector<Case> cases = {
        {"wide", png(200, 100), true},          {"tall", png(100, 121), true},
        {"heavy", png(100, 100, 150000), true}, {"fine", png(100, 100, 50000), false},
        {"edge", png(120, 120, 102400), false}, {"no image", QByteArray(200000, 'x'), false},
    };
    seedStore(kRunning, [&](ObjectContext& c) {
        for (const Case& k : cases) {
            auto* g = c.insert<Gesture>();
            g->setDesc(k.name);
            // The same bytes go into all three icon fields, because the repair has to treat each
            // of them alike.
            g->setIcondata(k.icon);
            g->setIcondata2(k.icon);
            g->setIcondata3(k.icon);
        }
    });
    auto store = makeStore();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Gesture* g = gestureWithDesc(*store->managedObjectContext(), k.name);
        ASSERT_TRUE(g);
        const QByteArray expected =
            k.replaced ? QByteArray("thumb of ") + QByteArray::number(QImage::fromData(k.icon).width()) : k.icon;
        EXPECT_EQ(g->icondata(), expected);
        EXPECT_EQ(g->icondata2(), expected);
        EXPECT_EQ(g->icondata3(), expected);
    }
}

// Covers two repairs: apostrophes are removed from app names and bundle identifiers, and a child
// gesture without an app of its own takes over its parent's.
TEST_F(LifecycleRepairsTest, OpeningRemovesApostrophesAndGivesChildRowsTheirParentsApp)
{
    seedStore(kRunning, [](ObjectContext& c) {
        auto* app = c.insert<APP>();
        app->setName("Bob's 'App'");
        app->setBundleIdentifier("com.bob's.app");
        // Has no bundle identifier, to check that the apostrophe repair does not turn a null
        // string into an empty one.
        auto* other = c.insert<APP>();
        other->setName("Other");
        auto* parent = c.insert<Gesture>();
        parent->setDesc("parent");
        // Despite its name, this relation holds the apps a gesture belongs to; gestures() below
        // returns a list of APP.
        parent->addGesturesObject(app);
        auto* orphan = c.insert<Gesture>();
        orphan->setDesc("orphan");
        orphan->setParent(parent);
        auto* own = c.insert<Gesture>();
        own->setDesc("own");
        own->setParent(parent);
        // This child already has an app that differs from the parent's, so inheritance must
        // neither replace it nor add a second one.
        own->addGesturesObject(other);
        auto* lonelyParent = c.insert<Gesture>();
        lonelyParent->setDesc("lonely parent");
        auto* lonelyChild = c.insert<Gesture>();
        lonelyChild->setDesc("lonely child");
        // Neither parent nor child has an app, so there is nothing to inherit and the child's list
        // has to stay empty.
        lonelyChild->setParent(lonelyParent);
    });
    auto store = makeStore();
    ObjectContext& c = *store->managedObjectContext();
    APP* app = c.fetch<APP>(APP::fetchRequest()).value(0);
    EXPECT_EQ(app->name(), "Bobs App");
    EXPECT_EQ(app->bundleIdentifier(), "com.bobs.app");
    EXPECT_TRUE(c.fetch<APP>(APP::fetchRequest()).value(1)->bundleIdentifier().isNull()) << "nil stays nil";

    EXPECT_EQ(gestureWithDesc(c, "orphan")->gestures(), QList<APP*>{app});
    EXPECT_EQ(gestureWithDesc(c, "own")->gestures().size(), 1);
    EXPECT_EQ(gestureWithDesc(c, "own")->gestures().value(0)->name(), "Other");
    EXPECT_TRUE(gestureWithDesc(c, "lonely child")->gestures().isEmpty());
    for (const char* flag : {"SINGLEQUTEFIX", "CHILDAPPRELATIONFIX", "UUIDFIX5", "COMPRESSED18"})
        EXPECT_TRUE(variantToBool(store->currentPersistentStore()->metadataValue(flag))) << flag;
}

// The flags live inside the store file, so they have to be on disk after a save and be honoured by
// a second opening of the same file.
TEST_F(LifecycleRepairsTest, RepairFlagsTravelWithTheStoreFileAndStopRepeats)
{
    seedStore(kRunning, [](ObjectContext& c) { c.insert<APP>()->setName("it's"); });
    {
        // The inner scope destroys this store before the file is queried directly and opened
        // again, so nothing below can depend on its memory.
        auto store = makeStore();
        store->managedObjectContext()->insert<Preset>()->setName("edit");
        store->saveAction(); // writes the metadata with the edit
    }
    EXPECT_EQ(sqlite(dir + "/" + kRunning, "SELECT key FROM pvl_metadata ORDER BY key"),
              QStringList({"CHILDAPPRELATIONFIX", "COMPRESSED18", "SINGLEQUTEFIX", "SYNCDEFAULTSFIX", "UUIDFIX5"}));
    EXPECT_EQ(sqlite(dir + "/" + kRunning, "PRAGMA integrity_check"), QStringList{"ok"});

    // Drops the lines of the first opening; otherwise its "fixing uuids" would be mistaken for a
    // repeat.
    logged.clear();
    auto again = makeStore();
    ASSERT_TRUE(again->managedObjectContext());
    EXPECT_FALSE(logged.contains("migrate|fixing uuids"));
    EXPECT_FALSE(again->managedObjectContext()->hasChanges());
}

// A repair that finds nothing to change still records its flag in the file (a save of
// the metadata alone), so a store opened again does not repeat it.
TEST_F(LifecycleRepairsTest, RepairsThatChangeNothingStillRecordTheirFlagsOnce)
{
    seedStore(kRunning, [](ObjectContext& c) {
        auto* app = c.insert<APP>();
        app->setName("Clean");
        app->setBundleIdentifier("org.example.clean");
        auto* row = c.insert<Gesture>();
        row->setDesc("row");
        row->addGesturesObject(app);
    });
    // In key order, to match the query. TBENABGEST and TBMIG are not set by opening; they come
    // from the two explicit calls in the loop, which is why the previous test finds five keys and
    // this one seven.
    const QStringList flags = {"CHILDAPPRELATIONFIX", "COMPRESSED18", "SINGLEQUTEFIX", "SYNCDEFAULTSFIX",
                               "TBENABGEST",          "TBMIG",        "UUIDFIX5"};
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        auto store = makeStore();
        ObjectContext* context = store->managedObjectContext();
        ASSERT_TRUE(context);
        PVLDatabaseMigrationAndMaintenance(store.get()).bringTouchBarToNewFormat();
        PVLDatabaseMigrationAndMaintenance(store.get()).enableGestures();
        advance(0.5); // the save the opening queues
        EXPECT_FALSE(context->hasChanges());
        // Flags that were set but not written would still be pending here. Together with the query
        // below this shows that they reached the file without any row being edited.
        EXPECT_FALSE(store->currentPersistentStore()->hasPendingMetadata());
        EXPECT_FALSE(events.contains("caches")) << "nothing changed, so nothing to rebuild";
        EXPECT_EQ(sqlite(dir + "/" + kRunning, "SELECT key FROM pvl_metadata ORDER BY key"), flags);
    }
    // The log is not cleared between the passes, so one match means that the second opening
    // skipped the repair. A plain string filter takes the bar literally.
    EXPECT_EQ(logged.filter("migrate|fixing uuids").size(), 1) << logged.join("\n").toStdString();
}

// A store that synced before default rows were folded holds two master presets
// "Default" and two of each built-in app: the opening folds them once, each into the
// copy with the smaller identifier, and every trigger, app, setting and snap area stays.
TEST_F(LifecycleRepairsTest, OpeningFoldsTheDefaultRowsThatSyncDoubled)
{
    seedStore(kRunning, [](ObjectContext& c) {
        // The larger identifier is inserted first, so a fold that simply kept the earliest row
        // would keep PRESET-2 and fail.
        for (const char* id : {"2", "1"}) {
            auto* preset = c.insert<Preset>();
            preset->setName("Default");
            preset->setActivated(2);
            preset->setUniqueIdentifier(QStringLiteral("PRESET-%1").arg(id));
            for (const auto& [bundle, name] : {std::pair{"PV.G", "Global"}, std::pair{"com.apple.finder", "Finder"}}) {
                auto* app = c.insert<APP>();
                app->setBundleIdentifier(bundle);
                app->setName(name);
                app->setUniqueIdentifier(QStringLiteral("%1-%2").arg(name).arg(id));
                app->addBelongsToPresetsObject(preset);
                auto* row = c.insert<Gesture>();
                row->setDesc(QStringLiteral("on %1-%2").arg(name).arg(id));
                row->setBelongsToPreset(preset);
                row->addGesturesObject(app);
            }
            auto* area = c.insert<HLVDragPoint>();
            area->setUuid(QStringLiteral("area-%1").arg(id));
            area->setBelongsToPreset(preset);
        }
        // Another preset of the same name that is not the master is the user's own.
        auto* other = c.insert<Preset>();
        other->setName("Default");
        other->setActivated(0);
        other->setUniqueIdentifier("PRESET-9");
    });
    // The second pass expects the same rows as the first, which proves that the folded state was
    // saved and that folding it again changes nothing.
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        auto store = makeStore();
        ObjectContext* context = store->managedObjectContext();
        ASSERT_TRUE(context);
        advance(0.5);
        // Renders presets and apps as sorted lines of text, so one comparison covers surviving
        // rows, their relations and the activated value, whatever order the fetches return.
        QStringList rows;
        for (Preset* p : context->fetch<Preset>(Preset::fetchRequest())) {
            QStringList contents;
            for (APP* app : p->presetApps())
                contents << app->uniqueIdentifier();
            for (Gesture* g : p->presetGestures())
                contents << g->desc();
            for (HLVDragPoint* area : p->presetDragPoints())
                contents << area->uuid();
            contents.sort();
            rows << QStringLiteral("%1 %2: %3")
                        .arg(p->uniqueIdentifier().left(8))
                        .arg(p->activated())
                        .arg(contents.join(' '));
        }
        for (APP* app : context->fetch<APP>(APP::fetchRequest())) {
            QStringList triggers;
            for (Gesture* g : app->Apps_Gestures())
                triggers << g->desc();
            triggers.sort();
            rows << app->uniqueIdentifier() + ": " + triggers.join(' ');
        }
        rows.sort();
        // The triggers of both copies hang on the surviving app, and both snap areas on the
        // surviving preset. Upper case sorts before lower case, hence apps first, then areas, then
        // triggers. PRESET-9 has no contents, which leaves a trailing space after its colon.
        EXPECT_EQ(rows,
                  (QStringList{"Finder-1: on Finder-1 on Finder-2", "Global-1: on Global-1 on Global-2",
                               "PRESET-1 2: Finder-1 Global-1 area-1 area-2 on Finder-1 on Finder-2 on Global-1 "
                               "on Global-2",
                               "PRESET-9 0: "}))
            << rows.join("\n").toStdString();
    }
    // Three rows disappear: PRESET-2, Global-2 and Finder-2. The count covers both openings, so
    // the second one must not fold or log again.
    EXPECT_EQ(logged.filter("migrate|folded 3 duplicate default rows").size(), 1) << logged.join("\n").toStdString();
}

// One row per kind of Touch Bar item: its old fields and the item settings they become.
TEST_F(LifecycleRepairsTest, TouchBarRowsMoveTheirOldFieldsIntoItemJson)
{
    // The gesture and trait maps hold old field values by key; expected is the complete JSON
    // object, so a surplus setting fails as well as a missing one.
    struct Case
    {
        int type;
        QVariantMap gesture;
        QVariantMap trait;
        QJsonObject expected;
    };
    const QString color = "255.000000, 0.000000, 0.000000, 255.000000";
    // What an old field becomes depends on the type: desc is a name for 629, a date format for 633
    // and a width for 637. For 640 the text "wide" is no number, so the width becomes 0. In row
    // 630 number4 is the only field besides the name, yet two settings result. In row 632 number3
    // yields no setting but is still cleared.
    const std::vector<Case> cases = {
        {629,
         {{"desc", "Title"}},
         {{"bezierName", color}},
         {{"PVLTBName", "Title"}, {"PVLTouchBarButtonColor", color}}},
        {629,
         {{"locked", 3}},
         {{"color2", "1, 2, 3, 4"},
          {"comeRSSI", "1"},
          {"leaveRSSI", "0"},
          {"iconWidth", 22},
          {"iconHeight", 20},
          {"itemPlacement", 1},
          {"itemPadding", 3},
          {"trait", "long press"},
          {"updateInterval", 5}},
         {{"PVLScriptType", 3},
          {"PVLTouchBarAlternateBackgroundColor", "1, 2, 3, 4"},
          {"PVLTouchBarFreeSpaceAfterButton", "1"},
          {"PVLTouchBarAlwaysShowButton", "0"},
          {"PVLTouchBarItemIconWidth", 22},
          {"PVLTouchBarItemIconHeight", 20},
          {"PVLTouchBarItemPlacement", 1},
          {"PVLTouchBarItemPadding", 3},
          {"PVLTouchBarLongPressActionName", "long press"},
          {"PVLTouchBarScriptUpdateInterval", 5}}},
        {633,
         {{"desc", "HH:mm"}},
         {{"number3", 2}},
         {{"PVLTouchBarDateFormat", "HH:mm"}, {"PVLTouchBarDateWidgetTimeZone", 2}}},
        {635,
         {{"desc", "120.5"}, {"locked", 1}},
         {},
         {{"PVLTBWidgetWidth", 120.5}, {"PVLTBAppSwitcherHideActiveApp", 1}}},
        {637,
         {{"desc", "80"}},
         {{"regex", "1"}, {"number1", 1}, {"number2", 0}, {"number3", 50}, {"number4", 1}, {"onlyIcon", 1}},
         {{"PVLTBWidgetWidth", 80},
          {"PVLTBDrawKnobWithoutPadding", 1},
          {"PVLTouchBarColorRegex", "1"},
          {"PVLTouchBarShowLeftIconForSlider", 1},
          {"PVLTouchBarShowRightIconForSlider", 0},
          {"PVLTouchBarSliderTriggerPercentage", 50},
          {"PVLTouchBarSliderDrawKnobIconWhite", 1},
          {"PVLTouchBarAppleScriptStringRunOnInit", 1},
          {"PVLTouchBarOnlyShowIcon", 1},
          {"PVLTouchBarSliderDrawKnobBackground", 1}}},
        {639,
         {{"desc", "Script"}},
         {{"message", "return 1"}, {"number5", 0}},
         {{"PVLTBName", "Script"}, {"PVLTouchBarAppleScriptString", "return 1"}, {"PVLTouchBarAppleScriptUsePath", 0}}},
        {642,
         {},
         {{"message", "/tmp/x.sh"}, {"number5", 1}},
         {{"PVLTouchBarAppleScriptPath", "/tmp/x.sh"}, {"PVLTouchBarAppleScriptUsePath", 1}}},
        {640,
         {{"desc", "wide"}},
         {{"message", "echo hi"}},
         {{"PVLTBWidgetWidth", 0}, {"PVLTouchBarShellScriptString", "echo hi"}}},
        {632,
         {},
         {{"number1", 1}, {"number2", 1}, {"number3", 7}},
         {{"PVLTouchBarShowRemainingBatteryTime", 1}, {"PVLTouchBarShowBatteryPercentage", 1}}},
        {630,
         {{"desc", "Group A"}},
         {{"number4", 1}},
         {{"PVLTBName", "Group A"},
          {"PVLKeepGroupOpenWhileSwitchingApps", 1},
          {"PVLTouchBarAppleScriptStringRunOnInit", 1}}},
    };

    // Opening does not set TBMIG, so rows inserted afterwards are still picked up by the explicit
    // call.
    auto store = makeStore();
    ObjectContext& c = *store->managedObjectContext();
    std::vector<Gesture*> rows;
    for (const Case& k : cases) {
        auto* g = c.insert<Gesture>();
        g->setIsTouchpad(12);
        g->setGestureType(k.type);
        // setValueForKey reports whether it accepted the key, so a misspelt field in the table
        // stops the test instead of silently testing nothing.
        for (auto it = k.gesture.begin(); it != k.gesture.end(); ++it)
            ASSERT_TRUE(g->setValueForKey(it.key(), it.value())) << it.key().toStdString();
        // Row 635 has no trait fields and therefore gets no trait here; the migration has to
        // create one to hold its JSON.
        if (!k.trait.isEmpty()) {
            auto* t = c.insert<Trait>();
            for (auto it = k.trait.begin(); it != k.trait.end(); ++it)
                ASSERT_TRUE(t->setValueForKey(it.key(), it.value())) << it.key().toStdString();
            g->setTrait(t);
        }
        rows.push_back(g);
    }

    PVLDatabaseMigrationAndMaintenance().bringTouchBarToNewFormat();

    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& k = cases[i];
        SCOPED_TRACE(k.type);
        Gesture* g = rows[i];
        ASSERT_TRUE(g->trait());
        // Compared as parsed objects, so key order does not matter, but a string "1" and a number
        // 1 remain different.
        EXPECT_EQ(QJsonDocument::fromJson(g->trait()->bezierPath()).object(), k.expected)
            << g->trait()->bezierPath().toStdString();
        EXPECT_FALSE(g->lockedNumber().has_value());
        EXPECT_EQ(g->desc(), k.gesture.value("desc").toString()) << "the description stays";
        // Old fields must read as unset, not as zero or empty, whether or not the row ever used
        // them.
        for (const QString& field : PVLDatabaseMigrationAndMaintenance::oldTouchBarTraitFields())
            EXPECT_FALSE(g->trait()->valueForKey(field).isValid()) << field.toStdString();
        // itemPlacement is copied into the JSON and also kept in its field, as is the trait text
        // checked next. It comes back as a 64-bit integer, hence the cast.
        EXPECT_EQ(g->trait()->valueForKey("itemPlacement"),
                  k.trait.value("itemPlacement").isValid() ? QVariant(qint64(1)) : QVariant());
        EXPECT_EQ(g->trait()->trait(), k.trait.value("trait").toString());
    }
    // Checks the exact stored bytes once: compact JSON with its keys in sorted order.
    EXPECT_EQ(rows[0]->trait()->bezierPath(),
              QByteArray("{\"PVLTBName\":\"Title\",\"PVLTouchBarButtonColor\":\"") + color.toUtf8() + "\"}");
    EXPECT_FALSE(c.hasChanges()) << "saved";
    EXPECT_TRUE(sqlite(dir + "/" + kRunning, "SELECT key FROM pvl_metadata").contains("TBMIG"));
}

// Rows with nothing to convert must gain neither a trait nor an empty JSON object, and rows that
// already hold item JSON must not be rebuilt from their old fields.
TEST_F(LifecycleRepairsTest, TouchBarMigrationLeavesEmptyAndCurrentRowsAlone)
{
    auto store = makeStore();
    ObjectContext& c = *store->managedObjectContext();
    auto* bare = c.insert<Gesture>();
    bare->setIsTouchpad(12);
    bare->setGestureType(629);
    auto* emptyTrait = c.insert<Gesture>();
    emptyTrait->setIsTouchpad(12);
    emptyTrait->setGestureType(629);
    emptyTrait->setTrait(c.insert<Trait>());
    auto* current = c.insert<Gesture>();
    current->setIsTouchpad(12);
    current->setGestureType(629);
    current->setDesc("Title");
    current->setTrait(c.insert<Trait>());
    const QByteArray json = R"({"PVLTBName":"Title","PVLTouchBarButtonColor":"0, 0, 0, 255"})";
    current->trait()->setBezierPath(json);
    // A leftover old field beside current JSON. Converting the row would clear it, so finding 4
    // afterwards shows that the row was skipped.
    current->trait()->setItemPadding(4);
    auto* drawing = c.insert<Gesture>();
    // Differs in class from the Touch Bar rows, which use 12, so its description must not be
    // turned into settings.
    drawing->setIsTouchpad(1000);
    drawing->setDesc("not a Touch Bar row");
    store->saveAction();

    PVLDatabaseMigrationAndMaintenance().bringTouchBarToNewFormat();

    EXPECT_EQ(bare->trait(), nullptr);
    EXPECT_TRUE(emptyTrait->trait()->bezierPath().isNull());
    EXPECT_EQ(current->trait()->bezierPath(), json);
    EXPECT_EQ(current->trait()->itemPaddingNumber(), 4.0);
    EXPECT_EQ(drawing->trait(), nullptr);
    EXPECT_TRUE(variantToBool(store->currentPersistentStore()->metadataValue("TBMIG")));

    // Once recorded, the migration does not run again.
    auto* later = c.insert<Gesture>();
    later->setIsTouchpad(12);
    later->setGestureType(629);
    later->setDesc("later");
    PVLDatabaseMigrationAndMaintenance().bringTouchBarToNewFormat();
    EXPECT_EQ(later->trait(), nullptr);
}

// Starts with every row disabled and expects exactly types 644 to 649 of class 12 to be switched
// on.
TEST_F(LifecycleRepairsTest, EnableGesturesSwitchesOnTouchBarSurfaceGesturesOnly)
{
    auto store = makeStore();
    ObjectContext& c = *store->managedObjectContext();
    std::map<std::pair<int, int>, Gesture*> rows;
    for (int cls : {12, 1})
        for (int type = 643; type <= 650; ++type) {
            auto* g = c.insert<Gesture>();
            g->setIsTouchpad(cls);
            g->setGestureType(type);
            g->setEnabledNew(false);
            rows[{cls, type}] = g;
        }
    PVLDatabaseMigrationAndMaintenance().enableGestures();
    for (const auto& [key, g] : rows)
        EXPECT_EQ(g->enabledNew(), key.first == 12 && key.second >= 644 && key.second <= 649)
            << key.first << "/" << key.second;
    EXPECT_TRUE(variantToBool(store->currentPersistentStore()->metadataValue("TBENABGEST")));
}

TEST_F(LifecycleRepairsTest, FunctionKeyShortcutsGetTheFnFlag)
{
    struct Case
    {
        int cls;
        int keycode;
        QVariant modifiers;
        qint64 expected;
    };
    // The fn flag is 0x800000 and is combined with what is there: 0x100000 becomes 0x900000.
    // Missing modifiers count as 0. Class 9 is the keyboard shortcut class, so the last row keeps
    // 0 although its keycode equals that of the first.
    const std::vector<Case> cases = {
        {9, 96, qint64(0x100000), 0x900000}, // F5 with command
        {9, 126, qint64(0x800000), 0x800000}, // already carries fn
        {9, 64, QVariant(), 0x800000}, // F17, no modifiers
        {9, 0, qint64(0x100000), 0x100000}, // A: not a function key
        {2, 96, qint64(0), 0}, // not a keyboard shortcut
    };
    auto store = makeStore();
    ObjectContext& c = *store->managedObjectContext();
    std::vector<Gesture*> rows;
    for (const Case& k : cases) {
        auto* g = c.insert<Gesture>();
        g->setIsTouchpad(k.cls);
        g->setKeycode(k.keycode);
        g->setValueForKey("modifierKeys", k.modifiers);
        rows.push_back(g);
    }
    // Saves the inserted rows first, so that the updated set examined below contains only what the
    // call itself changed.
    store->saveAction();
    PVLDatabaseMigrationAndMaintenance().updateModifiersIfNecessary();
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(rows[i]->modifierKeys(), cases[i].expected) << i;
    // The two are the first and third cases. The row that already carried the flag must not be
    // marked as changed.
    EXPECT_EQ(c.updatedObjects().size(), 2) << "only rows that lacked the flag change; nothing is saved";
}

// The import is attempted for each registered preset, and the defaults flag is set even though
// both attempts log an error, so a failure is not retried.
TEST_F(LifecycleRepairsTest, OldestFormatStoresAreLoggedAndMarkedImported)
{
    // The registry must be in the defaults before the store is made, because opening starts the
    // import.
    defaults->setObject("presets",
                        QVariantList{QVariantMap{{"presetName", "Default"}, {"fileName", "pvldata2"}},
                                     QVariantMap{{"presetName", "Work"}, {"fileName", "work.store"}}});
    auto store = makeStore();
    ASSERT_TRUE(store->managedObjectContext());
    EXPECT_TRUE(defaults->boolForKey("PVLMigratedToSQLLite"));
    // Here the bar is unescaped and means "or". The list keeps log order, so each file line has to
    // be followed by its own error, which shows that the first failure does not stop the second
    // attempt.
    EXPECT_EQ(logged.filter(QRegularExpression("importing file|Error migrating")),
              QStringList({"xw|importing file " + dir + "/pvldata2", "xw|Error migrating",
                           "xw|importing file " + dir + "/work.store", "xw|Error migrating"}));
    EXPECT_TRUE(store->managedObjectContext()->fetch<Preset>(Preset::fetchRequest()).isEmpty());

    logged.clear();
    PVLDatabaseMigrationAndMaintenance().importAllExstingPresets();
    EXPECT_TRUE(logged.isEmpty()) << "done once per user";

    PVLDatabaseMigrationAndMaintenance m;
    // A registered name returns its file and leaves currentStore alone. An unknown name falls back
    // to the file listed for Default and also writes "Default" to currentStore, so the hasKey
    // check has to come before that call. An empty name gives an empty result.
    EXPECT_EQ(m.getFileForPresetName("Work"), "work.store");
    EXPECT_FALSE(defaults->hasKey("currentStore"));
    EXPECT_EQ(m.getFileForPresetName("Missing"), "pvldata2");
    EXPECT_EQ(defaults->stringForKey("currentStore"), "Default");
    EXPECT_EQ(m.getFileForPresetName(""), "");
}

// With no presets registered there is nothing to import, yet the flag must be set so that the
// question is settled for this user.
TEST_F(LifecycleRepairsTest, EmptyPresetRegistryStillMarksImportDone)
{
    auto store = makeStore();
    PVLDatabaseMigrationAndMaintenance().importAllExstingPresets();
    EXPECT_TRUE(defaults->boolForKey("PVLMigratedToSQLLite"));
    // The lines are joined because contains on a string list matches whole entries, while this
    // looks for the text anywhere.
    EXPECT_FALSE(logged.join("\n").contains("Error migrating"));
}

// A single preset file is handed to the registered importer callback exactly once, with its path
// unchanged, including the space in the name.
TEST_F(LifecycleRepairsTest, SinglePresetFileImportGoesToTheJsonImporter)
{
    QStringList imported;
    // The callback is static state of the class, so it also applies to the separate temporary
    // object that performs the import below.
    PVLDatabaseMigrationAndMaintenance::setPresetFileImporter([&](const QString& p) { imported << p; });
    auto store = makeStore();
    PVLDatabaseMigrationAndMaintenance().importPresetWithFilePath(homePath() + "/My Preset.pvlpreset");
    EXPECT_EQ(imported, QStringList{homePath() + "/My Preset.pvlpreset"});
    EXPECT_TRUE(logged.contains("xw|must be other format"));
}
