// The edge and corner check of one drag event over three screens: the zone under the
// pointer (band and corner size included), the replace rule against a shown preview and
// the leave rule, as pure functions of the screens and the settings.

#include "snapareas/HLVEdgeSnapRules.h"
#include "windows/VXWindowSettings.h"

#include "PvlBenchMain.h"

namespace {

namespace R = HLVEdgeSnapRules;

VXWindowSettings snapSettings()
{
    VXWindowSettings s;
    s.dragMaxLeft = s.dragMaxRight = s.dragMaxTop = s.maxLeft = s.maxRight = s.maxTop = true;
    s.cornerSnap = s.cornerSnapTopLeft = s.cornerSnapTopRight = s.cornerSnapBottomLeft = s.cornerSnapBottomRight = true;
    s.cornerSnapViaGesture = true;
    s.increaseSnappingArea = true;
    s.originalCornerArea = 30;
    s.menubarHeight = 22;
    return s;
}

// Three screens side by side (bottom-left coordinates), the pointer on the last one.
const VXScreenList kScreens{
    {QRectF(0, 0, 1920, 1080), QRectF(0, 58, 1920, 1000)},
    {QRectF(1920, 0, 2560, 1440), QRectF(1920, 0, 2560, 1440)},
    {QRectF(4480, 0, 1920, 1080), QRectF(4480, 0, 1920, 1080)},
};

// One drag event: the zone, the replace rule when a preview is shown, the leave rule.
void BM_EdgeCheckOfOneDragEvent(benchmark::State& state)
{
    const VXWindowSettings s = snapSettings();
    const R::Inputs in{&s, kScreens, true, false};
    // The pointer walks along the right screen's edges and through its middle.
    const QPointF path[] = {{4481, 500}, {4485, 1075}, {6000, 1075}, {6399, 540}, {5000, 540}, {4490, 5}};
    const QRectF shown(4480, 0, 960, 1080);
    int i = 0;
    for (auto _ : state) {
        const QPointF p = path[i++ % std::size(path)];
        const R::Request r = R::zoneForPointer(in, p);
        bool replace = false;
        if (r.zone != 0)
            replace = R::replacePasses(r, shown, kScreens[r.screen], 0.5);
        const R::Leave leave = R::leaveRule(in, 1, p);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(replace);
        benchmark::DoNotOptimize(leave);
    }
}
BENCHMARK(BM_EdgeCheckOfOneDragEvent);

} // namespace

PVL_QT_BENCHMARK_MAIN();
