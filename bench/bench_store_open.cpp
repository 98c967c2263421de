#include "model/Gesture.h"
#include "model/PivolanDataModel.h"
#include "model/Trait.h"
#include "model/lifecycle/PVLConfigurationStore.h"
#include "model/lifecycle/PVLLifecycleLog.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/PersistentStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "PvlBenchMain.h"

#include <benchmark/benchmark.h>

// The start of the program opens the configuration store: the file work of the life
// cycle (backup check, copy-forward check, two walks of the application-support
// directory), the store file with every row, and the guarded repairs. A save after an
// edit follows every configuration change.

namespace {

const QString kStoreName = "pvl_data_store.version_3_400_build_1234";

// A support directory with a store of rows triggers (each with a trait), older store
// files and the log and attachment folders a long-used installation has.
struct Installation
{
    explicit Installation(int rows)
    {
        qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
        qputenv("HOME", home.path().toLocal8Bit());
        defaults = std::make_unique<pvl::UserDefaults>();
        pvl::UserDefaults::setStandard(defaults.get());
        defaults->setBool("PVLDidCompressOld", true);
        pvl::setClock(&clock);
        pvl::setLifecycleLogSink([](const QString&, const QString&) {});

        dir = home.path() + "/Pivolan";
        QDir().mkpath(dir + "/Files");
        QDir().mkpath(dir + "/Logs");
        for (int i = 0; i < 100; ++i) {
            touch(dir + QString("/Files/attachment%1.txt").arg(i));
            touch(dir + QString("/pvl_data_store.version_3_%1_build_%2").arg(i).arg(1000 + i));
        }
        seed = dir + "/seed";
        QString error;
        auto store = pvl::PersistentStore::open(seed, PivolanDataModel::model(), &error);
        pvl::ObjectContext context(PivolanDataModel::model(), store.get(), &error);
        for (int i = 0; i < rows; ++i) {
            auto* g = context.insert<Gesture>();
            g->setIsTouchpad(i % 14);
            g->setGestureType(i % 700);
            g->setDesc(QString("row %1").arg(i));
            g->setTrait(context.insert<Trait>());
        }
        context.save(&error);
    }
    ~Installation()
    {
        pvl::UserDefaults::setStandard(nullptr);
        pvl::setClock(nullptr);
        pvl::setLifecycleLogSink({});
    }
    static void touch(const QString& path)
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("x");
    }
    // Puts a fresh copy of the seeded store (without repair flags) in place.
    void freshStore()
    {
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(dir + "/" + kStoreName + suffix);
        QFile::copy(seed, dir + "/" + kStoreName);
    }
    std::unique_ptr<PVLConfigurationStore> open()
    {
        auto store = std::make_unique<PVLConfigurationStore>(dir, "3.400", 1234);
        PVLConfigurationStore::setCurrent(store.get());
        store->managedObjectContext();
        return store;
    }

    QTemporaryDir home;
    pvl::VirtualClock clock;
    std::unique_ptr<pvl::UserDefaults> defaults;
    QString dir;
    QString seed;
};

} // namespace

// Every later start: the repairs are recorded, only the file work and the load remain.
static void BM_OpenRepairedStore(benchmark::State& state)
{
    Installation install(int(state.range(0)));
    install.freshStore();
    {
        auto first = install.open();
        first->managedObjectContext()->insert<Gesture>();
        first->saveAction(); // records the repair flags in the file
    }
    for (auto _ : state) {
        auto store = install.open();
        benchmark::DoNotOptimize(store->managedObjectContext());
    }
}
BENCHMARK(BM_OpenRepairedStore)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The first start on a store from an earlier build: every repair scans the store.
static void BM_OpenAndRepairStore(benchmark::State& state)
{
    Installation install(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        install.freshStore();
        state.ResumeTiming();
        auto store = install.open();
        benchmark::DoNotOptimize(store->managedObjectContext());
    }
}
BENCHMARK(BM_OpenAndRepairStore)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// One edit saved through the store's save operation, without the work the program does
// after a save (the trigger caches and the context tracker's flags): bench_save measures
// the whole of it.
static void BM_SaveOneEdit(benchmark::State& state)
{
    Installation install(int(state.range(0)));
    install.freshStore();
    auto store = install.open();
    Gesture* row = store->managedObjectContext()->fetch<Gesture>(Gesture::fetchRequest()).value(0);
    int i = 0;
    for (auto _ : state) {
        row->setDesc(QString("edit %1").arg(++i));
        store->saveAction();
    }
}
BENCHMARK(BM_SaveOneEdit)->Arg(10000)->Unit(benchmark::kMicrosecond);

PVL_QT_BENCHMARK_MAIN()
