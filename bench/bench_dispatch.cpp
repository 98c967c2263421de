// Cost of one trigger dispatch, up to the hand-over to the action engine, in a store of
// 10,000 triggers of 200 types over 50 apps, the global pseudo-app and 5 activation
// groups (all true), spread over 3 presets (master, enabled in addition, switched off).
// Nothing is held, so a match is found by the passes that accept rows without modifiers.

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

#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr int kTriggers = 10000;
constexpr int kApps = 50;
constexpr int kGroups = 5;
constexpr int kTypes = 200; // trigger types 100 ... 299
constexpr qint64 kFirstType = 100;
constexpr qint64 kAppOnlyTypes = kFirstType + kTypes - 20;

class NoActions : public PVLActionEngine
{
public:
    void setupWithSource(PVLEventSource*) override {}
    void performActionReal(qint64, Gesture*, const QList<Gesture*>&, const PVLReply&) override { ++actions; }
    void performShortcutForBinding(const QString&, bool) override { ++actions; }
    quint16 keyCodeForCharacter(const QString&) override { return 0xFFFF; }
    void tabletMoveToX(double, double) override {}
    void showHUDForGesture(Gesture*) override {}
    qint64 actions = 0;
};

class Context : public PVLDispatchContext
{
public:
    QString frontmostApp() const override { return QStringLiteral("org.example.app7"); }
    QString frontmostAppName() const override { return QStringLiteral("App 7"); }
    QStringList trueActivationGroups() const override { return groups; }
    QStringList groups;
};

struct World
{
    World()
    {
        store = std::make_unique<pvl::ObjectContext>(PivolanDataModel::model(), nullptr);
        Preset* presets[3];
        const qint64 activated[3] = {2, 1, 0};
        for (int p = 0; p < 3; ++p) {
            presets[p] = store->insert<Preset>();
            presets[p]->setActivated(activated[p]);
        }
        QList<APP*> owners;
        for (int a = 0; a < kApps; ++a) {
            APP* app = store->insert<APP>();
            app->setBundleIdentifier(QStringLiteral("org.example.app%1").arg(a));
            app->setName(QStringLiteral("App %1").arg(a));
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
        // A fixed pseudo-random spread: a fifth of the rows global, a few in activation
        // groups, the rest spread over the apps; a quarter with command as modifier, a
        // tenth for the built-in trackpad only; rows of every type in every preset.
        std::mt19937 random(7);
        for (int i = 0; i < kTriggers; ++i) {
            Gesture* row = store->insert<Gesture>();
            const qint64 type = kFirstType + i % kTypes;
            row->setGestureType(type);
            // The last types are used by apps only.
            const unsigned pick = type >= kAppOnlyTypes ? 999 : random() % 1000;
            APP* owner = pick < 200 ? global
                : pick < 205        ? owners[kApps + 1 + int(random() % kGroups)]
                                    : owners[int(random() % kApps)];
            row->addGesturesObject(owner);
            row->setBelongsToPreset(presets[random() % 3]);
            row->setIsTouchpad(random() % 10 == 0 ? 4 : 1);
            if (random() % 4 == 0)
                row->setModifierKeys(0x100000);
            row->setAction(10 + i % 200);
            row->setOrder(i);
        }
        auto engineOwned = std::make_unique<NoActions>();
        engine = engineOwned.get();
        shortcutter.setPerform(std::move(engineOwned));
        shortcutter.setSwitchObserver(&context);
        shortcutter.setManagedObjectContext(store.get());
    }

    // A type for which the lookup finds exactly one row, so that the dispatch hands it
    // to the action engine.
    qint64 matchingType()
    {
        for (qint64 type = kFirstType; type < kFirstType + kTypes; ++type)
            if (shortcutter.mainFindGesturesWith({type}, QString(), QVariant(), QString(), -1, 0, false).size() == 1)
                return type;
        return -1;
    }

    std::unique_ptr<pvl::ObjectContext> store;
    Context context;
    PVLShortcutter shortcutter;
    NoActions* engine = nullptr;
};

World& world()
{
    static World w;
    return w;
}

void BM_DispatchMatching(benchmark::State& state)
{
    World& w = world();
    const qint64 type = w.matchingType();
    if (type < 0) {
        state.SkipWithError("no matching type");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(w.shortcutter.performShortcutOrActionForGestureID(type));
    if (w.engine->actions < qint64(state.iterations()))
        state.SkipWithError("the row did not run");
}
BENCHMARK(BM_DispatchMatching)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_DispatchNoMatch(benchmark::State& state)
{
    World& w = world();
    for (auto _ : state)
        benchmark::DoNotOptimize(w.shortcutter.performShortcutOrActionForGestureID(kFirstType + kTypes + 1));
}
BENCHMARK(BM_DispatchNoMatch)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// All four passes over a type that has rows (about 50), none of which applies here.
void BM_DispatchNoMatchTypeInUse(benchmark::State& state)
{
    World& w = world();
    qint64 type = -1;
    for (qint64 t = kAppOnlyTypes; t < kFirstType + kTypes && type < 0; ++t)
        if (w.shortcutter.mainFindGesturesWith({t}, QString(), QVariant(), QString(), -1, 0, false).isEmpty())
            type = t;
    if (type < 0) {
        state.SkipWithError("every type matches");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(w.shortcutter.performShortcutOrActionForGestureID(type));
}
BENCHMARK(BM_DispatchNoMatchTypeInUse)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PivolanAppDelegate delegate;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
