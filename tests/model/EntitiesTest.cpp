/*
 * Checks the data model's entity classes against a real SQLite store in the test's home folder.
 * The first test compares the model with the documented tables; the others insert objects into a
 * context, save, and often drop context and store and open the same path again, so that what is
 * checked has come from the file. The fixture holds one store and one context on top of it, and
 * the context has to go first. Object pointers belong to the context that made them, so tests
 * carry an ObjectID, an identifier or a text dump across a reopening.
 */
#include "../platform/PredicateLookupFixture.h"
#include "../platform/StoreTestSupport.h"
#include "EntityModelFixture.h"
#include "PvlTest.h"

#include "model/APP.h"
#include "model/AppSpecificSettings.h"
#include "model/Gesture.h"
#include "model/HLVCDisplay.h"
#include "model/HLVDragPoint.h"
#include "model/HLVDragPointApp.h"
#include "model/Key.h"
#include "model/KeySequence.h"
#include "model/PVLFile.h"
#include "model/PivolanDataModel.h"
#include "model/Preset.h"
#include "model/Shortcut.h"
#include "model/Trait.h"

#include "platform/core/Paths.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/PersistentStore.h"
#include "platform/store/UndoManager.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

using namespace pvl;

namespace {

// Tests insert by these names and count rows by the length of this list. Its order is free, since
// it is compared with the documented names after sorting both. PVLBaseEntity stands in it as an
// entity that can be inserted itself.
const QStringList kEntities{
    "Gesture",  "Trait",   "Preset",        "APP",          "AppSpecificSettings", "KeySequence", "Key",
    "Shortcut", "PVLFile", "PVLBaseEntity", "HLVDragPoint", "HLVDragPointApp",     "HLVCDisplay"};

// Opens a store on one fixed path per test and keeps a context on it. Tests that need rows read
// back from the file call save() and then reopen(); changes not saved before reopen() are lost
// with the old context.
class EntitiesTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        path = homePath() + "/config.sqlite";
        open();
    }
    void TearDown() override
    {
        // The context was given a bare pointer to the store, so it is destroyed while the store
        // still exists.
        context.reset();
        store.reset();
        PvlTest::TearDown();
    }
    // Returns void because GoogleTest's fatal assertions can be used only in functions without a
    // result. The assertion also keeps a null store from being handed to the context.
    void open()
    {
        QString error;
        store = PersistentStore::open(path, PivolanDataModel::model(), &error);
        ASSERT_TRUE(store) << error.toStdString();
        context = std::make_unique<ObjectContext>(PivolanDataModel::model(), store.get());
    }
    // Both old objects are gone before the path is opened again, so the new context can't answer
    // from the old one's memory. Pointers to managed objects taken earlier must not be used after
    // this call.
    void reopen()
    {
        context.reset();
        store.reset();
        open();
    }
    void save()
    {
        QString error;
        ASSERT_TRUE(context->save(&error)) << error.toStdString();
    }
    // The text covers rows of the derived entities too, because they all descend from
    // PVLBaseEntity. Two dumps that are equal mean the same content before and after a step.
    std::string dump() const { return store_test::dump(*context, "PVLBaseEntity"); }

    QString path;
    // Declared before the context, so that members destroyed in reverse order would also release
    // the context first.
    std::unique_ptr<PersistentStore> store;
    std::unique_ptr<ObjectContext> context;
};

QStringList names(const QString& blankSeparated)
{
    return blankSeparated.split(' ', Qt::SkipEmptyParts);
}

// The description's list includes inherited attributes, which is why the model test puts those of
// the base entity in front of the documented ones.
QStringList attributeNames(const EntityDescription& e)
{
    QStringList out;
    for (const AttributeDescription& a : e.attributes())
        out << a.name;
    return out;
}

// Works on its own copy, so the caller's list keeps its order. Sorting both sides makes a
// comparison ignore order but still notice a missing, extra or repeated name.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// The model holds the documented entities with exactly their attributes and
// relationships, and the accessors of every class reach those of its entity.
TEST_F(EntitiesTest, ModelAndAccessorsHoldTheDocumentedEntities)
{
    const ObjectModel& model = PivolanDataModel::model();
    const EntityDescription* base = model.entity(PVLBaseEntity::entityName());
    ASSERT_NE(base, nullptr);
    QStringList documented;
    for (const DocumentedEntity& d : kDocumentedEntities) {
        SCOPED_TRACE(d.name);
        documented << d.name;
        const EntityDescription* e = model.entity(d.name);
        ASSERT_NE(e, nullptr);
        QStringList expected = names(QString::fromUtf8(d.attributes));
        // The documented table lists just an entity's own attributes. For a derived entity the
        // inherited ones are added here; for the base itself that would count them twice.
        if (e != base) {
            EXPECT_EQ(e->parent(), base);
            expected = attributeNames(*base) + expected;
        }
        EXPECT_EQ(sorted(attributeNames(*e)), sorted(expected));
        QStringList relationships;
        // Relationships get no addition from the base entity: the rows documented under this
        // entity's own name must be the full list.
        for (const DocumentedRelationship& r : kDocumentedRelationships)
            if (QLatin1String(r.entity) == QLatin1String(d.name))
                relationships << r.name;
        QStringList modelled;
        for (const RelationshipDescription& r : e->relationships())
            modelled << r.name;
        EXPECT_EQ(sorted(modelled), sorted(relationships));
    }
    // Catches a documented entity missing from kEntities and the reverse, so the other tests that
    // walk kEntities cover the documented set.
    EXPECT_EQ(sorted(documented), sorted(kEntities));

    for (const DocumentedRelationship& d : kDocumentedRelationships) {
        SCOPED_TRACE(std::string(d.entity) + "." + d.name);
        const EntityDescription* e = model.entity(d.entity);
        ASSERT_NE(e, nullptr);
        // A missing relationship gives a negative index, and the assertion stops before it is used
        // to read the list.
        const int index = e->relationshipIndex(d.name);
        ASSERT_GE(index, 0);
        const RelationshipDescription& r = e->relationship(index);
        EXPECT_EQ(r.destinationName, d.destination);
        // Ordered is asked first, because an ordered relationship that is also to-many would
        // otherwise be reported as plain "to-many".
        const QString kind = r.isOrdered() ? "ordered" : (r.isToMany() ? "to-many" : "to-one");
        EXPECT_EQ(kind, d.kind);
        // The name has to be resolved to an entity and the inverse to an index in that entity's
        // list; the last check below follows both to the documented inverse name.
        ASSERT_NE(r.destination, nullptr);
        ASSERT_GE(r.inverseIndex, 0);
        EXPECT_EQ(r.destination->relationship(r.inverseIndex).name, d.inverse);
    }

    // The generated accessors count and name the same attributes and relationships.
    const struct
    {
        // The End enumerators serve as counts. They must equal the sizes in the model, inherited
        // attributes included, because the accessors use the enumerators as positions in these
        // lists.
        QString entity;
        int attributes;
        int relationships;
    } accessors[] = {
        {PVLBaseEntity::entityName(), PVLBaseEntity::AttributeEnd, PVLBaseEntity::RelationshipEnd},
        {Gesture::entityName(), Gesture::AttributeEnd, Gesture::RelationshipEnd},
        {Trait::entityName(), Trait::AttributeEnd, Trait::RelationshipEnd},
        {Preset::entityName(), Preset::AttributeEnd, Preset::RelationshipEnd},
        {APP::entityName(), APP::AttributeEnd, APP::RelationshipEnd},
        {AppSpecificSettings::entityName(), AppSpecificSettings::AttributeEnd, AppSpecificSettings::RelationshipEnd},
        {KeySequence::entityName(), KeySequence::AttributeEnd, KeySequence::RelationshipEnd},
        {Key::entityName(), Key::AttributeEnd, Key::RelationshipEnd},
        {Shortcut::entityName(), Shortcut::AttributeEnd, Shortcut::RelationshipEnd},
        {PVLFile::entityName(), PVLFile::AttributeEnd, PVLFile::RelationshipEnd},
        {HLVDragPoint::entityName(), HLVDragPoint::AttributeEnd, HLVDragPoint::RelationshipEnd},
        {HLVDragPointApp::entityName(), HLVDragPointApp::AttributeEnd, HLVDragPointApp::RelationshipEnd},
        {HLVCDisplay::entityName(), HLVCDisplay::AttributeEnd, HLVCDisplay::RelationshipEnd},
    };
    for (const auto& a : accessors) {
        SCOPED_TRACE(a.entity.toStdString());
        const EntityDescription* e = model.entity(a.entity);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(int(e->attributes().size()), a.attributes);
        EXPECT_EQ(int(e->relationships().size()), a.relationships);
    }
    // Equal counts would not notice two swapped positions, so these lines check that an enumerator
    // leads to the entry of its own name.
    EXPECT_EQ(model.entity("Gesture")->attribute(Gesture::Attr_gestureType).name, "gestureType");
    EXPECT_EQ(model.entity("Key")->relationship(Key::Rel_belongsToKeySequenceMixed).name, "belongsToKeySequenceMixed");
    EXPECT_EQ(Gesture::fetchRequest().entityName, "Gesture");
}

// Every attribute of every entity (set, nil, zero, empty) and every relationship of
// the model survive a save and a reopening.
TEST_F(EntitiesTest, EveryAttributeAndRelationshipRoundTrips)
{
    // Gives a value by type and variant: 0 is nil, 1 is zero or empty, and from 2 on the variant
    // number is worked into the value, so that values of different attributes can be told apart.
    auto sample = [](AttributeType type, int variant) -> QVariant {
        switch (variant) {
        case 0:
            return QVariant(); // nil
        case 1: // zero and empty
            switch (type) {
            case AttributeType::String:
                return QString("");
            case AttributeType::Data:
                // An empty array that is not null, so it stays distinct from the nil of variant 0.
                return QByteArray("", 0);
            case AttributeType::Boolean:
                return false;
            case AttributeType::Date:
                return QVariant();
            default:
                return 0;
            }
        default:
            switch (type) {
            case AttributeType::Integer:
                // Variant 2 gives 8388608 + 2 = 8388610.
                return qint64(0x800000) + variant;
            case AttributeType::Boolean:
                return true;
            case AttributeType::Double:
                // Multiples of a quarter have an exact binary form, so the value read back can be
                // compared without a tolerance.
                return 0.25 * variant;
            case AttributeType::Number:
                // Mixes whole and fractional numbers under one attribute type: variant 4 stays the
                // integer 4, while variant 6, divisible by 3, becomes 1.5.
                return variant % 3 ? QVariant(variant) : QVariant(1.5);
            case AttributeType::String:
                // The text holds a two-byte UTF-8 letter and a single quote, which SQL uses to
                // delimit strings, so both encoding and quoting are exercised.
                return QString::fromUtf8("v\xc3\xa9'%1").arg(variant);
            case AttributeType::Data:
                // The explicit length 2 keeps the leading zero byte; without it the constructor
                // would stop there and the array would be empty.
                return QByteArray("\0d", 2) + QByteArray::number(variant);
            case AttributeType::Date:
                return QVariant();
            }
        }
        return QVariant();
    };
    QHash<QString, QList<ManagedObject*>> byEntity;
    // Starts at 2 because sample() treats 0 and 1 as the nil and zero cases. It is not reset
    // between entities, so later attributes get higher numbers.
    int counter = 2;
    for (const auto& e : PivolanDataModel::model().entities()) {
        for (int variant : {0, 1, 2}) {
            ManagedObject* o = context->insertNewObject(e->name());
            for (size_t i = 0; i < e->attributes().size(); ++i) {
                // Insertion has already given this attribute a value of its own, which a nil or a
                // sample would overwrite.
                if (e->attribute(int(i)).name == "uniqueIdentifier")
                    continue;
                ASSERT_TRUE(o->setValueForKey(e->attribute(int(i)).name,
                                              sample(e->attribute(int(i)).type, variant == 2 ? counter++ : variant)));
            }
            byEntity[e->name()].append(o);
        }
    }
    // Link the third object of each entity to the others through every relationship.
    for (const auto& e : PivolanDataModel::model().entities()) {
        ManagedObject* o = byEntity[e->name()][2];
        for (size_t r = 0; r < e->relationships().size(); ++r) {
            const RelationshipDescription& d = e->relationships()[r];
            const QList<ManagedObject*>& targets = byEntity[d.destination->name()];
            if (d.isToMany()) {
                // The second object goes in before the first, the reverse of the order in which
                // they were inserted, so a list rebuilt by insertion order would differ from this
                // one.
                o->addToMany(int(r), targets[1]);
                o->addToMany(int(r), targets[0]);
            } else if (!o->toOne(int(r))) {
                o->setToOne(int(r), targets[1]);
            }
        }
    }
    // Taken from the unsaved objects in memory, so the comparison after reopening checks the file
    // against what was set, not one reading against another.
    const std::string before = dump();
    save();
    reopen();
    EXPECT_EQ(dump(), before);
    // Fetching the base entity returns rows of derived entities as well: 13 entities with three
    // objects each make 39.
    EXPECT_EQ(context->executeFetchRequest(PVLBaseEntity::fetchRequest()).size(), 3 * kEntities.size());
}

// The accessors ending in Number return an optional and can tell nil from zero; the plain ones
// turn nil into 0. The test checks this before and after the values have been through the file.
TEST_F(EntitiesTest, TypedAccessorsKeepNilApart)
{
    auto* g = context->insert<Gesture>();
    EXPECT_FALSE(g->gestureTypeNumber().has_value());
    EXPECT_EQ(g->gestureType(), 0);
    g->setGestureType(0);
    EXPECT_EQ(g->gestureTypeNumber(), std::optional<qint64>(0));
    g->setGestureType(630);
    g->setEnabledNew(false);
    g->setRepeatRate(0.5);
    g->setLocked(2);
    g->setDesc(QString(""));
    g->setActionData(QByteArray("", 0));
    auto* t = context->insert<Trait>();
    t->setNamed_trigger("later");
    t->setNumber1(1);
    // The links are set from one side here; after reopening they are read from the other side too,
    // through assignedTo, associatedGesture and Apps_Gestures.
    g->setTrait(t);
    auto* f = context->insert<PVLFile>();
    g->addFilesObject(f);
    auto* app = context->insert<APP>();
    g->addGesturesObject(app);
    // Taken before the object's first save, and it must still find the same row in a new context
    // on the reopened store.
    const ObjectID id = g->objectID();
    save();
    reopen();

    auto* again = static_cast<Gesture*>(context->objectWithID(id));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->gestureType(), 630);
    EXPECT_EQ(again->enabledNewNumber(), std::optional<bool>(false));
    // isEnabled was not set above, so it stays nil, whereas enabledNew was set to false and comes
    // back as a real value.
    EXPECT_FALSE(again->isEnabledNumber().has_value());
    EXPECT_DOUBLE_EQ(again->repeatRate(), 0.5);
    EXPECT_DOUBLE_EQ(again->locked(), 2);
    EXPECT_TRUE(again->desc().isEmpty());
    EXPECT_FALSE(again->desc().isNull());
    EXPECT_TRUE(again->notes().isNull());
    EXPECT_FALSE(again->actionData().isNull());
    EXPECT_TRUE(again->icondata().isNull());
    ASSERT_NE(again->trait(), nullptr);
    EXPECT_EQ(again->trait()->named_trigger(), "later");
    EXPECT_EQ(again->trait()->assignedTo(), QList<Gesture*>{again});
    EXPECT_EQ(again->files().size(), 1);
    EXPECT_EQ(again->files().first()->associatedGesture(), again);
    EXPECT_EQ(again->gestures().first()->Apps_Gestures(), QList<Gesture*>{again});
    // A null string stores nil, unlike the empty string set earlier, which came back empty but not
    // null.
    again->setDesc(QString());
    EXPECT_FALSE(again->valueForKey("desc").isValid());
}

TEST_F(EntitiesTest, InsertionGivesEveryObjectAnUpperCaseUuidOnce)
{
    const QRegularExpression uuid("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    QSet<QString> seen;
    for (const QString& name : kEntities) {
        // The static cast depends on the inserted class deriving from PVLBaseEntity, as the model
        // test requires of the entities.
        auto* o = static_cast<PVLBaseEntity*>(context->insertNewObject(name));
        ASSERT_NE(o, nullptr) << name.toStdString();
        const QString id = o->uniqueIdentifier();
        EXPECT_EQ(id.size(), 36);
        EXPECT_TRUE(uuid.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    // The set drops duplicates, so its size reaches the number of entities only when no two
    // identifiers are equal.
    EXPECT_EQ(seen.size(), kEntities.size());
    // One change per insertion: the second step of a trigger keeps the identifier.
    auto* g = context->insert<Gesture>();
    const QString first = g->uniqueIdentifier();
    save();
    reopen();
    // The loop above inserted a Gesture as well, so two are fetched; the last is taken as the one
    // inserted later.
    EXPECT_EQ(context->fetch<Gesture>(Gesture::fetchRequest()).last()->uniqueIdentifier(), first);
}

TEST_F(EntitiesTest, DeletingATriggerDeletesItsTraitOnlyWhenNoOtherRowSharesIt)
{
    auto* a = context->insert<Gesture>();
    auto* b = context->insert<Gesture>();
    auto* trait = context->insert<Trait>();
    a->setTrait(trait);
    b->setTrait(trait);
    a->setIcondata("icon");
    save();

    context->deleteObject(a);
    // The clean-up runs within deleteObject, not at the save: the icon is already gone, while the
    // object can still be read.
    EXPECT_TRUE(a->icondata().isNull());
    EXPECT_FALSE(trait->isDeleted());
    // One of the two users is left, so the trait stays and its inverse list shrinks to that row.
    // Deleting b next leaves it without users, and it is deleted too.
    EXPECT_EQ(trait->assignedTo(), QList<Gesture*>{b});
    context->deleteObject(b);
    EXPECT_TRUE(trait->isDeleted());
    save();
    reopen();
    EXPECT_TRUE(context->fetch<Trait>(Trait::fetchRequest()).isEmpty());
}

TEST_F(EntitiesTest, UndoingATriggerDeletionBringsBackItsCleanUp)
{
    context->setUndoManager(std::make_unique<UndoManager>(10));
    auto* g = context->insert<Gesture>();
    auto* child = context->insert<Gesture>();
    child->setParent(g);
    auto* trait = context->insert<Trait>();
    g->setTrait(trait);
    g->setIcondata("icon");
    save();
    processEvents();
    // The state to return to holds the inserted objects, so the single undo() below must take back
    // the deletion with its side effects and leave the insertions in place.
    const std::string before = dump();

    context->deleteObject(g);
    EXPECT_TRUE(trait->isDeleted());
    EXPECT_TRUE(child->isDeleted());
    save();
    processEvents();
    context->undoManager()->undo();
    EXPECT_EQ(dump(), before);
    // There is no reopening in this test, so the undo must revive the same objects, and the old
    // pointers can be compared directly.
    EXPECT_EQ(g->trait(), trait);
    EXPECT_EQ(g->icondata(), QByteArray("icon"));
    EXPECT_EQ(child->parent(), g);
}

TEST_F(EntitiesTest, DeletingAFileRemovesOnlyItsOwnFileInTheFilesFolder)
{
    const QString support = Paths::applicationSupportDirectory();
    ASSERT_TRUE(QDir().mkpath(support + "/Files/sub"));
    // Reports success only when the file could be opened and its one byte written, so a failed
    // setup isn't mistaken for a removed file.
    auto touch = [](const QString& p) {
        QFile f(p);
        return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
    };
    const QString outside = support + "/precious.txt";
    ASSERT_TRUE(touch(outside));
    ASSERT_TRUE(touch(support + "/Files/sub/inner.txt"));

    // A row is removed from disk only when other holds the persistent marker and name is a plain
    // file name directly inside Files. For instance "../precious.txt" joined to Files leads one
    // level up to precious.txt, which must survive.
    struct Case
    {
        const char* name;
        const char* other;
        const char* file; // relative to the application-support directory; created first
        bool removed;
    };
    const Case cases[] = {
        {"script.js", "PersistentSavedFile", "Files/script.js", true},
        {"kept.js", "InDatabase", "Files/kept.js", false},
        {"", "PersistentSavedFile", nullptr, false},
        {"missing.js", "PersistentSavedFile", nullptr, false},
        {"../precious.txt", "PersistentSavedFile", "precious.txt", false},
        {"sub/inner.txt", "PersistentSavedFile", "Files/sub/inner.txt", false},
        {"..", "PersistentSavedFile", nullptr, false},
    };
    // Holds pointers into the cases array, which lives until the end of the test.
    QList<std::pair<const Case*, PVLFile*>> objects;
    for (const Case& c : cases) {
        // The two files created above are skipped here, and so are rows with a null file, which
        // have nothing on disk to check.
        if (c.file && !QFile::exists(support + "/" + c.file)) {
            ASSERT_TRUE(touch(support + "/" + c.file));
        }
        auto* f = context->insert<PVLFile>();
        f->setName(QString::fromUtf8(c.name));
        f->setOther(QString::fromUtf8(c.other));
        objects.append({&c, f});
    }
    // With the insertions saved, the rollback below takes back just the deletions, and the same
    // objects can be deleted a second time.
    save();
    for (const auto& [c, f] : objects)
        context->deleteObject(f);

    // Undoing or rolling back the deletion finds the file still there...
    EXPECT_TRUE(QFile::exists(support + "/Files/script.js"));
    context->rollback();
    // Nothing is left to delete after the rollback, so this save must not carry out a file removal
    // remembered from the cancelled deletion.
    save();
    EXPECT_TRUE(QFile::exists(support + "/Files/script.js"));

    // ...the saved deletion removes it.
    for (const auto& [c, f] : objects)
        context->deleteObject(f);
    save();
    for (const Case& c : cases) {
        if (!c.file)
            continue;
        EXPECT_EQ(QFile::exists(support + "/" + c.file), !c.removed) << c.name;
    }
    EXPECT_TRUE(QFile::exists(outside));
}

// Deletion and replacement go into the same save. Removing the old object's file must take into
// account that a new object claims the same name, or the replacement would lose its file.
TEST_F(EntitiesTest, AFileReplacedByANewObjectOfTheSameNameStays)
{
    const QString file = Paths::applicationSupportDirectory() + "/Files/widget.html";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Closing leaves an empty file on disk; only its existence matters here.
    f.close();
    auto* old = context->insert<PVLFile>();
    old->setName("widget.html");
    old->setOther(PVLFile::persistentSavedFileMarker());
    save();
    context->deleteObject(old);
    auto* replacement = context->insert<PVLFile>();
    replacement->setName("widget.html");
    replacement->setOther(PVLFile::persistentSavedFileMarker());
    save();
    EXPECT_TRUE(QFile::exists(file));
}

TEST_F(EntitiesTest, KeySequencesCompareByTheirComparisonString)
{
    struct K
    {
        std::optional<qint64> code;
        bool required;
        bool orderRelevant;
    };
    // Keys are appended in the order given, and a missing code is passed on as nil.
    auto make = [&](const QList<K>& keys) {
        auto* s = context->insert<KeySequence>();
        for (const K& k : keys) {
            auto* key = context->insert<Key>();
            key->setCode(k.code);
            key->setRequired(k.required);
            key->setOrderRelevant(k.orderRelevant);
            s->addMixedKeysObject(key);
        }
        return s;
    };
    // Key 0 gives "or0", key 1 is not required and adds nothing, key 2 gives "or2". Key 2 has
    // orderRelevant off and still gets the same prefix.
    KeySequence* example = make({{0, true, true}, {1, false, true}, {2, true, false}});
    EXPECT_EQ(example->toString(), "or0or2");
    KeySequence* empty = make({});
    EXPECT_EQ(empty->toString(), "");
    // Keys 7 and 1 are not required and the fourth key has no code, so the string is again
    // "or0or2" and the sequences are equal despite five keys against three.
    KeySequence* looser =
        make({{0, true, true}, {7, false, false}, {1, false, true}, {std::nullopt, true, true}, {2, true, false}});
    EXPECT_TRUE(example->isEqualToKeySequence(looser));
    EXPECT_TRUE(example->isEqualToKeySequence(example));
    EXPECT_FALSE(example->isEqualToKeySequence(empty));
    EXPECT_FALSE(example->isEqualToKeySequence(nullptr));
    // count() leaves the mixed keys out: it is 0 for the sequence with three of them and for the
    // one with five.
    EXPECT_EQ(example->count(), 0);
    EXPECT_EQ(looser->count(), 0);
    // The order of the mixed keys is part of the sequence and is kept in the file.
    const ObjectID id = example->objectID();
    save();
    reopen();
    EXPECT_EQ(static_cast<KeySequence*>(context->objectWithID(id))->toString(), "or0or2");
}

TEST_F(EntitiesTest, PresetAppsKeepTheirOrderWhenARowIsAddedAgain)
{
    auto* preset = context->insert<Preset>();
    auto* global = context->insert<APP>();
    auto* finder = context->insert<APP>();
    preset->addPresetAppsObject(finder);
    preset->addPresetAppsObject(global);
    // Adding an app already in the list neither repeats it nor moves it to the end: finder stays
    // ahead of global.
    preset->addPresetAppsObject(finder);
    EXPECT_EQ(preset->presetApps(), (QList<APP*>{finder, global}));
    auto* other = context->insert<Preset>();
    // The same rule holds when the link is made from the app's side, and the preset's own list
    // follows through the inverse.
    global->addBelongsToPresetsObject(other);
    global->addBelongsToPresetsObject(other);
    EXPECT_EQ(global->belongsToPresets(), (QList<Preset*>{preset, other}));
    EXPECT_EQ(other->presetApps(), QList<APP*>{global});
}

TEST_F(EntitiesTest, ObjectWithURIOfADeletedTriggerIsNil)
{
    auto* g = context->insert<Gesture>();
    const QUrl uri = g->objectURI();
    // The URI works for an object not yet saved and leads to the same instance, not a copy. After
    // the deletion it gives null without waiting for a save.
    EXPECT_EQ(context->objectWithURI(uri), g);
    context->deleteObject(g);
    EXPECT_EQ(context->objectWithURI(uri), nullptr);
}

// The trigger lookup's first pass through the gestureType index finds what a scan of
// every row finds.
TEST_F(EntitiesTest, LookupPassAThroughTheIndexMatchesAScan)
{
    auto* preset = context->insert<Preset>();
    preset->setActivated(2);
    auto* off = context->insert<Preset>();
    off->setActivated(0);
    auto* safari = context->insert<APP>();
    safari->setBundleIdentifier("com.apple.Safari");
    safari->setName("Safari");
    auto* global = context->insert<APP>();
    global->setBundleIdentifier("PV.G");
    // The remainders spread the rows over the conditions. Types 105 and 107 have 20 rows each;
    // those of 105 (n = 5, 25, ...) all fall into the preset with activated 0, those of 107 into
    // the other. Row n = 27 has type 107, class 5, modifier 0x100000, Safari and order 373.
    for (int n = 0; n < 400; ++n) {
        auto* g = context->insert<Gesture>();
        g->setGestureType(100 + n % 20);
        g->setIsTouchpad(n % 7 == 0 ? 4 : 5);
        g->setModifierKeys(n % 3 == 0 ? 0x100000 : 0);
        // Order falls as n rises, so rows returned as inserted would come out backwards. The
        // values are all different, which leaves the sorted result without ties.
        g->setOrder(400 - n);
        g->setBelongsToPreset(n % 5 == 0 ? off : preset);
        g->addGesturesObject(n % 2 ? safari : global);
    }
    save();
    // The pointers to presets and apps above end here; the lookup context below is filled from
    // plain values.
    reopen();
    predicate_lookup::Context c;
    c.bundleIdentifier = "com.apple.Safari";
    c.appName = "Safari";
    c.types = {105, 107};
    c.modifierMask = 0x100000;
    c.lastTrackpadClass = 5;
    pvl::FetchRequest request(Gesture::entityName(), predicate_lookup::passA(c), {{"order", true}});
    const QList<Gesture*> found = context->fetch<Gesture>(request);
    // Without this, an index lookup and a scan that both found nothing would pass as equal.
    EXPECT_FALSE(found.isEmpty());
    QList<Gesture*> scanned;
    // The same predicate object is evaluated on each row in memory, so the two results can differ
    // only in how the rows were found.
    for (Gesture* g : context->fetch<Gesture>(Gesture::fetchRequest()))
        if (request.predicate.evaluate(*g))
            scanned.append(g);
    std::sort(scanned.begin(), scanned.end(), [](Gesture* a, Gesture* b) { return a->order() < b->order(); });
    // Compares pointers, which works because one context returns one object per row for both
    // fetches. Equality covers the order as well as the set of rows.
    EXPECT_EQ(found, scanned);
}

} // namespace
