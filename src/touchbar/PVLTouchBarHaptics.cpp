/*
 * Records each request as text and passes it to the installed sink, if there is one. One state
 * object, created at first use, is shared by all the static methods.
 */
#include "touchbar/PVLTouchBarHaptics.h"

namespace {

struct State
{
    PVLTouchBarHaptics::Sink sink;
    QStringList recorded;
};

State& state()
{
    static State s;
    return s;
}

} // namespace

void PVLTouchBarHaptics::actuatey(int pattern, bool onAllDevices, bool onlyOnBuiltIn)
{
    State& s = state();
    s.recorded << QStringLiteral("%1 %2 %3").arg(pattern).arg(int(onAllDevices)).arg(int(onlyOnBuiltIn));
    // Bounded: the record is for tests and must not grow in a long-running program.
    if (s.recorded.size() > 64)
        s.recorded.removeFirst();
    // Pattern 0 is recorded but does not reach the sink.
    if (s.sink && pattern != 0)
        s.sink(pattern, onAllDevices, onlyOnBuiltIn);
}

void PVLTouchBarHaptics::setSink(Sink sink)
{
    state().sink = std::move(sink);
}

QStringList PVLTouchBarHaptics::takeRecorded()
{
    QStringList out;
    // Swapping with an empty list hands over the record and clears it in one step.
    out.swap(state().recorded);
    return out;
}
