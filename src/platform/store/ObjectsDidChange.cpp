/*
 * Gathers the objects a context is about to change into one batch and hands it to the context's
 * observers. noteObjectWillChange records an object's earlier liveness and queues a delivery on
 * the event loop; flushObjectsDidChange delivers the same batch early. Both routes end in deliver,
 * which compares earlier with current liveness to sort the objects. The map of States is guarded
 * by g_mutex, while the pending batch is read and written without it.
 */
#include "platform/store/ObjectsDidChange.h"

#include "platform/store/ManagedObject.h"

#include <QCoreApplication>
#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace pvl {

namespace {

struct State
{
    std::vector<std::pair<int, ObjectsDidChangeObserver>> observers;
    int nextId = 1;
    // The objects touched this turn with whether they were in the graph before.
    QHash<ManagedObject*, bool> wasLive;
    QList<ManagedObject*> order;
    bool scheduled = false;
    // Lives on the context's thread, so the end-of-turn delivery runs there.
    std::unique_ptr<QObject> poster = std::make_unique<QObject>();
};

// Contexts with observers. Most contexts never get one, and a change must cost them
// nothing: the count is read without the lock.
std::mutex g_mutex;
std::unordered_map<const ObjectContext*, std::shared_ptr<State>> g_states;
std::atomic<int> g_count{0};

// The shared pointer keeps a State alive through its delivery, even when an observer removes the
// last registration and the map drops it.
std::shared_ptr<State> stateOf(const ObjectContext& context)
{
    if (g_count.load(std::memory_order_acquire) == 0)
        return nullptr;
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto it = g_states.find(&context);
    return it == g_states.end() ? nullptr : it->second;
}

void deliver(const std::shared_ptr<State>& state)
{
    // An early flush does not cancel the call already queued. A later change in the same turn
    // queues another, and whichever runs second finds order empty and returns.
    state->scheduled = false;
    if (state->order.isEmpty())
        return;
    ObjectsDidChange changes;
    // The batch is taken out before an observer runs, so changes that observers make start a new
    // batch with its own delivery.
    const QList<ManagedObject*> order = std::move(state->order);
    const QHash<ManagedObject*, bool> wasLive = std::move(state->wasLive);
    state->order.clear();
    state->wasLive.clear();
    for (ManagedObject* o : order) {
        const bool before = wasLive.value(o);
        const bool now = !o->isDeleted();
        if (!before && now)
            changes.inserted << o;
        else if (before && !now)
            changes.deleted << o;
        else if (before && now)
            changes.updated << o;
    }
    if (changes.inserted.isEmpty() && changes.updated.isEmpty() && changes.deleted.isEmpty())
        return;
    // A copy, because an observer may add or remove registrations during the loop; one removed
    // meanwhile is still called this time.
    const auto observers = state->observers;
    for (const auto& [id, observer] : observers)
        observer(changes);
}

} // namespace

int addObjectsDidChangeObserver(ObjectContext& context, ObjectsDidChangeObserver observer)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::shared_ptr<State>& state = g_states[&context];
    if (!state) {
        state = std::make_shared<State>();
        g_count.fetch_add(1, std::memory_order_release);
    }
    const int id = state->nextId++;
    state->observers.emplace_back(id, std::move(observer));
    return id;
}

void removeObjectsDidChangeObserver(ObjectContext& context, int id)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto it = g_states.find(&context);
    if (it == g_states.end())
        return;
    auto& observers = it->second->observers;
    std::erase_if(observers, [id](const auto& entry) { return entry.first == id; });
    // With its last observer a State goes, along with changes not yet reported; a later
    // registration starts again at id 1.
    if (observers.empty()) {
        g_states.erase(it);
        g_count.fetch_sub(1, std::memory_order_release);
    }
}

void flushObjectsDidChange(ObjectContext& context)
{
    if (const std::shared_ptr<State> state = stateOf(context))
        deliver(state);
}

namespace detail {

void noteObjectWillChange(ObjectContext& context, ManagedObject* object, bool wasLive)
{
    const std::shared_ptr<State> state = stateOf(context);
    // Only the first touch counts, since deliver needs the liveness from before the whole batch.
    if (!state || state->wasLive.contains(object))
        return;
    state->wasLive.insert(object, wasLive);
    state->order << object;
    // Without an application object nothing is queued, and the batch waits for a flush.
    if (state->scheduled || !QCoreApplication::instance())
        return;
    state->scheduled = true;
    QMetaObject::invokeMethod(
        state->poster.get(),
        [weak = std::weak_ptr<State>(state)] {
            if (const std::shared_ptr<State> s = weak.lock())
                deliver(s);
        },
        Qt::QueuedConnection);
}

void forgetObjectsDidChange(ObjectContext& context)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_states.erase(&context))
        g_count.fetch_sub(1, std::memory_order_release);
}

} // namespace detail

} // namespace pvl
