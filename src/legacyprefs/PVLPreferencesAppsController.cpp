/*
 * Serves the app list of the legacy window as a flat list model and keeps track of the selected
 * app. Store changes arrive in handleDataModelChange(), which gathers them for a short delay and
 * then calls refresh(); that fetches the apps of active presets, drops duplicates, sorts them and
 * repairs the selection. The table is reached only through optional callbacks, so the model also
 * works without one. Deferred work goes through after(), which drops it once the controller is
 * gone.
 */
#include "legacyprefs/PVLPreferencesAppsController.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "app/startup/PVLTouchBarEngine.h"
#include "app/ui/PVLImageHelpers.h"
#include "dispatch/PVLSwitchObserver.h"
#include "model/APP.h"
#include "platform/desktop/AppResolver.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/ObjectsDidChange.h"

#include <QCollator>

namespace {

bool isNamedGlobal(const APP* app)
{
    return app->name() == QLatin1String(PVLPreferencesAppsController::kGlobalName);
}

} // namespace

PVLPreferencesAppsController::PVLPreferencesAppsController(pvl::ObjectContext* context, QObject* parent)
    : QAbstractListModel(parent), m_context(context)
{
    // A context passed in wins; otherwise the app delegate's is used. With neither, no observer is
    // added and the list stays empty.
    if (!m_context)
        if (PivolanAppDelegate* d = PivolanAppDelegate::shared())
            m_context = d->managedObjectContext();
    if (m_context)
        m_observer = pvl::addObjectsDidChangeObserver(
            *m_context, [this](const pvl::ObjectsDidChange& changes) { handleDataModelChange(changes); });
    fetchAppsAndRemoveDuplicates();
}

PVLPreferencesAppsController::~PVLPreferencesAppsController()
{
    *m_alive = false;
    if (m_context && m_observer)
        pvl::removeObjectsDidChangeObserver(*m_context, m_observer);
}

void PVLPreferencesAppsController::after(double delay, std::function<void()> fn)
{
    // The callback holds only a weak reference to the flag, so one that fires after destruction
    // finds it expired or false and never touches the dead controller.
    pvl::clock().callAfter(delay, [alive = std::weak_ptr<bool>(m_alive), fn = std::move(fn)] {
        if (const auto a = alive.lock(); a && *a)
            fn();
    });
}

QString PVLPreferencesAppsController::appKey(const APP* app)
{
    const QString bundle = app->bundleIdentifier();
    // Apps without a bundle identifier are told apart by name and process name. The prefix
    // separates these keys from bundle keys, and the null character keeps "ab" with "c" from
    // equalling "a" with "bc".
    if (bundle.isEmpty())
        return QStringLiteral("\x01name:") + app->name() + QChar(0) + app->processName();
    return bundle + app->processName();
}

QList<APP*> PVLPreferencesAppsController::removeDuplicatesFromApps(const QList<APP*>& apps)
{
    QHash<QString, qsizetype> slot;
    QList<APP*> unique;
    for (APP* app : apps) {
        const QString key = appKey(app);
        if (const auto it = slot.constFind(key); it != slot.constEnd()) {
            // The later duplicate takes over the place of the earlier one: A1, B, A2 becomes A2,
            // B.
            unique[*it] = app;
        } else {
            slot.insert(key, unique.size());
            unique << app;
        }
    }
    return unique;
}

void PVLPreferencesAppsController::sortApps(QList<APP*>& apps)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(apps.begin(), apps.end(), [&collator](const APP* a, const APP* b) {
        // The global entry sorts before everything else, which data() relies on when it gives row
        // 0 the network picture. Apps with equal names keep their fetched order, as the sort is
        // stable.
        const bool ga = isNamedGlobal(a), gb = isNamedGlobal(b);
        if (ga != gb)
            return ga;
        return collator.compare(a->name(), b->name()) < 0;
    });
}

void PVLPreferencesAppsController::fetchAppsAndRemoveDuplicates()
{
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    after(0, [this] {
        // Cleared before the refresh, so that a request made during it is queued anew instead of
        // being lost.
        m_refreshQueued = false;
        refresh();
    });
}

void PVLPreferencesAppsController::refresh()
{
    ++m_refreshCount;
    QList<APP*> fetched;
    if (m_context) {
        static const pvl::Predicate active =
            pvl::Predicate::fromFormat(QStringLiteral("ANY belongsToPresets.activated > 0"));
        QString error;
        fetched = m_context->fetch<APP>(pvl::FetchRequest(QStringLiteral("APP"), active), &error);
        // A failed fetch is treated as no apps, not as a partial list.
        if (!error.isEmpty())
            fetched.clear();
    }
    QList<APP*> apps = removeDuplicatesFromApps(fetched);
    sortApps(apps);
    beginResetModel();
    m_allApps = apps;
    endResetModel();
    // When the selected app has left the list, the first row takes over; value(0) is null for an
    // empty list, which clears the selection.
    if (!m_allApps.contains(m_selectedApp))
        selectApp(m_allApps.value(0));
    if (reloadAppsTable)
        reloadAppsTable();
    if (presetChanged)
        presetChanged();
    // Taken before the loop, as the loop fills the map. The first non-empty list is only recorded;
    // in later ones an app that is unknown or marked as deleted counts as new and is selected, the
    // last such app winning.
    const bool firstPass = m_existingApps.isEmpty();
    for (APP* app : m_allApps) {
        const QString key = appKey(app);
        if (firstPass) {
            m_existingApps.insert(key, true);
        } else if (!m_existingApps.value(key)) {
            m_existingApps.insert(key, true);
            selectApp(app);
        }
    }
    if (PivolanAppDelegate* d = PivolanAppDelegate::shared())
        if (PVLSwitchObserver* tracker = d->switchObserver())
            tracker->updateActivationGroups();
}

void PVLPreferencesAppsController::selectApp(APP* app)
{
    // Null and apps that are not in the list both end as no selection, and the table is then left
    // as it is.
    const qsizetype row = app ? m_allApps.indexOf(app) : -1;
    if (row < 0) {
        m_selectedApp = nullptr;
        return;
    }
    m_selectedApp = app;
    // The table is told only when its row differs, which avoids selecting the same row again.
    if (tableSelectedRow && selectTableRow && tableSelectedRow() != int(row))
        selectTableRow(int(row));
}

void PVLPreferencesAppsController::selectAppAtIndex(qint64 index)
{
    if (index < 0 || index >= m_allApps.size()) {
        m_selectedApp = nullptr;
        return;
    }
    selectApp(m_allApps.at(index));
    if (tableSelectedRow && selectTableRow && tableSelectedRow() != int(index))
        selectTableRow(int(index));
}

void PVLPreferencesAppsController::deleteSelectedApp()
{
    APP* app = m_selectedApp;
    if (!app || !m_context)
        return;
    PVLLog("PREFS", "deleting %1", app->bundleIdentifier());
    // The global entry cannot be deleted; it is recognised here by bundle identifier, ignoring
    // case, and not by name as in sorting.
    if (app->bundleIdentifier().compare(APP::globalBundleIdentifier(), Qt::CaseInsensitive) == 0)
        return;
    // Row and key are read before the object is deleted. The key is set to false rather than
    // removed, so the same app added again later is selected as new. Deleting row 3 then selects
    // row 2.
    const qsizetype row = m_allApps.indexOf(app);
    m_existingApps.insert(appKey(app), false);
    m_context->deleteObject(app);
    PivolanAppDelegate* d = PivolanAppDelegate::shared();
    if (d)
        d->saveAction();
    // The deleted row stays in the list until the store's notice refreshes it.
    selectAppAtIndex(row - 1);
    if (d)
        if (PVLTouchBarEngine* touchBar = d->touchBarCenter()) {
            touchBar->resetTouchBar();
            touchBar->showTouchbarForCurrentApp();
        }
}

void PVLPreferencesAppsController::handleDataModelChange(const pvl::ObjectsDidChange& changes)
{
    const auto firstMatch = [](const QList<pvl::ManagedObject*>& objects) -> QString {
        for (const pvl::ManagedObject* o : objects) {
            const QString& name = o->entity().name();
            if (name == QLatin1String("APP") || name == QLatin1String("Preset"))
                return name;
        }
        return {};
    };
    bool deleted = true;
    // Deletions are looked at first, and insertions only if no app or preset was deleted. Changes
    // that merely update objects cause no reaction.
    QString entity = firstMatch(changes.deleted);
    if (entity.isEmpty()) {
        deleted = false;
        entity = firstMatch(changes.inserted);
    }
    if (entity.isEmpty())
        return;
    // Changes that arrive while one reaction waits join it: one refresh per 0.1 s.
    m_saveQueued = m_saveQueued || deleted;
    m_changeStoreQueued = m_changeStoreQueued || entity == QLatin1String("Preset");
    if (m_changeQueued)
        return;
    m_changeQueued = true;
    after(kChangeDelay, [this] {
        // The flags are copied and reset before any work, so changes caused by the save or the
        // refresh start a new reaction instead of joining this finished one.
        const bool save = m_saveQueued, changeStore = m_changeStoreQueued;
        m_changeQueued = m_saveQueued = m_changeStoreQueued = false;
        PivolanAppDelegate* d = PivolanAppDelegate::shared();
        if (save && d)
            d->saveAction();
        refresh();
        if (changeStore && d)
            d->changeStore();
    });
}

int PVLPreferencesAppsController::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_allApps.size());
}

QVariant PVLPreferencesAppsController::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_allApps.size())
        return {};
    const APP* app = m_allApps.at(index.row());
    // A deleted app can still have its row until the next refresh, so it shows an empty text here
    // and gets no icon below.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return app->isDeleted() ? QString() : pvl::AppResolver::shownName(app->bundleIdentifier(), app->name());
    if (role == Qt::DecorationRole && !app->isDeleted()) {
        // The global pseudo-app shows the network picture; an activation group its own
        // icon (or the question mark); any other app its application's icon.
        if (index.row() == 0)
            return PVLImageHelpers::imageNamed(QStringLiteral("network"));
        if (app->processMatchMode() == 3) {
            const QImage own = QImage::fromData(app->iconData());
            return own.isNull() ? PVLImageHelpers::iconWithBundleIdentifier(QString()) : own;
        }
        return PVLImageHelpers::iconWithBundleIdentifier(app->bundleIdentifier());
    }
    return {};
}
