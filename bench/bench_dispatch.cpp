// Cost of one trigger dispatch, up to the hand-over to the action engine, in a store of
// 10,000 triggers over 50 apps, the global pseudo-app and 5 activation groups (all
// true), spread over 3 presets (master, enabled in addition, switched off).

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

#include <random>

namespace {

constexpr int kTriggers = 10000;
constexpr int kApps = 50;
constexpr int kGroups = 5;
constexpr qint64 kFirstType = 100;

// How the rows are spread. The usual store: 250 trigger types (about 40 rows of each),
// owners drawn evenly from the 50 apps, the global pseudo-app and the 5 groups. A store
// heavy with global rows: 200 types (50 rows of each), a fifth of the rows global; its
// last 20 types are used by apps only.
struct Spread
{
    const char* name;
    int types;
    int globalPerMille; // < 0: owners drawn evenly
};
const Spread kSpreads[] = {{"usual", 250, -1}, {"global-heavy", 200, 200}};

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
    explicit World(const Spread& spread) : types(spread.types)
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
        // A fixed pseudo-random spread; a quarter of the rows with command as modifier,
        // a tenth for the built-in trackpad only; rows of every type in every preset.
        std::mt19937 random(7);
        const qint64 appOnlyTypes = kFirstType + types - 20;
        for (int i = 0; i < kTriggers; ++i) {
            Gesture* row = store->insert<Gesture>();
            const qint64 type = kFirstType + i % types;
            row->setGestureType(type);
            APP* owner;
            if (spread.globalPerMille < 0) {
                owner = owners[int(random() % unsigned(owners.size()))];
            } else {
                const unsigned pick = type >= appOnlyTypes ? 999 : random() % 1000;
                owner = pick < unsigned(spread.globalPerMille) ? global
                    : pick < unsigned(spread.globalPerMille) + 5 ? owners[kApps + 1 + int(random() % kGroups)]
                                                               : owners[int(random() % kApps)];
            }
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

    // A type with rows whose lookup finds `wanted` rows (1: the dispatch hands that row
    // to the action engine; 0: all four passes find nothing); -1 when there is none.
    qint64 typeFinding(int wanted)
    {
        for (qint64 type = kFirstType + types - 1; type >= kFirstType; --type)
            if (shortcutter.mainFindGesturesWith({type}, QString(), QVariant(), QString(), -1, 0, false).size() == wanted)
                return type;
        return -1;
    }

    int types;
    std::unique_ptr<pvl::ObjectContext> store;
    Context context;
    PVLShortcutter shortcutter;
    NoActions* engine = nullptr;
};

World& world(int spread)
{
    static World usual(kSpreads[0]);
    static World heavy(kSpreads[1]);
    return spread == 0 ? usual : heavy;
}

void runDispatch(benchmark::State& state, int found)
{
    World& w = world(int(state.range(0)));
    state.SetLabel(kSpreads[state.range(0)].name);
    const qint64 type = w.typeFinding(found);
    if (type < 0) {
        state.SkipWithError("no such type");
        return;
    }
    const qint64 before = w.engine->actions;
    for (auto _ : state)
        benchmark::DoNotOptimize(w.shortcutter.performShortcutOrActionForGestureID(type));
    if (w.engine->actions - before != (found == 1 ? qint64(state.iterations()) : 0))
        state.SkipWithError("unexpected runs");
}

// One dispatch that finds one row, up to its hand-over to the action engine. Nothing is
// held, so the row is found by the third pass (app rows without modifiers).
void BM_DispatchMatching(benchmark::State& state)
{
    runDispatch(state, 1);
}
BENCHMARK(BM_DispatchMatching)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// One dispatch of a type that has rows, none of which applies here: all four passes.
void BM_DispatchNoMatch(benchmark::State& state)
{
    runDispatch(state, 0);
}
BENCHMARK(BM_DispatchNoMatch)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A type nobody configured (the index finds no candidates).
void BM_DispatchUnusedType(benchmark::State& state)
{
    World& w = world(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(w.shortcutter.performShortcutOrActionForGestureID(kFirstType - 1));
}
BENCHMARK(BM_DispatchUnusedType)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PivolanAppDelegate delegate;
    return pvlRunBenchmarks(argc, argv);
}
