#pragma once

#include "dispatch/context/PVLContextNeighbours.h"
#include "platform/predicate/Predicate.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class PVLAXObserver;
class PVLShortcutter;
class PVLSwitchObserver;
namespace pvl {
class ObjectContext;
}

// The conditional activation groups: pseudo-apps whose triggers apply while a condition
// over the context holds, whatever app is frontmost. A group is an APP row with
// processMatchMode 3 whose bundleIdentifier (and name) is the group's name and whose
// activationPredicate holds its archived condition. The conditions are compiled once when
// the groups are loaded and evaluated against a fresh dictionary of condition variables
// (every value compared as text) whenever the context may have changed. Groups that
// become true fire trigger 654, groups that stop being true trigger 655, each once per
// change; the trigger lookup treats the true groups as additional apps.
//
// Main thread, except trueActivationGroups(), which any thread may read.
class PVLActivationGroups : public PVLActivationGroupEvaluator
{
public:
    // The condition variables, in the order the condition builder lists them.
    static const QStringList& conditionVariableNames();

    explicit PVLActivationGroups(pvl::ObjectContext* store = nullptr);
    ~PVLActivationGroups() override;
    PVLActivationGroups(const PVLActivationGroups&) = delete;
    PVLActivationGroups& operator=(const PVLActivationGroups&) = delete;

    // ---- neighbours (not owned)
    // The store the groups are read from.
    void setManagedObjectContext(pvl::ObjectContext* store) { m_store = store; }
    // The context tracker: the frontmost app's identity, Wi-Fi, Touch Bar group,
    // variables and locked groups; it also runs the app change after a deferred
    // re-evaluation.
    void setSwitchObserver(PVLSwitchObserver* tracker) { m_tracker = tracker; }
    // Fires 654 and 655; null: the shared dispatcher.
    void setDispatcher(PVLShortcutter* dispatcher) { m_dispatcher = dispatcher; }
    // The focused-element observer: its values, and the observation stopped when no
    // condition needs it any more.
    void setAXObserver(PVLAXObserver* observer) { m_axObserver = observer; }
    // Starts the now-playing observation; called when a loaded condition mentions the
    // playing state.
    void setNowPlayingObservationStarter(std::function<void()> start) { m_startNowPlaying = std::move(start); }
    // Starts it now (the condition builder, while the condition it edits mentions the
    // playing state); nothing without a starter.
    void startNowPlayingObservation() const
    {
        if (m_startNowPlaying)
            m_startNowPlaying();
    }

    // ---- PVLActivationGroupEvaluator
    // Reloads the groups from the store (conditions that cannot be read are skipped).
    void updateActivationGroups() override;
    // Evaluates every group, fires 654/655 for the groups entered and left and answers
    // whether any was. Called again while its triggers run (an action changed a
    // variable, say), it does not recurse: it answers false and one more evaluation runs
    // from the main queue once the current one has finished.
    bool evaluateActivationGroups() override;
    QStringList trueActivationGroups() const override;
    APP* activationGroupApp(const QString& name) const override;
    bool windowTitleObservingNecessary() const override { return m_windowTitleObservingNecessary; }
    bool focusedElementObservingNecessary() const override { return m_focusedElementObservingNecessary; }

    // ---- state of the last evaluation
    QStringList previousTrueActivationGroups() const { return m_previousTrueActivationGroups; }
    // The groups that became false at the last evaluation.
    QStringList previousDiffTrueActivationGroups() const { return m_previousDiffTrueActivationGroups; }
    // The loaded group names, in load order.
    QStringList activationGroupNames() const;
    std::optional<pvl::Predicate> activationGroupPredicate(const QString& name) const;

    // While the condition builder is open both observations are needed.
    bool forceAXObservation() const { return m_forceAXObservation; }
    void setForceAXObservation(bool force) { m_forceAXObservation = force; }

    // ---- conditions
    // One condition against fresh condition variables (the builder's live preview).
    bool evaluateActivationPredicate(const pvl::Predicate& predicate) const;
    // The condition variables now; every missing value is the empty string.
    QVariantMap activationGroupPredicateDictionary() const;
    // A variable: temporary, else persistent, else the empty string.
    QVariant valueForVariable(const QString& name) const;
    // A value as text the way "%@" writes it: a boolean as 1 or 0, nothing as the empty
    // string.
    static QString formattedValue(const QVariant& value);

    // The stored form of a condition (the program's archive codec) and back; nothing
    // when the data is no archived condition or does not parse.
    static QByteArray archivedActivationPredicate(const pvl::Predicate& predicate);
    static std::optional<pvl::Predicate> unarchivedActivationPredicate(const QByteArray& data);

private:
    struct Group
    {
        QString name;
        pvl::Predicate predicate;
        APP* app = nullptr;
    };
    PVLShortcutter* dispatcher() const;
    void scheduleReevaluation();

    pvl::ObjectContext* m_store = nullptr;
    PVLSwitchObserver* m_tracker = nullptr;
    PVLShortcutter* m_dispatcher = nullptr;
    PVLAXObserver* m_axObserver = nullptr;
    std::function<void()> m_startNowPlaying;

    QList<Group> m_groups; // activationGroups and activationGroupApps, in load order
    bool m_windowTitleObservingNecessary = false;
    bool m_focusedElementObservingNecessary = false;
    bool m_forceAXObservation = false;

    mutable std::mutex m_trueMutex; // trueActivationGroups is read from any thread
    QStringList m_trueActivationGroups;
    QStringList m_previousTrueActivationGroups;
    QStringList m_previousDiffTrueActivationGroups;

    bool m_evaluating = false;
    bool m_reevaluationScheduled = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
