/*
 * Connects the Touch Bar controller to the rest of the program. PVLInstallTouchBar stores a
 * factory in the delegate's registry and a menu action that flips the strip's switch. When called,
 * the factory builds an engine object that owns the host adapter, the strip and the controller,
 * and publishes them to the action router, the haptics, the delegate and the tracker. Through the
 * host the controller asks the program questions and starts actions. The engine's destructor
 * withdraws the pointers it published before the controller is destroyed.
 */
#include "touchbar/PVLTouchBarStartup.h"

#include "actions/PVLActionTopicRouter.h"
#include "actions/PVLActions.h"
#include "actions/PVLHudWC.h"
#include "app/PVLActionTarget.h"
#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "dispatch/PVLActionEngine.h"
#include "dispatch/PVLShortcutter.h"
#include "dispatch/PVLSwitchObserver.h"
#include "dispatch/PVLTrackpadInput.h"
#include "model/Gesture.h"
#include "model/PVLDatabaseMigrationAndMaintenance.h"
#include "platform/core/UserDefaults.h"
#include "scripting/PVLPluginHandler.h"
#include "touchbar/PVLTouchBarAppSwitcher.h"
#include "touchbar/PVLTouchBarCenter.h"
#include "touchbar/PVLTouchBarDock.h"
#include "touchbar/PVLTouchBarHaptics.h"
#include "touchbar/PVLTouchBarHost.h"
#include "touchbar/PVLTouchBarItemBuild.h"
#include "touchbar/PVLTouchBarStrip.h"
#include "touchbar/PVLTouchBarWidgetFactory.h"
#include "windows/VXMacWinHandler.h"

#include <QPointer>

namespace {

constexpr const char* kToggleStripAction = "toggleTouchBarStrip:";
// Passed as the last argument of the row search in findTouchBarRows.
constexpr int kTouchBarClass = 12;

// Read from the defaults on every call, so the engine's constructor and the menu action work from
// the same stored value.
bool stripSwitchedOn()
{
    return pvl::UserDefaults::standard().boolForKey(QLatin1String(PVLTouchBarStrip::kEnabledKey));
}

// The program around the controller: the delegate's flags, the tracker, the dispatcher
// and the HUD.
class DelegateTouchBarHost : public PVLTouchBarHost
{
public:
    explicit DelegateTouchBarHost(PivolanAppDelegate& delegate) : m_delegate(&delegate) { }

    // The delegate is held weakly. Once it has gone, this and the next two questions answer false.
    bool sleeping() const override { return m_delegate && m_delegate->sleeping(); }
    bool touchDisabled() const override { return m_delegate && m_delegate->pvlCurrentlyDisabled(); }
    bool tbForcedHidden() const override { return m_delegate && m_delegate->tbForcedHidden(); }
    // Unlike its neighbours, this one answers true when there is no delegate.
    bool runningOnMojave() const override { return !m_delegate || m_delegate->runningOnMojave(); }
    void showPreferencesTouchBarPage() override
    {
        if (m_delegate)
            m_delegate->showWindowWithPVLRemote(QStringLiteral("TB"));
    }
    void runStoreMigrations() override
    {
        PVLDatabaseMigrationAndMaintenance migrations;
        // The format conversion runs before the gestures are enabled, on one short-lived migration
        // object.
        migrations.bringTouchBarToNewFormat();
        migrations.enableGestures();
    }
    bool pvlDisabled() const override
    {
        // Without a tracker the program counts as not disabled. The other tracker questions fall
        // back the same way, to false or an empty string.
        const PVLSwitchObserver* t = tracker();
        return t && t->pvlDisabled();
    }
    void setActiveTouchBarGroupName(const QString& name) override
    {
        if (PVLSwitchObserver* t = tracker())
            t->setActiveTouchBarGroupName(name);
    }
    bool evaluateActivationGroupsAndUpdateTriggersIfChanged() override
    {
        PVLSwitchObserver* t = tracker();
        return t && t->evaluateActivationGroupsAndUpdateTriggersIfChanged();
    }
    bool performActionForGesture(Gesture* row) override
    {
        return PVLShortcutter::sharedInstance()->performActionForGesture(row);
    }
    Gesture* findGestureWithUUID(const QString& uuid) override
    {
        return PVLShortcutter::sharedInstance()->findGestureWithUUID(uuid);
    }
    void showHudWithBigText(const QString& bigText, const QString& littleText, double seconds, const QColor& colour,
                            qint64 direction) override
    {
        PVLHudWC::showHudWithBigText(bigText, littleText, seconds, colour, direction);
    }
    QList<Gesture*> findTouchBarRows(const QList<qint64>& types, qint64 scope) override
    {
        return PVLShortcutter::sharedInstance()->findGesturesWithIDs(types, QString(), QVariant(), QString(), 0, scope,
                                                                     false, kTouchBarClass);
    }
    qint64 currentEventModifiers() const override { return PVLShortcutter::sharedInstance()->currentEventModifiers(); }
    QString frontmostApp() const override
    {
        const PVLSwitchObserver* t = tracker();
        return t ? t->frontmostApp() : QString();
    }
    void performShortcutForBinding(const QString& binding) override
    {
        // Without an action engine the shortcut is dropped silently.
        if (PVLActionEngine* engine = PVLShortcutter::sharedInstance()->perform())
            engine->performShortcutForBinding(binding, false);
    }
    void showHUDForGesture(Gesture* row) override { PVLHudWC::showHUDForGesture(row); }
    bool evaluateActivationGroupsAndUpdateTriggersIfChangedButDoNotHide() override
    {
        PVLSwitchObserver* t = tracker();
        return t && t->evaluateActivationGroupsAndUpdateTriggersIfChangedButDoNotHide();
    }
    PVLTouchBarPluginFactory* touchBarPluginFactory(const QString& identifier) override
    {
        // A missing delegate, a missing handler and a handler of another type all end as null
        // here, because dynamic_cast passes null through.
        auto* handler = m_delegate ? dynamic_cast<PVLPluginHandler*>(m_delegate->pluginHandler()) : nullptr;
        if (!handler)
            return nullptr;
        const auto& bundles = handler->pluginBundles();
        const auto it = bundles.constFind(identifier);
        // An unknown identifier also gives null, so the caller must be ready for no factory.
        return it == bundles.constEnd() ? nullptr : it->factory;
    }

    QList<Gesture*> findSwipeRows(qint64 type, bool markedGlobal) override
    {
        // The flag is handed on as the number 1 or 0.
        return PVLShortcutter::sharedInstance()->findGesturesWithID(type, QString(), QVariant(), QString(),
                                                                    markedGlobal ? 1 : 0, 0, true);
    }
    void runScriptHandler(const QString& source, const QString& function, const QVariantList& arguments, bool useJS,
                          std::function<void(const QString&)> reply) override
    {
        auto* actions = dynamic_cast<PVLActions*>(PVLShortcutter::sharedInstance()->perform());
        // The caller still gets its answer when there is nothing to run the script: an empty
        // string, delivered before this method returns.
        if (!actions) {
            if (reply)
                reply(QString());
            return;
        }
        actions->runAppleScriptInBackgroundFunction(source, function, arguments, useJS,
                                                    [reply](const QVariant& result) {
                                                        // Calling an empty std::function throws, so a caller
                                                        // that passed no reply is skipped.
                                                        if (reply)
                                                            reply(result.toString());
                                                    });
    }
    void performActionForGestureChildren(const QList<Gesture*>& rows) override
    {
        // A copy, so whatever the call does to its list, the caller's rows stay as they were.
        QList<Gesture*> sequence = rows;
        PVLShortcutter::sharedInstance()->performActionForGestureChildren(sequence);
    }
    void triggerNamedTrigger(const QString& name, std::function<void(const QString&)> reply) override
    {
        PVLShortcutter::sharedInstance()->triggerNamedTrigger(name, [reply](const QVariant& result) {
            // The result is turned into text here; a result that has no string form arrives as an
            // empty string.
            if (reply)
                reply(result.toString());
        });
    }
    bool isGlobalTBGesturesUsed() const override
    {
        const PVLSwitchObserver* t = tracker();
        return t && t->flag(PVLFamilyFlag::isGlobalTBGesturesUsed);
    }

private:
    // Looked up afresh on each call and not stored, so the host follows the delegate if its
    // tracker is set later, replaced or removed.
    PVLSwitchObserver* tracker() const { return m_delegate ? m_delegate->switchObserver() : nullptr; }

    QPointer<PivolanAppDelegate> m_delegate;
};

// The controller with what it lives on, installed where the program reaches it and
// taken away again before it goes.
class TouchBarEngine
{
public:
    explicit TouchBarEngine(PivolanAppDelegate& delegate) : m_delegate(&delegate), m_host(delegate)
    {
        // The stored switch is applied before the controller is built on the strip.
        m_strip.setStripEnabled(stripSwitchedOn());
        auto build = std::make_unique<PVLTouchBarItemBuild>(m_host, PVLTouchBarWidgetRegistry::shared());
        // The raw pointer is kept because the next line gives ownership to the controller. It is
        // valid for as long as m_center is.
        m_build = build.get();
        m_center = std::make_unique<PVLTouchBarCenter>(m_strip, std::move(build), m_host);
        // No device delivers raw Touch Bar reports here: the source says so once.
        m_center->startGestureRecognizer(std::make_unique<pvl::UnavailableTouchBarReportSource>());
        // Must come after m_build and m_center are set, since the handlers copy both pointers.
        installActions();
        registerWidgets();
        // The taps' haptic pulses go to the trackpad input.
        PVLTouchBarHaptics::setSink([](int pattern, bool, bool) {
            // A pulse is dropped when there is no trackpad input. It is looked up for each pulse,
            // so the sink holds no pointer that could go stale.
            if (PVLTrackpadInput* touch = PVLShortcutter::sharedInstance()->touchObserver())
                touch->actuatey(pattern);
        });
        delegate.storeEngines().touchBar = static_cast<PVLTouchBarEngine*>(m_center.get());
        if (PVLSwitchObserver* tracker = delegate.switchObserver()) {
            // The set of neighbours is copied, one field is changed and the whole is handed back,
            // which leaves the other neighbours as they were.
            PVLContextNeighbours n = tracker->neighbours();
            n.touchBar = m_center.get();
            tracker->setNeighbours(n);
        }
    }
    ~TouchBarEngine()
    {
        PVLTouchBarHaptics::setSink({});
        // The handlers hold raw pointers to the build and the controller, so their names are given
        // empty handlers while both still exist.
        auto& topic = PVLActionTopicRouter::extension(PVLActionTopicId::TouchBar);
        for (const char* name : kTopicOperations)
            topic.add(QLatin1String(name), {});
        if (m_delegate) {
            // Cleared only if it still points to this controller; an engine built later may have
            // put its own pointer there. The tracker's neighbour below is treated the same way.
            if (m_delegate->storeEngines().touchBar == static_cast<PVLTouchBarEngine*>(m_center.get()))
                m_delegate->storeEngines().touchBar = nullptr;
            if (PVLSwitchObserver* tracker = m_delegate->switchObserver();
                tracker && tracker->neighbours().touchBar == m_center.get()) {
                PVLContextNeighbours n = tracker->neighbours();
                n.touchBar = nullptr;
                tracker->setNeighbours(n);
            }
        }
        // Goes last, after the published pointers have been withdrawn, and while the strip and
        // host it was built on are still alive.
        m_center.reset();
    }

    PVLTouchBarCenter* center() const { return m_center.get(); }
    PVLTouchBarStrip& strip() { return m_strip; }

private:
    // Must name the same operations as installActions. One that is added there but not here would
    // keep a handler with dangling pointers after the engine has gone.
    static constexpr const char* kTopicOperations[] = {
        "closeGroup:", "showGroupWithName:", "toggleTouchBar:", "toggleShowGlobal"};

    // The action engine's Touch Bar operations.
    void installActions()
    {
        auto& topic = PVLActionTopicRouter::extension(PVLActionTopicId::TouchBar);
        // Local copies, so that the handlers capture the pointers themselves and not this engine.
        PVLTouchBarItemBuild* build = m_build;
        PVLTouchBarCenter* center = m_center.get();
        topic.add(QStringLiteral("closeGroup:"), [build](const PVLOperation&) {
            build->closeGroup();
            return QVariant();
        });
        topic.add(QStringLiteral("showGroupWithName:"), [build](const PVLOperation& op) {
            const QString name = op.arguments.value(0).toString();
            // The name given as an argument wins. Without one, value(0) yields an empty string and
            // the row's launchPath is used; with no row either, the empty name is passed on.
            build->showGroupWithName(name.isEmpty() && op.row ? op.row->launchPath() : name);
            return QVariant();
        });
        topic.add(QStringLiteral("toggleTouchBar:"), [center](const PVLOperation&) {
            center->toggleTouchBar();
            return QVariant();
        });
        topic.add(QStringLiteral("toggleShowGlobal"), [center](const PVLOperation&) {
            center->toggleShowGlobal();
            return QVariant();
        });
    }

    // The widgets of the bar that live here: the app switcher and the Dock.
    static void registerWidgets()
    {
        // The creators below capture only this function, which finds the shortcutter when it is
        // called. They hold nothing of the engine, so the shared registry can keep them after the
        // engine has gone.
        const auto perform = [](Gesture* row) { PVLShortcutter::sharedInstance()->performActionForGesture(row); };
        auto& registry = PVLTouchBarWidgetRegistry::shared();
        registry.registerController(PVLTouchBarAppSwitcher::kType, [perform](Gesture* row) {
            return std::make_unique<PVLTouchBarAppSwitcher>(row, perform);
        });
        registry.registerController(PVLTouchBarDock::kType, [perform](Gesture* row) {
            return std::make_unique<PVLTouchBarDock>(row, VXMacWinHandler::sharedInstance(), perform);
        });
    }

    QPointer<PivolanAppDelegate> m_delegate;
    // The host and strip are declared before m_center because members are destroyed in reverse
    // order, and the controller uses both.
    DelegateTouchBarHost m_host;
    PVLTouchBarStrip m_strip;
    PVLTouchBarItemBuild* m_build = nullptr;
    std::unique_ptr<PVLTouchBarCenter> m_center;
};

} // namespace

void PVLInstallTouchBar(PivolanAppDelegate& delegate)
{
    // One weak slot shared by both lambdas: the factory fills it and the menu action reads it.
    // Being weak, it does not keep the engine alive.
    auto current = std::make_shared<std::weak_ptr<TouchBarEngine>>();
    // Nothing is built at installation; the engine is made when the factory is called. The
    // delegate is captured by reference, so the factory must not be called after the delegate has
    // gone.
    delegate.engineRegistry().touchBarCenter = [&delegate, current]() -> std::shared_ptr<PVLTouchBarEngine> {
        auto engine = std::make_shared<TouchBarEngine>(delegate);
        *current = engine;
        // The returned pointer addresses the controller but shares ownership of the whole engine.
        // When its last copy is released, the engine's destructor runs and takes the strip, host
        // and controller with it.
        return std::shared_ptr<PVLTouchBarEngine>(engine, engine->center());
    };
    delegate.menuActions().setAction(QLatin1String(kToggleStripAction), [current] {
        auto& defaults = pvl::UserDefaults::standard();
        // The new state is the opposite of the stored one, not of what the strip shows.
        const bool on = !stripSwitchedOn();
        defaults.setBool(QLatin1String(PVLTouchBarStrip::kEnabledKey), on);
        // With no engine alive, the choice is still saved, and the next engine reads it in its
        // constructor.
        if (auto engine = current->lock())
            engine->strip().setStripEnabled(on);
    });
}
