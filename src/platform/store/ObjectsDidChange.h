#pragma once

#include <QList>

#include <functional>

namespace pvl {

class ManagedObject;
class ObjectContext;

// What changed in a context since the last notice: objects that came into the graph,
// objects changed in place and objects that left it (each object once, in the order it
// was first touched).
struct ObjectsDidChange
{
    QList<ManagedObject*> inserted;
    QList<ManagedObject*> updated;
    QList<ManagedObject*> deleted;
};

// The objects-did-change notice of a context: the changes of one event-loop turn reach
// the observers once, at the end of that turn, or earlier when the context saves (the
// notice always comes before the save writes). An object inserted and deleted again
// within the turn is not reported. Observers are called on the context's thread, in
// registration order; registering and removing happen on that thread too.
using ObjectsDidChangeObserver = std::function<void(const ObjectsDidChange&)>;
int addObjectsDidChangeObserver(ObjectContext& context, ObjectsDidChangeObserver observer);
void removeObjectsDidChangeObserver(ObjectContext& context, int id);

// Delivers the pending notice now (the context calls it before saving).
void flushObjectsDidChange(ObjectContext& context);

namespace detail {
// The context reports each object it is about to change; wasLive tells whether the
// object was in the graph before the change.
void noteObjectWillChange(ObjectContext& context, ManagedObject* object, bool wasLive);
// The context goes away: its observers and pending changes are dropped.
void forgetObjectsDidChange(ObjectContext& context);
} // namespace detail

} // namespace pvl
