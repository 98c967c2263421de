// Distributed-notification triggers (type 607).

#include "dispatch/PVLOtherTriggersObserver.h"

#include "dispatch/PVLDispatchContext.h"
#include "dispatch/PVLRunOrigin.h"
#include "dispatch/PVLShortcutter.h"
#include "model/APP.h"
#include "model/Gesture.h"
#include "platform/core/DistributedNotificationCenter.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/ObjectsDidChange.h"

#include <QSet>

#include <algorithm>

namespace {

const QString kGlobalApp = APP::globalBundleIdentifier();
// Top-level rows only: child action rows carry their trigger's type, but their texts are
// parameters of their actions. Older rows kept the name in launchPath; it is read from
// there and the stored row is left as it is.
const char* const kWatchedRows = "belongsToPreset.activated > 0 AND gestureType == 607 AND parent == nil";
const char* const kRowsForName = "belongsToPreset.activated > 0 AND gestureType == 607 AND parent == nil AND "
                                 "(gestureConfig == %@ OR gestureConfig == nil AND launchPath == %@)";

QString watchedName(const Gesture* row)
{
    return row->gestureConfig().isNull() ? row->launchPath() : row->gestureConfig();
}

} // namespace

PVLOtherTriggersObserver::PVLOtherTriggersObserver(PVLShortcutter* dispatcher, pvl::ObjectContext* store,
                                                   PVLDispatchContext* context,
                                                   pvl::DistributedNotificationCenter* center)
    : m_dispatcher(dispatcher), m_store(store), m_context(context), m_center(center)
{
    setupOtherTriggers();
    // A notification row added, renamed or deleted in any editor (either preferences
    // window, an import, a sync) is watched from the end of that change on.
    if (m_store)
        m_storeObserver = pvl::addObjectsDidChangeObserver(*m_store, [this](const pvl::ObjectsDidChange& change) {
            const auto notificationRow = [](const pvl::ManagedObject* object) {
                const auto* row = dynamic_cast<const Gesture*>(object);
                return row && row->gestureType() == 607;
            };
            if (std::any_of(change.inserted.begin(), change.inserted.end(), notificationRow) ||
                std::any_of(change.updated.begin(), change.updated.end(), notificationRow) ||
                std::any_of(change.deleted.begin(), change.deleted.end(), notificationRow))
                activateWatchedDistributedNotifications();
        });
}

PVLOtherTriggersObserver::~PVLOtherTriggersObserver()
{
    if (m_store && m_storeObserver >= 0)
        pvl::removeObjectsDidChangeObserver(*m_store, m_storeObserver);
    unregisterAllWatched();
}

pvl::DistributedNotificationCenter& PVLOtherTriggersObserver::center() const
{
    return m_center ? *m_center : pvl::DistributedNotificationCenter::shared();
}

void PVLOtherTriggersObserver::setupOtherTriggers()
{
    activateWatchedDistributedNotifications();
}

void PVLOtherTriggersObserver::activateWatchedDistributedNotifications()
{
    if (!m_store)
        return;
    QString error;
    const QList<Gesture*> rows = m_store->fetch<Gesture>(
        pvl::FetchRequest(Gesture::entityName(), pvl::Predicate::fromFormat(kWatchedRows)), &error);
    if (!error.isEmpty())
        return; // a failed fetch registers nothing and keeps what is registered

    QSet<QString> wanted;
    for (Gesture* row : rows) {
        // A row without a name watches nothing: an empty registration would observe
        // every distributed notification of the session.
        const QString name = watchedName(row);
        if (!name.isEmpty())
            wanted.insert(name);
    }

    for (auto it = m_registrations.begin(); it != m_registrations.end();) {
        if (wanted.contains(it.key())) {
            ++it;
        } else {
            center().removeObserver(it.value());
            it = m_registrations.erase(it);
        }
    }
    for (const QString& name : std::as_const(wanted)) {
        if (m_registrations.contains(name))
            continue;
        m_registrations.insert(name,
                               center().addObserver(name, [this](const QString& n, const QString&, const QVariantMap&) {
                                   receivedNotification(n);
                               }));
    }
}

void PVLOtherTriggersObserver::unregisterAllWatched()
{
    for (pvl::ObserverId id : std::as_const(m_registrations))
        center().removeObserver(id);
    m_registrations.clear();
}

void PVLOtherTriggersObserver::addedNewNotificationNameToWatch(const QString&)
{
    activateWatchedDistributedNotifications();
}

void PVLOtherTriggersObserver::deleteWatchedNotificationName(const QString&)
{
    activateWatchedDistributedNotifications();
}

void PVLOtherTriggersObserver::receivedNotification(const QString& name)
{
    if (!m_store || !m_dispatcher)
        return;
    QString error;
    const QList<Gesture*> rows = m_store->fetch<Gesture>(
        pvl::FetchRequest(Gesture::entityName(), pvl::Predicate::fromFormat(kRowsForName, {name, name})), &error);
    if (!error.isEmpty())
        return;
    if (rows.isEmpty()) {
        // No row asks for this name any more: its registration is stale.
        activateWatchedDistributedNotifications();
        return;
    }
    // Global rows and rows of the frontmost app rank equally: the first in fetch order
    // runs, and only that one. Rows of other apps wait until their app is frontmost.
    const QString front = m_context ? m_context->frontmostApp() : QString();
    for (Gesture* row : rows) {
        const QList<APP*> apps = row->gestures();
        const bool applies = std::any_of(apps.begin(), apps.end(), [&](const APP* app) {
            const QString bundle = app->bundleIdentifier();
            return bundle == kGlobalApp || (!front.isEmpty() && bundle == front);
        });
        if (applies) {
            PVLRunOriginScope origin(PVLRunOrigin::Notification);
            m_dispatcher->performActionForGesture(row);
            return;
        }
    }
}

QStringList PVLOtherTriggersObserver::watchedNotificationNames() const
{
    QStringList names = m_registrations.keys();
    names.sort();
    return names;
}
