// Cost of one trigger dispatch, up to the hand-over to the action engine, in a store of
// 10,000 triggers over 50 apps, the global pseudo-app and 5 activation groups (all true),
// spread over 3 presets (master, enabled in addition, switched off).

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

namespace {

constexpr int kTriggers = 10000;
constexpr int kApps = 50;
constexpr int kGroups = 5;
constexpr int kTypes = 200; // trigger types 100 ... 299
constexpr qint64 kFirstType = 100;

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
        for (int i = 0; i < kTriggers; ++i) {
            Gesture* row = store->insert<Gesture>();
            // Consecutive rows go to different owners and types, so every type has rows
            // of about 50 owners.
            row->setGestureType(kFirstType + i % kTypes);
            row->addGesturesObject(owners[(i / kTypes + i) % owners.size()]);
            row->setBelongsToPreset(presets[i % 3]);
            row->setIsTouchpad(i % 10 == 0 ? 4 : 1);
            if (i % 4 == 0)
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

    // A type configured for the frontmost app (App 7) in an active preset, without
    // modifiers, and one that nobody configured.
    qint64 matchingType() const
    {
        for (qint64 type = kFirstType; type < kFirstType + kTypes; ++type)
            if (!const_cast<PVLShortcutter&>(shortcutter)
                     .mainFindGesturesWith({type}, QString(), QVariant(), QString(), -1, 2, false)
                     .isEmpty())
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
    state.counters["actions"] = double(w.engine->actions);
}
BENCHMARK(BM_DispatchMatching)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_DispatchNoMatch(benchmark::State& state)
{
    World& w = world();
    for (auto _ : state)
        benchmark::DoNotOptimize(w.shortcutter.performShortcutOrActionForGestureID(kFirstType + kTypes + 1));
}
BENCHMARK(BM_DispatchNoMatch)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// All four passes over a type that has rows, none of which belongs here.
void BM_DispatchNoMatchTypeInUse(benchmark::State& state)
{
    World& w = world();
    w.context.groups.clear();
    // Type 100 has rows only for owners other than App 7 (see the spread above).
    qint64 type = -1;
    for (qint64 t = kFirstType; t < kFirstType + kTypes && type < 0; ++t)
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
