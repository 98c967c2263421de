// The snap areas while a window is dragged: the pointer poll that runs every 0.1 s over
// every shown area, the "pointer over an area?" question each edge-preview request asks,
// and the load of one display's areas that every show and modifier change runs.

#include "PvlBenchDesktop.h"
#include "PvlBenchMain.h"

#include "app/ui/HLVRectString.h"
#include "model/HLVCDisplay.h"
#include "model/HLVDragPoint.h"
#include "model/PivolanDataModel.h"
#include "model/Preset.h"
#include "platform/displays/DisplayService.h"
#include "platform/displays/TrackingAreaPoller.h"
#include "snapareas/HLVDragPointCenter.h"
#include "snapareas/HLVDragPointWindowController.h"

#include <QApplication>

namespace {

constexpr int kAreasPerDisplay = 20;

// Two 1920 x 1080 displays, each with 20 areas in a grid of the master preset.
struct SnapAreaBench
{
    PvlBenchEnvironment env;
    pvl::SimDisplayService displays;
    pvl::TrackingAreaPoller poller;
    std::unique_ptr<pvl::ObjectContext> store;
    std::unique_ptr<HLVDragPointCenter> centre;
    QSet<Preset*> presets;

    SnapAreaBench()
    {
        pvl::setDisplayService(&displays);
        QList<pvl::Screen> screens;
        QList<pvl::DisplayDescription> described;
        for (int i = 0; i < 2; ++i) {
            pvl::Screen s{QRectF(1920 * i, 0, 1920, 1080), QRectF(1920 * i, 0, 1920, 1080), QString()};
            s.displayNumber = quint32(i + 1);
            screens << s;
            pvl::DisplayDescription d;
            d.displayID = quint32(i + 1);
            d.isMain = i == 0;
            described << d;
        }
        env.desktop.setScreens(screens);
        displays.setDisplays(described);
        store = std::make_unique<pvl::ObjectContext>(PivolanDataModel::model(), nullptr);
        auto* master = store->insert<Preset>();
        master->setActivated(2);
        presets.insert(master);
        HLVDragPointNeighbours n;
        n.context = [this] { return store.get(); };
        n.enabledPresetObjects = [this] { return presets; };
        centre = std::make_unique<HLVDragPointCenter>(std::move(n));
        centre->setPoller(&poller);
        for (const auto& c : centre->dragPointWCs())
            for (int k = 0; k < kAreasPerDisplay; ++k) {
                auto* a = store->insert<HLVDragPoint>();
                a->setDragPointFrame(HLVStringFromRect(QRectF(50 + (k % 5) * 370, 50 + (k / 5) * 250, 300, 200)));
                a->setPreviewFrame(HLVStringFromRect(QRectF(0, 0, 960, 1080)));
                a->setDragPointColor("100, 150, 200, 120");
                a->setBelongsToPreset(master);
                a->setSitsOnDisplay(c->coreDataDisplay());
                a->setSnapsToDisplay(c->coreDataDisplay());
            }
        for (const auto& c : centre->dragPointWCs())
            c->loadDragPointViewsForCurrentApplication();
    }
    ~SnapAreaBench()
    {
        centre.reset();
        pvl::setDisplayService(nullptr);
    }
};

// One poll: the pointer against the 40 tracking areas; it walks across both displays,
// entering and leaving areas (each change runs the area's hover code).
void BM_PointerPollOverFortyAreas(benchmark::State& state)
{
    SnapAreaBench b;
    const QPointF path[] = {{100, 900}, {500, 900}, {1000, 500}, {1700, 100}, {2100, 900}, {3000, 300}, {3800, 1000}};
    int i = 0;
    for (auto _ : state)
        b.poller.pollAt(path[i++ % std::size(path)], true);
    state.counters["areas"] = b.poller.areaCount();
}
BENCHMARK(BM_PointerPollOverFortyAreas);

// Whether the pointer is over an area (asked before every edge preview).
void BM_JustCheckInside(benchmark::State& state)
{
    SnapAreaBench b;
    for (auto _ : state)
        benchmark::DoNotOptimize(b.centre->justCheckInside());
}
BENCHMARK(BM_JustCheckInside);

// The load of one display's 20 areas: filters, views and their tracking areas.
void BM_LoadOneDisplaysAreas(benchmark::State& state)
{
    SnapAreaBench b;
    HLVDragPointWindowController& c = *b.centre->dragPointWCs().front();
    for (auto _ : state)
        c.loadDragPointViewsForCurrentApplication();
}
BENCHMARK(BM_LoadOneDisplaysAreas);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return pvlRunBenchmarks(argc, argv);
}
