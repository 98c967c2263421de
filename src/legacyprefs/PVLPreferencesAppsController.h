#pragma once

#include "platform/core/Clock.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>

#include <functional>
#include <memory>

class APP;
namespace pvl {
class ObjectContext;
struct ObjectsDidChange;
} // namespace pvl

// The app list of the legacy window: every app row of the active presets, one per app
// key, the row named "Global" first and the others by name. It keeps the selected row,
// selects rows that are new since the last refresh, deletes the selected row and follows
// the store: inserted or deleted apps and presets refresh it (a burst of changes within
// 0.1 seconds gives one refresh).
class PVLPreferencesAppsController : public QAbstractListModel
{
    Q_OBJECT
public:
    static constexpr double kChangeDelay = 0.1;
    static constexpr const char* kGlobalName = "Global";

    // Observes the context (default: the application delegate's main context) and
    // schedules the first refresh.
    explicit PVLPreferencesAppsController(pvl::ObjectContext* context = nullptr, QObject* parent = nullptr);
    ~PVLPreferencesAppsController() override;

    // The app key: bundle identifier and process name. A row without bundle identifier
    // (from a preset) is keyed by its name and process name, apart from every keyed row.
    static QString appKey(const APP* app);
    // One row per app key, the later row winning, in first-seen order.
    static QList<APP*> removeDuplicatesFromApps(const QList<APP*>& apps);
    // "Global" first, the rest in ascending localised case-insensitive order of name.
    static void sortApps(QList<APP*>& apps);

    const QList<APP*>& allApps() const { return m_allApps; }
    APP* selectedApp() const { return m_selectedApp; }
    const QHash<QString, bool>& existingApps() const { return m_existingApps; }

    // Schedules a refresh on the main queue (several requests before it runs give one).
    void fetchAppsAndRemoveDuplicates();
    // The refresh itself.
    void refresh();
    void selectApp(APP* app);
    void selectAppAtIndex(qint64 index);
    void deleteSelectedApp();
    void handleDataModelChange(const pvl::ObjectsDidChange& changes);
    // How many refreshes ran (for the window's checks of change bursts).
    int refreshCount() const { return m_refreshCount; }

    // What the window offers: its apps table's selected row and selecting a row there,
    // reloading the table, and the window's preset refresh.
    std::function<int()> tableSelectedRow;
    std::function<void(int row)> selectTableRow;
    std::function<void()> reloadAppsTable;
    std::function<void()> presetChanged;

    // ---- QAbstractListModel
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    void after(double delay, std::function<void()> fn);

    pvl::ObjectContext* m_context;
    int m_observer = 0;
    QList<APP*> m_allApps;
    APP* m_selectedApp = nullptr;
    QHash<QString, bool> m_existingApps;
    bool m_refreshQueued = false;
    bool m_changeQueued = false;
    bool m_saveQueued = false;
    bool m_changeStoreQueued = false;
    int m_refreshCount = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
