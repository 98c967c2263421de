// The per-app trigger-family flags: usage tests over the trigger usage caches and the
// computation that turns them into the flags the recognisers read.

#include "dispatch/PVLSwitchObserver.h"

#include "app/PivolanAppDelegate.h"
#include "app/TriggerUsageCaches.h"
#include "dispatch/PVLShortcutter.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"

namespace {

// The block of computeFamilyFlags a rule belongs to. Only Trackpad and MagicMouse change anything
// in the table loop, where they can be skipped when the device is absent; rules of the other
// groups run on each computation.
enum class Group
{
    DeviceClass,
    Trackpad,
    MagicMouse,
    TouchBar,
    Window,
    ThreeFinger
};
// Which test fills a flag in the table loop: Context asks for the front app plus the true
// activation groups, Anywhere asks with no app list. Special gets no test there, so it starts as
// false when its group runs and depends on the code after the loop.
enum class Scope
{
    Context,
    Anywhere,
    Special
};
// What a flag becomes when its group is skipped: Reset gives false, Kept carries the published
// value over.
enum class Keep
{
    Reset,
    Kept
};

// One row of the flag table. The types serve the generic loop and are also read through ruleFor by
// the hand-written cases, such as doNotScroll2, dragging and the Touch Bar test, so changing them
// affects both places.
struct Rule
{
    PVLFamilyFlag flag;
    Group group;
    Scope scope;
    Keep keep;
    QList<qint64> types;
};

const std::vector<Rule>& rules()
{
    // Built once, on the first call, by expanding the family list; the rows stand in the order of
    // that list.
    static const std::vector<Rule> table = {
#define PVL_FAMILY_FLAG_RULE(name, group, scope, keep, ...)                                                            \
    {PVLFamilyFlag::name, Group::group, Scope::scope, Keep::keep, {__VA_ARGS__}},
        PVL_TRIGGER_FAMILY_FLAGS(PVL_FAMILY_FLAG_RULE)
#undef PVL_FAMILY_FLAG_RULE
    };
    return table;
}

const Rule& ruleFor(PVLFamilyFlag f)
{
    // A plain index, not a search: it holds only while the family list has one row for each flag,
    // in the order of the enum's values. A row out of place would give a flag the types of
    // another.
    return rules()[size_t(f)];
}

pvl::UserDefaults& defaults()
{
    return pvl::UserDefaults::standard();
}

const QString kTwoFingerSwipesWarningMessage =
    QStringLiteral("You have configured two finger swipes for the magic mouse. Pivolan will block the normal mouse "
                   "scrolling as soon as two fingers are touching the mouse surface. You can disable this behavior "
                   "in the swipes tab in the advanced mouse settings.");

} // namespace

// ---- usage tests ---------------------------------------------------------------------

static TriggerUsageCachesPtr cachesOf(const PivolanAppDelegate* d)
{
    return d->triggerUsageCaches();
}

bool PVLSwitchObserver::checkIfGestureIsUsed(qint64 type) const
{
    return cachesOf(m_delegate)->checkIfGestureIsUsed(type, {}, false);
}

bool PVLSwitchObserver::checkIfGestureIsUsed(qint64 type, const QStringList& apps, bool onlyInThisApp) const
{
    return cachesOf(m_delegate)->checkIfGestureIsUsed(type, apps, onlyInThisApp);
}

bool PVLSwitchObserver::checkIfGestureIsUsedInFrontmostApp(qint64 type) const
{
    // The stored identifier comes first; the desktop is asked only when none has been stored yet.
    // If no app is in front either, a null identifier goes into the list and the true activation
    // groups are still tested.
    QString front = frontmostApp();
    if (front.isNull()) {
        const auto app = pvl::desktop().frontmostApplication();
        front = app ? app->bundleIdentifier : QString();
    }
    return checkIfGestureIsUsed(type, QStringList{front} + trueActivationGroups(), false);
}

bool PVLSwitchObserver::checkIfAnyOfTheGesturesAreUsed(const QList<qint64>& types, const QStringList& apps,
                                                       bool onlyInThisApp) const
{
    return cachesOf(m_delegate)->checkIfAnyOfTheGesturesAreUsed(types, apps, onlyInThisApp);
}

bool PVLSwitchObserver::checkIfActionIsUsed(qint64 action) const
{
    return cachesOf(m_delegate)->checkIfActionIsUsed(action);
}

// ---- the computation -----------------------------------------------------------------

void PVLSwitchObserver::checkActivatedGesturesForCurrentApp()
{
    // Taken once, so that the comparison with the last app and the value remembered for the next
    // call are the same string.
    const QString front = frontmostApp();
    // Returning here leaves the remembered app, caches and devices untouched, so a later call
    // still sees the difference and computes.
    if (m_delegate->sleeping() || front.isNull())
        return;
    const TriggerUsageCachesPtr caches = cachesOf(m_delegate);
    // Repeated calls for the same app cost nothing; new caches (a save, from any window
    // or script) and the program's own windows always recompute.
    const FlagDevices devices = connectedDevices();
    if (lastCheckApp() == front && caches == m_flagsCaches && devices == m_flagsDevices &&
        front != pvl::Paths::bundleIdentifier())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lastCheckApp = front;
    }
    // Remembered before the computation, together with the app and devices, as the key that the
    // early return above compares with.
    m_flagsCaches = caches;
    m_flagsDevices = devices;
    computeFamilyFlags(*caches);

    // Set only after computeFamilyFlags, which reads it: during the first computation both device
    // gates are open even with no device connected, and from the second on they follow the
    // connections.
    m_flagsComputedOnce = true;
    if (m_n.touch)
        m_n.touch->userDefaultsChanged();
    // This check can open a modal alert, so it is queued and the current call returns first.
    later(0, [this] { checkPlasticOrAluminumRemote(); });
}

PVLSwitchObserver::FlagDevices PVLSwitchObserver::connectedDevices() const
{
    return FlagDevices{m_delegate->trackpadConnected(), m_delegate->magicMouseConnected()};
}

// Does nothing before the first computation. Afterwards a changed pair of connections is enough to
// pass the early return of checkActivatedGesturesForCurrentApp, even for the same app and caches.
// If that call returns because of sleep, m_flagsDevices stays old and the next recheck tries
// again.
void PVLSwitchObserver::recheckFlagsForDevices()
{
    if (m_flagsComputedOnce && connectedDevices() != m_flagsDevices)
        checkActivatedGesturesForCurrentApp();
}

// Works on a local array in three stages: the rule table fills it, the special cases below adjust
// it, and the loop near the end publishes it. Collaborators such as the touch input and the
// keyboard are told on the way, so the order of the steps matters where they read flags.
void PVLSwitchObserver::computeFamilyFlags(const TriggerUsageCaches& caches)
{
    // The front app and the activation groups true at this moment; a trigger of any of them counts
    // as used in context.
    const QStringList context = QStringList{frontmostApp()} + trueActivationGroups();
    const bool trackpadGate = m_delegate->trackpadConnected() || !m_flagsComputedOnce;
    const bool magicMouseGate = m_delegate->magicMouseConnected() || !m_flagsComputedOnce;
    auto inContext = [&](const QList<qint64>& types) {
        return caches.checkIfAnyOfTheGesturesAreUsed(types, context, false);
    };
    auto anywhere = [&](const QList<qint64>& types) { return caches.checkIfAnyOfTheGesturesAreUsed(types, {}, false); };
    auto groupRuns = [&](Group g) {
        return (g != Group::Trackpad || trackpadGate) && (g != Group::MagicMouse || magicMouseGate);
    };

    // New values: NO for every flag, except that kept flags of a skipped group keep
    // their last value; each flag is then stored once, so readers never see a
    // transient NO for a flag that stays YES.
    std::array<bool, size_t(PVLFamilyFlag::Count)> v{};
    // With no trackpad after the first computation, for example, a Kept trackpad flag that was
    // true stays true, while a Reset one becomes false without its types being looked up.
    for (const Rule& r : rules()) {
        const bool runs = groupRuns(r.group);
        if (!runs && r.keep == Keep::Kept)
            v[size_t(r.flag)] = flag(r.flag);
        else if (runs && r.scope == Scope::Context)
            v[size_t(r.flag)] = inContext(r.types);
        else if (runs && r.scope == Scope::Anywhere)
            v[size_t(r.flag)] = anywhere(r.types);
    }
    auto set = [&](PVLFamilyFlag f, bool value) { v[size_t(f)] = value; };
    auto get = [&](PVLFamilyFlag f) { return v[size_t(f)]; };
    // Applies the table's types in context whatever the rule's scope, for flags that combine that
    // test with a further condition.
    auto contextRule = [&](PVLFamilyFlag f) { return inContext(ruleFor(f).types); };
    using F = PVLFamilyFlag;
    PVLShortcutter* dispatcher = this->dispatcher();

    // Device classes.
    if (caches.checkIfDeviceClassIsUsed(14) && m_n.services)
        m_n.services->startMidiCenter();
    // Told regardless of the trackpad gate, so the touch input knows about trackpad triggers even
    // while no trackpad is connected.
    if (m_n.touch) {
        bool trackpadClasses = false;
        // 4, 5, 6 and -20 are the classes that PVLTrackpadInput reports; 1 counts along with them.
        // One used class is enough, and the remaining lookups are then skipped.
        for (qint64 c : {1, 4, 5, 6, -20})
            trackpadClasses = trackpadClasses || caches.checkIfDeviceClassIsUsed(c);
        m_n.touch->setTouchpadUsed(trackpadClasses);
    }
    if (m_n.keyboard)
        m_n.keyboard->setShortcutsUsed(caches.checkIfDeviceClassIsUsed(9));
    // Per-app settings that disable single-finger scrolling count as use as well, even when no
    // trigger of class 0 exists.
    if (m_n.touch)
        m_n.touch->setMagicMouseUsed(caches.checkIfDeviceClassIsUsed(0) || singleFingerHorizontalScrollingDisabled() ||
                                     singleFingerScrollingDisabled());
    set(F::clipboardManagerUsed, caches.checkIfActionIsUsed(203) || anywhere({668}));
    // Called with false too, so that the access asked for the remote drops when its last trigger
    // goes away.
    updateSiriRemoteMediator(caches.checkIfDeviceClassIsUsed(8));
    set(F::keySequencesUsed, anywhere({624}) || caches.checkIfDeviceClassIsUsed(13));

    // Trackpad.
    if (trackpadGate) {
        // A used double tap also turns on the plain tap flag, even when no single-tap trigger
        // exists; the two-finger case below does the same.
        if (get(F::isTPThreeFingerDoubleTapUsed))
            set(F::touchpad3FingerTap, true);
        if (get(F::isTPTwoFingerDoubleTapUsed))
            set(F::touchpad2FingerTap, true);
        // Compares the new values with the flags still published from last time, so it must run
        // before the final store. It is true only on a change from off to on: a pinch flag that
        // stays true does not enable the tap again.
        const bool pinchOrRotateTurnedOn =
            (get(F::isTPPinchingUsed) && !isTPPinchingUsed()) || (get(F::isTPRotateUsed) && !isTPRotateUsed());
        if (pinchOrRotateTurnedOn && m_n.eventHandler) {
            // The event tap reads the flags: publish them first.
            setFlag(F::isTPPinchingUsed, get(F::isTPPinchingUsed));
            setFlag(F::isTPRotateUsed, get(F::isTPRotateUsed));
            m_n.eventHandler->enableEventTapWithGestures();
        }
        // Three-finger movement is blocked unless the system's own three-finger drag is on;
        // without a touch input the expression gives true.
        if (get(F::tp3FingerSingleSwipes))
            setBlockThreeFingerMouseMove(!(m_n.touch && m_n.touch->sysThreeFingerDrag()));
    }

    // Magic Mouse.
    qint64 threeFingerTop = 0, twoFingerTop = 0;
    double leftRange = 0, rightRange = 0;
    // With the gate shut, the actions and ranges declared above stay 0 and are stored as 0 below,
    // which clears values left from an earlier computation.
    if (magicMouseGate) {
        set(F::doNotScroll3,
            contextRule(F::doNotScroll3) && defaults().boolForKey(QStringLiteral("disableScrollingIf3")));
        set(F::doNotScroll2,
            contextRule(F::doNotScroll2) && defaults().boolForKey(QStringLiteral("disableScrollingIf2")));
        threeFingerTop = dispatcher->getActionForGestureID(39);
        twoFingerTop = dispatcher->getActionForGestureID(38);
        if (get(F::mmSingleFingerMiddleTap)) {
            leftRange = defaults().floatForKey(QStringLiteral("singleFingerTapLeft"));
            // The right bound is stored as an offset from 0.5: a setting of 0.2 gives 0.7. The
            // left bound is used as stored.
            rightRange = defaults().floatForKey(QStringLiteral("singleFingerTapRight")) + 0.5;
        }
        bool dragging = false;
        if (defaults().boolForKey(QStringLiteral("dragging"))) {
            // Dragging needs three things: the default, a trigger of one of these types in some
            // app, and action 3 as what the dispatcher finds for that type now. The usage test
            // comes first and spares the lookup for unused types.
            for (qint64 type : ruleFor(F::dragging).types)
                if (anywhere({type}) && dispatcher->getActionForGestureID(type) == 3)
                    dragging = true;
        }
        set(F::dragging, dragging);
        if (get(F::magicMouse2FingerSwipes) && defaults().boolForKey(QStringLiteral("disableScrollingIf2")) &&
            !defaults().hasKey(QStringLiteral("scrollBlockWarningShown"))) {
            // Marked before the alert is queued, so another computation that runs before it
            // appears does not queue a second one.
            defaults().setBool(QStringLiteral("scrollBlockWarningShown"), true);
            // Shown on the next turn of the main loop: the flags are computed inside a save,
            // an app change or a scripting call, which must finish (and answer its caller)
            // without waiting for the user to read the warning.
            later(0, [] {
                pvl::desktop().runModalAlert(
                    {QStringLiteral("Two Finger Swipes Used"), kTwoFingerSwipesWarningMessage, {QStringLiteral("OK")}});
            });
        }
    }
    m_threeFingerTopGesture = threeFingerTop;
    m_twoFingerTopGesture = twoFingerTop;
    m_singleFingerTapLeftRange = leftRange;
    m_singleFingerTapRightRange = rightRange;

    // Gestures on the Touch Bar itself. The lookup finds only rows that the caches count
    // for the context (rows matched by process name are counted under the empty
    // identifier), so it is skipped when the caches know of none.
    const auto& tbTypes = ruleFor(F::isGlobalTBGesturesUsed).types;
    set(F::isGlobalTBGesturesUsed,
        caches.checkIfAnyOfTheGesturesAreUsed(tbTypes, context + QStringList{QString("")}, false) &&
            !dispatcher->findGesturesWithIDs(tbTypes, QString(), QVariant(), QString(), 1, 0, true).isEmpty());

    // Pointer at screen corners and edges.
    if (m_n.eventHandler &&
        (defaults().boolForKey(QStringLiteral("PVLTouchBarMouseControl")) || inContext({609, 610, 611, 612, 660, 661})))
        m_n.eventHandler->monitorCornerMouseMoves(true);

    // Three-finger swipes.
    if (m_delegate->runningOnLion() || m_delegate->runningOnMountainLion()) {
        if (trackpadGate && inContext({102, 103})) {
            set(F::touchPad3FingerSwipesOnLion, true);
            set(F::touchPad3FingerSwipesOnLionUPDOWN, true);
            // From Sierra on the system gesture is left alone. Below it, the gesture is disabled
            // only if runningOnMavericks() holds and the default is not set; otherwise it is
            // enabled again.
            if (!m_delegate->runningOnSierra() && m_n.services) {
                const QStringList gesture{QStringLiteral("TrackpadThreeFingerVertSwipeGesture")};
                if (m_delegate->runningOnMavericks() &&
                    !defaults().boolForKey(QStringLiteral("PVLEnableSystemThreeFingerUpDown")))
                    m_n.services->disableAppleGestureWithNames(gesture);
                else
                    m_n.services->enableAppleGestureWithNames(gesture);
            }
        }
        // Tested in all apps, unlike 102 and 103. If 104 alone is used, the up/down family flag is
        // on while the separate up and down flags, computed from 102 and 103, stay false.
        if (trackpadGate && anywhere({104})) {
            set(F::touchPad3FingerSwipesOnLion, true);
            set(F::touchPad3FingerSwipesOnLionUPDOWN, true);
        }
        if (trackpadGate && inContext({100, 101})) {
            set(F::touchPad3FingerSwipesOnLion, true);
            set(F::touchPad3FingerSwipesOnLionLEFTRIGHT, true);
        }
        if (magicMouseGate && inContext({5, 6}))
            set(F::mm2FingerSwipesOnLion, true);
        if (trackpadGate && inContext({153, 154, 155, 156})) {
            set(F::clickSwipesUsed, true);
            set(F::touchPad3FingerSwipesOnLion, true);
        }
    } else if (trackpadGate && inContext({153, 154, 155, 156})) {
        set(F::clickSwipesUsed, true);
    }
    if (get(F::touchPad3FingerSwipesOnLionLEFTRIGHT)) {
        set(F::threeFingerSwipeLeftUsed, trackpadGate && inContext({100}));
        set(F::threeFingerSwipeRightUsed, trackpadGate && inContext({101}));
    }
    if (get(F::touchPad3FingerSwipesOnLionUPDOWN)) {
        set(F::threeFingerSwipeUpUsed, trackpadGate && inContext({102}));
        set(F::threeFingerSwipeDownUsed, trackpadGate && inContext({103}));
    } else {
        for (F f : {F::threeFingerSwipeLeftUsed, F::threeFingerSwipeRightUsed, F::threeFingerSwipeUpUsed,
                    F::threeFingerSwipeDownUsed})
            set(f, false);
    }

    // The first point at which the results become visible, apart from the two flags published
    // early for the event tap. Each flag is stored separately, so a reader on another thread can
    // meet new and old values side by side.
    for (size_t i = 0; i < v.size(); ++i)
        m_flags[i].store(v[i]);
    // The history records from the moment a trigger uses it, not from its first use.
    if (get(F::clipboardManagerUsed) && m_n.services)
        m_n.services->startClipboardManager();
}

// The mediator is created on first use and then kept; when the remote is no longer used, its
// access is lowered instead of the object being dropped.
void PVLSwitchObserver::updateSiriRemoteMediator(bool used)
{
    if (used) {
        if (!m_siriRemoteMediator && m_n.services) {
            m_siriRemoteMediator = m_n.services->createDeviceAccessMediator(QStringLiteral("apple.siri-remote"));
            if (m_siriRemoteMediator)
                m_siriRemoteMediator->setActive(true);
        }
        // Still null when there are no services or the creation failed; the next computation that
        // finds the remote used tries again.
        if (!m_siriRemoteMediator)
            return;
        const quint64 wanted = m_delegate->runningOnSierra() ? 3 : 2;
        // Set only on a change, so repeated computations with the same result make no further
        // calls.
        if (m_siriRemoteMediator->preferredAccess() != wanted) {
            m_siriRemoteMediator->setPreferredAccess(wanted);
            m_siriRemoteMediator->setAccessPressure(50);
        }
    } else if (m_siriRemoteMediator && m_siriRemoteMediator->preferredAccess() != 1) {
        m_siriRemoteMediator->setPreferredAccess(1);
        m_siriRemoteMediator->setAccessPressure(0);
    }
}

// Refreshes just the two scroll-blocking flags, for a front app that has not had its full
// computation. lastCheckApp is not updated, so that computation still takes place later.
void PVLSwitchObserver::checkUserDefaultsChangedActivatedApps()
{
    const QString front = frontmostApp();
    if (front.isNull() || front == lastCheckApp())
        return;
    const TriggerUsageCachesPtr caches = cachesOf(m_delegate);
    const QStringList context = QStringList{front} + trueActivationGroups();
    // Each flag needs both a used trigger in context and its own default; it is published at once
    // through setFlag.
    for (auto [f, key] : {std::pair{PVLFamilyFlag::doNotScroll3, "disableScrollingIf3"},
                          std::pair{PVLFamilyFlag::doNotScroll2, "disableScrollingIf2"}})
        setFlag(f,
                caches->checkIfAnyOfTheGesturesAreUsed(ruleFor(f).types, context, false) &&
                    defaults().boolForKey(QLatin1String(key)));
}

void PVLSwitchObserver::checkPlasticOrAluminumRemote()
{
    if (!defaults().boolForKey(QStringLiteral("useAppleRemotePlugin")) || !m_n.services)
        return;
    PivolanAppDelegate::runOnMainQueueWithoutDeadlocking([this] {
        // The front app is read when the block runs, not when it was queued, so an app change in
        // between is respected.
        if (!m_n.services->checkIfPluginIsUsedInApp(QStringLiteral("Apple Remote Plugin"), frontmostApp())) {
            m_n.services->remoteControllerStopListening();
            return;
        }
        if (!defaults().hasKey(QStringLiteral("PVLRemoteControlModelDetermined"))) {
            // Set before the question is shown, so it is asked once even if the alert ends without
            // a clear answer.
            defaults().setBool(QStringLiteral("PVLRemoteControlModelDetermined"), true);
            const pvl::AlertResponse r = pvl::desktop().runModalAlert(
                {QStringLiteral("Aluminum or plastic remote?"),
                 QStringLiteral("Do you own the aluminum remote control or the white plastic remote control?"),
                 {QStringLiteral("Aluminum"), QStringLiteral("Not sure"), QStringLiteral("Plastic")}});
            // Maps button positions to stored models: Aluminum (0) gives 1, Not sure (1) gives 0,
            // Plastic (2) gives 2.
            static const qint64 kModelForButton[] = {1, 0, 2};
            // Keeps the index inside the table: a response of -1 becomes 0 and so stores model 1.
            const int button = qBound(0, r.buttonIndex, 2);
            defaults().setInteger(QStringLiteral("PVLRemoteControlModel"), kModelForButton[button]);
        }
        m_n.services->remoteControllerStartListening();
    });
}
