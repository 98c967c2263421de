#pragma once

#include "PvlFrameTrace.h"
#include "TouchFixture.h"

#include "input/trackpad/PVLTrackpadGestures.h"
#include "platform/evdev/EvdevFrameAssembler.h"
#include "platform/evdev/EvemuRecording.h"

#include <QFile>

// The multitouch input with the real recognisers over a simulated force trackpad,
// palm recognition off and a double-tap delay of 0.5 s. Traces name what the
// dispatcher was asked (see RecordingTouchEnvironment).
class GestureTest : public TouchTest
{
protected:
    void SetUp() override
    {
        TouchTest::SetUp();
        auto& d = pvl::UserDefaults::standard();
        d.setBool(QStringLiteral("PVLEnablePalmRecognition"), false);
        d.setDouble(QStringLiteral("tpThreeFingerDoubleTapDelay"), 0.5);
        pad = addDevice(QStringLiteral("pad-0x42"), true);
        create(&gestures);
        touch->setTouchpadUsed(true);
        settle();
        // The device checks after creation (each resets the recognition state) are over.
        advanceSettled(6.0);
        // A first touch leaves the start-up state (no finger seen yet) behind.
        replay("0 1:0.5,0.5\n10 1:0.5,0.5\n20 -\n");
        advanceSettled(1.0);
    }
    void setDefault(const char* key, const QVariant& value)
    {
        pvl::UserDefaults::standard().setObject(QString::fromLatin1(key), value);
        touch->userDefaultsChangedForce(true);
    }
    // The mismatches of the trace, one per line; empty when it matched.
    std::string replay(const char* trace)
    {
        return pvlReplayFrameTrace(PvlFrameTrace::parse(QString::fromUtf8(trace)), clock, *pad,
                                   [this] { return env.takeReports(); })
            .join(QLatin1Char('\n'))
            .toStdString();
    }
    // Replays a touchpad recording in the evdev format from the test recordings through
    // the touchpad reader's frame assembler and the whole pipeline, each frame at its
    // recorded time on the virtual clock; the reports it gave, space-separated.
    std::string replayRecording(const char* file)
    {
        QFile f(QStringLiteral(PVL_EVDEV_RECORDINGS "/") + QString::fromLatin1(file));
        if (!f.open(QIODevice::ReadOnly))
            return std::string("cannot open ") + file;
        const pvl::EvemuRecording recording = pvl::EvemuRecording::parse(f.readAll());
        pvl::EvdevFrameAssembler assembler(recording.info);
        const double start = clock.now();
        double first = -1;
        assembler.setFrameSink([&](const MultitouchContact* c, int n, double timestamp, int frame) {
            if (first < 0)
                first = timestamp;
            clock.advance(start + (timestamp - first) - clock.now());
            PVLContactPipeline::builtInCallback(nullptr, c, n, timestamp, frame, &touch->pipeline());
        });
        // The clickpad's button (BTN_LEFT) goes where the touchpad reader sends it.
        assembler.setButtonSink(
            [&](int state) { PVLContactPipeline::testCallback(nullptr, state, &touch->pipeline()); });
        recording.replay(assembler);
        return env.takeReports().join(QLatin1Char(' ')).toStdString();
    }
    TrackpadGestureState& state() { return touch->pipeline().gestureState(); }
    PVLTrackpadSharedState& shared() { return touch->pipeline().shared(); }

    PVLTrackpadGestures gestures{env};
    std::shared_ptr<pvl::SimMultitouchDevice> pad;
};
