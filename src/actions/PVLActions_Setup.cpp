// The action primitives object itself: its set-up, the system version and the flags it
// derives, the settings it mirrors, the hide-all script, the readers of the system's
// trackpad-gesture settings and the start-up trigger for a machine's serial number.

#include "actions/PVLActions.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "dispatch/PVLEventSource.h"
#include "dispatch/PVLShortcutter.h"
#include "model/APP.h"
#include "model/Gesture.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/events/EventMarkers.h"
#include "platform/events/SystemInformation.h"
#include "platform/predicate/Predicate.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectContext.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QStyleHints>

namespace {

// Builds the action primitives object from its neighbours and keeps its copies of the user's
// settings and of the system's trackpad gestures current. The constructor registers the settings
// observer, reads the settings once by hand and builds the hide-all script last. Readers get an
// immutable settings object from settings(); writers copy it, change the copy and swap the pointer
// under m_settingsMutex. A change that arrives while the user is idle is marked pending and
// applied later by a repeating check or by the next caller of applySettingsWhenActive. The
// trackpad flags are cleared first and then switched on from the system's dictionaries.
constexpr double kSerialTriggerDelay = 0.2;
constexpr double kSettingsIdleLimit = 20;
constexpr double kTrackpadSettingsIdleLimit = 10;
constexpr double kPendingSettingsCheckInterval = 1;
constexpr qint64 kSerialNumberTrigger = 641;

// The 641 in this text is the same gesture type as kSerialNumberTrigger, so the two must change
// together. The serial number fills %@, and rows of presets that are not activated are left out.
const char* const kSerialRows = "belongsToPreset.activated > 0 AND gestureType == 641 AND gestureConfig == %@";

pvl::UserDefaults& defaults()
{
    return pvl::UserDefaults::standard();
}

// The hide-all script of each behaviour: hide every visible process except the file
// manager, and then close or collapse its windows (behaviours 0 and 1).
QString hideAllScriptFor(qint64 behaviour)
{
    // This piece opens the tell block and leaves it open. Each behaviour adds its window commands
    // inside that block before the closing piece, so the three parts must stay in this order.
    const QString hide =
        QStringLiteral("    tell application \"Finder\"\n"
                       "    set visible of every process whose visible is true and name is not \"Finder\" to false\n");
    const QString end = QStringLiteral("    end tell");
    switch (behaviour) {
    case 0:
        return hide + QStringLiteral("    close every window\n") + end;
    case 1:
        // The inner tell needs its own end; the shared closing piece ends just the outer block.
        return hide + QStringLiteral("    tell every window\n    set collapsed to true\n    end tell\n") + end;
    case 2:
        return hide + end;
    default:
        return {};
    }
}

} // namespace

// The steps depend on their order. The version rule is applied before the settings are read, and
// the settings exist as an empty object from the initializer list on, so settings() never returns
// null even for a caller that comes early.
PVLActions::PVLActions(const PVLActionsNeighbours& neighbours)
    : m_n(neighbours), m_settings(std::make_shared<const PVLActionSettings>())
{
    // 1. No HID-system connection is opened: events are posted through the desktop's own
    // event poster, which needs none. (Asking the system topic for one here, before the
    // composition has linked the topic, only logged a "not available yet" line.)
    // 2.
    resetPinch();
    // Both this and the delegate are optional neighbours, so each use is guarded and the object
    // can be built without them.
    if (m_n.scripts)
        m_n.scripts->initHelperConnection();
    // 3.
    m_serialTrigger = pvl::clock().callAfter(kSerialTriggerDelay,
                                             [this] { triggerActionForMachineWithSerialNumber(getSerialNumber()); });
    // 4. The pasteboard belongs to the clipboard and text topics here.
    // 5.
    m_pvlRemoteFlags = 0;
    // No panning mode has been seen yet; -1 marks that, as it does for the last performed action
    // further down.
    m_oldPanningMode = -1;
    // 6.
    const pvl::SystemVersion version = getSystemVersion();
    PVLLog("SYS", "Running on %1, kernel %2", pvl::systemInformation().distribution(),
           pvl::systemInformation().kernel());
    PVLLog("SYS", "PVL Version: %1", QCoreApplication::applicationVersion());
    PVLLog("SYS", "Device: %1", deviceInfo());
    // 7. No scripting bridge to the system's events application on this system.
    // 8. The version flags and the gesture recordings for this version. The application
    // carries no recordings, so every template stays absent and the actions that post
    // one do nothing.
    m_versionRule = PVLSystemVersion::ruleForVersion(version);
    if (m_n.delegate)
        PVLSystemVersion::applyFlags(*m_n.delegate, m_versionRule);
    // 9.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        m_clickTimeD = app->styleHints()->mouseDoubleClickInterval() / 1000.0;
    m_lastLeftClick = pvl::clock().absoluteTime();
    // 10.
    auto& center = pvl::NotificationCenter::defaultCenter();
    // The callback captures this, so the observer is held in a member that the destructor can
    // reset.
    m_defaultsObserver =
        pvl::ScopedObserver(center,
                            center.addObserver(QLatin1String(pvl::UserDefaults::didChangeNotification), nullptr,
                                               [this](const pvl::Notification&) { userDefaultsChanged(); }));
    // The observer reports changes alone, so the values already stored have to be read once here.
    // This first read also goes through when the user is idle, because m_settingsRead is still
    // false.
    userDefaultsChanged();
    // 11.
    m_lastPerformedAction = -1;
    // Needed although userDefaultsChanged ran just before: that method builds the script only if
    // the stored behaviour differs from the one in the settings object. When both are equal from
    // the start, this call is what fills the script.
    initHideAllScript();
}

PVLActions::~PVLActions()
{
    // The observer, the serial trigger and the pending check all hold callbacks that use this
    // object, so they are stopped before its members go. The pending check is replaced from
    // userDefaultsChanged under m_pendingMutex, hence the lock around its cancel.
    m_defaultsObserver.reset();
    m_serialTrigger.cancel();
    std::lock_guard lock(m_pendingMutex);
    m_pendingSettingsCheck.cancel();
}

// Stores the event source that the shortcut sender later requires, and marks the templates that
// suit this system. Begin and End are skipped on El Capitan, SmartZoom and SmartZoom2 everywhere
// else. A null source is allowed and clears fromSource on the templates that are touched.
void PVLActions::setupWithSource(PVLEventSource* source)
{
    m_source = source;
    using PVLSystemVersion::Template;
    const bool elCapitan = m_n.delegate && m_n.delegate->runningOnElCapitan();
    for (auto it = m_templates.begin(); it != m_templates.end(); ++it) {
        const auto t = Template(it.key());
        if ((t == Template::Begin || t == Template::End) && elCapitan)
            continue;
        if ((t == Template::SmartZoom || t == Template::SmartZoom2) && !elCapitan)
            continue;
        it.value().fromSource = source != nullptr;
        it.value().marker = pvl::EventMarkers::kPointer;
    }
}

// ---- version and machine ------------------------------------------------------------------------

pvl::SystemVersion PVLActions::getSystemVersion()
{
    return pvl::systemInformation().version();
}

QString PVLActions::deviceInfo()
{
    return pvl::systemInformation().model();
}

QString PVLActions::getSerialNumber() const
{
    return pvl::systemInformation().serialNumber();
}

// Looks up the active rows bound to this serial number and performs at most one. The first row
// whose first app is the global one or the frontmost one wins; later matches are ignored. An empty
// serial number, a missing store or a failed fetch ends the call quietly.
void PVLActions::triggerActionForMachineWithSerialNumber(const QString& serialNumber)
{
    if (serialNumber.isEmpty() || !m_n.delegate || !m_n.dispatcher)
        return;
    pvl::ObjectContext* store = m_n.delegate->managedObjectContext();
    if (!store)
        return;
    QString error;
    const QList<Gesture*> rows =
        store->fetch<Gesture>(pvl::FetchRequest(Gesture::entityName(),
                                                pvl::Predicate::fromFormat(QLatin1String(kSerialRows), {serialNumber})),
                              &error);
    if (!error.isEmpty())
        return;
    const QString frontmost = m_n.context ? m_n.context->frontmostApp() : QString();
    for (Gesture* row : rows) {
        const QList<APP*> apps = row->gestures();
        if (apps.isEmpty())
            continue;
        const QString identifier = apps.first()->bundleIdentifier();
        // An unknown frontmost app gives an empty string, which must not match a row whose
        // identifier is empty too; with no frontmost app, global rows alone can fire.
        if (identifier == APP::globalBundleIdentifier() || (!frontmost.isEmpty() && identifier == frontmost)) {
            m_n.dispatcher->performActionForGesture(row);
            return;
        }
    }
}

// ---- mirrored settings ----------------------------------------------------------------------

std::shared_ptr<const PVLActionSettings> PVLActions::settings() const
{
    // The lock covers just the copy of the pointer. The caller keeps its snapshot alive and can
    // read it without a lock while a newer one is swapped in.
    std::lock_guard lock(m_settingsMutex);
    return m_settings;
}

QString PVLActions::hideAllScript() const
{
    std::lock_guard lock(m_settingsMutex);
    return m_hideAllScript;
}

// Copies the stored settings into a new snapshot, or postpones this when the last input is more
// than 20 seconds old and one read has already happened. It runs from the notification, from the
// constructor and from applySettingsWhenActive.
void PVLActions::userDefaultsChanged()
{
    // While the user is away the change is kept for when input resumes, instead of
    // being dropped.
    if (pvl::desktop().secondsSinceLastInputEvent() > kSettingsIdleLimit && m_settingsRead.load()) {
        // The exchange lets the first postponed change start the one-second check. Ten changes
        // during one absence start a single timer, and the eventual read picks up all their values
        // together.
        if (!m_settingsPending.exchange(true)) {
            std::lock_guard lock(m_pendingMutex);
            m_pendingSettingsCheck =
                pvl::clock().callEvery(kPendingSettingsCheckInterval, 0, [this] { applySettingsWhenActive(); });
        }
        return;
    }
    const qint64 behaviour = defaults().integerForKey(QStringLiteral("PVLHideAllBehavior"));
    // This has to come before the copy below: initHideAllScript puts the new behaviour in the
    // shared settings, and the copy then carries it along. In the other order the swap at the end
    // would bring back the old behaviour.
    if (behaviour != settings()->hideAllBehavior)
        initHideAllScript();
    m_settingsRead.store(true);

    auto next = std::make_shared<PVLActionSettings>(*settings());
    next->alternateCMDClick = defaults().boolForKey(QStringLiteral("alternateCMDClick"));
    next->autoDismiss = defaults().boolForKey(QStringLiteral("autoDismiss"));
    next->zoomAmount = defaults().integerForKey(QStringLiteral("PVLDefaultsMMZoomAmount"));
    next->pvrMouseSpeed = defaults().doubleForKey(QStringLiteral("PVRMouseSpeed"));
    next->pvrScrollSpeed = defaults().doubleForKey(QStringLiteral("PVRScrollSpeed"));
    next->siriMouseSpeed = defaults().doubleForKey(QStringLiteral("SIRIMouseSpeed"));
    next->siriScrollSpeed = defaults().doubleForKey(QStringLiteral("SIRIScrollSpeed"));
    std::lock_guard lock(m_settingsMutex);
    m_settings = std::move(next);
}

// Applies a postponed change once input has resumed; with nothing pending it returns at once, so
// it is cheap to call before an action.
void PVLActions::applySettingsWhenActive()
{
    if (!m_settingsPending.load() || pvl::desktop().secondsSinceLastInputEvent() > kSettingsIdleLimit)
        return;
    // The timer and an action may both get this far. The exchange hands the work to one of them,
    // and clearing the mark before the read lets a later change be postponed afresh.
    if (!m_settingsPending.exchange(false))
        return;
    {
        std::lock_guard lock(m_pendingMutex);
        m_pendingSettingsCheck.cancel();
    }
    userDefaultsChanged();
}

// Updates the behaviour and the script under one lock. Behaviour 3 is accepted and stores an empty
// script, whereas 7, for example, is recorded in the settings while the previous script stays.
void PVLActions::initHideAllScript()
{
    const qint64 behaviour = defaults().integerForKey(QStringLiteral("PVLHideAllBehavior"));
    std::lock_guard lock(m_settingsMutex);
    auto next = std::make_shared<PVLActionSettings>(*m_settings);
    next->hideAllBehavior = behaviour;
    m_settings = std::move(next);
    // Another behaviour leaves the script as it was.
    if (behaviour >= 0 && behaviour <= 3)
        m_hideAllScript = hideAllScriptFor(behaviour);
}

// ---- the system's trackpad gestures -------------------------------------------------------

void PVLActions::readTrackpadDictionaries(PVLTrackpadPreferences::Source source, bool logDrag,
                                          const QString& storeUnderKey)
{
    // This function only switches flags on, so several sources add up: a gesture enabled in one
    // dictionary stays enabled though another says 0. The caller must clear the flags first.
    if (!m_n.trackpadPreferences)
        return;
    const QList<QVariantMap> dictionaries = m_n.trackpadPreferences->dictionaries(source);
    if (!storeUnderKey.isEmpty() && !dictionaries.isEmpty())
        defaults().setObject(storeUnderKey, dictionaries.first());
    for (const QVariantMap& d : dictionaries) {
        // The three-finger settings count only at exactly 1; a value of 2 leaves the flag alone.
        // The right-edge swipe further down accepts anything above 0.
        if (d.value(QStringLiteral("TrackpadThreeFingerHorizSwipeGesture")).toLongLong() == 1) {
            if (m_n.delegate)
                m_n.delegate->setTrackpadThreeFingerHorizSwipeGesture(true);
            if (m_n.trackpad)
                m_n.trackpad->setSystemThreeFingerHorizEnabled(true);
        }
        if (d.value(QStringLiteral("TrackpadThreeFingerVertSwipeGesture")).toLongLong() == 1) {
            if (m_n.delegate)
                m_n.delegate->setTrackpadThreeFingerVertSwipeGesture(true);
            if (m_n.trackpad)
                m_n.trackpad->setSystemThreeFingerVertEnabled(true);
        }
        if (d.value(QStringLiteral("TrackpadThreeFingerDrag")).toLongLong() == 1) {
            if (m_n.trackpad)
                m_n.trackpad->setSystemThreeFingerDraggingEnabled(true);
            if (logDrag)
                PVLLog("SYS", "enable three finger drag");
        }
        if (d.value(QStringLiteral("TrackpadTwoFingerFromRightEdgeSwipeGesture")).toLongLong() > 0 && m_n.delegate)
            m_n.delegate->setNotificationCenterTwoFingerSwipesUsed(true);
    }
}

// Rereads the system's gesture settings, except when the user has been idle for more than 10
// seconds and a read was already made; the earlier flags then stay in force.
void PVLActions::getTrackpadSettings()
{
    if (pvl::desktop().secondsSinceLastInputEvent() > kTrackpadSettingsIdleLimit && m_trackpadSettingsRead)
        return;
    m_trackpadSettingsRead = true;
    // Cleared before the sources are read, since the reader never switches a flag off. Without
    // this, a gesture the user has disabled would stay marked as enabled.
    if (m_n.trackpad) {
        m_n.trackpad->setSystemThreeFingerHorizEnabled(false);
        m_n.trackpad->setSystemThreeFingerDraggingEnabled(false);
        m_n.trackpad->setSystemThreeFingerVertEnabled(false);
    }
    if (m_n.delegate) {
        m_n.delegate->setTrackpadThreeFingerHorizSwipeGesture(false);
        m_n.delegate->setTrackpadThreeFingerVertSwipeGesture(false);
        m_n.delegate->setNotificationCenterTwoFingerSwipesUsed(false);
    }
    using Source = PVLTrackpadPreferences::Source;
    if (m_n.delegate && m_n.delegate->runningOnSierra()) {
        // The built-in and the external trackpads' readers are one reader here.
        readTrackpadDictionaries(Source::MultitouchDeviceUserClients, false);
        readTrackpadDictionaries(Source::USBMultitouchUserClients, false);
        readTrackpadDictionaries(Source::TrackpadDefaultsDomain, false);
    } else {
        // This is the one source whose first dictionary is also saved in the user defaults; an
        // empty list leaves the saved copy as it was.
        readTrackpadDictionaries(Source::BuiltInDriver, false, QStringLiteral("macbookTrackpadPrefs"));
        readTrackpadDictionaries(Source::MultitouchDevices, true);
    }
}

void PVLActions::disableAppleGestureWithNames(const QStringList& names)
{
    setAppleGestures(names, 0);
}

void PVLActions::enableAppleGestureWithNames(const QStringList& names)
{
    setAppleGestures(names, 1);
}

// Sends all names with the same value in a single operation, so disabling two gestures gives one
// map with two zero entries. On Sierra it does nothing.
void PVLActions::setAppleGestures(const QStringList& names, int value)
{
    if (m_n.delegate && m_n.delegate->runningOnSierra())
        return;
    // One property per gesture setting name, set on the system's event-system handle.
    QVariantMap properties;
    for (const QString& name : names)
        properties.insert(name, value);
    topicPerform(PVLActionTopicId::System, QStringLiteral("setEventSystemProperties:"), {properties});
}

void PVLActions::resetPinch()
{
    // The system's pinch back end is not on this system: nothing to refresh.
    if (!defaults().boolForKey(QStringLiteral("PVLAutomaticallyRefreshPinches")))
        return;
    if (m_n.delegate && m_n.delegate->runningOnSierra())
        pvl::MainThread::post([this, alive = std::weak_ptr<int>(m_alive)] {
            // The call is posted, so it may run after this object is gone. The weak token is
            // tested before any member is used.
            if (alive.lock())
                topicPerform(PVLActionTopicId::System, QStringLiteral("refreshSystemPinchSettings"));
        });
}
