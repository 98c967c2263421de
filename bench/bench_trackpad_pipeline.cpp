// The contact-frame pipeline on its hot path: one five-finger frame through the entry,
// the finger bookkeeping, the palm, thumb and edge filter, the dispatch by finger count
// and the gesture recognisers, with every trigger family in use. A counting allocator
// checks that frames allocate nothing.

#include "input/trackpad/PVLContactPipeline.h"
#include "input/trackpad/PVLTouchEnvironment.h"
#include "input/trackpad/PVLTrackpadGestures.h"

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
struct AllFamiliesInUse : PVLTouchEnvironment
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

} // namespace

BENCHMARK_MAIN();
