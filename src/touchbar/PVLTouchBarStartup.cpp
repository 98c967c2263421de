#include "touchbar/PVLTouchBarStartup.h"

#include "actions/PVLHudWC.h"
#include "app/PVLActionTarget.h"
#include "app/PivolanAppDelegate.h"
#include "dispatch/PVLShortcutter.h"
#include "dispatch/PVLSwitchObserver.h"
#include "model/PVLDatabaseMigrationAndMaintenance.h"
#include "platform/core/UserDefaults.h"
#include "touchbar/PVLRecordingTouchBarBuild.h"
#include "touchbar/PVLTouchBarCenter.h"
#include "touchbar/PVLTouchBarHost.h"
#include "touchbar/PVLTouchBarStrip.h"

#include <QPointer>

namespace {

constexpr const char* kToggleStripAction = "toggleTouchBarStrip:";

bool stripSwitchedOn()
{
    return pvl::UserDefaults::standard().boolForKey(QLatin1String(PVLTouchBarStrip::kEnabledKey));
}

// The program around the controller: the delegate's flags, the tracker, the dispatcher
// and the HUD.
class DelegateTouchBarHost : public PVLTouchBarHost
{
public:
    explicit DelegateTouchBarHost(PivolanAppDelegate& delegate) : m_delegate(&delegate) {}

    bool sleeping() const override { return m_delegate && m_delegate->sleeping(); }
    bool touchDisabled() const override { return m_delegate && m_delegate->pvlCurrentlyDisabled(); }
    bool tbForcedHidden() const override { return m_delegate && m_delegate->tbForcedHidden(); }
    bool runningOnMojave() const override { return !m_delegate || m_delegate->runningOnMojave(); }
    void showPreferencesTouchBarPage() override
    {
        if (m_delegate)
            m_delegate->showWindowWithPVLRemote(QStringLiteral("TB"));
    }
    void runStoreMigrations() override
    {
        PVLDatabaseMigrationAndMaintenance migrations;
        migrations.bringTouchBarToNewFormat();
        migrations.enableGestures();
    }
    bool pvlDisabled() const override
    {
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

private:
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
        m_strip.setStripEnabled(stripSwitchedOn());
        m_center = std::make_unique<PVLTouchBarCenter>(m_strip, std::make_unique<PVLRecordingTouchBarBuild>(), m_host);
        delegate.storeEngines().touchBar = static_cast<PVLTouchBarEngine*>(m_center.get());
        if (PVLSwitchObserver* tracker = delegate.switchObserver()) {
            PVLContextNeighbours n = tracker->neighbours();
            n.touchBar = m_center.get();
            tracker->setNeighbours(n);
        }
    }
    ~TouchBarEngine()
    {
        if (m_delegate) {
            if (m_delegate->storeEngines().touchBar == static_cast<PVLTouchBarEngine*>(m_center.get()))
                m_delegate->storeEngines().touchBar = nullptr;
            if (PVLSwitchObserver* tracker = m_delegate->switchObserver(); tracker && tracker->neighbours().touchBar == m_center.get()) {
                PVLContextNeighbours n = tracker->neighbours();
                n.touchBar = nullptr;
                tracker->setNeighbours(n);
            }
        }
        m_center.reset();
    }

    PVLTouchBarCenter* center() const { return m_center.get(); }
    PVLTouchBarStrip& strip() { return m_strip; }

private:
    QPointer<PivolanAppDelegate> m_delegate;
    DelegateTouchBarHost m_host;
    PVLTouchBarStrip m_strip;
    std::unique_ptr<PVLTouchBarCenter> m_center;
};

} // namespace

void PVLInstallTouchBar(PivolanAppDelegate& delegate)
{
    auto current = std::make_shared<std::weak_ptr<TouchBarEngine>>();
    delegate.engineRegistry().touchBarCenter = [&delegate, current]() -> std::shared_ptr<PVLTouchBarEngine> {
        auto engine = std::make_shared<TouchBarEngine>(delegate);
        *current = engine;
        return std::shared_ptr<PVLTouchBarEngine>(engine, engine->center());
    };
    delegate.menuActions().setAction(QLatin1String(kToggleStripAction), [current] {
        auto& defaults = pvl::UserDefaults::standard();
        const bool on = !stripSwitchedOn();
        defaults.setBool(QLatin1String(PVLTouchBarStrip::kEnabledKey), on);
        if (auto engine = current->lock())
            engine->strip().setStripEnabled(on);
    });
}
