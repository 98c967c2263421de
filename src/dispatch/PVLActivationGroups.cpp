// The conditional activation groups: loading, evaluation, the entered and left triggers.

#include "dispatch/PVLActivationGroups.h"

#include "dispatch/PVLAXObserver.h"
#include "dispatch/PVLShortcutter.h"
#include "dispatch/PVLSwitchObserver.h"
#include "model/APP.h"
#include "platform/archive/Archive.h"
#include "platform/core/MainThread.h"
#include "platform/store/ObjectContext.h"

namespace {

// Keeps named groups, each with a condition over the current context, and tells the dispatcher
// which of them have just become true or stopped being true. updateActivationGroups() reads the
// rows and parses their stored conditions; evaluateActivationGroups() tests them against one
// dictionary gathered from the tracker and the AX observer, compares the result with the previous
// list and fires a trigger per difference. The list of true groups is shared between threads under
// m_trueMutex. A reload alone leaves that list as it was, so an evaluation has to follow it.
const char* const kGroupRows = "ANY belongsToPresets.activated > 0 AND processMatchMode == 3";
// The key of the archived dictionary that holds a condition's format text.
const QString kPredicateFormatKey = QStringLiteral("predicateFormat");

const QString kAppExecutablePath = QStringLiteral("appExecutablePath");
const QString kProcessName = QStringLiteral("processName");
const QString kConnectedWifiName = QStringLiteral("connectedWifiName");
const QString kAppName = QStringLiteral("appName");
const QString kBundleIdentifier = QStringLiteral("bundleIdentifier");
const QString kWindowName = QStringLiteral("windowName");
const QString kFocusedElementRole = QStringLiteral("focusedElementRole");
const QString kFocusedElementSubrole = QStringLiteral("focusedElementSubrole");
const QString kActiveTouchBarGroup = QStringLiteral("activeTouchBarGroup");
const QString kCustomVariable1 = QStringLiteral("customVariable1");
const QString kCustomVariable2 = QStringLiteral("customVariable2");
const QString kCustomVariable3 = QStringLiteral("customVariable3");
const QString kCurrentlyPlayingApp = QStringLiteral("PVLCurrentlyPlayingApp");
const QString kCurrentlyPlaying = QStringLiteral("PVLCurrentlyPlaying");

// Replaces a null string by an empty one, so a value the context does not know still enters the
// dictionary as comparable text.
QVariant orEmpty(const QString& s)
{
    return s.isNull() ? QString("") : s;
}

} // namespace

// activationGroupPredicateDictionary() fills in these same fourteen names; a name added here needs
// an insert there too, or conditions using it find no entry.
const QStringList& PVLActivationGroups::conditionVariableNames()
{
    static const QStringList names = {
        kBundleIdentifier,      kAppName,           kAppExecutablePath,
        kProcessName,           kWindowName,        kFocusedElementRole,
        kFocusedElementSubrole, kConnectedWifiName, kActiveTouchBarGroup,
        kCustomVariable1,       kCustomVariable2,   kCustomVariable3,
        kCurrentlyPlayingApp,   kCurrentlyPlaying,
    };
    return names;
}

QString PVLActivationGroups::formattedValue(const QVariant& v)
{
    if (!v.isValid())
        return QString("");
    // Booleans are handled before toString(), because QVariant would write them as "true" and
    // "false".
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return v.toString();
}

PVLActivationGroups::PVLActivationGroups(pvl::ObjectContext* store) : m_store(store) { }

PVLActivationGroups::~PVLActivationGroups()
{
    *m_alive = false;
}

// Looked up at each call, so a dispatcher set later, or set back to null, takes effect with the
// next trigger.
PVLShortcutter* PVLActivationGroups::dispatcher() const
{
    return m_dispatcher ? m_dispatcher : PVLShortcutter::sharedInstance();
}

// ---- the stored form of a condition ------------------------------------------------------

QByteArray PVLActivationGroups::archivedActivationPredicate(const pvl::Predicate& predicate)
{
    // Only the condition's text is stored, so it has to survive being parsed again by
    // unarchivedActivationPredicate().
    return pvl::Archive::archivedDataWithRootObject(QVariantMap{{kPredicateFormatKey, predicate.predicateFormat()}});
}

std::optional<pvl::Predicate> PVLActivationGroups::unarchivedActivationPredicate(const QByteArray& data)
{
    bool ok = false;
    const QVariant root = pvl::Archive::unarchiveObjectWithData(data, &ok);
    // Data that holds no dictionary gives an empty map and so an invalid format value, which the
    // type test below turns away together with a failed decode.
    const QVariant format = root.toMap().value(kPredicateFormatKey);
    if (!ok || format.metaType().id() != QMetaType::QString)
        return std::nullopt;
    QString error;
    pvl::Predicate predicate = pvl::Predicate::fromFormat(format.toString(), {}, &error);
    // A null predicate would match everything; a condition that does not parse counts as
    // unreadable instead.
    if (predicate.isNull())
        return std::nullopt;
    return predicate;
}

// ---- loading -----------------------------------------------------------------------------

void PVLActivationGroups::updateActivationGroups()
{
    // Without a store the list stays empty, and the groups loaded before are dropped, as after a
    // reload that finds none.
    QList<APP*> rows;
    if (m_store) {
        QString error;
        rows =
            m_store->fetch<APP>(pvl::FetchRequest(APP::entityName(), pvl::Predicate::fromFormat(kGroupRows)), &error);
    }

    // Remembered so that the end of the reload can tell an observation that has become unnecessary
    // from one that was not needed before either.
    const bool titleBefore = m_windowTitleObservingNecessary;
    const bool focusBefore = m_focusedElementObservingNecessary;
    bool title = false;
    bool focus = false;
    bool nowPlaying = false;
    QList<Group> groups;
    for (APP* row : rows) {
        const std::optional<pvl::Predicate> predicate = unarchivedActivationPredicate(row->activationPredicate());
        if (!predicate)
            continue;
        // The needs are found by searching the condition's text, not its structure, so a name that
        // merely occurs inside a compared value counts as well. "focusedElement" covers both role
        // and subrole, and the playing-state name is also the beginning of
        // "PVLCurrentlyPlayingApp", so either variable starts that observation.
        const QString format = predicate->predicateFormat();
        title = title || format.contains(kWindowName);
        focus = focus || format.contains(QLatin1String("focusedElement"));
        nowPlaying = nowPlaying || format.contains(kCurrentlyPlaying);
        // A later row with the same name replaces an earlier one.
        const QString name = row->bundleIdentifier();
        // The replacement keeps the earlier row's place: rows A, B, A load as the second A
        // followed by B. Names stay unique, which the comparison of name lists in
        // evaluateActivationGroups() relies on.
        auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.name == name; });
        if (it != groups.end())
            *it = Group{name, *predicate, row};
        else
            groups.append(Group{name, *predicate, row});
    }
    if (nowPlaying)
        startNowPlayingObservation();
    // Applied after the scan, so it wins over conditions that need neither; a changed flag takes
    // effect only with the next reload.
    if (m_forceAXObservation)
        title = focus = true;
    m_windowTitleObservingNecessary = title;
    m_focusedElementObservingNecessary = focus;

    // Observation that is no longer needed stops now; new observation starts with the
    // next app change.
    if (m_axObserver) {
        if (titleBefore && !title) {
            m_axObserver->stopTitleNotification();
            m_axObserver->stopFocusedWindowObservation();
        }
        if (focusBefore && !focus)
            m_axObserver->stopFocusedElementObservation();
    }
    m_groups = std::move(groups);
}

QStringList PVLActivationGroups::activationGroupNames() const
{
    QStringList names;
    for (const Group& g : m_groups)
        names.append(g.name);
    return names;
}

std::optional<pvl::Predicate> PVLActivationGroups::activationGroupPredicate(const QString& name) const
{
    for (const Group& g : m_groups)
        if (g.name == name)
            return g.predicate;
    return std::nullopt;
}

APP* PVLActivationGroups::activationGroupApp(const QString& name) const
{
    for (const Group& g : m_groups)
        if (g.name == name)
            return g.app;
    return nullptr;
}

// ---- condition variables -------------------------------------------------------------------

QVariant PVLActivationGroups::valueForVariable(const QString& name) const
{
    return m_tracker ? m_tracker->valueForVariable(name) : QVariant(QString(""));
}

// The tracker and the observer may both be absent; their entries are then empty text rather than
// missing, so a condition naming them still finds a value.
QVariantMap PVLActivationGroups::activationGroupPredicateDictionary() const
{
    QVariantMap d;
    const PVLSwitchObserver* t = m_tracker;
    d.insert(kAppExecutablePath, orEmpty(t ? t->frontmostAppExecutablePath() : QString()));
    d.insert(kProcessName, orEmpty(t ? t->frontmostProcessName() : QString()));
    d.insert(kConnectedWifiName, orEmpty(t ? t->connectedWifiName() : QString()));
    d.insert(kAppName, orEmpty(t ? t->frontmostAppName() : QString()));
    d.insert(kBundleIdentifier, orEmpty(t ? t->frontmostApp() : QString()));
    d.insert(kWindowName, orEmpty(m_axObserver ? m_axObserver->currentWindowTitle() : QString()));
    d.insert(kFocusedElementRole, orEmpty(m_axObserver ? m_axObserver->currentlyFocusedElementRole() : QString()));
    d.insert(kFocusedElementSubrole,
             orEmpty(m_axObserver ? m_axObserver->currentlyFocusedElementSubRole() : QString()));
    d.insert(kActiveTouchBarGroup, orEmpty(t ? t->activeTouchBarGroupName() : QString()));
    for (const QString& name : {kCustomVariable1, kCustomVariable2, kCustomVariable3, kCurrentlyPlayingApp})
        d.insert(name, valueForVariable(name));
    // The one variable passed through formattedValue(): a playing state held as true is entered as
    // "1" and can be compared as text.
    d.insert(kCurrentlyPlaying, formattedValue(valueForVariable(kCurrentlyPlaying)));
    return d;
}

bool PVLActivationGroups::evaluateActivationPredicate(const pvl::Predicate& predicate) const
{
    // Neither the published list nor the triggers are touched, so a condition can be tried while
    // it is being edited.
    return predicate.evaluate(activationGroupPredicateDictionary());
}

// ---- evaluation ---------------------------------------------------------------------------------

QStringList PVLActivationGroups::trueActivationGroups() const
{
    // The lock covers the copy, so a reader on another thread gets either the whole old list or
    // the whole new one.
    std::lock_guard<std::mutex> lock(m_trueMutex);
    return m_trueActivationGroups;
}

bool PVLActivationGroups::evaluateActivationGroups()
{
    if (m_evaluating) {
        // Asked again by a trigger of this evaluation: evaluate once more afterwards.
        scheduleReevaluation();
        return false;
    }
    // With A and B true before and only B and C now, loaded in the order A, B, C, the new list is
    // B, C. A is recorded as left and C as entered, so 655 fires for A and then 654 for C; B
    // causes nothing.
    const QStringList previous = trueActivationGroups();
    QStringList nowTrue;
    QStringList left;
    struct Change
    {
        QString name;
        bool entered;
    };
    // Changes are collected by name and fired after the loop, so an action that reloads m_groups
    // cannot invalidate the iteration.
    QList<Change> changes;
    if (!m_groups.isEmpty()) {
        // Gathered once, so that all groups are judged against the same values.
        const QVariantMap variables = activationGroupPredicateDictionary();
        const QStringList locked = m_tracker ? m_tracker->lockedCAGS() : QStringList();
        for (const Group& g : std::as_const(m_groups)) {
            // A locked group counts as true whatever its condition says, so a lock can enter a
            // group and keeps it from being left while it lasts.
            if (g.predicate.evaluate(variables) || locked.contains(g.name)) {
                nowTrue.append(g.name);
                if (!previous.contains(g.name))
                    changes.append({g.name, true});
            } else if (previous.contains(g.name)) {
                left.append(g.name);
                changes.append({g.name, false});
            }
        }
    }
    // Stored before the triggers fire, so an action can ask which groups were true before and
    // which have just been left.
    m_previousTrueActivationGroups = previous;
    m_previousDiffTrueActivationGroups = left;
    {
        // Published before the triggers fire: an entered group's own 654 row is found,
        // a left group's own 655 row is not.
        std::lock_guard<std::mutex> lock(m_trueMutex);
        m_trueActivationGroups = nowTrue;
    }

    // The triggers' actions run inside this scope; a request to evaluate made by one of
    // them is deferred (see above).
    m_evaluating = true;
    // Clears the flag on every way out of the function, but only while the object still exists;
    // its own weak pointer lets it find out without touching a member.
    struct EndOfEvaluation
    {
        PVLActivationGroups* self;
        std::weak_ptr<bool> alive;
        ~EndOfEvaluation()
        {
            if (alive.lock())
                self->m_evaluating = false;
        }
    } end{this, m_alive};
    for (const Change& c : std::as_const(changes)) {
        // An action may have destroyed this object, after which no member may be used.
        if (!end.alive.lock())
            break;
        if (c.entered)
            dispatcher()->triggerConditionalActivationGroupEnabled(c.name);
        else
            dispatcher()->triggerConditionalActivationGroupDisabled(c.name);
    }
    // Taken from the local list, so the answer is there even when the loop stopped because the
    // object was gone.
    return !changes.isEmpty();
}

void PVLActivationGroups::scheduleReevaluation()
{
    // One queued turn serves any number of requests, since it evaluates the context as it is when
    // it runs.
    if (m_reevaluationScheduled)
        return;
    m_reevaluationScheduled = true;
    // The posted call can outlive this object; the weak pointer expires with m_alive, and the call
    // then does nothing.
    std::weak_ptr<bool> alive = m_alive;
    pvl::MainThread::post([this, alive] {
        if (!alive.lock())
            return;
        // Cleared before evaluating, so a request raised by this evaluation's triggers queues
        // another turn instead of being swallowed.
        m_reevaluationScheduled = false;
        // Through the tracker, so that a change also runs the app change.
        if (m_tracker)
            m_tracker->evaluateActivationGroupsAndUpdateTriggersIfChanged();
        else
            evaluateActivationGroups();
    });
}
