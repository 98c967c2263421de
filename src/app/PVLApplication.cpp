#include "app/PVLApplication.h"

#include "app/PVLLog.h"
#include "app/PVLLogger.h"
#include "app/PivolanAppDelegate.h"
#include "app/ui/PVLIconCatalogue.h"
#include "platform/core/UserDefaults.h"

#include <QKeyEvent>
#include <QWidget>

namespace {

PVLApplication::KeyRecordingTargetsProvider& keyRecordingTargetsProvider()
{
    static PVLApplication::KeyRecordingTargetsProvider provider;
    return provider;
}

// Set while the routing hands an event on, so that the nested deliveries go straight on.
thread_local bool t_routing = false;

bool offer(PVLKeyEquivalentHandler* handler, QKeyEvent* event)
{
    return handler && handler->performKeyEquivalent(event);
}

} // namespace

PVLApplication::PVLApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // Every window carries the vector application icon: sharp at any scale factor.
    setWindowIcon(PVLIconCatalogue::applicationIcon());
}

PVLApplication::~PVLApplication()
{
    PVLLogFlush();
    PVLLogRoutePlatformLog(false);
}

const QStringList& PVLApplication::developmentMachineUUIDs()
{
    static const QStringList uuids = {
        QStringLiteral("6F1D4C2A-93B7-4E05-A8D1-2C7F0B3E9A41"),
        QStringLiteral("B24E8F60-1A3C-4D7E-9F25-7C0D6E8A1B53"),
        QStringLiteral("0C9A7E15-D4B2-4F86-8E3A-5B1F2D6C7E90"),
    };
    return uuids;
}

bool PVLApplication::installLogging(const std::shared_ptr<PVLLogger>& logger, const QString& machineUUID,
                                    bool adminModeActive)
{
    PVLLogAddLogger(logger);
    const bool route = !developmentMachineUUIDs().contains(machineUUID) && !adminModeActive;
    if (route)
        PVLLogRoutePlatformLog(true);
    return route;
}

void PVLApplication::finishLaunching()
{
    installLogging(PVLLogger::sharedInstance(), PivolanAppDelegate::getMachineUUID(),
                   pvl::UserDefaults::standard().boolForKey("PVLAdminModeActive"));
}

void PVLApplication::setKeyRecordingTargetsProvider(KeyRecordingTargetsProvider provider)
{
    keyRecordingTargetsProvider() = std::move(provider);
}

bool PVLApplication::routeKeyDown(QObject* receiver, QEvent* event)
{
    const auto type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride) || t_routing)
        return false;
    const PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    if (!delegate)
        return false;
    const bool recordingShortcut = delegate->currentlyRecordingShortcut();
    const bool recordingKeySequence = delegate->currentlyRecordingKeySequence();
    if (!recordingShortcut && !recordingKeySequence)
        return false;
    // While recording, keys go to the recorders instead of triggering the program's own
    // shortcuts.
    if (type == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    if (auto* recorder = dynamic_cast<PVLKeyEquivalentHandler*>(QApplication::focusWidget())) {
        recorder->performKeyEquivalent(keyEvent);
        return true;
    }
    const auto& provider = keyRecordingTargetsProvider();
    const PVLKeyRecordingTargets targets = provider ? provider() : PVLKeyRecordingTargets{};
    if (recordingShortcut &&
        (offer(targets.keyboardShortcutRecorder, keyEvent) || offer(targets.specificAppFieldEditor, keyEvent) ||
         offer(targets.fieldEditor, keyEvent)))
        return true;
    if (recordingKeySequence)
        return true; // no key-down reaches any window while a key sequence is recorded
    t_routing = true;
    for (QObject* window : {targets.window, targets.modalWindow})
        if (window && window != receiver)
            QCoreApplication::sendEvent(window, event);
    t_routing = false;
    return false;
}

bool PVLApplication::notify(QObject* receiver, QEvent* event)
{
    if (routeKeyDown(receiver, event))
        return true;
    return QApplication::notify(receiver, event);
}

void PVLApplication::terminate()
{
    // Ends the event loop without asking the windows: a window that refuses to close (the
    // onboarding window does while a permission is missing) must not keep the program
    // from ending.
    QCoreApplication::exit(0);
}
