// The predicates the program builds: every one parses with its arguments, formats back
// to an equal predicate, and the trigger lookup's compound predicate selects the rows
// the lookup rules describe.

#include "PredicateLookupFixture.h"
#include "PredicateTestObject.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <memory>

using pvl::Predicate;

namespace {

// Matches an app row in one of two ways: by bundle identifier, unless processMatchMode is 2, or by
// process name when it is 2. In the second case the bundle identifier must agree, be empty or be
// nil. Each ANY looks at the whole collection on its own, so different app rows may meet the
// conditions. The three arguments are bundle identifier, process name and bundle identifier again,
// and a format that embeds this text needs them in that order.
const QString kApp =
    QStringLiteral("((ANY gestures.bundleIdentifier like %@ AND ANY gestures.processMatchMode != 2) OR "
                   "(ANY gestures.processMatchMode == 2 AND ANY gestures.processName like %@ AND "
                   "(ANY gestures.bundleIdentifier like %@ OR ANY gestures.bundleIdentifier == '' OR "
                   "ANY gestures.bundleIdentifier == nil)))");
// AND binds tighter than OR, so the first bracket reads as (gestureConfig and a positive
// trait.number1) or (modifierKeys and no positive trait.number1). The six arguments are
// gestureConfig, modifierKeys, keycode, notes and then the key-down flag twice: once to compare
// with triggerOnDown, once so that a row where triggerOnDown is nil matches only when the flag is
// NO.
const QString kKeyPredicate = QStringLiteral(
    "(gestureConfig == %@ AND trait.number1 > 0 OR modifierKeys == %@ AND (trait == nil OR trait.number1 <= 0)) "
    "AND (keycode == %@ OR (notes != nil AND notes == %@)) AND isTouchpad == 9 AND "
    "(triggerOnDown == %@ || triggerOnDown == nil AND %@ == NO)");
// AND binds first here too: a row with no parent passes, and a row under a parent of type 630
// passes unless its own isTouchpad is 12. The outer parentheses must stay, because the text is
// joined to others with AND.
const QString kTopLevel = QStringLiteral("(parent == nil OR parent.gestureType == 630 AND isTouchpad != 12)");

// args fill the placeholders from left to right. Too few make the parse fail, while extra ones are
// ignored.
struct Format
{
    QString format;
    QVariantList args;
};

// Pairs each format with sample arguments of a kind its placeholders accept: %d and %ld need a
// number, while %@ takes a value or a list. A predicate is covered by the round-trip test only
// once it is listed here.
QList<Format> programFormats()
{
    const QVariantList app{"com.apple.Safari", "Safari", "com.apple.Safari"};
    // The QStringList becomes one QVariant inside the list, so %@ receives both names as a single
    // argument.
    const QVariantList groups{QStringList{"Work", "Evening"}};
    const QVariantList keyArgs{"1048840", qlonglong(0x100000), 12, "q", true, true};
    // Two entries built on kApp pass a fourth argument that no placeholder uses; the parser
    // ignores it. Entries with a list of plain values wrap it in a QVariant so that it stays one
    // argument.
    return {
        // trigger lookup clauses
        {predicate_lookup::kAppClause, app},
        {predicate_lookup::kGroupClause, groups},
        {"ANY gestures.bundleIdentifier like 'PV.G'", {}},
        {predicate_lookup::kTypeClause, {QVariant(QVariantList{101, 102})}},
        {predicate_lookup::kModifierClause, {qlonglong(0x100000)}},
        {"((modifierKeys <= 0 OR modifierKeys == nil or modifierMode == 3) OR isTouchpad == 12 AND "
         "(gestureType < 644 OR gestureType > 649))",
         {}},
        {"(isTouchpad == %d) AND (enabledNew == nil OR enabledNew == 1 OR isTouchpad == 12)", {5}},
        {predicate_lookup::kClassClause, {-20}},
        {predicate_lookup::kKeyDownClause, {-1, -1, -1}},
        {predicate_lookup::kPresetClause, {}},
        {predicate_lookup::kPluginClause, {}},
        {predicate_lookup::kParentClause, {}},
        {"isTouchpad == 1000", {}},
        {"trait.bezierName == %@", {"circle"}},
        {"gestureConfig = %@", {"my trigger"}},
        {"uniqueIdentifier == %@", {"8E0C6B53-0A4F-4C55-9E0E-3A1B0D9F8C11"}},
        {"belongsToPreset.activated > 0 AND ANY gestures.bundleIdentifier like 'PV.G' AND "
         "ANY gestures.customValue != 'Plugin' AND gestureType == %d",
         {101}},
        {"ANY gestures.bundleIdentifier = %@ AND ANY gestures.processMatchMode != 2", {"com.apple.Safari"}},
        {"belongsToPreset.activated > 0 AND ANY gestures.processMatchMode == 3", {}},
        {"ANY gestures.bundleIdentifier IN %@", groups},
        {"((isTouchpad > -10 AND isTouchpad < 4) OR isTouchpad == %d)", {4}},
        // notification, named and plug-in triggers
        {"belongsToPreset.activated > 0 AND gestureType == 607", {}},
        {"belongsToPreset.activated > 0 AND gestureType == 607 AND gestureConfig == %@", {"com.example.done"}},
        {"belongsToPreset.activated > 0 AND gestureType == 641 AND gestureConfig == %@", {"C02XL0GYJGH5"}},
        {"customValue like 'Plugin'", {}},
        {"isTouchpad == 12 AND gestureType >= 644 AND gestureType <= 649", {}},
        {"isTouchpad == 9 AND keycode IN %@", {QVariant(QVariantList{12, 13})}},
        // context tracker, activation groups, per-app settings
        {"ANY belongsToPresets.activated > 0 AND processMatchMode == 3", {}},
        {"windowName CONTAINS '' OR appName CONTAINS ''", {}},
        {"ANY belongsToPresets.activated == 2 AND bundleIdentifier == 'PV.G'", {}},
        {"ANY belongsToPresets.activated == 2 AND bundleIdentifier like 'PV.G'", {}},
        {"ANY belongsToPresets.activated == 2 AND ((bundleIdentifier like %@ AND processMatchMode != 2) OR "
         "(processMatchMode == 2 AND processName like %@ AND (bundleIdentifier like %@ OR bundleIdentifier == '' OR "
         "bundleIdentifier == nil)))",
         app},
        {"ANY belongsToPresets.activated == 1 AND ((bundleIdentifier like %@ AND processMatchMode != 2) OR "
         "(processMatchMode == 2 AND processName like %@ AND (bundleIdentifier like %@ OR bundleIdentifier == '' OR "
         "bundleIdentifier == nil)))",
         app},
        {"ANY belongsToPresets.activated == 2 AND ((bundleIdentifier like 'PV.G' AND processMatchMode != 2) OR "
         "(processMatchMode == 2 AND processName like 'Global' AND bundleIdentifier like 'PV.G'))",
         {}},
        {"ANY belongsToPresets.activated == 2", {}},
        {"ANY belongsToPresets.activated > 0", {}},
        // keyboard shortcuts, key sequences, drawings
        {kKeyPredicate, keyArgs},
        {"belongsToPreset.activated > 0 AND ANY gestures.bundleIdentifier like 'PV.G' AND " + kKeyPredicate, keyArgs},
        {"(belongsToPreset.activated > 0 AND modifierKeys == %@ AND (keycode == %@ OR (notes != nil AND notes == %@)) "
         "AND isTouchpad == 9 AND (triggerOnDown == %@ || triggerOnDown == nil AND %@ == NO))",
         {qlonglong(0x100000), 12, "q", false, false}},
        {"belongsToPreset.activated > 0 AND ANY gestures.bundleIdentifier like 'PV.G' AND modifierKeys == %@ AND "
         "(keycode == %@ OR (notes != nil AND notes == %@)) AND isTouchpad == 9 AND "
         "(triggerOnDown == %@ || triggerOnDown == nil AND %@ == NO)",
         {qlonglong(0x100000), 12, "q", true, true}},
        {"(ANY gestures.processMatchMode == 2 AND ANY gestures.processName = %@ AND (ANY gestures.bundleIdentifier = "
         "%@ "
         "OR ANY gestures.bundleIdentifier = '' OR ANY gestures.bundleIdentifier == nil))",
         {"Safari", "com.apple.Safari"}},
        {"ANY gestures.processMatchMode == 2 AND ANY gestures.processName = %@ AND (ANY gestures.bundleIdentifier = %@ "
         "OR ANY gestures.bundleIdentifier == '' OR ANY gestures.bundleIdentifier == nil)",
         {"Safari", "com.apple.Safari"}},
        {"ANY gestureType == %ld", {624}},
        {"(isTouchpad == 9 AND gestureType == 624 OR isTouchpad == 13) AND " + kTopLevel +
             " AND belongsToPreset.activated > 0 AND ANY gestures.bundleIdentifier like 'PV.G'",
         {}},
        {"isTouchpad == 9 AND " + kTopLevel +
             " AND belongsToPreset.activated > 0 AND "
             "ANY gestures.bundleIdentifier like 'PV.G'",
         {}},
        {"isTouchpad == 9 AND (parent == nil OR parent.gestureType == 630)", {}},
        {"action == 101 AND belongsToPreset.activated > 0 AND ANY gestures.bundleIdentifier like 'PV.G' AND "
         "isTouchpad == 9 AND " +
             kTopLevel,
         {}},
        {"action == 101 AND belongsToPreset.activated > 0 AND " + kApp + " AND isTouchpad == 9 AND " + kTopLevel, app},
        {"belongsToPreset.activated > 0 AND ANY gestures.bundleIdentifier like 'PV.G' AND isTouchpad == 1000 AND " +
             kTopLevel,
         {}},
        {"belongsToPreset.activated > 0 AND ANY gestures.bundleIdentifier like %@ AND isTouchpad == 1000 AND " +
             kTopLevel,
         {"com.apple.Safari"}},
        {"bezierName == %@", {"circle"}},
        {"bezierPath != nil", {}},
        {"message == %@", {"6F1C0E5A-1111-2222-3333-444455556666"}},
        // snap areas and displays
        {"uuid like %@", {"6F1C0E5A-1111-2222-3333-444455556666"}},
        {"uuid = %@", {"6F1C0E5A"}},
        {"serialNumber LIKE %@ AND model = %ld AND screenFrame LIKE %@", {"1234", 41234, "{{0, 0}, {1920, 1080}}"}},
        {"serialNumber LIKE %@ AND model = %ld AND resolution LIKE %@", {"1234", 41234, "{1920, 1080}"}},
        {"serialNumber LIKE %@ AND resolution LIKE %@", {"1234", "{1920, 1080}"}},
        {"resolution LIKE %@ AND model == %d AND vendor == %d", {"{1920, 1080}", 41234, 1552}},
        {"screenFrame LIKE %@", {"{{0, 0}, {1920, 1080}}"}},
        {"builtIn = %ld AND model = %ld AND resolution = %@ AND screenFrame = %@ AND serialNumber = %@ AND vendor = "
         "%ld",
         {1, 41234, "{1920, 1080}", "{{0, 0}, {1920, 1080}}", "1234", 1552}},
        // presets, import, preferences
        {"activated == 2", {}},
        {"activated > 0", {}},
        {"uniqueIdentifier = %@", {"8E0C6B53"}},
        {"uniqueIdentifier like %@", {"8E0C6B53"}},
        {"bundleIdentifier = %@ AND name = %@", {"com.apple.Safari", "Safari"}},
        {"bundleIdentifier = %@", {"com.apple.Safari"}},
        {"(gestureType == 624 OR isTouchpad == 13) AND belongsToPreset.activated > 0 AND " + kApp +
             " AND parent == nil AND keycode == -1",
         {"com.apple.Safari", "", "com.apple.Safari", 13}},
        {"belongsToPreset.activated > 0 AND " + kApp +
             " AND isTouchpad == %d AND parent == nil AND "
             "(keycode > -1 OR keySequence == nil)",
         {"com.apple.Safari", "", "com.apple.Safari", 9}},
        {"belongsToPreset.activated > 0 AND " + kApp +
             " AND (isTouchpad == 1 OR isTouchpad == 4 OR isTouchpad == 5 OR "
             "isTouchpad == 6 OR isTouchpad == -20) AND parent == nil",
         {"com.apple.Safari", "", "com.apple.Safari", 1}},
        {"belongsToPreset.activated > 0 AND " + kApp + " AND isTouchpad == %d AND parent == nil",
         {"com.apple.Safari", "1dasdijo93", "com.apple.Safari", 2}},
        {"isTouchpad == 1 OR isTouchpad == 4 OR isTouchpad == 5 OR isTouchpad == 6 OR isTouchpad == -20", {}},
        {"isTouchpad == 0", {}},
        {"isTouchpad == 12", {}},
        {"isTouchpad == %d", {7}},
        // clipboard history
        {"date < %@ AND favorite = NO", {QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC)}},
        {"previewText contains[cd] %@", {"cafe"}},
        {"previewText contains[cd] %@ AND favorite == YES", {"cafe"}},
        {"favorite == YES", {}},
        {"favorite = NO", {}},
        {"favorite = YES", {}},
    };
}

} // namespace

// Parses each format, prints it and parses the printed text without arguments, which works because
// bound values are written out as literals. The two predicates must then print alike and answer
// alike on an object and on a variable map. The loop checks agreement only; the fixed answers come
// after it.
TEST(PredicateFormatsTest, EveryProgramPredicateParsesAndRoundTrips)
{
    PredicateTestObject app{{"bundleIdentifier", "com.apple.Safari"}, {"processMatchMode", 0}};
    PredicateTestObject preset{{"activated", 2}};
    // One row serves for several kinds of record: it has both belongsToPreset and
    // belongsToPresets, since the trigger formats use the first and the app formats the second.
    // Keys it lacks, such as triggerOnDown and parent, read as nil.
    PredicateTestObject row{{"gestureType", 101}, {"isTouchpad", 9},
                            {"keycode", 12},      {"notes", "q"},
                            {"modifierKeys", 0},  {"previewText", QString::fromUtf8("Café")},
                            {"favorite", false},  {"date", QDateTime(QDate(2023, 1, 1), QTime(0, 0), Qt::UTC)}};
    row.setToMany("gestures", {&app});
    row.setToMany("belongsToPresets", {&preset});
    row.setToOne("belongsToPreset", &preset);
    // Keys of the row formats are absent here and read as nil; only windowName and appName have
    // values.
    const QVariantMap variables{{"windowName", "Inbox"}, {"appName", "Mail"}};

    for (const Format& f : programFormats()) {
        SCOPED_TRACE(f.format.toStdString());
        QString error;
        const Predicate p = Predicate::fromFormat(f.format, f.args, &error);
        ASSERT_FALSE(p.isNull()) << error.toStdString();
        const Predicate again = Predicate::fromFormat(p.predicateFormat(), {}, &error);
        ASSERT_FALSE(again.isNull()) << error.toStdString();
        EXPECT_EQ(again.predicateFormat(), p.predicateFormat());
        EXPECT_EQ(again.evaluate(row), p.evaluate(row));
        EXPECT_EQ(again.evaluate(variables), p.evaluate(variables));
    }

    // A few answers on the row above.
    EXPECT_TRUE(Predicate::fromFormat("date < %@ AND favorite = NO", {QDateTime::currentDateTimeUtc()}).evaluate(row));
    EXPECT_TRUE(Predicate::fromFormat("previewText contains[cd] %@", {"CAFE"}).evaluate(row));
    EXPECT_FALSE(Predicate::fromFormat("windowName CONTAINS '' OR appName CONTAINS ''").evaluate(variables));
    // gestureConfig is nil on the row, so the first branch fails; modifierKeys 0 equals 0 and
    // trait is nil, so the second holds. Keycode 12 is not 99, but notes q matches, and the nil
    // triggerOnDown passes because the flag is NO.
    EXPECT_TRUE(Predicate::fromFormat(kKeyPredicate, {"1", qlonglong(0), 99, "q", false, false}).evaluate(row));
    // With the flag YES a nil triggerOnDown satisfies neither side of the last bracket.
    EXPECT_FALSE(Predicate::fromFormat(kKeyPredicate, {"1", qlonglong(0), 99, "q", true, true}).evaluate(row));
}

namespace {

// A small configuration: presets, app rows, trait-less trigger rows.
class LookupStore
{
public:
    LookupStore()
    {
        master.set("activated", 2);
        switchedOff.set("activated", 0);
        safari.set("bundleIdentifier", "com.apple.Safari");
        safari.set("name", "Safari");
        global.set("bundleIdentifier", "PV.G");
        global.set("name", "Global");
        // No bundleIdentifier is set, so this app row can be found only through the nil branch of
        // the app clause, by its process name.
        byProcessName.set("name", "Safari helper");
        byProcessName.set("processName", "Safari");
        byProcessName.set("processMatchMode", 2);
        plugin.set("bundleIdentifier", "com.apple.Safari");
        plugin.set("customValue", "Plugin");
        group.set("bundleIdentifier", "Work");
        group.set("name", "Work");
        // Mode 3 makes the app row refer to an activation group: its bundleIdentifier is compared
        // with the names of the true groups.
        group.set("processMatchMode", 3);
        // Type 630 is the one parent type the parent clause lets through; sequenceParent has 101
        // and keeps its children out.
        touchBarGroup.set("gestureType", 630);
        sequenceParent.set("gestureType", 101);
    }

    // A live trackpad row for Safari that pass A finds with command held; each case
    // changes one thing.
    PredicateTestObject& row(const QString& name)
    {
        auto object = std::make_unique<PredicateTestObject>(std::initializer_list<std::pair<const char*, QVariant>>{
            {"gestureType", 101}, {"isTouchpad", 5}, {"modifierKeys", 0x100000}, {"enabledNew", 1}});
        object->setToOne("belongsToPreset", &master);
        object->setToMany("gestures", {&safari});
        // Each object lives on the heap, so the returned reference stays valid when the vector
        // grows; the test keeps touchBar while it adds further rows. Row and name are appended
        // together, which keeps their indexes equal.
        m_rows.push_back(std::move(object));
        m_names.append(name);
        return *m_rows.back();
    }

    // Returns names in the order the rows were added, so an expected list has to follow that
    // order.
    QStringList matches(const Predicate& p) const
    {
        QStringList out;
        for (size_t i = 0; i < m_rows.size(); ++i)
            if (p.evaluate(*m_rows[i]))
                out.append(m_names[qsizetype(i)]);
        return out;
    }

    PredicateTestObject master, switchedOff, safari, global, byProcessName, plugin, group;
    PredicateTestObject touchBarGroup, sequenceParent;

private:
    std::vector<std::unique_ptr<PredicateTestObject>> m_rows;
    QStringList m_names;
};

} // namespace

// Each row the first lookup drops fails exactly one clause, so a change in the result points at
// the clause that caused it. passA is built again after a change of the context, since a predicate
// holds the values that were bound when it was made.
TEST(PredicateFormatsTest, LookupPassASelectsTheRowsOfTheLookupRules)
{
    LookupStore s;
    s.row("app row");
    s.row("other type").set("gestureType", 102);
    s.row("global row").setToMany("gestures", {&s.global});
    s.row("disabled").set("enabledNew", 0);
    s.row("enabled unset").set("enabledNew", QVariant());
    // 4 is neither below 4, nor the last used class 5, nor at least 7, so the class clause drops
    // this row.
    s.row("other trackpad").set("isTouchpad", 4);
    s.row("all trackpads class").set("isTouchpad", 1);
    s.row("switched-off preset").setToOne("belongsToPreset", &s.switchedOff);
    s.row("without modifiers").set("modifierKeys", 0);
    s.row("any modifiers").set("modifierMode", 3);
    s.row("option held").set("modifierKeys", 0x80000);
    s.row("plug-in").setToMany("gestures", {&s.plugin});
    s.row("by process name").setToMany("gestures", {&s.byProcessName});
    s.row("activation group").setToMany("gestures", {&s.group});
    s.row("action row").setToOne("parent", &s.sequenceParent);
    s.row("in touch bar group").setToOne("parent", &s.touchBarGroup);
    PredicateTestObject& touchBar = s.row("touch bar item");
    // For isTouchpad 12 the class clause ignores enabledNew, and the modifier clause ignores
    // modifierKeys as long as the type lies outside 644 to 649. This row has type 101 and is found
    // although it is disabled and has no modifiers.
    touchBar.set("isTouchpad", 12);
    touchBar.set("enabledNew", 0);
    touchBar.set("modifierKeys", 0);
    PredicateTestObject& touchBarSwipe = s.row("touch bar swipe");
    touchBarSwipe.set("isTouchpad", 12);
    // 645 is inside 644 to 649, so the modifiers count here: 0 is not the mask 0x100000 and the
    // row is dropped.
    touchBarSwipe.set("gestureType", 645);
    touchBarSwipe.set("modifierKeys", 0);
    PredicateTestObject& keyUp = s.row("fires on key up");
    keyUp.set("triggerOnDown", 0);

    predicate_lookup::Context c;
    c.bundleIdentifier = "com.apple.Safari";
    c.appName = "Safari";
    c.types = {101, 645};
    c.modifierMask = 0x100000;
    c.lastTrackpadClass = 5;
    c.trueActivationGroups = {"Work"};
    const Predicate passA = predicate_lookup::passA(c);
    ASSERT_FALSE(passA.isNull());
    EXPECT_EQ(s.matches(passA),
              (QStringList{"app row", "enabled unset", "all trackpads class", "any modifiers", "by process name",
                           "activation group", "in touch bar group", "touch bar item", "fires on key up"}));
    // The type clause is joined by AND at the top level, so its list can be read back from the
    // compound predicate.
    EXPECT_EQ(passA.equalityConstraint("gestureType"), (QVariantList{101LL, 645LL}));

    // Key down asked: a row without the setting fires on key up only.
    c.triggerOnDown = 1;
    // With 1 asked, this row's 0 does not match. The app row fails as well, because nil is
    // accepted only when 0 is asked.
    EXPECT_FALSE(s.matches(predicate_lookup::passA(c)).contains("fires on key up"));
    EXPECT_FALSE(s.matches(predicate_lookup::passA(c)).contains("app row"));
    c.triggerOnDown = 0;
    // nil == 0 is false, so the app row comes in through the last part of the clause, nil together
    // with an asked 0.
    EXPECT_TRUE(s.matches(predicate_lookup::passA(c)).contains("app row"));

    // No true groups: the group's row drops out; an unknown app finds nothing but rows
    // matched by process name of another name do not come in either.
    c.trueActivationGroups.clear();
    // -1 makes the key-down clause true for every row. With the group list empty, passA leaves the
    // group clause out altogether.
    c.triggerOnDown = -1;
    EXPECT_FALSE(s.matches(predicate_lookup::passA(c)).contains("activation group"));
    c.bundleIdentifier = "PV.G";
    c.appName = "";
    // Only global has the bundle identifier PV.G. The row found by process name stays out because
    // its processName is Safari and appName no longer is.
    EXPECT_EQ(s.matches(predicate_lookup::passA(c)), QStringList{"global row"});
}
