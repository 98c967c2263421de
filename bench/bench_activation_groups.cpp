// Cost of evaluating the conditional activation groups, which runs on every context
// change: building the condition variables and testing every loaded condition, in the
// steady state where no group is entered or left (no trigger fires).

#include "app/PivolanAppDelegate.h"
#include "dispatch/PVLAXObserver.h"
#include "dispatch/PVLActivationGroups.h"
#include "dispatch/PVLShortcutter.h"
#include "model/APP.h"
#include "model/PivolanDataModel.h"
#include "model/Preset.h"
#include "platform/store/ObjectContext.h"

#include <QCoreApplication>

#include "PvlBenchMain.h"

#include <benchmark/benchmark.h>

namespace {

// Conditions of the kinds users write, cycled over the groups.
const char* const kConditions[] = {
    "bundleIdentifier == 'org.example.app%1'",
    "windowName CONTAINS[c] 'report %1' AND appName BEGINSWITH 'Office'",
    "customVariable1 == 'mode%1' OR customVariable2 == '%1'",
    "connectedWifiName IN {'Home', 'Office %1'}",
    "focusedElementRole == 'AXTextField%1' AND NOT (focusedElementSubrole == 'AXSearchField')",
    "appExecutablePath MATCHES '.*/bin/tool%1'",
};

// Builds a master preset with groupCount groups, each holding an archived condition, and wires the
// evaluator to a dispatcher and an accessibility observer. All of this happens in the constructor,
// so a benchmark that makes its World before the loop times none of it.
struct World
{
    explicit World(int groupCount)
    {
        Preset* master = store.insert<Preset>();
        master->setActivated(2);
        // The patterns repeat every six groups: group 7 takes pattern 7 % 6 = 1 and tests for
        // 'report 7' in the window name. Where a pattern holds %1 twice, arg() fills both.
        for (int i = 0; i < groupCount; ++i) {
            APP* a = store.insert<APP>();
            const QString name = QStringLiteral("Group %1").arg(i);
            a->setBundleIdentifier(name);
            a->setName(name);
            a->setProcessMatchMode(3);
            a->addBelongsToPresetsObject(master);
            const QString format = QString::fromLatin1(kConditions[i % std::size(kConditions)]).arg(i);
            a->setActivationPredicate(
                PVLActivationGroups::archivedActivationPredicate(pvl::Predicate::fromFormat(format)));
        }
        ax.setCurrentWindowTitle(QStringLiteral("Quarterly figures"));
        groups.setDispatcher(&dispatcher);
        groups.setAXObserver(&ax);
        groups.updateActivationGroups();
        // The first evaluation is spent here, so that groups entered at the start do not count
        // towards the measured passes.
        groups.evaluateActivationGroups();
    }
    PivolanAppDelegate delegate;
    pvl::ObjectContext store{PivolanDataModel::model(), nullptr};
    // Members are destroyed in reverse order, so the groups go before the observer, the dispatcher
    // and the store they were given pointers to. Keep them declared last.
    PVLShortcutter dispatcher;
    PVLAXObserver ax;
    PVLActivationGroups groups{&store};
};

void BM_EvaluateActivationGroups(benchmark::State& state)
{
    World world(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(world.groups.evaluateActivationGroups());
    state.counters["groups"] = double(state.range(0));
}
// Five groups use patterns 0 to 4 only; the MATCHES condition at index 5 first appears in the
// larger run, eight times among 50 groups. The two times therefore differ by the mix of conditions
// as well as by their number.
BENCHMARK(BM_EvaluateActivationGroups)->Arg(5)->Arg(50)->Unit(benchmark::kMicrosecond);

void BM_ConditionVariables(benchmark::State& state)
{
    World world(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(world.groups.activationGroupPredicateDictionary());
}
BENCHMARK(BM_ConditionVariables)->Unit(benchmark::kMicrosecond);

} // namespace

PVL_QT_BENCHMARK_MAIN()
