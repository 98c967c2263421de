/*
 * Reads and sets volume and mute of PulseAudio sinks through blocking calls on top of the
 * library's asynchronous interface. A threaded main loop runs the callbacks on its own thread; the
 * calling thread takes the loop's lock, starts an operation and sleeps in waitLocked() until a
 * callback signals the loop. Methods ending in Locked expect that lock to be held. The connection
 * is checked on each use and rebuilt when it is not ready, and sink changes flow the other way,
 * from onSubscription() through sinkChanged() to m_dispatch. Device numbers are sink indexes plus
 * one, which leaves 0 for no device.
 */
#include "platform/pulse/PulseAudioOutput.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>

namespace pvl {

struct PulseAudioOutput::SinkState
{
    bool found = false;
    quint32 index = 0;
    pa_cvolume volume{};
    bool muted = false;
};

namespace {

// What a callback fills in for the thread that waits. It lives on that thread's stack, so its
// address is good only until waitLocked() has returned. For a sink query, sink points to the state
// to fill.
struct Waiter
{
    explicit Waiter(pa_threaded_mainloop* l) : loop(l) { }
    pa_threaded_mainloop* loop = nullptr;
    bool done = false;
    bool ok = false;
    QByteArray text;
    PulseAudioOutput::SinkState* sink = nullptr;
};

void signalLoop(pa_threaded_mainloop* loop)
{
    pa_threaded_mainloop_signal(loop, 0);
}

void onContextState(pa_context*, void* loop)
{
    signalLoop(static_cast<pa_threaded_mainloop*>(loop));
}

// Wakes the waiter on every change of an operation's state, including a cancellation when the
// connection is lost, where the result callback is not what ends the wait.
void onOperationState(pa_operation*, void* loop)
{
    signalLoop(static_cast<pa_threaded_mainloop*>(loop));
}

void onSuccess(pa_context*, int success, void* data)
{
    auto* w = static_cast<Waiter*>(data);
    w->ok = success != 0;
    w->done = true;
    signalLoop(w->loop);
}

void onServerInfo(pa_context*, const pa_server_info* info, void* data)
{
    auto* w = static_cast<Waiter*>(data);
    if (info && info->default_sink_name) {
        w->text = info->default_sink_name;
        w->ok = true;
    }
    w->done = true;
    signalLoop(w->loop);
}

// PulseAudio calls this once for each sink with eol 0, then once more without a sink and with eol
// positive at the end of the list or negative on an error. So the values are copied in the first
// kind of call, as info is not valid after it, and an unknown sink leaves found false.
void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* data)
{
    auto* w = static_cast<Waiter*>(data);
    if (info && !eol && w->sink) {
        w->sink->found = true;
        w->sink->index = info->index;
        w->sink->volume = info->volume;
        w->sink->muted = info->mute != 0;
        w->ok = true;
    }
    if (eol) {
        w->done = true;
        signalLoop(w->loop);
    }
}

// Runs on the main loop's thread. The type packs the facility and the kind of event into one
// number, so each is masked out before comparing; new and removed sinks are passed over.
void onSubscription(pa_context*, pa_subscription_event_type_t type, uint32_t index, void* data)
{
    const unsigned facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const unsigned kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SINK && kind == PA_SUBSCRIPTION_EVENT_CHANGE)
        static_cast<PulseAudioOutput*>(data)->sinkChanged(index);
}

// Locks the main loop for the scope.
class LoopLock
{
public:
    explicit LoopLock(pa_threaded_mainloop* loop) : m_loop(loop) { pa_threaded_mainloop_lock(m_loop); }
    ~LoopLock() { pa_threaded_mainloop_unlock(m_loop); }

private:
    pa_threaded_mainloop* m_loop;
};

} // namespace

PulseAudioOutput::PulseAudioOutput(const QString& server) : m_server(server)
{
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop)
        return;
    pa_threaded_mainloop_set_name(m_loop, "pvl-pulse");
    // The loop's thread must run before the first connection, since connectLocked() sleeps until
    // that thread reports a state. A failed connection is not an error here: later calls try
    // again. A null m_loop marks an object on which every query fails.
    if (pa_threaded_mainloop_start(m_loop) < 0) {
        pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
        return;
    }
    LoopLock lock(m_loop);
    connectLocked();
}

PulseAudioOutput::~PulseAudioOutput()
{
    if (!m_loop)
        return;
    {
        LoopLock lock(m_loop);
        disconnectLocked();
    }
    // Stopped without the lock, because stopping waits for the loop's thread to end and that
    // thread needs the lock to get there.
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

// Returns with a ready context or with none. Any context in another state, such as one whose
// server went away, is thrown away first, because a failed context cannot be connected again.
// Needs a non-null m_loop.
bool PulseAudioOutput::connectLocked() const
{
    if (m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY)
        return true;
    disconnectLocked();
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Pivolan");
    m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop), "Pivolan", properties);
    pa_proplist_free(properties);
    if (!m_context)
        return false;
    pa_context_set_state_callback(m_context, onContextState, m_loop);
    const QByteArray server = m_server.toUtf8();
    // A null server name lets the library choose its default server, and PA_CONTEXT_NOAUTOSPAWN
    // keeps it from starting a daemon when none is running.
    if (pa_context_connect(m_context, server.isEmpty() ? nullptr : server.constData(), PA_CONTEXT_NOAUTOSPAWN,
                           nullptr) < 0) {
        disconnectLocked();
        return false;
    }
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY) {
            // The sinks' changes reach the volume listeners (of this and every later
            // connection); the answer is not waited for.
            pa_context_set_subscribe_callback(m_context, onSubscription, const_cast<PulseAudioOutput*>(this));
            // Dropping the reference does not cancel the request; the context keeps its own until
            // the answer arrives.
            if (pa_operation* op = pa_context_subscribe(m_context, PA_SUBSCRIPTION_MASK_SINK, nullptr, nullptr))
                pa_operation_unref(op);
            return true;
        }
        if (!PA_CONTEXT_IS_GOOD(state)) {
            disconnectLocked();
            return false;
        }
        // Waiting releases the lock so that the loop's thread can move the connection on, and
        // takes it again before returning. The state is read anew each time, as a wake-up may come
        // from another callback's signal.
        pa_threaded_mainloop_wait(m_loop);
    }
}

void PulseAudioOutput::disconnectLocked() const
{
    if (!m_context)
        return;
    // The callbacks go first: disconnecting changes the context's state and would otherwise call
    // back into an object that may be in destruction.
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
}

// Takes over the caller's reference to the operation and releases it. True means only that the
// operation ran to its end, not that the server agreed, so callers also look at Waiter::ok or the
// sink's found. A null operation, which the library returns when a request could not be sent,
// gives false.
bool PulseAudioOutput::waitLocked(pa_operation* operation) const
{
    if (!operation)
        return false;
    pa_operation_set_state_callback(operation, onOperationState, m_loop);
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(m_loop);
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_set_state_callback(operation, nullptr, nullptr);
    pa_operation_unref(operation);
    return done;
}

// Undoes the offset of the device number: device 1 asks for sink index 0. Device 0 is refused
// first, as subtracting from it would wrap around to the largest index.
bool PulseAudioOutput::sinkLocked(quint32 device, SinkState* state) const
{
    if (device == 0 || !connectLocked())
        return false;
    Waiter w(m_loop);
    w.sink = state;
    if (!waitLocked(pa_context_get_sink_info_by_index(m_context, device - 1, onSinkInfo, &w)))
        return false;
    return w.ok && state->found;
}

bool PulseAudioOutput::isConnected() const
{
    if (!m_loop)
        return false;
    LoopLock lock(m_loop);
    return connectLocked();
}

AudioOutput::Status PulseAudioOutput::defaultOutputDevice(quint32* device) const
{
    *device = 0;
    if (!m_loop)
        return Status::Failed;
    LoopLock lock(m_loop);
    if (!connectLocked())
        return Status::Failed;
    Waiter info(m_loop);
    if (!waitLocked(pa_context_get_server_info(m_context, onServerInfo, &info)))
        return Status::Failed;
    // A server without any sink names no default one.
    if (!info.ok || info.text.isEmpty())
        return Status::NoSuchProperty;
    SinkState sink;
    Waiter w(m_loop);
    w.sink = &sink;
    // The default sink is known by name only, so a second query finds its index. The sink may
    // vanish between the two, which leaves found false.
    if (!waitLocked(pa_context_get_sink_info_by_name(m_context, info.text.constData(), onSinkInfo, &w)) || !sink.found)
        return Status::Failed;
    *device = sink.index + 1;
    return Status::Ok;
}

// Runs fn under the same lock as the query that filled the sink, so fn can start further
// operations on m_context. False when the sink cannot be read or when fn itself fails.
bool PulseAudioOutput::withSinkLocked(quint32 device, const std::function<bool(const SinkState&)>& fn) const
{
    if (!m_loop)
        return false;
    LoopLock lock(m_loop);
    SinkState sink;
    return sinkLocked(device, &sink) && fn(sink);
}

bool PulseAudioOutput::hasProperty(quint32 device, Property) const
{
    // Every sink has a volume and a mute switch.
    return withSinkLocked(device, [](const SinkState&) { return true; });
}

bool PulseAudioOutput::isSettable(quint32 device, Property property) const
{
    return hasProperty(device, property);
}

bool PulseAudioOutput::readVolume(quint32 device, float* volume) const
{
    return withSinkLocked(device, [&](const SinkState& sink) {
        *volume = float(double(pa_cvolume_avg(&sink.volume)) / double(PA_VOLUME_NORM));
        return true;
    });
}

bool PulseAudioOutput::writeVolume(quint32 device, float volume)
{
    // Refuses NaN and infinity too, which have no meaningful integer volume to round to.
    if (!std::isfinite(volume) || volume < 0)
        return false;
    return withSinkLocked(device, [&](const SinkState& sink) {
        pa_cvolume target = sink.volume;
        // PA_VOLUME_NORM is 65536, so 0.5 becomes 32768 and 1.5 becomes 98304, an amplification.
        // The cap applies before rounding, while the value is still a double and cannot overflow.
        const double raw = std::min(double(volume) * double(PA_VOLUME_NORM), double(PA_VOLUME_MAX));
        // Gives every channel the same level. The count comes from the sink, with 1 in place of 0
        // because pa_cvolume_set() does not accept zero channels.
        pa_cvolume_set(&target, sink.volume.channels ? sink.volume.channels : 1, pa_volume_t(std::lround(raw)));
        Waiter w(m_loop);
        return waitLocked(pa_context_set_sink_volume_by_index(m_context, sink.index, &target, onSuccess, &w)) && w.ok;
    });
}

bool PulseAudioOutput::readMute(quint32 device, bool* muted) const
{
    return withSinkLocked(device, [&](const SinkState& sink) {
        *muted = sink.muted;
        return true;
    });
}

bool PulseAudioOutput::writeMute(quint32 device, bool muted)
{
    return withSinkLocked(device, [&](const SinkState& sink) {
        Waiter w(m_loop);
        return waitLocked(pa_context_set_sink_mute_by_index(m_context, sink.index, muted ? 1 : 0, onSuccess, &w)) &&
            w.ok;
    });
}

quint64 PulseAudioOutput::addVolumeListener(quint32 device, int element, VolumeListener listener)
{
    // A sink's volume is its overall one; hasProperty also connects (and subscribes).
    if (element != kMainElement || !listener || !hasProperty(device, Property::Volume))
        return 0;
    return m_dispatch.add(device, element, std::move(listener));
}

bool PulseAudioOutput::removeVolumeListener(quint64 handle)
{
    return m_dispatch.remove(handle);
}

// Called on the main loop's thread, where taking the loop's lock is not allowed, so it asks the
// server nothing and passes on just the device number: sink index 3 is reported as device 4.
void PulseAudioOutput::sinkChanged(quint32 index)
{
    m_dispatch.changed(index + 1, kMainElement);
}

} // namespace pvl
