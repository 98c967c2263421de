#pragma once

#include <QString>

class PVLDrawViewDelegate;

namespace pvl {
class ObjectContext;
}

// What the drawing capture and the drawing recorder ask of the subsystems around them:
// the configuration store, the context tracker, the dispatcher, the event handler and
// the trackpad input. Every call comes on the main thread.
class PVLDrawingNeighbours
{
public:
    virtual ~PVLDrawingNeighbours() = default;

    // ---- configuration store
    virtual pvl::ObjectContext* managedObjectContext() = 0;
    // Saves the store (the application delegate's save).
    virtual void saveAction() = 0;

    // ---- context tracker
    virtual QString frontmostApp() const = 0;
    // The program is disabled for the frontmost app.
    virtual bool pvlDisabled() const = 0;

    // ---- dispatcher: fires trigger 620 with the drawing's name; true when a row ran.
    virtual bool performDrawingTrigger(const QString& /*name*/) = 0;

    // ---- event handler
    virtual void setDrawViewDelegate(PVLDrawViewDelegate* /*view*/) = 0;
    virtual void enableEventTapMouseMoved() = 0;
    virtual void enableEventTapMouseDragged() = 0;
    virtual void disableEventTapMouseMoved() = 0;
    // The drawing was ended by a key while its button is still held: the button no longer
    // starts or feeds a drawing, and its release fires nothing.
    virtual void endDrawingRequest() = 0;

    // ---- trackpad input: a drawing is being recorded
    virtual void setIsRecordingMouseGesture(bool /*recording*/) = 0;
};

// The recorder's neighbours in the program's preferences windows: the application
// delegate's store and its save. The recorder draws in its own window: it fires no
// drawing trigger and needs no event tap.
class PVLStoreDrawingNeighbours : public PVLDrawingNeighbours
{
public:
    pvl::ObjectContext* managedObjectContext() override;
    void saveAction() override;
    QString frontmostApp() const override { return {}; }
    bool pvlDisabled() const override { return false; }
    bool performDrawingTrigger(const QString&) override { return false; }
    void setDrawViewDelegate(PVLDrawViewDelegate*) override { }
    void enableEventTapMouseMoved() override { }
    void enableEventTapMouseDragged() override { }
    void disableEventTapMouseMoved() override { }
    void endDrawingRequest() override { }
    void setIsRecordingMouseGesture(bool) override { }

    // One for every preferences window.
    static PVLStoreDrawingNeighbours& shared();
};
