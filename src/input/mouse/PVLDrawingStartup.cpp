/*
 * Connects the drawing controller to the running program. One class answers what the controller
 * asks by forwarding to the delegate, its switch observer, the shortcutter and the event handler.
 * The other owns that adapter together with the controller and publishes show, hide and visibility
 * callbacks in the shared window services. The callbacks are installed in its constructor and
 * cleared in its destructor, so they must not be used beyond the engine's life.
 */
#include "input/mouse/PVLDrawingStartup.h"

#include "app/PivolanAppDelegate.h"
#include "app/startup/PVLDrawingWindowServices.h"
#include "dispatch/PVLShortcutter.h"
#include "dispatch/PVLSwitchObserver.h"
#include "dispatch/PVLTrackpadInput.h"
#include "input/mouse/HLVStrokeController.h"
#include "input/mouse/PVLDrawingNeighbours.h"
#include "input/mouse/PVLEventHandler.h"
#include "input/trackpad/PVLTouchQueries.h"

#include <QPointer>

namespace {

class DelegateDrawingNeighbours : public PVLDrawingNeighbours
{
public:
    DelegateDrawingNeighbours(PivolanAppDelegate& delegate, PVLEventHandler& handler)
        : m_delegate(&delegate), m_handler(handler)
    { }
    pvl::ObjectContext* managedObjectContext() override
    {
        // The QPointer reads null once the delegate is destroyed, so a late request gets a null
        // context instead of touching a dead object.
        return m_delegate ? m_delegate->managedObjectContext() : nullptr;
    }
    void saveAction() override
    {
        if (m_delegate)
            m_delegate->saveAction();
    }
    QString frontmostApp() const override
    {
        // Two things may be absent here, the delegate or its observer; either way the answer is an
        // empty name.
        const PVLSwitchObserver* tracker = m_delegate ? m_delegate->switchObserver() : nullptr;
        return tracker ? tracker->frontmostApp() : QString();
    }
    bool pvlDisabled() const override
    {
        const PVLSwitchObserver* tracker = m_delegate ? m_delegate->switchObserver() : nullptr;
        // With no observer the answer is false, so the program counts as enabled.
        return tracker && tracker->pvlDisabled();
    }
    bool performDrawingTrigger(const QString& name) override
    {
        // Drawings share the ID 620; the name is what tells one drawing from another.
        return PVLShortcutter::sharedInstance()->performShortcutOrActionForGestureID(620, false, QString(), QVariant(),
                                                                                     name);
    }
    void setDrawViewDelegate(PVLDrawViewDelegate* view) override { m_handler.setDrawViewDelegate(view); }
    void enableEventTapMouseMoved() override { m_handler.enableEventTapMouseMoved(); }
    void enableEventTapMouseDragged() override { m_handler.enableEventTapMouseDragged(); }
    void disableEventTapMouseMoved() override { m_handler.disableEventTapMouseMoved(); }
    void endDrawingRequest() override { m_handler.endDrawingRequest(); }
    // The trackpad's recognition keeps still while a drawing is recorded.
    void setIsRecordingMouseGesture(bool recording) override
    {
        // A missing observer, or one that does not implement PVLTouchQueries, makes the cast null,
        // and the recording state is then dropped without an error.
        if (auto* touch = dynamic_cast<PVLTouchQueries*>(PVLShortcutter::sharedInstance()->touchObserver()))
            touch->setIsRecordingMouseGesture(recording);
    }

private:
    QPointer<PivolanAppDelegate> m_delegate;
    // A plain reference, unlike the delegate above: the handler must outlive this object.
    PVLEventHandler& m_handler;
};

class DrawingEngine : public PVLDrawingEngine
{
public:
    DrawingEngine(PivolanAppDelegate& delegate, PVLEventHandler& handler)
        : m_neighbours(delegate, handler), m_controller(m_neighbours)
    {
        auto& services = PVLDrawingWindowServices::shared();
        // The lambdas hold a raw this, which is why the destructor has to empty these slots.
        services.showDrawingWindow = [this](bool highlight) {
            if (highlight)
                m_controller.showWindowAndImmediatelyHighlight();
            else
                m_controller.showWindow();
        };
        services.hideDrawingWindow = [this] { m_controller.hideWindow(); };
        services.drawingWindowVisible = [this] { return m_controller.windowVisible(); };
        // The delegate is both sender and context, so Qt drops the connection if the delegate goes
        // first; the stored handle covers the engine going first.
        m_connection = QObject::connect(&delegate, &PivolanAppDelegate::activatedGesturesUpdated, &delegate,
                                        [this] { m_controller.unregisterAllNotNeededForCurrentApp(); });
    }
    ~DrawingEngine() override
    {
        // Runs before the members are destroyed, so a late signal cannot reach a controller that
        // is gone.
        QObject::disconnect(m_connection);
        auto& services = PVLDrawingWindowServices::shared();
        services.showDrawingWindow = nullptr;
        services.hideDrawingWindow = nullptr;
        services.drawingWindowVisible = nullptr;
    }
    HLVStrokeController& strokeController() override { return m_controller; }

private:
    // Must stay declared before m_controller, which is built from it and has to be destroyed
    // before it.
    DelegateDrawingNeighbours m_neighbours;
    HLVStrokeController m_controller;
    QMetaObject::Connection m_connection;
};

} // namespace

std::unique_ptr<PVLDrawingEngine> PVLMakeDrawingEngine(PivolanAppDelegate& delegate, PVLEventHandler& handler)
{
    return std::make_unique<DrawingEngine>(delegate, handler);
}
