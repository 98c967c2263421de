#include "PvlBenchImportProgram.h"
#include "PvlBenchMain.h"

#include "app/PivolanAppDelegate.h"
#include "model/APP.h"
#include "model/Gesture.h"
#include "model/PivolanDataModel.h"
#include "model/Preset.h"
#include "model/Trait.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "platform/sim/SimDesktop.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/PersistentStore.h"
#include "presets/PVLJSONExporter.h"
#include "presets/PVLJSONImporter.h"
#include "presets/PVLPresetGzip.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

// A preset of a heavy user: 10,000 triggers over 50 apps and the global pseudo-app, each
// with a name, an action, a keyboard shortcut and (every tenth) extra settings and an
// attached action. Measured: exporting it (store rows to the JSON bytes of the file),
// gzip of those bytes, and importing the file (bytes to a saved store, through the
// application delegate; the replacement question answered by the simulated desktop).
// Apart from the time: the memory an import of a 200 MB preset file takes, with a
// million small records and with 90,000 large ones.

namespace {

constexpr int kTriggers = 10000;
constexpr int kApps = 50;

Preset* fillPreset(pvl::ObjectContext& c)
{
    auto* preset = c.insert<Preset>();
    preset->setName(QStringLiteral("Heavy"));
    preset->setColor(QStringLiteral("10.000000, 20.000000, 30.000000, 255.000000"));
    preset->setActivated(2);
    QList<APP*> apps;
    for (int a = 0; a <= kApps; ++a) {
        auto* app = c.insert<APP>();
        app->setBundleIdentifier(a == 0 ? QStringLiteral("PV.G") : QStringLiteral("com.example.app%1").arg(a));
        app->setName(a == 0 ? QStringLiteral("Global") : QStringLiteral("App %1").arg(a));
        preset->addPresetAppsObject(app);
        apps << app;
    }
    for (int i = 0; i < kTriggers; ++i) {
        auto* g = c.insert<Gesture>();
        g->setIsTouchpad(9);
        g->setGestureType(0);
        g->setDesc(QStringLiteral("Shortcut %1").arg(i));
        g->setAction(100 + i % 300);
        g->setShortcut(QStringLiteral("55,%1").arg(i % 100));
        g->setModifierKeys(0x100000);
        g->setOrder(i);
        g->setIsEnabled(true);
        g->setEnabledNew(true);
        g->setBelongsToPreset(preset);
        g->addGesturesObject(apps[i % apps.size()]);
        if (i % 10 == 0) {
            auto* t = c.insert<Trait>();
            t->setNamed_trigger(QStringLiteral("named %1").arg(i));
            t->setHudText(QStringLiteral("HUD"));
            g->setTrait(t);
            auto* child = c.insert<Gesture>();
            child->setAction(7);
            child->setLaunchPath(QStringLiteral("/usr/bin/true"));
            child->setBelongsToPreset(preset);
            child->setParent(g);
            child->addGesturesObject(apps[i % apps.size()]);
        }
    }
    return preset;
}

struct SourceStore
{
    QTemporaryDir dir;
    std::unique_ptr<pvl::PersistentStore> store;
    std::unique_ptr<pvl::ObjectContext> context;
    Preset* preset = nullptr;

    SourceStore()
    {
        QString error;
        store = pvl::PersistentStore::open(dir.path() + "/source.store", PivolanDataModel::model(), &error);
        if (!store) {
            std::fprintf(stderr, "cannot create the store: %s\n", qPrintable(error));
            std::abort();
        }
        context = std::make_unique<pvl::ObjectContext>(PivolanDataModel::model(), store.get());
        preset = fillPreset(*context);
        context->save();
    }
};

SourceStore& source()
{
    static SourceStore s;
    return s;
}

void BM_ExportPresetToJSON(benchmark::State& state)
{
    SourceStore& s = source();
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray json = PVLJSONExporter().presetJSON(s.preset, false);
        bytes = json.size();
        benchmark::DoNotOptimize(json.constData());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_ExportPresetToJSON)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void BM_GzipPreset(benchmark::State& state)
{
    const QByteArray json = PVLJSONExporter().presetJSON(source().preset, false);
    for (auto _ : state) {
        const auto gz = PVLPresetGzip::compress(json);
        benchmark::DoNotOptimize(gz->constData());
    }
}
BENCHMARK(BM_GzipPreset)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ImportPresetFromJSON(benchmark::State& state)
{
    const QByteArray json = PVLJSONExporter().presetJSON(source().preset, false);
    ImportProgram program;
    pvl::ObjectContext* c = program.delegate->managedObjectContext();
    for (auto _ : state) {
        PVLJSONImporter importer;
        importer.setShortVersionString(QStringLiteral("4.2"));
        importer.importJSONData(json, nullptr);
        state.PauseTiming();
        if (!importer.failureReason().isEmpty()) {
            state.SkipWithError(qPrintable(importer.failureReason()));
            break;
        }
        // The next round imports into the same store as this one found it.
        for (Preset* p : c->fetch<Preset>(Preset::fetchRequest()))
            if (p->name() == QLatin1String("Heavy"))
                c->deleteObject(p);
        c->save();
        program.clock.advance(5);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ImportPresetFromJSON)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// ---- memory of a 200 MB preset file

// The resident size of the process now, and the most it has had.
double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? double(fields[1].toLongLong()) * double(sysconf(_SC_PAGESIZE)) / (1 << 20) : 0;
}

double peakResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024; // KiB
}

// Imports the file once and reports the resident memory before, at most and after; the
// file has millions of small records (more than an import takes) or 90,000 large ones.
void BM_ImportLargePresetMemory(benchmark::State& state)
{
    const int recordBytes = int(state.range(0));
    QTemporaryDir folder;
    const QString path = writeLargePreset(folder.path(), recordBytes);
    ImportProgram program;
    const double before = residentMiB();
    const double peakBefore = peakResidentMiB();
    int imported = 0;
    QString failure;
    for (auto _ : state) {
        PVLJSONImporter importer;
        importer.setShortVersionString(QStringLiteral("4.2"));
        importer.importJSON(path);
        failure = importer.failureReason();
        program.clock.advance(5);
        for (Preset* p : program.delegate->managedObjectContext()->fetch<Preset>(Preset::fetchRequest()))
            if (p->name() == QLatin1String("Large"))
                imported = int(p->presetGestures().size());
    }
    state.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
    state.counters["rss_before_MiB"] = before;
    state.counters["peak_rss_MiB"] = std::max(peakResidentMiB(), peakBefore);
    state.counters["rss_after_MiB"] = residentMiB();
    state.counters["triggers_imported"] = imported;
    // What the program keeps afterwards: the judged figure, and the part of it that is
    // live allocations (the rest is freed memory the allocator could not give back).
    state.counters["rss_kept_MiB"] = residentMiB() - before;
    state.counters["heap_in_use_MiB"] = double(mallinfo2().uordblks + mallinfo2().hblkhd) / (1 << 20);
    std::fprintf(stderr, "%d-byte records: %s\n", recordBytes,
                 failure.isEmpty() ? "imported" : qPrintable(failure.left(200)));
}
BENCHMARK(BM_ImportLargePresetMemory)->Arg(146)->Arg(2200)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return pvlRunBenchmarks(argc, argv);
}
