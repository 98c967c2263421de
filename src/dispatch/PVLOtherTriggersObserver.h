#pragma once

#include "platform/core/NotificationCenter.h"

#include <QHash>
#include <QString>
#include <QStringList>

class PVLDispatchContext;
class PVLShortcutter;
namespace pvl {
class DistributedNotificationCenter;
class ObjectContext;
} // namespace pvl

// The observer of distributed notifications that trigger rows of type 607 ("Received
// Distributed Notification With Name") watch. It registers with the distributed
// notification centre once per watched name (the rows' gestureConfig) and, when one
// arrives, runs the first row of that name that belongs to the global pseudo-app or to
// the frontmost app. Main thread only.
//
// The registrations follow the rows: a change of a notification row in the store (or an
// editor's report) brings them in line, and a notification that no row asks for any more
// (its preset switched off) removes its own stale registration. Only names that appear or disappear are
// registered or removed; the others stay as they are.
class PVLOtherTriggersObserver
{
public:
    // The store and the context are not owned; center null means the program's shared
    // distributed notification centre. Registers the watched names at once.
    PVLOtherTriggersObserver(PVLShortcutter* dispatcher, pvl::ObjectContext* store, PVLDispatchContext* context,
                             pvl::DistributedNotificationCenter* center = nullptr);
    ~PVLOtherTriggersObserver();
    PVLOtherTriggersObserver(const PVLOtherTriggersObserver&) = delete;
    PVLOtherTriggersObserver& operator=(const PVLOtherTriggersObserver&) = delete;

    void setupOtherTriggers();
    // Brings the registrations in line with the names of all active type-607 rows. A
    // row that keeps its name only in launchPath (older rows) gets it copied into
    // gestureConfig; a row without any name watches nothing.
    void activateWatchedDistributedNotifications();
    void unregisterAllWatched();
    // The editors call these after a notification trigger was added, renamed or
    // deleted; the argument is not needed, the rows are read again.
    void addedNewNotificationNameToWatch(const QString& name = QString());
    void deleteWatchedNotificationName(const QString& name = QString());
    // The handler of every watched notification.
    void receivedNotification(const QString& name);

    // The names registered now, sorted.
    QStringList watchedNotificationNames() const;

private:
    pvl::DistributedNotificationCenter& center() const;

    PVLShortcutter* m_dispatcher;
    pvl::ObjectContext* m_store;
    PVLDispatchContext* m_context;
    pvl::DistributedNotificationCenter* m_center;
    QHash<QString, pvl::ObserverId> m_registrations; // name -> registration
    int m_storeObserver = -1;
};
