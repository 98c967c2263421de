// The position engine's target frame: screen choice, the frame rules and the finishing
// steps, as pure functions of the screens and the window (no store, no platform call),
// and one whole move of a simulated window to count what the platform is asked.

#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "platform/permissions/Permissions.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimPermissions.h"
#include "windows/VXMacWinHandler.h"
#include "windows/VXPositionRules.h"

#include "PvlBenchMain.h"

#include <QTemporaryDir>

namespace {

QList<pvl::Screen> twoScreens()
{
    return {pvl::Screen{{0, 0, 1920, 1080}, {0, 22, 1920, 1058}, {}},
            pvl::Screen{{1920, 0, 2560, 1440}, {1920, 0, 2560, 1380}, {}}};
}

void BM_TargetFrame(benchmark::State& state)
{
    const VXScreenGeometry g = VXScreenGeometry::fromDesktop(twoScreens());
    VXFrameSettings s;
    s.padding = 10;
    const QRectF window(2100, 200, 800, 600);
    const qint64 ids[] = {0, 1, 2, 4, 5, 8, 9, 13, 16, 17, 18, 21, 104, 106};
    size_t i = 0;
    for (auto _ : state) {
        const qint64 id = ids[i++ % std::size(ids)];
        const auto choice = VXPositionRules::chooseScreen(g, id, window, {}, false, false, false);
        const auto t = VXPositionRules::targetFrame(g, id, *choice, window, s, {});
        benchmark::DoNotOptimize(VXPositionRules::finishFrame(g, choice->id, t, *choice, window, 0, true, s));
    }
}
BENCHMARK(BM_TargetFrame);

// One move of a window that takes its size at once: the counter is the number of
// accessibility calls it makes.
void BM_MoveSimulatedWindow(benchmark::State& state)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    pvl::VirtualClock clock;
    pvl::setClock(&clock);
    pvl::UserDefaults defaults;
    pvl::UserDefaults::setStandard(&defaults);
    pvl::SimDesktop desktop;
    desktop.setScreens(twoScreens());
    pvl::setDesktop(&desktop);
    pvl::SimPermissions permissions;
    permissions.setProcessTrusted(true);
    pvl::setPermissions(&permissions);
    desktop.launchApplication({"org.example.editor", "Editor", 40, "/usr/bin/editor"});
    desktop.addWindow(pvl::WindowInfo{7, 40, "Doc", QRectF(100, 100, 800, 600)});
    desktop.activateApplication(40);
    desktop.focusWindow(7);
    {
        VXMacWinHandler handler;
        const pvl::AXElement window{pvl::AXElement::Kind::Window, 40, 7};
        qint64 id = 2;
        for (auto _ : state) {
            desktop.clearAXCalls();
            handler.changeWindowSizeForWindow(id, window);
            id = id == 2 ? 4 : 2;
        }
        state.counters["ax_calls"] = double(desktop.axCalls().size());
    }
    pvl::setPermissions(nullptr);
    pvl::setDesktop(nullptr);
    pvl::UserDefaults::setStandard(nullptr);
    pvl::setClock(nullptr);
}
BENCHMARK(BM_MoveSimulatedWindow);

} // namespace

PVL_QT_BENCHMARK_MAIN();
