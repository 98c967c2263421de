/*
 * Connects the mouse event handler to the rest of the running program and manages its lifetime.
 * The handler asks its questions through DelegateEventHandlerEnvironment, which passes them on to
 * the platform layer, the app delegate, the shared dispatcher or the links given at installation.
 * Trigger rows travel as plain copies whose handle leads back to the Gesture when one is to run.
 * MouseEngine owns the environment, the handler and the drawing engine, publishes the handler
 * while it lives and withdraws it on destruction. The environment looks its partners up on each
 * call, since several of them may be absent.
 */
#include "input/mouse/PVLMouseStartupEngine.h"

#include "app/PivolanAppDelegate.h"
#include "app/startup/PVLDispatcherEngine.h"
#include "app/startup/PVLTouchBarMouseMode.h"
#include "dispatch/PVLActionEngine.h"
#include "dispatch/PVLInputEngineInstall.h"
#include "dispatch/PVLShortcutter.h"
#include "dispatch/PVLSwitchObserver.h"
#include "dispatch/PVLTrackpadInput.h"
#include "input/mouse/HLVStrokeController.h"
#include "input/mouse/PVLDrawingStartup.h"
#include "input/mouse/PVLEventHandler.h"
#include "input/trackpad/PVLTouchQueries.h"
#include "model/Gesture.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"
#include "platform/events/EventFlags.h"
#include "platform/events/EventMarkers.h"
#include "platform/events/EventPoster.h"
#include "platform/events/PointerSystem.h"
#include "platform/notify/UserNotificationCenter.h"
#include "platform/permissions/Permissions.h"
#include "platform/store/ObjectContext.h"

#include <QCoreApplication>
#include <QPointer>

#include <cstdlib>

namespace {

// The first and the one after the last button trigger the grabs follow.
constexpr qint64 kFirstButtonTrigger = 1000;
// The upper bound is exclusive: triggers 1000 to 1031 stand for buttons 0 to 31.
constexpr qint64 kAfterButtonTriggers = 1032;
// The action that keeps the pointer position for a drawing.
constexpr qint64 kSaveCurrentMousePosition = 154;
// The action that looks up the word under the pointer (a force click's look-up).
constexpr qint64 kLookup = 116;

// Copies the fields the handler needs, so a later change to the Gesture does not reach a row
// already handed out. The handle stays a plain pointer and does not keep the Gesture alive.
PVLMouseTriggerRow rowOf(Gesture* g)
{
    PVLMouseTriggerRow r;
    r.handle = g;
    r.triggerOnDown = g->triggerOnDown();
    r.isEnabled = g->isEnabled();
    r.modifierKeys = g->modifierKeys();
    r.hasAction = g->action() != -1 || !g->shortcut().isEmpty();
    r.repeatRate = g->repeatRate();
    r.repeatDelay = g->repeatDelay();
    return r;
}

// Undoes the conversion made in rowOf; a row whose handle points to anything but a Gesture must
// not come here.
Gesture* gestureOf(const PVLMouseTriggerRow& r)
{
    return static_cast<Gesture*>(const_cast<void*>(r.handle));
}

// Posts one synthetic pointer event at the pointer, marked as the program's own.
void postPointer(pvl::SyntheticEvent::Type type, int button)
{
    pvl::SyntheticEvent e;
    e.type = type;
    e.tap = pvl::EventTap::HID;
    e.marker = pvl::EventMarkers::kPointer;
    // The position is read anew for each event, so the press and the release of one click can lie
    // apart if the pointer moves between them.
    e.location = pvl::desktop().pointerLocation();
    e.button = button;
    // Each posted event counts as a single click; two quick calls are not joined into a double
    // click here.
    e.clickState = 1;
    pvl::eventPoster().post(e);
}

// The event handler's neighbours in the running program.
class DelegateEventHandlerEnvironment : public PVLEventHandlerEnvironment
{
public:
    DelegateEventHandlerEnvironment(PivolanAppDelegate& delegate, PVLEventHandlerLinks& links)
        : m_delegate(&delegate), m_links(links)
    { }

    // ---- the platform layer
    bool processTrusted() const override { return pvl::permissions().isProcessTrusted(); }
    bool accessibilityApiEnabled() const override { return pvl::permissions().isAccessibilityApiEnabled(); }
    void deliverUserNotification(const pvl::UserNotification& notification) override
    {
        pvl::UserNotificationCenter::defaultCenter().deliverNotification(notification);
    }
    pvl::AlertResponse runModalAlert(const pvl::AlertRequest& alert) override
    {
        return pvl::desktop().runModalAlert(alert);
    }
    double secondsSinceLastInputEvent() const override { return pvl::desktop().secondsSinceLastInputEvent(); }
    QPointF pointerLocation() const override { return pvl::desktop().pointerLocation(); }
    void warpPointer(const QPointF& point) override { pvl::pointerSystem().warpPointer(point); }
    bool isAPIActivated() override { return pvl::permissions().isProcessTrusted(); }

    // ---- the window mover, snap areas and key sequences their subsystems installed
    PVLWindowMover* windowMover() override { return PVLInstalledWindowMover(); }
    // These are looked up on each call and not kept, so a subsystem installed after this object
    // was built is still found.
    PVLSnapAreaControl* snapAreaControl() override { return PVLInstalledSnapAreaControl(); }
    PVLKeySequenceFeed* keySequenceFeed() override { return PVLInstalledKeySequenceFeed(); }

    // ---- the parts above the mouse input
    void upThemAll(quint64 modifierMask) override { m_links.upThemAll(modifierMask); }
    void checkTitlebarAndPerformAction(bool onlyCheck) override { m_links.checkTitlebarAndPerformAction(onlyCheck); }
    void checkForPasteboardChanges() override { m_links.checkForPasteboardChanges(); }
    bool touchBarVisibilityStateChanged() override { return m_links.touchBarVisibilityStateChanged(); }
    void restoreTouchBarVisibilityState() override { m_links.restoreTouchBarVisibilityState(); }
    bool touchbarVisible() override { return m_links.touchbarVisible(); }
    void showTouchbarIfGesturesForCurrentAppForceUpdate(bool force) override
    {
        m_links.showTouchbarIfGesturesForCurrentAppForceUpdate(force);
    }
    bool touchBarAllModified() override { return m_links.touchBarAllModified(); }
    void saveTouchBarVisibilityState(quint64 flags) override { m_links.saveTouchBarVisibilityState(flags); }
    void makeTouchBarVisible(bool persist) override { m_links.makeTouchBarVisible(persist); }

    // ---- context tracker
    bool isSingleFingerScrollingDisabled() const override
    {
        // Without a tracker the answer is false, so scrolling counts as allowed. The other
        // yes-or-no questions to the tracker follow the same rule.
        const PVLSwitchObserver* tracker = m_delegate->switchObserver();
        return tracker && tracker->isSingleFingerScrollingDisabled();
    }
    bool singleFingerHorizontalScrollingDisabled() const override
    {
        const PVLSwitchObserver* tracker = m_delegate->switchObserver();
        return tracker && tracker->singleFingerHorizontalScrollingDisabled();
    }

    // ---- dispatcher, action engine and trackpad input
    void lookup() override { dispatcher()->performAction(kLookup, nullptr); }
    // Goes through the delegate's dispatcher engine, not the shared PVLShortcutter used for the
    // triggers below, and does nothing while the delegate has none.
    void resetPinch() override
    {
        if (PVLDispatcherEngine* engine = m_delegate->dispatcher())
            engine->resetPinch();
    }
    void setCmdTab(bool on) override
    {
        if (PVLTouchQueries* touch = touchQueries())
            touch->setCmdTab(on);
    }
    // The grabs are the event handler's own; nothing else in the program follows them.
    void mouseGrabsChanged() override { }

    QString frontmostApp() const override
    {
        const PVLSwitchObserver* tracker = m_delegate->switchObserver();
        // An empty name stands for an unknown app when there is no tracker.
        return tracker ? tracker->frontmostApp() : QString();
    }
    bool monitorMouseMovementForApp(const QString& bundleIdentifier) const override
    {
        const PVLSwitchObserver* tracker = m_delegate->switchObserver();
        return tracker && tracker->monitorMouseMovementForApp(bundleIdentifier);
    }
    bool isTPPinchingOrRotatingUsed() const override
    {
        const PVLSwitchObserver* tracker = m_delegate->switchObserver();
        return tracker && tracker->isTPPinchingOrRotatingUsed();
    }
    bool hasSnapAreaController() const override { return m_delegate->dragPointWC() != nullptr; }
    void restartApp() override
    {
        QPointer<PivolanAppDelegate> d = m_delegate;
        // The restart is queued so that it does not run inside the handler's own call. The guarded
        // pointer covers a delegate that is destroyed before the queue reaches it.
        pvl::MainThread::post([d] {
            if (d)
                d->restartApp();
        });
    }
    void endProcess(int status) override
    {
        // The defaults are written out first, because std::exit does not return and does not
        // unwind the callers' stack.
        pvl::UserDefaults::standard().synchronize();
        std::exit(status);
    }
    void keyboardReenableAll() override
    {
        // The cast gives null both when there is no shortcut handler and when the handler does not
        // offer the tap control; in either case nothing happens.
        if (auto* keyboard = dynamic_cast<PVLKeyboardTapControl*>(m_delegate->keyboardShortcutHandler()))
            keyboard->reenableAll();
    }
    void keyboardDisable(bool disabled) override
    {
        if (auto* keyboard = dynamic_cast<PVLKeyboardTapControl*>(m_delegate->keyboardShortcutHandler()))
            keyboard->disable(disabled);
    }
    void setCurrentlyRecordingShortcut(bool v) override { m_delegate->setCurrentlyRecordingShortcut(v); }
    void setLastShortcutRecordingTime(double t) override { m_delegate->setLastShortcutRecordingTime(t); }
    void leftMouseUp() override { postPointer(pvl::SyntheticEvent::Type::LeftMouseUp, 0); }
    void leftMouseDown() override { postPointer(pvl::SyntheticEvent::Type::LeftMouseDown, 0); }

    // ---- the Touch Bar's mouse mode
    PVLTouchBarMouseMode* touchBarMouseMode() const
    {
        // Asked again for each call, since the Touch Bar engine may be missing or may not support
        // the mouse mode. The four calls below then do nothing.
        return dynamic_cast<PVLTouchBarMouseMode*>(m_delegate->storeEngines().touchBar);
    }
    void touchBarMouseDown() override
    {
        if (PVLTouchBarMouseMode* bar = touchBarMouseMode())
            bar->touchBarMouseDown();
    }
    void touchBarMouseUp() override
    {
        if (PVLTouchBarMouseMode* bar = touchBarMouseMode())
            bar->touchBarMouseUp();
    }
    void moveTouchBarCursor(double x, double width, int screen, double inset) override
    {
        if (PVLTouchBarMouseMode* bar = touchBarMouseMode())
            bar->moveMouseCursorToPosition(x, width, screen, inset);
    }
    void hideTouchBarCursor() override
    {
        if (PVLTouchBarMouseMode* bar = touchBarMouseMode())
            bar->hideMouseCursor();
    }

    // ---- window moving by pointer
    bool pvlDisabled() const override
    {
        const PVLSwitchObserver* tracker = m_delegate->switchObserver();
        return tracker && tracker->pvlDisabled();
    }
    void disableByModifier() override { m_delegate->disableByModifier(); }
    void enableByModifier() override { m_delegate->enableByModifier(); }
    bool disabledByModifier() const override { return m_delegate->disabledByModifier(); }
    bool clipboardManagerUsed() const override { return mouseFamilyUsed(PVLFamilyFlag::clipboardManagerUsed); }

    // ---- mouse triggers
    static PVLShortcutter* dispatcher() { return PVLShortcutter::sharedInstance(); }
    // Turns the press or release filter into the number the dispatcher expects, 1 for true and 0
    // for false, and keeps the order in which the dispatcher returns the rows.
    QList<PVLMouseTriggerRow> findMouseRows(qint64 type, bool triggerOnDown) override
    {
        QList<PVLMouseTriggerRow> rows;
        for (Gesture* g :
             dispatcher()->findGesturesWithID(type, QString(), QVariant(), QString(), triggerOnDown ? 1 : 0))
            rows.append(rowOf(g));
        return rows;
    }
    bool performMouseRow(const PVLMouseTriggerRow& row) override
    {
        return dispatcher()->performActionForGesture(gestureOf(row));
    }
    // The whole list goes to the dispatcher in one call, so that it can choose among several rows;
    // running them one by one would lose that choice.
    bool performMouseRows(const QList<PVLMouseTriggerRow>& rows) override
    {
        QList<Gesture*> gestures;
        for (const PVLMouseTriggerRow& r : rows)
            gestures.append(gestureOf(r));
        return dispatcher()->performActionForGesture(gestures);
    }
    bool shouldMouseRowTrigger(const PVLMouseTriggerRow& row) override
    {
        return dispatcher()->shouldGestureTrigger(gestureOf(row));
    }
    bool performMouseTrigger(qint64 type) override { return dispatcher()->performShortcutOrActionForGestureID(type); }
    bool checkMouseTrigger(qint64 type) override { return dispatcher()->checkShortcutOrActionForGestureID(type); }
    qint64 actionForMouseTrigger(qint64 type) override { return dispatcher()->getActionForGestureID(type); }
    void performMouseAction(qint64 action) override { dispatcher()->performAction(action, nullptr); }
    QList<PVLMouseButtonUse> configuredMouseButtons() override
    {
        pvl::ObjectContext* store = m_delegate->managedObjectContext();
        // With no store open the list is empty, the same answer as when no button is configured.
        if (!store)
            return {};
        // Takes only rows without a parent whose preset is activated. The lower bound is included
        // and the upper one is not, so 1031 matches and 1032 does not.
        const pvl::FetchRequest request(
            Gesture::entityName(),
            pvl::Predicate::fromFormat(QStringLiteral("belongsToPreset.activated > 0 AND gestureType >= %1 AND "
                                                      "gestureType < %2 AND parent == nil")
                                           .arg(kFirstButtonTrigger)
                                           .arg(kAfterButtonTriggers)));
        QList<PVLMouseButtonUse> uses;
        // The trigger number becomes the button number again: 1004 gives button 4. Two rows with
        // the same button and modifiers give two equal entries, as nothing is merged here.
        for (const Gesture* g : store->fetch<Gesture>(request))
            uses.append(PVLMouseButtonUse{int(g->gestureType() - kFirstButtonTrigger), g->modifierKeys()});
        return uses;
    }
    // Each flag reads as unused while there is no tracker.
    bool mouseFamilyUsed(PVLFamilyFlag flag) const override
    {
        const PVLSwitchObserver* tracker = m_delegate->switchObserver();
        return tracker && tracker->flag(flag);
    }
    void clicked() override
    {
        // The click is noted only if the dispatcher has an action engine.
        if (PVLActionEngine* actions = dispatcher()->perform())
            actions->clicked();
    }
    // Posts a complete click, press before release. The middle button below is split into two
    // calls instead, so a caller that sends the press must also send the release.
    void rightClick() override
    {
        postPointer(pvl::SyntheticEvent::Type::RightMouseDown, pvl::SyntheticEvent::kRightButton);
        postPointer(pvl::SyntheticEvent::Type::RightMouseUp, pvl::SyntheticEvent::kRightButton);
    }
    void middleMouseDown() override
    {
        postPointer(pvl::SyntheticEvent::Type::OtherMouseDown, pvl::SyntheticEvent::kCenterButton);
    }
    void middleMouseUp() override
    {
        postPointer(pvl::SyntheticEvent::Type::OtherMouseUp, pvl::SyntheticEvent::kCenterButton);
    }
    void sendEventToApplication(const pvl::TapEvent&) override
    {
        // The desktop delivers the program's own windows their input itself.
    }
    PVLTouchQueries* touchQueries() const override
    {
        // The touch observer is reached through another type, so the cast yields null when it is
        // absent or does not answer these queries; callers such as setCmdTab test for that.
        return dynamic_cast<PVLTouchQueries*>(dispatcher()->touchObserver());
    }
    void saveCurrentMousePosition() override { dispatcher()->performAction(kSaveCurrentMousePosition, nullptr); }
    void startRecordingMouseGesture() override
    {
        if (HLVStrokeController* drawing = HLVStrokeController::sharedInstance())
            drawing->startRecordingMouseGesture();
    }

private:
    // The delegate outlives the engines it creates.
    PivolanAppDelegate* m_delegate;
    // Held by reference, so the links must outlive the engine that contains this object.
    PVLEventHandlerLinks& m_links;
};

// Owns the mouse input for as long as the engine is installed. Members are built in the order they
// are declared, environment, handler, drawing engine, because each needs the one before it;
// destruction runs the other way round. Changing the declaration order would hand out references
// to objects that do not exist yet.
class MouseEngine : public PVLEventHandlerEngine
{
public:
    MouseEngine(PivolanAppDelegate& delegate, PVLEventHandlerLinks& links)
        : m_delegate(&delegate),
          m_environment(delegate, links),
          m_handler(m_environment),
          m_drawing(PVLMakeDrawingEngine(delegate, m_handler))
    {
        // All members are complete at this point, so whoever finds the engine or the shared
        // handler from here on meets a finished object.
        delegate.storeEngines().eventHandler = this;
        PVLEventHandler::setSharedInstance(&m_handler);
        attachToTracker();
    }
    ~MouseEngine() override
    {
        // Withdrawn only if it is still this engine's handler; if another one has been set
        // meanwhile, that one stays in place. The same test guards the delegate's entry below.
        if (PVLEventHandler::sharedInstance() == &m_handler)
            PVLEventHandler::setSharedInstance(nullptr);
        // The connection has the delegate as its context and its lambda captures this, so Qt would
        // not end it when the engine goes. Left in place, the next signal would reach a destroyed
        // handler.
        QObject::disconnect(m_grabsConnection);
        PVLSetTrackerNeighbour<PVLEventHandlerContextInput>(m_delegate, &PVLContextNeighbours::eventHandler, &m_handler,
                                                            true);
        // The guarded pointer is null if the delegate was destroyed first, and then there is no
        // entry to clear.
        if (m_delegate && m_delegate->storeEngines().eventHandler == this)
            m_delegate->storeEngines().eventHandler = nullptr;
    }

    // Can be called again: the signal is connected only once, while the handler is passed to the
    // tracker each time. A second connection would update the grabs twice per signal and leave one
    // behind, since only the last is remembered.
    void attachToTracker()
    {
        // The grabs follow the configured buttons and wheels: every save and app switch.
        if (m_delegate && !m_grabsConnection)
            m_grabsConnection = QObject::connect(m_delegate, &PivolanAppDelegate::activatedGesturesUpdated, m_delegate,
                                                 [this] { m_handler.updateMouseGrabs(); });
        PVLSetTrackerNeighbour<PVLEventHandlerContextInput>(m_delegate, &PVLContextNeighbours::eventHandler,
                                                            &m_handler);
    }

    QString description() const override { return m_handler.description(); }
    void resetAfterSleep() override { m_handler.resetAfterSleep(); }
    void disable(bool disabled) override { m_handler.disable(disabled); }
    void sleepNow() override { m_handler.sleepNow(); }
    void disableShortcutFetch() override { m_handler.disableShortcutFetch(); }

private:
    // A guarded pointer, unlike the plain one in the environment, because the destructor still has
    // to ask whether the delegate exists.
    QPointer<PivolanAppDelegate> m_delegate;
    DelegateEventHandlerEnvironment m_environment;
    PVLEventHandler m_handler;
    std::unique_ptr<PVLDrawingEngine> m_drawing;
    QMetaObject::Connection m_grabsConnection;
};

} // namespace

void PVLInstallMouseStartupEngine(PivolanAppDelegate& delegate, PVLEventHandlerLinks& links)
{
    // The registry's event handler entry decides where the engine is installed; the links are
    // passed on to the MouseEngine constructor.
    PVLInstallInputEngine<MouseEngine>(delegate, delegate.engineRegistry().eventHandler, links);
}
