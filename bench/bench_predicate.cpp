#include "../tests/platform/PredicateLookupFixture.h"
#include "../tests/platform/PredicateTestObject.h"

#include <benchmark/benchmark.h>

// The trigger lookup evaluates its compound predicate on every candidate row: the cost
// of one evaluation on a row that passes every clause (the worst case: nothing short-
// circuits), on a row that fails the first clause, and of building the predicate.
// Most of an evaluation is the objects' own key lookups (sixteen for the matching row):
// the rows here keep their values in a QHash (hashing the key on every lookup) or, as a
// store record with few attributes may, in a short list searched by key.

namespace {

// A record searched linearly: key comparisons fail fast on the length.
class FlatRecord : public pvl::KeyValueObject
{
public:
    explicit FlatRecord(const PredicateTestObject& from, const QStringList& keys)
    {
        for (const QString& key : keys)
            m_values.append({key, from.valueForKey(key)});
    }
    QVariant valueForKey(const QString& key) const override
    {
        for (const auto& [k, v] : m_values)
            if (k == key)
                return v;
        return {};
    }

private:
    QList<std::pair<QString, QVariant>> m_values;
};

struct Rows
{
    PredicateTestObject preset{{"activated", 2}};
    PredicateTestObject safari{{"bundleIdentifier", "com.apple.Safari"}, {"name", "Safari"}};
    PredicateTestObject global{{"bundleIdentifier", "PV.G"}, {"name", "Global"}};
    PredicateTestObject match{{"gestureType", 101}, {"isTouchpad", 5}, {"modifierKeys", 0x100000}, {"enabledNew", 1}};
    PredicateTestObject otherClass{{"gestureType", 101}, {"isTouchpad", 4}, {"modifierKeys", 0x100000}};

    Rows()
    {
        for (PredicateTestObject* row : {&match, &otherClass}) {
            row->setToOne("belongsToPreset", &preset);
            row->setToMany("gestures", {&safari, &global});
        }
    }
};

predicate_lookup::Context context()
{
    predicate_lookup::Context c;
    c.bundleIdentifier = "com.apple.Safari";
    c.appName = "Safari";
    c.types = {101};
    c.modifierMask = 0x100000;
    c.lastTrackpadClass = 5;
    c.trueActivationGroups = {"Work"};
    return c;
}

void BM_LookupPassAMatchingRow(benchmark::State& state)
{
    const Rows rows;
    const pvl::Predicate p = predicate_lookup::passA(context());
    if (!p.evaluate(rows.match))
        state.SkipWithError("the row should match");
    for (auto _ : state)
        benchmark::DoNotOptimize(p.evaluate(rows.match));
}
BENCHMARK(BM_LookupPassAMatchingRow);

void BM_LookupPassAMatchingFlatRecord(benchmark::State& state)
{
    const Rows rows;
    const QStringList appKeys{"bundleIdentifier", "name", "processName", "processMatchMode", "customValue"};
    const FlatRecord preset(rows.preset, {"activated"});
    const FlatRecord safari(rows.safari, appKeys);
    const FlatRecord global(rows.global, appKeys);
    PredicateTestObject relations;
    relations.setToOne("belongsToPreset", &preset);
    relations.setToMany("gestures", {&safari, &global});
    PredicateTestObject merged = rows.match;
    merged.set("belongsToPreset", relations.valueForKey("belongsToPreset"));
    merged.set("gestures", relations.valueForKey("gestures"));
    const FlatRecord row(merged,
                         {"isTouchpad", "gestureType", "modifierKeys", "modifierMode", "enabledNew", "triggerOnDown",
                          "parent", "belongsToPreset", "gestures", "trait"});
    const pvl::Predicate p = predicate_lookup::passA(context());
    if (!p.evaluate(row))
        state.SkipWithError("the row should match");
    for (auto _ : state)
        benchmark::DoNotOptimize(p.evaluate(row));
}
BENCHMARK(BM_LookupPassAMatchingFlatRecord);

void BM_LookupPassARejectedRow(benchmark::State& state)
{
    const Rows rows;
    const pvl::Predicate p = predicate_lookup::passA(context());
    for (auto _ : state)
        benchmark::DoNotOptimize(p.evaluate(rows.otherClass));
}
BENCHMARK(BM_LookupPassARejectedRow);

void BM_LookupPassABuild(benchmark::State& state)
{
    const predicate_lookup::Context c = context();
    for (auto _ : state)
        benchmark::DoNotOptimize(predicate_lookup::passA(c));
}
BENCHMARK(BM_LookupPassABuild);

void BM_ConditionOnVariables(benchmark::State& state)
{
    const QVariantMap variables{
        {"appName", "Safari"}, {"windowName", "Inbox – Mail"}, {"PVLCurrentlyPlaying", "1"}, {"customVariable1", 5}};
    const pvl::Predicate p = pvl::Predicate::fromFormat(
        "appName ==[c] 'safari' AND (windowName CONTAINS[cd] 'inbox' OR PVLCurrentlyPlaying == '1') "
        "AND customVariable1 == '5'");
    for (auto _ : state)
        benchmark::DoNotOptimize(p.evaluate(variables));
}
BENCHMARK(BM_ConditionOnVariables);

} // namespace

BENCHMARK_MAIN();
