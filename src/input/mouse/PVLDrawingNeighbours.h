#pragma once

#include <QString>

class PVLDrawViewDelegate;

namespace pvl {
class ObjectContext;
}

// What the drawing capture and the drawing recorder ask of the subsystems around them:
// the configuration store, the context tracker, the dispatcher, the event handler and
// the trackpad input. Every call comes on the main thread; each has a neutral answer, so
// a test overrides only what it watches.
class PVLDrawingNeighbours
{
public:
    virtual ~PVLDrawingNeighbours() = default;

    // ---- configuration store
    virtual pvl::ObjectContext* managedObjectContext() { return nullptr; }
    // Saves the store (the application delegate's save).
    virtual void saveAction() { }

    // ---- context tracker
    virtual QString frontmostApp() const { return {}; }
    // The program is disabled for the frontmost app.
    virtual bool pvlDisabled() const { return false; }

    // ---- dispatcher: fires trigger 620 with the drawing's name; true when a row ran.
    virtual bool performDrawingTrigger(const QString& /*name*/) { return false; }

    // ---- event handler
    virtual void setDrawViewDelegate(PVLDrawViewDelegate* /*view*/) { }
    virtual void enableEventTapMouseMoved() { }
    virtual void enableEventTapMouseDragged() { }
    virtual void disableEventTapMouseMoved() { }
    // The drawing was ended by a key while its button is still held: the button no longer
    // starts or feeds a drawing, and its release fires nothing.
    virtual void endDrawingRequest() { }

    // ---- trackpad input: a drawing is being recorded
    virtual void setIsRecordingMouseGesture(bool /*recording*/) { }
};

// The recorder's neighbours in the program's preferences windows: the application
// delegate's store and its save; everything else keeps its neutral answer.
class PVLStoreDrawingNeighbours : public PVLDrawingNeighbours
{
public:
    pvl::ObjectContext* managedObjectContext() override;
    void saveAction() override;

    // One for every preferences window.
    static PVLStoreDrawingNeighbours& shared();
};
