/*
 * Hooks MIDI, Bluetooth proximity, the infrared remote, the phone remote, tablets and the Magic
 * Mouse and Siri Remote into the program, mostly by filling or wrapping slots that are called
 * later. One shared DevicesState holds the back ends, the MIDI objects and the touch recognisers,
 * and the services object given to the context tracker works on that same state. A wrapped slot
 * runs the earlier function first, so what was installed before keeps its effect. The MIDI centre,
 * the scanner and the tablets start only when the tracker, the engine registry or the tablet
 * starter calls in.
 */
#include "input/devices/PVLDevicesStartup.h"

#include "actions/PVLActions.h"
#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "app/startup/PVLEngineRegistry.h"
#include "app/statusmenu/PVLStatusMenu.h"
#include "dispatch/PVLShortcutter.h"
#include "dispatch/PVLSwitchObserver.h"
#include "dispatch/context/PVLContextNeighbours.h"
#include "input/devices/PVLBluetoothScanner.h"
#include "input/devices/PVLMidiCenter.h"
#include "input/devices/PVLRemoteController.h"
#include "input/devices/PVLRemoteServer.h"
#include "input/devices/PVLRemoteServerStartup.h"
#include "input/devices/PVLTouchDevicesStartup.h"
#include "input/devices/PVLWacomSupport.h"
#include "input/trackpad/PVLTabletStarter.h"
#include "input/trackpad/PVLTouch.h"
#include "platform/bluetooth/BluetoothCentral.h"
#include "platform/core/NotificationCenter.h"
#include "platform/midi/MidiInput.h"

#include <QPointer>

namespace {

struct DevicesState
{
    // Declared first and so destroyed last, after the MIDI objects made from it.
    PVLDeviceBackends backends;
    // The input goes first, so no message arrives at a centre that is going.
    std::unique_ptr<PVLMidiCenter> midi;
    std::unique_ptr<pvl::MidiInput> midiInput;
    // The Magic Mouse and Siri Remote recognisers, made with the trackpad input.
    std::shared_ptr<PVLTouchDevices> touchDevices;
};

// The dispatcher is fetched with sharedInstance at each call, so the MIDI centre stores no pointer
// to it.
PVLMidiNeighbours programMidiNeighbours()
{
    PVLMidiNeighbours n;
    n.findGestures = [](qint64 type, const QString& note) {
        return PVLShortcutter::sharedInstance()->findGesturesWithID(type, note, QVariant(), QString(), 0);
    };
    n.performActionForGesture = [](Gesture* row) {
        return PVLShortcutter::sharedInstance()->performActionForGesture(row);
    };
    n.runScriptHandler = [](const QString& source, const QString& function, const QVariantList& arguments, bool useJS) {
        // The cast gives null when the performer is missing or of another class, and the message
        // is then dropped without a log line.
        auto* actions = dynamic_cast<PVLActions*>(PVLShortcutter::sharedInstance()->perform());
        if (!actions)
            return;
        // Replies are not used; a failing script (AppleScript has no interpreter here)
        // leaves its error in the log.
        actions->runAppleScriptInBackgroundFunction(source, function, arguments, useJS, [](const QVariant& result) {
            // Only a reply whose text starts with "error" is logged; an ordinary reply that begins
            // with that word is logged too.
            if (result.isValid() && result.toString().startsWith(QLatin1String("error")))
                PVLLog("midi", "MIDI script handler: %1", result.toString());
        });
    };
    n.showMIDISettings = [] {
        pvl::NotificationCenter::defaultCenter().post(QStringLiteral("PVLShowSettings"), nullptr,
                                                      {{QStringLiteral("object"), QStringLiteral("PVLSettingsMIDI")}});
    };
    return n;
}

// The context tracker's services with the other input devices added; everything else
// goes to the services installed before, when there are any.
class DevicesContextServices : public PVLContextServices
{
public:
    // inner is not owned and may be null. It must outlive this object, because every forwarded
    // call goes through it.
    DevicesContextServices(PVLContextServices* inner, std::shared_ptr<DevicesState> state)
        : m_inner(inner), m_state(std::move(state))
    { }
    void remoteServerAppChanged() override
    {
        if (PVLRemoteServer* server = PVLRemoteServer::current())
            server->appChanged();
        forward(&PVLContextServices::remoteServerAppChanged);
    }
    // A second call finds the centre and returns, so the sources are connected once and the held
    // notes are kept. The call is not forwarded to the inner services.
    void startMidiCenter() override
    {
        if (m_state->midi)
            return;
        if (m_state->backends.midi)
            m_state->midiInput = m_state->backends.midi();
        // The centre takes a raw pointer, so the input is made first. Without a factory the
        // pointer is null and the centre's start() returns at once.
        m_state->midi = std::make_unique<PVLMidiCenter>(m_state->midiInput.get(), programMidiNeighbours());
        // Set before start(), so code that runs while sources are being connected can already find
        // the centre.
        PVLMidiCenter::setSharedInstance(m_state->midi.get());
        m_state->midi->start();
    }
    void remoteControllerStartListening() override
    {
        // Handled here alone: the inner services hear neither this call nor the matching stop.
        if (PVLRemoteController* r = PVLRemoteController::sharedPVLRemoteController())
            r->startListening();
    }
    void remoteControllerStopListening() override
    {
        if (PVLRemoteController* r = PVLRemoteController::sharedPVLRemoteController())
            r->stopListening();
    }
    bool checkIfPluginIsUsedInApp(const QString& plugin, const QString& bundle) override
    {
        return m_inner && m_inner->checkIfPluginIsUsedInApp(plugin, bundle);
    }
    std::unique_ptr<PVLDeviceAccessMediator> createDeviceAccessMediator(const QString& resource) override
    {
        // Only this resource comes from the touch devices. Other names go to the inner services,
        // or give null when there are none.
        if (resource == QLatin1String("apple.siri-remote"))
            return PVLTouchDevices::createSiriRemoteMediator(m_state->touchDevices);
        return m_inner ? m_inner->createDeviceAccessMediator(resource) : nullptr;
    }
    void clipboardManagerSavePid() override { forward(&PVLContextServices::clipboardManagerSavePid); }
    void startClipboardManager() override { forward(&PVLContextServices::startClipboardManager); }
    void floatingHTMLManagerSavePid() override { forward(&PVLContextServices::floatingHTMLManagerSavePid); }
    void startWebServer() override { forward(&PVLContextServices::startWebServer); }
    void getTrackpadSettings() override { forward(&PVLContextServices::getTrackpadSettings); }
    void enableAppleGestureWithNames(const QStringList& names) override
    {
        forward(&PVLContextServices::enableAppleGestureWithNames, names);
    }
    void disableAppleGestureWithNames(const QStringList& names) override
    {
        forward(&PVLContextServices::disableAppleGestureWithNames, names);
    }

private:
    // Does nothing without inner services. A call through a pointer to a virtual member is still
    // virtual, so the inner object's own override runs. The two packs are deduced separately, so
    // an argument's type need not match the parameter's exactly.
    template <typename... Args, typename... Given>
    void forward(void (PVLContextServices::*member)(Args...), Given&&... args)
    {
        if (m_inner)
            (m_inner->*member)(std::forward<Given>(args)...);
    }
    PVLContextServices* m_inner;
    std::shared_ptr<DevicesState> m_state;
};

class ScannerEngine : public PVLEngine
{
public:
    ScannerEngine(PivolanAppDelegate& delegate, std::unique_ptr<pvl::BluetoothCentral> central)
        : m_central(std::move(central))
    {
        // The scanner keeps these functions and may call them after the delegate is gone. The
        // QPointer then reads null, and they return 0.0 or null or do nothing.
        QPointer<PivolanAppDelegate> d = &delegate;
        PVLBluetoothScanner::Neighbours n;
        n.central = m_central.get();
        n.fire = [](qint64 type, const QString& uuid) {
            PVLShortcutter::sharedInstance()->performShortcutOrActionForGestureID(type, false, uuid, QVariant());
        };
        n.launchTime = [d] { return d ? d->launchTime() : 0.0; };
        n.store = [d] { return d ? d->managedObjectContext() : nullptr; };
        n.btleActionsConfigured = [d] {
            if (d && d->switchObserver())
                d->switchObserver()->setBtleActionsConfigured(true);
        };
        m_scanner = std::make_unique<PVLBluetoothScanner>(n);
        PVLBluetoothScanner::setShared(m_scanner.get());
    }
    // The scanner holds a raw pointer to the central, so it must go first. The member order gives
    // the same result; the explicit reset keeps it if the members are reordered.
    ~ScannerEngine() override { m_scanner.reset(); }
    QString description() const override { return QStringLiteral("PVLBluetoothScanner"); }

private:
    std::unique_ptr<pvl::BluetoothCentral> m_central;
    std::unique_ptr<PVLBluetoothScanner> m_scanner;
};

} // namespace

void PVLInstallOtherInputDevices(PivolanAppDelegate& delegate, PVLDeviceBackends backends,
                                 PVLTouchInputLinks& touchLinks)
{
    auto state = std::make_shared<DevicesState>();
    state->backends = backends;
    auto& registry = delegate.engineRegistry();
    // The trackpad input's engine also brings the Magic Mouse and the Siri Remote.
    state->touchDevices = PVLInstallMagicMouseAndSiriRemote(delegate, touchLinks, backends.siriRemoteButtons);

    // MIDI through the context tracker's services.
    auto services = std::make_shared<std::unique_ptr<DevicesContextServices>>();
    // The earlier factory runs first and its engine is what the caller gets. The tracker is looked
    // up only after that, and nothing is changed when the delegate has none. Its neighbours are
    // copied, altered in one field and set again, so the other fields stay as they were.
    registry.switchObserver = [&delegate, inner = registry.switchObserver, state, services] {
        auto engine = inner ? inner() : nullptr;
        if (PVLSwitchObserver* tracker = delegate.switchObserver()) {
            PVLContextNeighbours n = tracker->neighbours();
            *services = std::make_unique<DevicesContextServices>(n.services, state);
            // The tracker gets a raw pointer. The holder captured by this closure owns the object,
            // so the closure must last as long as the tracker uses the services.
            n.services = services->get();
            tracker->setNeighbours(n);
        }
        return engine;
    };

    // Bluetooth proximity.
    registry.bluetoothScanner = [&delegate, factory = backends.bluetooth]() -> std::shared_ptr<PVLEngine> {
        // The factory runs when the engine is asked for, not during installation. Without a
        // factory the engine is still made, with a null central.
        return std::make_shared<ScannerEngine>(delegate, factory ? factory() : nullptr);
    };

    // The infrared remote: made and registered by the launch's plug-in step; started and
    // stopped with the program's enabled state.
    PVLRemoteController::Neighbours remote;
    remote.reader = backends.infraredReader;
    remote.display = backends.displayPower;
    remote.showDriverAlert = &PVLRemoteController::showDriverAlertOnDesktop;
    PVLRemoteController::install(remote);
    delegate.statusMenu().setRemoteControllerStart([] { PVLRemoteController::sharedPVLRemoteController(); });
    // The capture copies the slot's old value before the assignment replaces it, so the new
    // function calls the earlier one and not itself.
    registry.services.remoteControllerStartListening = [inner = registry.services.remoteControllerStartListening] {
        if (inner)
            inner();
        if (PVLRemoteController* r = PVLRemoteController::sharedPVLRemoteController())
            r->startListening();
    };
    registry.services.remoteControllerStopListening = [inner = registry.services.remoteControllerStopListening] {
        if (inner)
            inner();
        if (PVLRemoteController* r = PVLRemoteController::sharedPVLRemoteController())
            r->stopListening();
    };

    // The phone remote.
    PVLInstallRemoteServer(delegate, backends.displayPower);

    // Tablets.
    QPointer<PivolanAppDelegate> d = &delegate;
    PVLWacomSupport::Neighbours tablets;
    tablets.trackpadConnected = [d] {
        if (d)
            d->setTrackpadConnected(true);
    };
    tablets.tablets = backends.tablets;
    PVLWacomSupport::shared().setNeighbours(tablets);
    PVLSetTabletStarter(
        [] {
            // The tablets' frames go to the trackpad input's pipeline as Wacom frames.
            if (auto* touch = dynamic_cast<PVLTouch*>(PVLShortcutter::sharedInstance()->touchObserver()))
                PVLWacomSupport::shared().setFingerCallback({&PVLContactPipeline::wacomCallback, &touch->pipeline()});
            // The finger callback is set before the start, so the first frames already have a
            // pipeline to go to. When the touch observer is no PVLTouch, the callback stays as it
            // was and the start still happens.
            PVLWacomSupport::shared().startWacomIfNecessary();
        },
        [] { PVLWacomSupport::shared().stopWacom(); });
}
