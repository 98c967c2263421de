/*
 * Wires the action primitives into the program by wrapping the engine registry's factories: when
 * the dispatcher factory runs, it builds PVLActions together with the helper objects that add
 * their operations to one router per topic. An operation asked of a topic goes through that router
 * to the helper that registered it, while small adapters carry questions back to the context
 * tracker, the mouse input and the window manager. The adapters look up the delegate and the
 * tracker at call time, because the tracker appears later and either may be gone. The dispatcher
 * owns PVLActions; the engine object owns the helpers and routers and takes them down in a fixed
 * order. PVLInstallActionEngine has to run before PVLAddActionTopicOperations, and both before the
 * registry calls its factories.
 */
#include "actions/PVLActionsStartup.h"

#include "actions/PVLActionTopicRouter.h"
#include "actions/PVLActions.h"
#include "actions/PVLAppActions.h"
#include "actions/PVLHudWC.h"
#include "actions/PVLMenuBarManager.h"
#include "actions/PVLMenuItemClicker.h"
#include "actions/PVLMouseInputLinks.h"
#include "actions/PVLPointerActions.h"
#include "actions/PVLRunnerScripts.h"
#include "actions/PVLScreenshotActions.h"
#include "actions/PVLSystemActions.h"
#include "actions/PVLSystemControlActions.h"
#include "actions/PVLTextActions.h"
#include "actions/PVLWindowActions.h"
#include "app/PVLLog.h"
#include "app/PVLNotAvailable.h"
#include "app/PivolanAppDelegate.h"
#include "app/startup/PVLDrawingWindowServices.h"
#include "app/startup/PVLEngineRegistry.h"
#include "dispatch/PVLShortcutter.h"
#include "dispatch/PVLSwitchObserver.h"
#include "dispatch/PVLTrackpadInput.h"
#include "model/lifecycle/PVLStoreEngines.h"
#include "platform/desktop/Desktop.h"
#include "platform/events/EventPoster.h"
#include "platform/haptics/Haptics.h"
#include "platform/permissions/Permissions.h"
#include "windows/VXMacWinHandler.h"
#include "windows/VXSnapAreaTrigger.h"

#include <QColorDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

#include <memory>

namespace {

// The context tracker as the shortcut sender sees it (made after the dispatcher, so it
// is looked up at each call). The last sent shortcut is kept here.
class TrackerShortcutContext : public PVLShortcutContext
{
public:
    explicit TrackerShortcutContext(PivolanAppDelegate& delegate) : m_delegate(&delegate) { }
    // Without a tracker the three yes/no questions answer false and frontmostApp gives an empty
    // string, so a caller can ask at any point of the start.
    bool parallelsInFront() const override { return tracker() && tracker()->parallelsInFront(); }
    bool oldShortcutSending() const override { return tracker() && tracker()->oldShortcutSending(); }
    bool disableUpping() const override { return tracker() && tracker()->disableUpping(); }
    void setLastSentModifiers(quint64 flags) override { m_lastModifiers.store(flags); }
    void setLastSentKeyCode(qint64 keyCode) override { m_lastKeyCode.store(keyCode); }
    QString frontmostApp() const override { return tracker() ? tracker()->frontmostApp() : QString(); }

private:
    // The QPointer turns null once the delegate is destroyed, so a late call gets a null tracker
    // instead of following a dangling pointer.
    PVLSwitchObserver* tracker() const { return m_delegate ? m_delegate->switchObserver() : nullptr; }
    QPointer<PivolanAppDelegate> m_delegate;
    // Atomic, so the two values can be stored from any thread; they are independent of each other
    // and not updated as a pair.
    std::atomic<quint64> m_lastModifiers{0};
    std::atomic<qint64> m_lastKeyCode{0};
};

// This system keeps no trackpad preference dictionaries.
class NoTrackpadPreferences : public PVLTrackpadPreferences
{
public:
    QList<QVariantMap> dictionaries(Source) const override { return {}; }
};

// Posted events while no real poster exists: one log line each.
class LoggingEventPoster : public pvl::EventPoster
{
public:
    void post(const pvl::SyntheticEvent& e) override
    {
        // The flags are printed in hexadecimal to match the 0x in the text: flags of 256 appear as
        // 0x100.
        PVLLog("ACT", "event %1 (key %2, flags 0x%3) not posted: no desktop to post to", int(e.type), e.keyCode,
               QString::number(e.flags, 16));
    }
    // With no desktop behind it, this poster reports no modifier as held.
    quint64 heldModifierFlags() const override { return 0; }
};

PVLActions* programActions()
{
    // Gives null when the dispatcher has no engine or one of another type, which is why each
    // caller tests the result. It is asked anew each time because the dispatcher's engine can be
    // replaced or removed.
    return dynamic_cast<PVLActions*>(PVLShortcutter::sharedInstance()->perform());
}

// The tracker's calls into the action engine; the other services' subsystems are not
// linked yet.
class ActionsContextServices : public PVLContextServices
{
public:
    void remoteServerAppChanged() override { }
    void startMidiCenter() override { }
    void remoteControllerStartListening() override { }
    void remoteControllerStopListening() override { }
    bool checkIfPluginIsUsedInApp(const QString&, const QString&) override { return false; }
    // A null mediator is a normal answer here, just as false is for the plugin question above.
    std::unique_ptr<PVLDeviceAccessMediator> createDeviceAccessMediator(const QString&) override { return nullptr; }
    void clipboardManagerSavePid() override { }
    void startClipboardManager() override { }
    void floatingHTMLManagerSavePid() override { }
    void startWebServer() override { }
    void getTrackpadSettings() override
    {
        // The call is dropped when no primitives are installed, for instance before the dispatcher
        // engine is built or after it is destroyed.
        if (PVLActions* a = programActions())
            a->getTrackpadSettings();
    }
    void enableAppleGestureWithNames(const QStringList& names) override
    {
        if (PVLActions* a = programActions())
            a->enableAppleGestureWithNames(names);
    }
    void disableAppleGestureWithNames(const QStringList& names) override
    {
        if (PVLActions* a = programActions())
            a->disableAppleGestureWithNames(names);
    }
};

// What the pointer primitives ask of their neighbours: the window manager's members
// through the windows topic (so they answer once the window manager adds them), the
// mouse and trackpad input through the links the program gives, the drawing recorder's
// services and the context tracker's window-button flags.
class ProgramPointerNeighbours : public PVLPointerNeighbours
{
public:
    // The topic and the input links are kept as references, so both have to outlive this object;
    // the delegate is watched through a QPointer instead.
    ProgramPointerNeighbours(PivolanAppDelegate& delegate, PVLActionTopic& windows, PVLMouseInputLinks& input)
        : m_delegate(&delegate), m_windows(windows), m_input(input)
    { }
    QRectF windowRectForCurrentlyActiveWindowViaCGS() override
    {
        // An operation that returns an invalid variant ends up as a null rectangle here, and as
        // false in checkTitlebarAndPerformAction, because that is what QVariant's conversions
        // yield.
        return windows("windowRectForCurrentlyActiveWindowViaCGS").toRectF();
    }
    void startRelativeWindowMoving() override { windows("startRelativeWindowMoving"); }
    void stopRelativeWindowMoving() override { windows("stopRelativeWindowMoving"); }
    bool checkTitlebarAndPerformAction(bool onlyCheck) override
    {
        return windows("checkTitlebarAndPerformAction:", {onlyCheck}).toBool();
    }
    bool isAPIActivated() override { return pvl::permissions().isProcessTrusted(); }
    bool executeWindowButtonAction(const pvl::SyntheticEvent& event, int clickType) override
    {
        return m_input.executeWindowButtonAction(event, clickType);
    }
    void enableSynthDrag(int dragType) override { m_input.enableSynthDrag(dragType); }
    void disableSynthDrag() override { m_input.disableSynthDrag(); }
    bool isCmdDown() override { return m_input.isCmdDown(); }
    void setWindowMoving(bool moving) override { m_input.setWindowMoving(moving); }
    void disableEventTapMouseMoved() override { m_input.disableEventTapMouseMoved(); }
    void invalidateDrawingTimer() override { m_input.invalidateDrawingTimer(); }
    void setTrackpadMoving(bool moving) override { m_input.setTrackpadMoving(moving); }
    void showDrawingWindow(bool highlight) override
    {
        // The drawing services are std::function slots that may still be empty, and calling an
        // empty one throws, so each is tested first. Only showing logs the absence; hiding with
        // nothing to hide is silent.
        if (auto& show = drawingServices().showDrawingWindow)
            show(highlight);
        else
            PVLLog("ACT", "drawing recorder not available yet");
    }
    void hideDrawingWindow() override
    {
        if (auto& hide = drawingServices().hideDrawingWindow)
            hide();
    }
    bool drawingWindowVisible() override
    {
        auto& visible = drawingServices().drawingWindowVisible;
        // An empty slot counts as a window that is not visible.
        return visible && visible();
    }
    PVLWindowButtonUse windowButtonUse() override
    {
        PVLSwitchObserver* t = m_delegate ? m_delegate->switchObserver() : nullptr;
        // With no tracker a value-initialised result is returned, so no window button counts as
        // used.
        if (!t)
            return {};
        // The flags are passed by position, so their order has to follow the order
        // PVLWindowButtonUse expects. Two swapped flags would still compile and would silently mix
        // up the buttons.
        return {t->leftGreenButtonUsed(),     t->rightFullScreenUsed(),   t->rightGreenButtonUsed(),
                t->rightRedButtonUsed(),      t->rightOrangeButtonUsed(), t->doubleMenubarUsed(),
                t->doubleWindowTitlebarUsed()};
    }

private:
    // The drawing overlay's services, filled by the mouse input.
    static PVLDrawingWindowServices& drawingServices() { return PVLDrawingWindowServices::shared(); }
    QVariant windows(const char* name, const QVariantList& args = {})
    {
        // Builds the operation for the windows topic. The name has to match the registered one
        // exactly, including the trailing colon of operations that take an argument.
        return m_windows.perform(PVLOperation{PVLActionTopicId::Windows, QLatin1String(name), args});
    }
    QPointer<PivolanAppDelegate> m_delegate;
    PVLActionTopic& m_windows;
    PVLMouseInputLinks& m_input;
};

// What the application and system-control actions reach of the program.
PVLAppActionHooks programAppHooks(PivolanAppDelegate& delegate)
{
    // Every hook that needs the delegate captures this QPointer by value, so the hooks may outlive
    // the delegate: they then do nothing or return 0, false or null.
    QPointer<PivolanAppDelegate> d(&delegate);
    auto tracker = [d]() -> PVLSwitchObserver* { return d ? d->switchObserver() : nullptr; };
    // Read from the store engines at each call, so the hooks follow a registration that is set or
    // replaced after they were made.
    auto hotKeys = [d]() -> PVLHotKeyRegistration* { return d ? d->storeEngines().hotKeys : nullptr; };
    PVLAppActionHooks h;
    // 0 stands for no known process while there is no tracker.
    h.currentPid = [tracker] { return tracker() ? qint64(tracker()->currentPid()) : qint64(0); };
    h.setFireCMDNBundleIdentifier = [tracker](const QString& id) {
        if (auto* t = tracker())
            t->setFireCMDNBundleIdentifier(id);
    };
    h.saveAction = [d] {
        if (d)
            d->saveAction();
    };
    h.changeStore = [d] {
        if (d)
            d->changeStore();
    };
    h.updateMasterPreset = [d] {
        // Two things can be absent, the delegate and the service slot itself; both are tested
        // because calling an empty std::function throws.
        if (d && d->engineRegistry().services.updateMasterPreset)
            d->engineRegistry().services.updateMasterPreset();
    };
    h.unregisterAllHotKeys = [hotKeys] {
        if (auto* k = hotKeys())
            k->unregisterAll();
    };
    h.registerAllHotKeys = [hotKeys] {
        if (auto* k = hotKeys())
            k->registerAllHotKeys();
    };
    h.activateProgram = [] { pvl::desktop().activateIgnoringOtherApps(); };
    h.showInformation = [](const QString& title, const QString& text, const QString& button) {
        pvl::AlertRequest alert;
        alert.messageText = title;
        alert.informativeText = text;
        alert.buttons = {button};
        alert.style = pvl::AlertStyle::Informational;
        pvl::desktop().runModalAlert(alert);
    };
    h.showColorPanel = [] {
        // One panel is made on first use and shared by later calls. The QPointer goes null if the
        // panel is deleted elsewhere, and the next call then creates a new one.
        static QPointer<QColorDialog> panel;
        if (!panel) {
            panel = new QColorDialog();
            // The panel has no OK or Cancel button, so it stays open beside other windows, and
            // colours can be picked with their alpha.
            panel->setOptions(QColorDialog::ShowAlphaChannel | QColorDialog::NoButtons);
        }
        // show alone may leave an already open panel behind other windows, so it is also raised
        // and activated.
        panel->show();
        panel->raise();
        panel->activateWindow();
    };
    h.touchpadMode = [tracker] { return tracker() && tracker()->touchpadMode(); };
    h.setTouchpadMode = [tracker](bool on) {
        if (auto* t = tracker())
            t->setTouchpadMode(on);
    };
    // Judged by whether the delegate's list of open preferences windows has entries; the windows
    // themselves are not asked whether they are on screen.
    h.preferencesWindowVisible = [d] { return d && !d->openPreferencesWindows().isEmpty(); };
    h.visibleProgramWindows = [] {
        QList<const void*> windows;
        // Tooltips and popups such as menus are also top-level windows in Qt. They are left out so
        // that a passing hint or menu does not count as a program window.
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (w->isVisible() && w->type() != Qt::ToolTip && w->type() != Qt::Popup)
                windows << w;
        return windows;
    };
    h.hideDockIconIfNecessary = [d] {
        if (d)
            d->hideDockIconIfNecessary();
    };
    return h;
}

// The neighbours the program's primitives use, alive as long as the engine.
struct ProgramNeighbours
{
    // Members are initialised in the order they are declared, not in the order of this list:
    // topics comes first, so the windows router already exists when pointer takes a reference to
    // it. Moving topics below pointer would break that.
    ProgramNeighbours(PivolanAppDelegate& delegate, PVLMouseInputLinks& input)
        : input(input), context(delegate), pointer(delegate, topics[size_t(PVLActionTopicId::Windows)], input)
    {
        // Each router is paired with the shared extension router of the same topic number, so
        // router 0 falls back to extension 0, and so on through the last topic.
        for (int i = 0; i < kPVLActionTopicCount; ++i)
            topics[size_t(i)].setFallback(&PVLActionTopicRouter::extension(PVLActionTopicId(i)));
    }
    // One router per topic: the subsystems behind a topic add their operations to it.
    std::array<PVLActionTopicRouter, kPVLActionTopicCount> topics;
    PVLRunnerScripts scripts;
    // Not owned: the input links belong to the caller of PVLInstallActionEngine and have to
    // outlive the engine.
    PVLMouseInputLinks& input;
    TrackerShortcutContext context;
    NoTrackpadPreferences preferences;
    ProgramPointerNeighbours pointer;
};

// The dispatcher slot's engine with the primitives installed in the dispatcher.
class ActionsDispatcherEngine : public PVLDispatcherEngine
{
public:
    // Builds everything in dependency order: first the neighbours, whose addresses the others
    // keep, then PVLActions, then the helpers that refer to it, and last the hand-over to the
    // dispatcher.
    ActionsDispatcherEngine(PivolanAppDelegate& delegate, PVLMouseInputLinks& input,
                            const PVLEngineRegistry::Factory<PVLDispatcherEngine>& inner)
        : m_standIns(std::make_unique<ProgramNeighbours>(delegate, input))
    {
        PVLActionsNeighbours n;
        // The primitives receive pointers into m_standIns, which therefore has to stay at the same
        // address and outlive them.
        for (size_t i = 0; i < n.topics.size(); ++i)
            n.topics[i] = &m_standIns->topics[i];
        n.scripts = &m_standIns->scripts;
        n.taps = &m_standIns->input;
        n.context = &m_standIns->context;
        n.trackpadPreferences = &m_standIns->preferences;
        n.dispatcher = PVLShortcutter::sharedInstance();
        n.delegate = &delegate;
        auto actions = std::make_unique<PVLActions>(n);
        // The helpers below take a reference to the primitives while the local unique_ptr still
        // owns them. This plain pointer stays usable after ownership moves to the dispatcher, for
        // as long as the dispatcher keeps them.
        m_actions = actions.get();
        m_pointer = std::make_unique<PVLPointerActions>(*m_actions, n, m_standIns->pointer);
        m_pointer->addOperationsTo(m_standIns->topics[size_t(PVLActionTopicId::Pointer)],
                                   m_standIns->topics[size_t(PVLActionTopicId::System)]);
        m_system = std::make_unique<PVLSystemActions>(*m_actions, n);
        m_system->addOperationsTo(m_standIns->topics[size_t(PVLActionTopicId::Pointer)],
                                  m_standIns->topics[size_t(PVLActionTopicId::System)]);
        // Has to be built before the system controls and the screenshots, since both take a
        // reference to it.
        m_apps = std::make_unique<PVLAppActions>(*m_actions, n, programAppHooks(delegate));
        m_apps->addOperationsTo(m_standIns->topics[size_t(PVLActionTopicId::System)]);
        m_controls = std::make_unique<PVLSystemControlActions>(*m_actions, n, *m_apps);
        m_controls->addOperationsTo(m_standIns->topics[size_t(PVLActionTopicId::Pointer)],
                                    m_standIns->topics[size_t(PVLActionTopicId::System)]);
        m_screenshots = std::make_unique<PVLScreenshotActions>(*m_apps);
        m_screenshots->addOperationsTo(m_standIns->topics[size_t(PVLActionTopicId::System)]);
        m_text = std::make_unique<PVLTextActions>(*m_actions, n);
        m_text->addOperationsTo(m_standIns->topics[size_t(PVLActionTopicId::Text)]);
        // Menu items of the frontmost app pressed by path, and its menu bar mirrored.
        const QPointer<PivolanAppDelegate> d(&delegate);
        // Used by both the menu item clicker and the menu bar mirror, so the two agree on the
        // frontmost process; it gives 0 while there is no tracker.
        const auto currentPid = [d] {
            PVLSwitchObserver* t = d ? d->switchObserver() : nullptr;
            return t ? qint64(t->currentPid()) : qint64(0);
        };
        m_menuItems = std::make_unique<PVLMenuItemClicker>(currentPid);
        m_menuItems->addOperationsTo(m_standIns->topics[size_t(PVLActionTopicId::Text)]);
        PVLMenuBarNeighbours menuBar;
        menuBar.currentPid = currentPid;
        menuBar.disableProgram = [d] {
            if (d)
                d->disableIncludingKeyboard(false, false);
        };
        menuBar.enableProgram = [d] {
            if (d)
                d->enable();
        };
        PVLMenuBarManager::sharedInstance().setNeighbours(std::move(menuBar));
        // Registered under the windows topic although the text helper does the work. The row comes
        // from the operation itself or, failing that, from the first argument, which must hold a
        // Gesture* stored as void*. With neither, the helper receives null. The lambda keeps a
        // plain pointer to m_text, so it is valid only while that helper lives.
        m_standIns->topics[size_t(PVLActionTopicId::Windows)].add(
            QStringLiteral("customResizeAndMove:"), [text = m_text.get()](const PVLOperation& op) {
                text->customResizeAndMove(op.row ? op.row
                                                 : static_cast<Gesture*>(op.arguments.value(0).value<void*>()));
                return QVariant();
            });
        // Without a window manager m_windows stays null and no callbacks are linked; the
        // destructor checks for this.
        if (VXMacWinHandler* windows = VXMacWinHandler::sharedInstance()) {
            PVLWindowActionNeighbours w;
            w.snapWithDraggingArea = [d = QPointer<PivolanAppDelegate>(&delegate)](pvl::ObjectID area) {
                // The snap area controller is looked up on each call, so this works as soon as the
                // delegate has one. A null controller and one of another type both fail the cast
                // and end in the log line.
                if (auto* snapAreas = d ? dynamic_cast<VXSnapAreaTrigger*>(d->dragPointWC()) : nullptr)
                    snapAreas->snapWithDraggingArea(area);
                else
                    PVLLog("ACT", "snap areas not available yet");
            };
            w.menuBarMirror = &PVLMenuBarManager::sharedInstance();
            w.setWindowResizing = [&input](bool on) { input.setWindowResizing(on); };
            w.setTrackpadResizing = [&input](bool on) { input.setTrackpadResizing(on); };
            m_windows = std::make_unique<PVLWindowActions>(*m_actions, n, *windows, std::move(w));
            m_windows->addOperationsTo(m_standIns->topics[size_t(PVLActionTopicId::Windows)]);
            // Comes after m_pointer is built, because the link captures the raw address of the
            // pointer helper.
            linkWindowManager(*windows, input);
        }
        // Action 144 pauses the trackpad's recognition; action 255 plays a haptic pattern on
        // the trackpads where the system has a way to.
        PVLActionTopicRouter& system = m_standIns->topics[size_t(PVLActionTopicId::System)];
        system.add(QStringLiteral("disableForSeconds:"), [&input](const PVLOperation& op) {
            // value(0) on an empty argument list gives an invalid variant, so a call without a
            // duration passes 0 seconds.
            input.disableGesturesForSeconds(op.arguments.value(0).toDouble());
            return QVariant();
        });
        system.add(QStringLiteral("actuatey:onAllDevices:"), [](const PVLOperation& op) {
            PVLTrackpadInput* touch = PVLShortcutter::sharedInstance()->touchObserver();
            // Needs both a trackpad observer and a system with haptics; if either is absent the
            // feature is reported as not available.
            if (touch && pvl::haptics().available())
                touch->actuatey(op.arguments.value(0).toInt());
            else
                PVLNotAvailable(PVLUnavailable::HapticFeedback);
            return QVariant();
        });
        PVLHudWC::addOperationsTo(system);
        // The pair's order matters: temporary variables first, persistent ones second. Both maps
        // are empty once the delegate is gone.
        PVLHudWC::setVariables([d = QPointer<PivolanAppDelegate>(&delegate)] {
            return d ? std::pair(d->tempVariables(), d->persistentVariables()) : std::pair<QVariantMap, QVariantMap>();
        });
        // From here on the dispatcher owns the primitives. It happens after the operations above
        // are registered, so an action performed through the dispatcher finds its topics filled,
        // and before the inner engine is built, so that one already finds the primitives
        // installed.
        PVLShortcutter::sharedInstance()->setPerform(std::move(actions));
        if (inner)
            m_inner = inner();
    }
    ~ActionsDispatcherEngine() override
    {
        // The window manager is a shared object that outlives this engine, and its callbacks hold
        // raw pointers to the primitives and the pointer helper, so they are cleared before
        // anything is destroyed.
        if (VXMacWinHandler* windows = VXMacWinHandler::sharedInstance(); windows && m_windows)
            unlinkWindowManager(*windows);
        m_inner.reset();
        // A held drag is let go before the primitives it uses go away.
        m_pointer.reset();
        m_text.reset();
        m_menuItems.reset();
        // Screenshots and controls refer to m_apps and therefore go before it.
        m_screenshots.reset();
        m_controls.reset();
        m_apps.reset();
        m_windows.reset();
        m_system.reset();
        PVLHudWC::setVariables({});
        // Only this engine's own primitives are taken out; if another engine has been installed
        // since, it stays. The routers in m_standIns are still alive at this point, because
        // members are destroyed after the destructor's body.
        if (PVLShortcutter::sharedInstance()->perform() == m_actions)
            PVLShortcutter::sharedInstance()->setPerform(nullptr);
    }
    PVLPointerActions* pointer() const { return m_pointer.get(); }

    // The window manager's space moves and split views press, release and nudge the
    // pointer through the primitives, with the event taps paused around them.
    void linkWindowManager(VXMacWinHandler& windows, PVLMouseInputLinks& input)
    {
        // This is a reference to the manager's own set, so the assignments below take effect at
        // once and there is nothing to hand back.
        VXWindowNeighbours& n = windows.neighbours();
        n.pauseEventTaps = [&input] {
            input.disableEventTapWithGestures();
            input.disableEventTapWithoutGestures();
        };
        n.resumeEventTaps = [&input] {
            input.enableEventTapWithGestures();
            input.enableEventTapWithoutGestures();
        };
        // A local copy lets the lambdas capture the primitives' address rather than this engine.
        PVLActions* actions = m_actions;
        n.leftMouseDownForSpaceSwitch = [actions] { actions->leftMouseDownForSpaceSwitch(); };
        n.leftMouseUp = [actions] { actions->leftMouseUp(); };
        n.upThemAll = [actions](quint64 flags) { actions->upThemAll(flags); };
        n.moveMouseALittle = [pointer = m_pointer.get()] { pointer->moveMouseALittle(); };
    }
    static void unlinkWindowManager(VXMacWinHandler& windows)
    {
        // Has to mirror linkWindowManager: each callback set there is emptied here, and one added
        // there needs a line here too, or it would keep a dangling pointer.
        VXWindowNeighbours& n = windows.neighbours();
        n.pauseEventTaps = n.resumeEventTaps = n.leftMouseDownForSpaceSwitch = n.leftMouseUp = n.moveMouseALittle =
            nullptr;
        // Cleared separately because it takes an argument: its std::function type differs from
        // that of the chained ones.
        n.upThemAll = nullptr;
    }
    PVLActionTopicRouters routers() const
    {
        // The pointers lead into m_standIns and are valid only as long as this engine lives.
        PVLActionTopicRouters out{};
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = &m_standIns->topics[i];
        return out;
    }
    QString description() const override { return QStringLiteral("PVLShortcutter"); }
    void launchStartupApps() override
    {
        // The start-up apps and the usage data are left to the wrapped engine, which is null if
        // the registry had no dispatcher factory or if that factory returned nothing.
        if (m_inner)
            m_inner->launchStartupApps();
    }
    void performShortcutOrActionForGestureID(qint64 gestureId) override
    {
        // Gesture and usage questions go straight to the shared dispatcher, not to the wrapped
        // engine.
        PVLShortcutter::sharedInstance()->performShortcutOrActionForGestureID(gestureId);
    }
    bool checkIfGestureIsUsed(qint64 gestureId) const override
    {
        return PVLShortcutter::sharedInstance()->checkIfGestureIsUsed(gestureId);
    }
    bool checkIfActionIsUsed(qint64 action) const override
    {
        return PVLShortcutter::sharedInstance()->checkIfActionIsUsed(action);
    }
    void saveUsageData() override
    {
        if (m_inner)
            m_inner->saveUsageData();
    }
    void resetPinch() override { m_actions->resetPinch(); }
    void getTrackpadSettings() override { m_actions->getTrackpadSettings(); }
    void uninstallProcessPriorityHelper() override { m_system->uninstallProcessPriorityHelper(); }
    void installProcessPriorityHelper() override { m_system->installProcessPriorityHelper(); }

private:
    // Declared first so that it is destroyed last, after the helpers that hold references into it.
    std::unique_ptr<ProgramNeighbours> m_standIns;
    // Not owned; the dispatcher holds the object.
    PVLActions* m_actions = nullptr;
    std::unique_ptr<PVLPointerActions> m_pointer;
    std::unique_ptr<PVLTextActions> m_text;
    std::unique_ptr<PVLMenuItemClicker> m_menuItems;
    std::unique_ptr<PVLSystemActions> m_system;
    std::unique_ptr<PVLAppActions> m_apps;
    std::unique_ptr<PVLSystemControlActions> m_controls;
    std::unique_ptr<PVLScreenshotActions> m_screenshots;
    std::unique_ptr<PVLWindowActions> m_windows;
    std::shared_ptr<PVLDispatcherEngine> m_inner;
};

} // namespace

void PVLInstallActionEngine(PivolanAppDelegate& delegate, PVLMouseInputLinks& input)
{
    // Static because the poster is installed by address and has to exist for the rest of the
    // program's run.
    static LoggingEventPoster loggingPoster;
    if (!pvl::eventPoster().isReal())
        pvl::setEventPoster(&loggingPoster);

    auto& registry = delegate.engineRegistry();
    // A shared slot between two closures: the dispatcher factory fills it and the stop callback
    // reads it. The inner weak_ptr keeps the slot from prolonging the engine's life.
    auto engine = std::make_shared<std::weak_ptr<ActionsDispatcherEngine>>();
    // The capture copies the previous factory before the assignment replaces it. The old factory
    // is passed on uncalled, so the engine's constructor can run it once the primitives are
    // installed.
    registry.dispatcher = [&delegate, &input, inner = registry.dispatcher, engine] {
        auto made = std::make_shared<ActionsDispatcherEngine>(delegate, input, inner);
        *engine = made;
        return made;
    };
    // The input engines are switched off when the program is disabled: a synthetic drag
    // still held is let go then.
    registry.services.remoteControllerStopListening = [inner = registry.services.remoteControllerStopListening,
                                                       engine] {
        // lock gives null before the engine is built and after it is destroyed, and there is then
        // no drag to release. The earlier callback still runs in every case.
        if (auto e = engine->lock(); e && e->pointer())
            e->pointer()->releaseHeldDrag();
        if (inner)
            inner();
    };
    // The tracker receives only a plain pointer to this object; the shared_ptr captured by the
    // factory below keeps it alive, so that factory has to stay in the registry while the tracker
    // uses the services.
    auto services = std::make_shared<ActionsContextServices>();
    registry.switchObserver = [&delegate, inner = registry.switchObserver, services] {
        // The previous factory runs first, so a tracker that it creates is already there for the
        // lookup below.
        auto engine = inner ? inner() : nullptr;
        if (PVLSwitchObserver* tracker = delegate.switchObserver()) {
            PVLContextNeighbours n = tracker->neighbours();
            // Services that are already set are kept. Otherwise the copied set is completed and
            // written back whole, which leaves the tracker's other neighbours as they were.
            if (!n.services) {
                n.services = services.get();
                tracker->setNeighbours(n);
            }
        }
        return engine;
    };
}

void PVLAddActionTopicOperations(PivolanAppDelegate& delegate, std::function<void(const PVLActionTopicRouters&)> add)
{
    auto& registry = delegate.engineRegistry();
    // Wraps the current factory, so repeated calls nest: with A added and then B, the engine is
    // built first, A adds its operations next and B last.
    registry.dispatcher = [inner = registry.dispatcher,
                           add = std::move(add)]() -> std::shared_ptr<PVLDispatcherEngine> {
        auto engine = inner ? inner() : nullptr;
        // The cast succeeds only if the wrapped factory yields the engine set up by
        // PVLInstallActionEngine. Called before that function, this wrapper becomes the inner
        // factory, sees a different engine or null, and add is never run.
        if (auto* actions = dynamic_cast<ActionsDispatcherEngine*>(engine.get()))
            add(actions->routers());
        return engine;
    };
}
