#include "../tests/input/trackpad/QuietTouchEnvironment.h"
// The contact-frame pipeline on its hot path: one five-finger frame through the entry,
// the finger bookkeeping, the palm, thumb and edge filter, the dispatch by finger count
// and the gesture recognisers, with every trigger family in use. A counting allocator
// checks that frames allocate nothing.

#include "input/trackpad/PVLContactPipeline.h"
#include "input/trackpad/PVLTouchEnvironment.h"
#include "input/trackpad/PVLTrackpadGestures.h"
#include "platform/core/Clock.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> g_allocations{0};
} // namespace

void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

// Every family in use; reports are counted, not run.
struct AllFamiliesInUse : QuietTouchEnvironment<>
{
    bool flag(PVLFamilyFlag) const override { return true; }
    bool performShortcutOrActionForGestureID(qint64) override
    {
        ++reports;
        return true;
    }
    long reports = 0;
};

struct Pipeline
{
    Pipeline() : recognizers(environment), pipeline(environment, recognizers)
    {
        auto s = std::make_shared<PVLTouchSettings>();
        s->enableThumbFiltering = true;
        s->allowThumbIfAllFingersArePlacedSimultaneously = true;
        s->exclude4FingerSequencesFromFiltering = true;
        s->normalClickPressure = 150;
        s->touchpadThreeFingerRecognizeTime = 0.18f;
        s->fourFingerRecognizeTime = 0.33f;
        s->tpTwoFingerSwipeSensitivity = 0.22f;
        s->tpThreeFingerSwipeSensitivity = 0.3f;
        s->tipTapDistance = 0.55f;
        s->normalClickPressure2F = 140;
        s->normalClickPressure3F = 150;
        s->forceClickPressure = 700;
        s->forceClickPressure2F = 700;
        s->forceClickPressure3F = 700;
        pipeline.publishSettings(s);
        pipeline.shared().currentlyActiveTouch = true;
        const float xs[] = {0.3f, 0.4f, 0.5f, 0.6f, 0.45f};
        const float ys[] = {0.6f, 0.65f, 0.66f, 0.62f, 0.3f};
        for (int i = 0; i < 5; ++i) {
            MultitouchContact& c = frame[i];
            c.identifier = i + 1;
            c.fingerKind = i == 4 ? 1 : 2; // the thumb candidate gets the whole test
            c.x = xs[i];
            c.y = ys[i];
            c.size = 1.1f;
            c.pressure = 40;
            c.majorAxis = 9;
            c.minorAxis = 8;
            c.angle = 1.5f;
        }
    }
    // One frame through the force trackpad entry.
    void deliver()
    {
        ++number;
        for (auto& c : frame)
            c.frame = number;
        PVLContactPipeline::forceTouchCallback(nullptr, frame, 5, number * 0.008, number, &pipeline);
    }

    AllFamiliesInUse environment;
    PVLTrackpadGestures recognizers;
    PVLContactPipeline pipeline;
    MultitouchContact frame[5];
    int number = 0;
};

// Two frames per iteration: the recognisers see every second frame of a touch, so each
// iteration is one skipped frame and one that reaches the five-finger recogniser.
void BM_FiveFingerFramePair(benchmark::State& state)
{
    Pipeline p;
    p.deliver();
    const long before = g_allocations.load();
    for (auto _ : state) {
        p.deliver();
        p.deliver();
    }
    const long allocated = g_allocations.load() - before;
    if (allocated != 0)
        state.SkipWithError("contact frames allocated memory");
    state.counters["allocations"] = double(allocated);
    state.counters["five_finger_calls"] = p.recognizers.entryCount(PVLTrackpadGestures::Five);
}
BENCHMARK(BM_FiveFingerFramePair)->Repetitions(9)->ReportAggregatesOnly(true);

// One to five fingers (the argument) sliding to and fro across the middle of the
// trackpad, so that the count recognisers measure and report their swipes. Two frames
// per iteration, as above; the program's clock moves 8 ms per frame, as with a device
// at 125 Hz, so that the recognisers' time gates open as they would.
void BM_MovingFramePair(benchmark::State& state)
{
    const int n = int(state.range(0));
    pvl::VirtualClock clock;
    pvl::setClock(&clock);
    Pipeline p;
    clock.advance(10);
    // A lift leaves the start-up state (no finger seen yet) behind.
    PVLContactPipeline::forceTouchCallback(nullptr, p.frame, 0, 0, 0, &p.pipeline);
    float offset = 0;
    float step = 0.01f;
    const auto deliverMoved = [&] {
        offset += step;
        if (offset > 0.2f || offset < -0.2f)
            step = -step;
        ++p.number;
        MultitouchContact moved[5];
        for (int i = 0; i < n; ++i) {
            moved[i] = p.frame[i];
            moved[i].frame = p.number;
            moved[i].x += offset;
        }
        clock.advance(0.008);
        PVLContactPipeline::forceTouchCallback(nullptr, moved, n, p.number * 0.008, p.number, &p.pipeline);
    };
    deliverMoved();
    const long before = g_allocations.load();
    for (auto _ : state) {
        deliverMoved();
        deliverMoved();
    }
    const long allocated = g_allocations.load() - before;
    if (allocated != 0)
        state.SkipWithError("contact frames allocated memory");
    state.counters["allocations"] = double(allocated);
    state.counters["reports"] = double(p.environment.reports);
    pvl::setClock(nullptr);
}
BENCHMARK(BM_MovingFramePair)->DenseRange(1, 5)->Repetitions(9)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
