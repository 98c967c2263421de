#include "PvlBenchMain.h"

#include "app/PVLRegisteredDefaults.h"
#include "input/mouse/VellocR.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"

#include <QTemporaryDir>

#include <cmath>

namespace {

struct Setup
{
    Setup()
    {
        qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
        pvl::NotificationCenter::setDefaultCenter(&center);
        pvl::UserDefaults::setStandard(&defaults);
        // The registered settings: 100 points per stroke, rotation up to 30 degrees.
        defaults.registerDefaults(PVLRegisteredDefaults::registrationDictionary(true));
    }
    ~Setup()
    {
        pvl::UserDefaults::setStandard(nullptr);
        pvl::NotificationCenter::setDefaultCenter(nullptr);
    }
    QTemporaryDir home;
    pvl::NotificationCenter center;
    pvl::UserDefaults defaults;
};

// A stroke of the family k: a rose curve walked at the pointer's 5 ms sampling, so
// that every template differs.
_VellocRPath* stroke(int k, float turn)
{
    _VellocRPath* p = VellocRPathNew();
    const float petals = float(2 + k % 5);
    for (int i = 0; i <= 160; ++i) {
        const float t = float(i) / 160.0f * 3.1415927f * (1.0f + float(k % 3) * 0.3f);
        const float r = 100.0f * (0.6f + 0.4f * std::cos(petals * t + float(k)));
        VellocRPathAddPoint(p, 400 + r * std::cos(t + turn), 300 + r * std::sin(t + turn) * (0.7f + 0.01f * float(k)));
    }
    return p;
}

} // namespace

// One finished stroke recognised against 100 stored drawings (the whole recognition:
// normalising the stroke, the search over every template, the result).
static void BM_RecognizeAgainst100Drawings(benchmark::State& state)
{
    Setup setup;
    _VellocRTemplates* set = VellocRTemplatesNew();
    _VellocROptions options;
    options.requiredScore = 0.7f;
    for (int k = 0; k < 100; ++k) {
        _VellocRPath* p = stroke(k, 0);
        VellocRTemplatesAdd(set, ("drawing " + std::to_string(k)).c_str(), p, &options);
        VellocRPathDelete(p);
    }
    _VellocRPath* drawn = stroke(42, 0.1f);
    for (auto _ : state) {
        _VellocRResult* r = unistrokeRecognizePathFromTemplates(drawn, set, &options);
        benchmark::DoNotOptimize(r);
        VellocRResultDelete(r);
    }
    VellocRPathDelete(drawn);
    VellocRTemplatesDelete(set);
}
BENCHMARK(BM_RecognizeAgainst100Drawings)->Unit(benchmark::kMicrosecond);

PVL_QT_BENCHMARK_MAIN();
