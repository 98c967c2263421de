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

// One mouse-moved step of a pointer-driven move after the first (which fetched the
// window): the program's part is the step minus the simulated desktop's own answer to
// the one read and the one write (BM_SimPositionReadWrite).
struct MoveBenchDesktop
{
    QTemporaryDir home;
    pvl::VirtualClock clock;
    pvl::UserDefaults defaults;
    pvl::SimDesktop desktop;
    pvl::SimPermissions permissions;
    const pvl::AXElement window{pvl::AXElement::Kind::Window, 40, 7};

    MoveBenchDesktop()
    {
        qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
        pvl::setClock(&clock);
        pvl::UserDefaults::setStandard(&defaults);
        desktop.setScreens(twoScreens());
        pvl::setDesktop(&desktop);
        permissions.setProcessTrusted(true);
        pvl::setPermissions(&permissions);
        desktop.launchApplication({"org.example.editor", "Editor", 40, "/usr/bin/editor"});
        desktop.addWindow(pvl::WindowInfo{7, 40, "Doc", QRectF(100, 100, 800, 600)});
        desktop.activateApplication(40);
        desktop.focusWindow(7);
        desktop.setPointerLocation({300, 300});
    }
    ~MoveBenchDesktop()
    {
        pvl::setPermissions(nullptr);
        pvl::setDesktop(nullptr);
        pvl::UserDefaults::setStandard(nullptr);
        pvl::setClock(nullptr);
    }
    // The simulated desktop logs every call; the log is emptied now and then, untimed.
    void trimLog(benchmark::State& state, qint64 i)
    {
        if (i % 4096 != 0)
            return;
        state.PauseTiming();
        desktop.clearAXCalls();
        state.ResumeTiming();
    }
};

void BM_RelativeMoveStep(benchmark::State& state)
{
    MoveBenchDesktop b;
    b.defaults.setBool("bringMovingWindowToFront", true);
    {
        VXMacWinHandler handler;
        handler.startRelativeWindowMoving();
        handler.changeWindowPositionRelativeToX(0, 0);
        handler.changeWindowPositionRelativeToX(5, 5);
        qint64 i = 0;
        for (auto _ : state) {
            b.trimLog(state, ++i);
            handler.changeWindowPositionRelativeToX((i & 1) ? 1.5 : -1.5, 0.5);
        }
    }
}
BENCHMARK(BM_RelativeMoveStep);

void BM_SimPositionReadWrite(benchmark::State& state)
{
    MoveBenchDesktop b;
    const QString key = QStringLiteral("AXPosition");
    qint64 i = 0;
    for (auto _ : state) {
        b.trimLog(state, ++i);
        const QPointF p = b.desktop.axAttributeValue(b.window, key).toPointF();
        b.desktop.axSetAttributeValue(b.window, key, p + QPointF((i & 1) ? 1 : -1, 0));
    }
}
BENCHMARK(BM_SimPositionReadWrite);

} // namespace

PVL_QT_BENCHMARK_MAIN();
