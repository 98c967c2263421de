#include "../tests/magicmouse/QuietMouseTouchEnvironment.h"
// The Magic Mouse recogniser on its hot path: the frames of a recorded touch sequence
// (a two-finger swipe, read through the touchpad reader's assembler, followed by
// one-, three- and four-finger touches made from it) through the edge filter, the
// frame entry and the recognisers, with every Magic Mouse family in use. The clock
// moves 11 ms per frame, as with the device, so that the time gates open.

#include "input/mouse/PVLMagicMouse.h"
#include "input/trackpad/PVLContactPipeline.h"
#include "input/trackpad/PVLGestureObserver.h"
#include "input/trackpad/PVLTrackpadRecognizers.h"
#include "platform/core/Clock.h"
#include "platform/evdev/EvdevFrameAssembler.h"
#include "platform/evdev/EvemuRecording.h"

#include <benchmark/benchmark.h>

#include <QFile>

#include <vector>

namespace {

// Every family in use; reports are counted, not run.
struct AllFamiliesInUse : QuietMouseTouchEnvironment
{
    bool flag(PVLFamilyFlag) const override { return true; }
    bool performShortcutOrActionForGestureID(qint64) override
    {
        ++reports;
        return true;
    }
    bool performShortcutOrActionForGestureIDDelayedBy(qint64, double) override { return true; }
    long reports = 0;
};

using Frame = std::vector<MultitouchContact>;

std::vector<Frame> recordedSequence()
{
    std::vector<Frame> frames;
    QFile f(QStringLiteral(PVL_EVDEV_RECORDINGS "/magic-mouse-two-finger-swipe-up.evemu"));
    if (!f.open(QIODevice::ReadOnly))
        return frames;
    const pvl::EvemuRecording recording = pvl::EvemuRecording::parse(f.readAll());
    pvl::EvdevFrameAssembler assembler(recording.info);
    assembler.setFrameSink([&](const MultitouchContact* c, int n, double, int) { frames.emplace_back(c, c + n); });
    recording.replay(assembler);
    // The same touch with one, three and four fingers: the other recognisers' share.
    const size_t recorded = frames.size();
    for (size_t fingers : {1, 3, 4}) {
        for (size_t i = 0; i < recorded; ++i) {
            Frame frame;
            for (size_t k = 0; k < fingers && !frames[i].empty(); ++k) {
                MultitouchContact c = frames[i][0];
                c.x = 0.15f + 0.2f * float(k);
                frame.push_back(c);
            }
            frames.push_back(frame);
        }
    }
    return frames;
}

void BM_MagicMouseFrame(benchmark::State& state)
{
    pvl::VirtualClock clock;
    pvl::setClock(&clock);
    AllFamiliesInUse environment;
    PVLRecordingRecognizers recognizers(16);
    recognizers.setRecordCalls(false);
    PVLContactPipeline pipeline(environment, recognizers);
    auto settings = std::make_shared<PVLTouchSettings>();
    settings->filterRightLeftTouches = true;
    settings->swipeIntensity = 0.11f;
    settings->tapPressure12 = 0.33f;
    settings->tapPressure3 = 0.2f;
    settings->onetwoFingerRecognizeTime = 0.18f;
    settings->threeFingerRecognizeTime = 0.28f;
    settings->systemDoubleClickTime = 0.5f;
    settings->leftIgnore = 0.08f;
    settings->rightIgnore = 0.93f;
    settings->lowerIgnore = 0.43f;
    settings->upperIgnore = 1.0f;
    settings->zoomSensitivityKeyboard = 0.08f;
    settings->zoomSensitivityPA = 0.01f;
    settings->mmZoomRepeatDelay = 0.1f;
    pipeline.publishSettings(settings);
    pipeline.shared().currentlyActiveTouch = true;
    PVLGestureObserver observer;
    PVLMouseTouchShared shared;
    PVLMagicMouse mouse(environment, pipeline, observer, shared);
    const std::vector<Frame> frames = recordedSequence();
    if (frames.empty()) {
        state.SkipWithError("no recording");
        return;
    }
    clock.advance(10);
    size_t i = 0;
    double t = 0;
    for (auto _ : state) {
        const Frame& f = frames[i];
        t += 0.011;
        clock.advance(0.011);
        PVLMagicMouse::magicMouseFilterCallBack(nullptr, f.data(), int(f.size()), t, 0, &mouse);
        if (++i == frames.size())
            i = 0;
    }
    state.counters["reports"] = double(environment.reports);
    pvl::setClock(nullptr);
}
BENCHMARK(BM_MagicMouseFrame)->Repetitions(9)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
