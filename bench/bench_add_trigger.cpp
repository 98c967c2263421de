#include "PvlBenchImportProgram.h"
#include "PvlBenchMain.h"

#include "model/Gesture.h"
#include "presets/PVLJSONImporter.h"
#include "presets/entry/PVLPresetEntryPoints.h"

#include <benchmark/benchmark.h>

// One trigger added the way the scripting command add_new_trigger adds it (a trigger
// record, imported into the master preset's global app and saved), into a configuration
// that already holds about 90,000 triggers of about 2,200 bytes each, imported from a
// preset of about 200 MB. Budget: 10 ms per add.

namespace {

void BM_AddTriggerToALargeConfiguration(benchmark::State& state)
{
    ImportProgram program;
    {
        const QString path = writeLargePreset(program.home.path(), 2200);
        PVLJSONImporter importer;
        importer.setShortVersionString(QStringLiteral("4.2"));
        importer.setImportConfirmedByUser(true);
        importer.importJSON(path);
        if (!importer.failureReason().isEmpty()) {
            state.SkipWithError(qPrintable(importer.failureReason().left(200)));
            return;
        }
        QFile::remove(path);
        program.clock.advance(5);
        // The imported preset is the master, as after a user's switch; the program keeps
        // its trigger caches, which every save updates.
        for (Preset* p : program.delegate->managedObjectContext()->fetch<Preset>(Preset::fetchRequest()))
            p->setActivated(p->name() == QLatin1String("Large") ? 2 : 0);
        program.delegate->setMasterPreset(nullptr);
        for (Preset* p : program.delegate->managedObjectContext()->fetch<Preset>(Preset::fetchRequest()))
            if (p->activated() == 2)
                program.delegate->setMasterPreset(p);
        program.delegate->saveAction();
        program.delegate->updateActivatedGestures();
    }
    int n = 0;
    for (auto _ : state) {
        const QByteArray record = QStringLiteral(R"({"PVLTriggerType": 643, "PVLTriggerClass": )"
                                                 R"("PVLTriggerTypeOtherTriggers", "PVLTriggerName": "added %1", )"
                                                 R"("PVLPredefinedActionType": 256})")
                                      .arg(++n)
                                      .toUtf8();
        if (PVLPresetEntryPoints::importJSONData(record, nullptr).isEmpty()) {
            state.SkipWithError("the trigger was not added");
            break;
        }
        program.clock.advance(0.1);
    }
    state.counters["stored_triggers"] =
        double(program.delegate->managedObjectContext()->fetch<Gesture>(Gesture::fetchRequest()).size());
}
BENCHMARK(BM_AddTriggerToALargeConfiguration)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

PVL_QT_BENCHMARK_MAIN()
