// Cost of one trigger dispatch, up to the hand-over to the action engine, in stores of
// 1,000, 10,000 and 100,000 triggers over 50 apps, the global pseudo-app and 5
// activation groups (all true), spread over 3 presets (master, enabled in addition,
// switched off) and 250 trigger types, in two shapes.
//
// Sparse: the rows of the usual types go to random owners. Two more types have as many
// rows as the others, nearly all of other apps: one of them has one row for the
// frontmost app (the dispatch that matches), the other none (the dispatch that finds
// nothing after all four passes). The context holds one row of the dispatched type or
// none, at every size.
//
// Spread: every type's rows go round the 56 owners in turn, so the context (the
// frontmost app, the global pseudo-app and the 5 groups) holds 7 of the 56 shares of
// each type: about 50 rows of the dispatched type at 100,000 triggers. Every row of the
// two measured types in the context needs command held or sits in the switched-off
// preset; the matching type has one row more for the frontmost app and one for the
// global pseudo-app, which apply.
//
// Measured hot (the frontmost app's lookups were made before), as the first dispatch
// after a switch to an app the dispatcher has not seen yet (its clauses are compiled
// then), as the first dispatch in an app the store has no row for at all, and as the
// first dispatch after an edit of the configuration.

#include "../tests/common/PvlQuietActionEngine.h"
#include "app/PivolanAppDelegate.h"
#include "dispatch/PVLActionEngine.h"
#include "dispatch/PVLDispatchContext.h"
#include "dispatch/PVLShortcutter.h"
#include "model/APP.h"
#include "model/Gesture.h"
#include "model/PivolanDataModel.h"
#include "model/Preset.h"
#include "platform/store/ObjectContext.h"

#include <QCoreApplication>

#include "PvlBenchMain.h"

#include <benchmark/benchmark.h>

#include <map>
#include <random>

namespace {

constexpr int kApps = 50;
constexpr int kGroups = 5;
constexpr int kTypes = 250;
constexpr qint64 kFirstType = 100;
constexpr qint64 kMatchType = kFirstType + kTypes;
constexpr qint64 kNoMatchType = kMatchType + 1;
constexpr int kFrontApp = 7;
constexpr int kOwners = kApps + 1 + kGroups;
constexpr qint64 kCommand = 0x100000;

enum class Shape
{
    Sparse,
    Spread
};

class NoActions : public PvlQuietActionEngine
{
public:
    explicit NoActions(qint64* counter) : m_counter(counter) { }
    void setupWithSource(PVLEventSource*) override { }
    void performActionReal(qint64, Gesture*, const QList<Gesture*>&, const PVLReply&) override { ++*m_counter; }
    void performShortcutForBinding(const QString&, bool) override { ++*m_counter; }
    quint16 keyCodeForCharacter(const QString&) override { return 0xFFFF; }
    void tabletMoveToX(double, double) override { }
    void showHUDForGesture(Gesture*) override { }

private:
    qint64* m_counter;
};

QString appBundle(int app)
{
    return QStringLiteral("org.example.app%1").arg(app);
}

QString appName(int app)
{
    return QStringLiteral("App %1").arg(app);
}

// The context as the tracker publishes it: strings it copies out.
class Context : public PVLDispatchContext
{
public:
    QString frontmostApp() const override { return bundle; }
    QString frontmostAppName() const override { return name; }
    QStringList trueActivationGroups() const override { return groups; }
    void setFront(int app)
    {
        bundle = appBundle(app);
        name = appName(app);
    }
    QString bundle = appBundle(kFrontApp);
    QString name = appName(kFrontApp);
    QStringList groups;
};

struct World
{
    World(int triggers, Shape shape)
    {
        store = std::make_unique<pvl::ObjectContext>(PivolanDataModel::model(), nullptr);
        Preset* presets[3];
        const qint64 activated[3] = {2, 1, 0}; // master, enabled in addition, switched off
        for (int p = 0; p < 3; ++p) {
            presets[p] = store->insert<Preset>();
            presets[p]->setActivated(activated[p]);
        }
        QList<APP*> owners; // the apps, then the global pseudo-app, then the groups
        for (int a = 0; a < kApps; ++a) {
            APP* app = store->insert<APP>();
            app->setBundleIdentifier(appBundle(a));
            app->setName(appName(a));
            owners.append(app);
        }
        APP* global = store->insert<APP>();
        global->setBundleIdentifier(QStringLiteral("PV.G"));
        global->setName(QStringLiteral("Global"));
        owners.append(global);
        for (int g = 0; g < kGroups; ++g) {
            APP* group = store->insert<APP>();
            group->setBundleIdentifier(QStringLiteral("Group %1").arg(g));
            group->setName(QStringLiteral("Group %1").arg(g));
            group->setProcessMatchMode(3);
            owners.append(group);
            context.groups.append(group->bundleIdentifier());
        }
        // A fixed pseudo-random spread; a quarter of the rows with command as modifier,
        // a tenth for the built-in trackpad only; rows of every type in every preset.
        std::mt19937 random(7);
        auto addRow = [&](qint64 type, APP* owner, Preset* preset, bool command, qint64 triggerClass) {
            Gesture* row = store->insert<Gesture>();
            row->setGestureType(type);
            row->addGesturesObject(owner);
            row->setBelongsToPreset(preset);
            row->setIsTouchpad(triggerClass);
            if (command)
                row->setModifierKeys(kCommand);
            row->setAction(10 + rows % 200);
            row->setOrder(rows++);
        };
        const int perType = triggers / (kTypes + 2);
        if (shape == Shape::Sparse) {
            for (int i = 0; i < perType * kTypes; ++i)
                addRow(kFirstType + i % kTypes, owners[int(random() % unsigned(owners.size()))], presets[random() % 3],
                       random() % 4 == 0, random() % 10 == 0 ? 4 : 1);
            // The two measured types: rows of other apps, and for the first one row of
            // the frontmost app.
            auto otherApp = [&] {
                int a;
                do
                    a = int(random() % kApps);
                while (a == kFrontApp);
                return owners[a];
            };
            addRow(kMatchType, owners[kFrontApp], presets[0], false, 1);
            for (int i = 1; i < perType; ++i)
                addRow(kMatchType, otherApp(), presets[random() % 3], random() % 4 == 0, 1);
            for (int i = 0; i < perType; ++i)
                addRow(kNoMatchType, otherApp(), presets[random() % 3], random() % 4 == 0, 1);
        } else {
            for (int i = 0; i < perType * (kTypes + 2); ++i) {
                const qint64 type = kFirstType + i % (kTypes + 2);
                const int owner = (i / (kTypes + 2)) % kOwners;
                const bool context = owner == kFrontApp || owner >= kApps;
                if (type < kMatchType || !context) {
                    addRow(type, owners[owner], presets[random() % 3], random() % 4 == 0, random() % 10 == 0 ? 4 : 1);
                } else {
                    // The measured types' rows in the context wait for command or sit in
                    // the switched-off preset.
                    const bool off = random() % 2 == 0;
                    addRow(type, owners[owner], presets[off ? 2 : 0], !off, 1);
                }
            }
            // The rows that apply: the frontmost app's and the global pseudo-app's.
            addRow(kMatchType, owners[kFrontApp], presets[0], false, 1);
            addRow(kMatchType, owners[kApps], presets[0], false, 1);
        }
        shortcutter = makeShortcutter();
    }

    std::unique_ptr<PVLShortcutter> makeShortcutter()
    {
        auto s = std::make_unique<PVLShortcutter>();
        s->setPerform(std::make_unique<NoActions>(&actions));
        s->setSwitchObserver(&context);
        s->setManagedObjectContext(store.get());
        return s;
    }

    int rows = 0;
    std::unique_ptr<pvl::ObjectContext> store;
    Context context;
    std::unique_ptr<PVLShortcutter> shortcutter;
    qint64 actions = 0;
};

World& world(int triggers, Shape shape = Shape::Sparse)
{
    static std::map<std::pair<int, Shape>, std::unique_ptr<World>> worlds;
    auto& w = worlds[{triggers, shape}];
    if (!w)
        w = std::make_unique<World>(triggers, shape);
    return *w;
}

void runDispatch(benchmark::State& state, qint64 type, bool matches, Shape shape = Shape::Sparse)
{
    World& w = world(int(state.range(0)), shape);
    const qint64 before = w.actions;
    for (auto _ : state)
        benchmark::DoNotOptimize(w.shortcutter->performShortcutOrActionForGestureID(type));
    if (w.actions - before != (matches ? qint64(state.iterations()) : 0))
        state.SkipWithError("unexpected runs");
    state.counters["triggers"] = double(w.rows);
}

// One dispatch that finds the frontmost app's one row of its type, up to its hand-over
// to the action engine. Nothing is held, so the row is found by the third pass (app rows
// without modifiers).
void BM_DispatchMatching(benchmark::State& state)
{
    runDispatch(state, kMatchType, true);
}

// One dispatch of a type that has rows, none of which applies here: all four passes.
void BM_DispatchNoMatch(benchmark::State& state)
{
    runDispatch(state, kNoMatchType, false);
}

// A type nobody configured.
void BM_DispatchUnusedType(benchmark::State& state)
{
    runDispatch(state, kFirstType - 1, false);
}

// The first dispatch in an app the dispatcher has not seen: a fresh dispatcher each
// time, which has dispatched the type in another app before (as the running program
// has), so the measured call compiles the frontmost app's clauses and its kept lookup.
void BM_DispatchFirstAfterAppSwitch(benchmark::State& state)
{
    World& w = world(int(state.range(0)));
    const qint64 before = w.actions;
    for (auto _ : state) {
        state.PauseTiming();
        w.shortcutter = w.makeShortcutter();
        w.context.setFront(1000); // an app without rows
        w.shortcutter->performShortcutOrActionForGestureID(kMatchType);
        w.context.setFront(kFrontApp);
        state.ResumeTiming();
        benchmark::DoNotOptimize(w.shortcutter->performShortcutOrActionForGestureID(kMatchType));
    }
    if (w.actions - before != qint64(state.iterations()))
        state.SkipWithError("unexpected runs");
}

// The spread shape: the context holds about 50 rows of the dispatched type at 100,000
// triggers, one of which applies.
void BM_SpreadDispatchMatching(benchmark::State& state)
{
    runDispatch(state, kMatchType, true, Shape::Spread);
}

// The spread shape, none of the context's rows of the type applies.
void BM_SpreadDispatchNoMatch(benchmark::State& state)
{
    runDispatch(state, kNoMatchType, false, Shape::Spread);
}

// The spread shape, the first dispatch in an app nobody configured (the store has no
// row for it) and the dispatcher has not seen: the running dispatcher, warm from the
// frontmost app, meets a new app each time; the global pseudo-app's row runs.
void BM_SpreadDispatchFirstInNewApp(benchmark::State& state)
{
    World& w = world(int(state.range(0)), Shape::Spread);
    w.shortcutter->performShortcutOrActionForGestureID(kMatchType);
    const qint64 before = w.actions;
    int app = 1000;
    for (auto _ : state) {
        state.PauseTiming();
        w.context.setFront(++app);
        state.ResumeTiming();
        benchmark::DoNotOptimize(w.shortcutter->performShortcutOrActionForGestureID(kMatchType));
    }
    w.context.setFront(kFrontApp);
    if (w.actions - before != qint64(state.iterations()))
        state.SkipWithError("unexpected runs");
}

// The spread shape, the first dispatch after a configuration edit (one row of another
// type gets another action): the dispatcher keeps no rows found before the edit, so
// the lookup is made afresh from its compiled clauses.
void BM_SpreadDispatchAfterEdit(benchmark::State& state)
{
    World& w = world(int(state.range(0)), Shape::Spread);
    Gesture* edited = w.store->fetch<Gesture>(pvl::FetchRequest(Gesture::entityName())).first();
    const qint64 before = w.actions;
    for (auto _ : state) {
        state.PauseTiming();
        edited->setAction(edited->action() == 10 ? 11 : 10);
        state.ResumeTiming();
        benchmark::DoNotOptimize(w.shortcutter->performShortcutOrActionForGestureID(kMatchType));
    }
    if (w.actions - before != qint64(state.iterations()))
        state.SkipWithError("unexpected runs");
}

// The dispatcher's own lookup (its one fetch and the passes over what it found) for the
// 250 usual types in turn, without running anything.
void BM_DispatcherLookup(benchmark::State& state)
{
    World& w = world(int(state.range(0)));
    qint64 type = kFirstType;
    qint64 found = 0;
    for (auto _ : state) {
        found += w.shortcutter->mainFindGesturesWith({type}, QString(), QVariant(), QString(), -1, 0, false).size();
        type = type + 1 == kMatchType ? kFirstType : type + 1;
    }
    state.counters["rowsPerLookup"] = double(found) / double(std::max<qint64>(1, state.iterations()));
}

#define PVL_DISPATCH_BENCHMARK(name)                                                                                   \
    BENCHMARK(name)                                                                                                    \
        ->Arg(1000)                                                                                                    \
        ->Arg(10000)                                                                                                   \
        ->Arg(100000)                                                                                                  \
        ->Unit(benchmark::kMicrosecond)                                                                                \
        ->Repetitions(5)                                                                                               \
        ->ReportAggregatesOnly(true)
PVL_DISPATCH_BENCHMARK(BM_DispatchMatching);
PVL_DISPATCH_BENCHMARK(BM_DispatchNoMatch);
PVL_DISPATCH_BENCHMARK(BM_DispatchUnusedType);
PVL_DISPATCH_BENCHMARK(BM_DispatchFirstAfterAppSwitch);
PVL_DISPATCH_BENCHMARK(BM_DispatcherLookup);
PVL_DISPATCH_BENCHMARK(BM_SpreadDispatchMatching);
PVL_DISPATCH_BENCHMARK(BM_SpreadDispatchNoMatch);
PVL_DISPATCH_BENCHMARK(BM_SpreadDispatchFirstInNewApp);
PVL_DISPATCH_BENCHMARK(BM_SpreadDispatchAfterEdit);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PivolanAppDelegate delegate;
    return pvlRunBenchmarks(argc, argv);
}
