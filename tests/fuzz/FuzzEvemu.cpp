// The evemu replay reader: a device recording in evemu-record's text format (what users
// attach to a report, what the suite replays), parsed and fed to the touchpad's frame
// assembler.

#include "FuzzSupport.h"

#include "platform/evdev/EvdevFrameAssembler.h"
#include "platform/evdev/EvemuRecording.h"

PVL_FUZZ_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pvlFuzzApplication();
    const pvl::EvemuRecording recording = pvl::EvemuRecording::parse(pvlFuzzBytes(data, size));
    pvl::EvdevFrameAssembler assembler(recording.info);
    assembler.setFrameSink([](const MultitouchContact* contacts, int count, double, int) {
        if (count < 0 || (count > 0 && !contacts))
            pvlFuzzFinding(QStringLiteral("a frame of %1 contacts").arg(count));
        volatile double sum = 0;
        for (int i = 0; i < count; ++i)
            sum = sum + contacts[i].x; // every contact is readable
    });
    assembler.setButtonSink([](int) {});
    assembler.setProblemSink([](const QString&) {});
    recording.replay(assembler);
    return 0;
}
