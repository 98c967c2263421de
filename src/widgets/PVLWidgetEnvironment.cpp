#include "widgets/PVLWidgetEnvironment.h"

#include "actions/PVLActionTopicRouter.h"
#include "actions/PVLActions.h"
#include "actions/PVLActionsStartup.h"
#include "app/PivolanAppDelegate.h"
#include "app/startup/PVLEngineRegistry.h"
#include "clipboard/PVLClipboardManager.h"
#include "dispatch/PVLActivationGroups.h"
#include "dispatch/PVLShortcutter.h"
#include "dispatch/PVLSwitchObserver.h"
#include "model/Gesture.h"
#include "platform/location/GeoClueLocationProvider.h"
#include "touchbar/PVLTouchBarBuild.h"
#include "touchbar/PVLTouchBarCenter.h"
#include "touchbar/PVLTouchBarHaptics.h"
#include "touchbar/PVLTouchBarWidgetFactory.h"
#include "widgets/PVLBatteryWidgetView.h"
#include "widgets/PVLBrightnessSlider.h"
#include "widgets/PVLCalendarTodayButtonWidgetVC.h"
#include "widgets/PVLCalendarWidgetVC.h"
#include "widgets/PVLClipboardManagerWidget.h"
#include "widgets/PVLDateTimeWidgetButton.h"
#include "widgets/PVLEmojiWidget.h"
#include "widgets/PVLLocationManager.h"
#include "widgets/PVLNowPlayingService.h"
#include "widgets/PVLNowPlayingWidget.h"
#include "widgets/PVLRunScriptWidget.h"
#include "widgets/PVLSystemTimeZone.h"
#include "widgets/PVLWeatherWidget.h"

#include <QPointer>

namespace {

// The program's: the delegate's Touch Bar controller and the shared dispatcher, looked
// up at each call (either may be made or replaced after the widgets are installed).
class ProgramEnvironment : public PVLWidgetEnvironment
{
public:
    explicit ProgramEnvironment(PivolanAppDelegate& delegate) : m_delegate(&delegate) { }

    bool touchbarVisible() const override { return center() && center()->touchbarVisible(); }
    void setCacheValue(const QVariantMap& value, const QString& uuid) override
    {
        if (PVLTouchBarCenter* c = center())
            c->setCacheValue(value, uuid);
    }
    QVariantMap getCacheValueForUUID(const QString& uuid) const override
    {
        PVLTouchBarCenter* c = center();
        return c ? c->getCacheValueForUUID(uuid).toMap() : QVariantMap();
    }
    PVLScriptActions* scripts() override
    {
        PVLShortcutter* dispatcher = PVLShortcutter::sharedInstance();
        auto* actions = dispatcher ? dynamic_cast<PVLActions*>(dispatcher->perform()) : nullptr;
        return actions ? actions->scripts() : nullptr;
    }
    bool performActionForGesture(Gesture* row) override
    {
        PVLShortcutter* dispatcher = PVLShortcutter::sharedInstance();
        return dispatcher && dispatcher->performActionForGesture(row);
    }
    void performActionForGestureChildren(const QList<Gesture*>& rows) override
    {
        QList<Gesture*> queue = rows;
        if (PVLShortcutter* dispatcher = PVLShortcutter::sharedInstance())
            dispatcher->performActionForGestureChildren(queue);
    }
    void actuatey(int pattern) override { PVLTouchBarHaptics::actuatey(pattern, true, false); }
    void performAction(qint64 action) override
    {
        if (PVLShortcutter* dispatcher = PVLShortcutter::sharedInstance())
            dispatcher->performAction(action, nullptr);
    }
    bool sleeping() const override { return m_delegate && m_delegate->sleeping(); }
    QImage resizedIconForGesture(Gesture* row, const QVariantMap& settings) override
    {
        PVLTouchBarCenter* c = center();
        return c ? c->build().resizedIconForGesture(row, settings) : QImage();
    }
    void pressAndHold(PVLTouchBarPressRecognizer& recognizer, Gesture* row) override
    {
        if (PVLTouchBarCenter* c = center())
            c->pressAndHold(recognizer, row);
    }
    void pasteString(const QString& text) override
    {
        // With the chord of the app it goes to (a terminal takes another than the rest),
        // and the user's clipboard given back afterwards.
        PVLClipboardManager::sharedInstance().pasteString(text);
    }
    void showHUDForGesture(Gesture* row) override
    {
        PVLShortcutter* dispatcher = PVLShortcutter::sharedInstance();
        if (PVLActionEngine* engine = dispatcher ? dispatcher->perform() : nullptr)
            engine->showHUDForGesture(row);
    }

private:
    PVLTouchBarCenter* center() const
    {
        return m_delegate ? dynamic_cast<PVLTouchBarCenter*>(m_delegate->touchBarCenter()) : nullptr;
    }
    QPointer<PivolanAppDelegate> m_delegate;
};

PVLNeutralWidgetEnvironment g_neutral;
PVLWidgetEnvironment* g_shared = nullptr;

} // namespace

PVLWidgetEnvironment& PVLWidgetEnvironment::shared()
{
    return g_shared ? *g_shared : g_neutral;
}

void PVLWidgetEnvironment::setShared(PVLWidgetEnvironment* env)
{
    g_shared = env;
}

void PVLRegisterWidgetTypes()
{
    auto& registry = PVLTouchBarWidgetRegistry::shared();
    for (const qint64 type : {PVLRunScriptWidget::kScriptType, PVLRunScriptWidget::kShellType})
        registry.registerController(type, [](Gesture* row) { return std::make_unique<PVLRunScriptWidget>(row); });
    registry.registerController(PVLClipboardManagerWidget::kType,
                                [](Gesture* row) { return std::make_unique<PVLClipboardManagerWidget>(row); });
    registry.registerController(PVLEmojiWidget::kType,
                                [](Gesture* row) { return std::make_unique<PVLEmojiWidget>(row); });
    registry.registerButton(PVLDateTimeWidgetButton::kType,
                            [](Gesture* row) { return PVLDateTimeWidgetButton::widgetWithGesture(row); });
    registry.registerButton(PVLBatteryWidgetView::kType,
                            [](Gesture* row) { return PVLBatteryWidgetView::widgetWithGesture(row); });
    registry.registerButton(PVLWeatherWidget::kType,
                            [](Gesture* row) { return std::make_unique<PVLWeatherWidget>(row); });
    // Only where the system has a now-playing state (every Linux system has).
    registry.registerButton(PVLNowPlayingWidget::kType, [](Gesture* row) -> std::unique_ptr<PVLTouchBarButton> {
        const PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
        if (delegate && !delegate->runningOnHighSierra())
            return nullptr;
        return std::make_unique<PVLNowPlayingWidget>(row);
    });
    PVLRegisterSliderWidgetTypes();
    registry.registerController(PVLCalendarWidgetVC::kType,
                                [](Gesture* row) { return std::make_unique<PVLCalendarWidgetVC>(row); });
    registry.registerController(PVLCalendarTodayButtonWidgetVC::kType,
                                [](Gesture* row) { return std::make_unique<PVLCalendarTodayButtonWidgetVC>(row); });
}

namespace {

// The scripting commands' way to the location service, made on the first request.
class SharedLocationSource : public PVLLocationSource
{
public:
    void startUpdatingLocation() override { PVLLocationManager::sharedInstance()->startUpdatingLocation(); }
    void currentLocationWithFormat(const QString& format, std::function<void(const QString&)> reply) override
    {
        PVLLocationManager::sharedInstance()->currentLocationWithFormat(format, std::move(reply), 0);
    }
};

} // namespace

void PVLInstallWidgets(PivolanAppDelegate& delegate)
{
    // Lives as long as the program.
    static ProgramEnvironment* program = nullptr;
    delete program;
    program = new ProgramEnvironment(delegate);
    PVLWidgetEnvironment::setShared(program);
    PVLRegisterWidgetTypes();
    // Conditions that mention the playing state start the now-playing service. The
    // tracker loads its groups when it is made, so the starter goes in right after and
    // the groups are read once more.
    auto& registry = delegate.engineRegistry();
    registry.switchObserver = [makeTracker = registry.switchObserver, &delegate] {
        auto engine = makeTracker ? makeTracker() : nullptr;
        PVLSwitchObserver* tracker = delegate.switchObserver();
        if (auto* groups =
                tracker ? dynamic_cast<PVLActivationGroups*>(tracker->neighbours().activationGroups) : nullptr) {
            groups->setNowPlayingObservationStarter([] { PVLNowPlayingService::sharedInstance()->setupObserver(); });
            groups->updateActivationGroups();
        }
        return engine;
    };
    PVLSystemTimeZone::startWatching();
    // The position from GeoClue on the system bus, for the weather widget and the
    // "get_location" command.
    static pvl::GeoClueLocationProvider* geoclue = nullptr;
    if (!geoclue) {
        geoclue = new pvl::GeoClueLocationProvider;
        pvl::setLocationProvider(geoclue);
    }
    static SharedLocationSource location;
    PVLLocationSource::shared() = &location;
    delegate.engineRegistry().services.startReachabilityMonitor = [] { PVLStartReachabilityMonitor(); };
    delegate.engineRegistry().brightnessSynchronizer = [] {
        return std::make_shared<PVLScreenBrightnessSynchronizer>();
    };
}
