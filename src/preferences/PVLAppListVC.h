#pragma once

#include "platform/core/Clock.h"
#include "preferences/PVLPreferencesBaseVC.h"
#include "preferences/PVLPreferencesColumns.h"
#include "preferences/PVLPreferencesTableView.h"
#include "preferences/PVLTableDrops.h"

#include <QHash>
#include <QJsonDocument>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QStyledItemDelegate>

#include <memory>

class APP;
class PVLAppListVC;
class QJsonObject;
class QMenu;
class QPushButton;
class QStandardItemModel;
class QToolButton;
namespace pvl {
class ObjectContext;
struct ObjectsDidChange;
struct RunningApplication;
} // namespace pvl

// The table of the app list: a click gives the app list the window's selection focus;
// the right arrow moves on to the triggers, Delete deletes the selected app.
class PVLAppTableView : public PVLPreferencesTableView
{
    Q_OBJECT
public:
    explicit PVLAppTableView(PVLAppListVC* list, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    PVLAppListVC* m_list;
};

// Draws the selection of an app row: a rounded rectangle, in the accent colour while the
// app list has the window's focus, otherwise a dark translucent grey.
class PVLAppRowView : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit PVLAppRowView(PVLAppListVC* list);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    PVLAppListVC* m_list;
};

// The cell of an app row: its icon and, in the full list, its name (plain text, light
// on the dark sidebar whether the row is selected or not).
class PVLAppCellView : public QWidget
{
    Q_OBJECT
public:
    PVLAppCellView(bool small, QWidget* parent = nullptr);

    QLabel* appNameLabel() const { return m_appNameLabel; }
    QLabel* appIconView() const { return m_appIconView; }
    bool isSmall() const { return m_small; }

private:
    QLabel* m_appNameLabel = nullptr;
    QLabel* m_appIconView;
    bool m_small;
    bool m_initializedFonts = false;
};

// The leftmost column: every app row of the active presets (the global pseudo-app
// first), one per app key. The selected row is the app whose triggers the window shows.
// It adds apps from the file system or the running applications, opens the editor of
// activation groups, deletes rows and shrinks to an icon strip. Its rows drag out as
// preset JSON; application folders and desktop entries dropped between rows add apps,
// JSON dropped between rows adds apps and onto a row gives that app the triggers.
class PVLAppListVC : public PVLPreferencesBaseVC, public PVLAppListColumn, public PVLTableDropHandler
{
    Q_OBJECT
public:
    explicit PVLAppListVC(QWidget* parent = nullptr);
    ~PVLAppListVC() override;

    static constexpr int kRowHeight = 41;
    static constexpr double kSelectNewAppDelay = 0.1;
    static constexpr double kModelChangeDelay = 0.1;
    static constexpr double kCollapseDelay = 0.3;
    static constexpr int kCollapsedColumnWidth = 60;
    static constexpr int kExpandedColumnWidth = 180;
    static constexpr const char* kNoBundleIdentifier = "error_no_bundle_identifier";
    // Dropped JSON files larger than this are not read.
    static constexpr qint64 kMaxDroppedFileSize = 16 * 1024 * 1024;

    // ---- PVLAppListColumn
    APP* selectedApp() const override { return m_selectedApp; }

    const QList<APP*>& allApps() const { return m_allApps; }
    // The app key: bundle identifier followed by the process name (when there is one).
    static QString appKey(const APP* app);
    // Whether a row with the key has been seen since the view loaded (NO after a delete).
    const QHash<QString, bool>& existingApps() const { return m_existingApps; }

    void selectApp(APP* app);
    void selectAppAtIndex(qint64 index);
    void fetchAppsAndRemoveDuplicates();
    void reset();
    void emulateSelectedApp();
    void reloadTableViewKeepingSelection();
    void updateRootWC(const pvl::Notification& n) override;
    void updateForSelection();
    void tableViewSelectionDidChange(QObject* table);

    // ---- adding
    void chooseNewAppFromFilesystem();
    // Adds the app at the path (an application folder or a desktop entry).
    void addAppAtPath(const QString& path);
    void chooseAppFromRunningApps(const pvl::RunningApplication& app);
    // The "Running Apps" submenu: the running applications by name.
    QMenu* runningAppsMenu(QWidget* parent);
    // The same submenu for any window's add menu: choosing an app calls choose with it.
    static QMenu* runningAppsMenu(QWidget* parent, std::function<void(const pvl::RunningApplication&)> choose);
    // The app row for a running application, in the master preset: named by its display
    // name and matched by that name as its process name. Nothing is saved.
    static APP* insertRunningApp(pvl::ObjectContext& context, const pvl::RunningApplication& app);
    // An app row in the master preset (an empty process name and no match mode leave
    // those unset). Nothing is saved.
    static APP* insertAppRow(pvl::ObjectContext& context, const QString& name, const QString& bundleIdentifier,
                             const QString& processName, std::optional<qint64> matchMode);
    void createActivationGroup(APP* group = nullptr);
    QPointer<QWidget> currentlyOpenWindowController() const { return m_currentlyOpenWindowController; }

    // ---- deleting: the menus' delete (never the global app) and the list's own button
    // (neither the global app nor Finder). Both ask first when the app has triggers.
    void deleteSelectedApp();
    void deleteSelectedAppFromList();

    void handleDataModelChange(const pvl::ObjectsDidChange& changes);

    // ---- drags and drops
    QMimeData* dragDataForRows(const QList<int>& rows) override;
    Qt::DropAction validateDrop(const PVLDropInfo& drop) override;
    bool acceptDrop(const PVLDropInfo& drop) override;
    void draggingEntered() override;
    // The operation for dropped JSON: apps between rows, triggers onto a row; a copy
    // while Alt is held, else a move.
    static Qt::DropAction dragOperationForJSONObject(const QJsonDocument& json, PVLDropOperation operation,
                                                     Qt::KeyboardModifiers modifiers);
    // Imports dropped JSON; askFirst: it comes from outside the window, so the user is
    // asked before anything is imported.
    void importJSONData(const QByteArray& data, PVLDropOperation operation, int row, Qt::KeyboardModifiers modifiers,
                        bool askFirst);
    // Moves the stored trigger the record names ("PVLUUID") to the app alone; NO when
    // there is no such trigger.
    bool changeAppForExistingGesture(const QJsonObject& record, APP* app);

    void collapse();
    void collapseIfNecessary();
    bool collapsed() const;
    void userDefaultsChanged();
    void saveAppIcon();
    void moveRight();

    PVLAppTableView* tableview() const { return m_tableview; }
    QPushButton* collapseButton() const { return m_collapseButton; }
    QToolButton* addButton() const { return m_addButton; }
    QMenu* addMenu() const { return m_addMenu; }
    QWidget* customBackgroundView() const { return m_customBackgroundView; }
    // The cell of a row (for its name and icon).
    PVLAppCellView* cellAtRow(int row) const;

    // The bundle identifier of an application folder (its Info.plist) or desktop entry
    // (its desktop-file id); kNoBundleIdentifier when it has none or cannot be read.
    static QString bundleIdentifierAtPath(const QString& path);

private:
    void adaptToCollapsedState();
    // The add items: from the file system, the running apps (a fresh submenu each time
    // the menu opens) and a new activation group.
    void fillAddMenu(QMenu* menu);
    void insertApp(const QString& name, const QString& bundleIdentifier, const QString& processName,
                   std::optional<qint64> matchMode);
    // Refetches the list after an app row was added, saves and selects the new row.
    void appInserted(APP* app);
    bool confirmDeletingAppWithTriggers(APP* app);
    void after(double delay, std::function<void(PVLAppListVC&)> fn);
    // The JSON of a drag's text (no file) or of one of its files, read and parsed once
    // per drag.
    const std::optional<QJsonDocument>& parsedDropJson(const QMimeData* data, const QString& file);
    struct DropCache
    {
        const QMimeData* data = nullptr;
        QString key;
        std::optional<QJsonDocument> json;
    };
    DropCache m_dropCache;

    QList<APP*> m_allApps;
    APP* m_selectedApp = nullptr;
    QHash<QString, bool> m_existingApps;
    QPointer<QWidget> m_currentlyOpenWindowController;
    QStandardItemModel* m_model;
    PVLAppTableView* m_tableview;
    QPushButton* m_collapseButton;
    QToolButton* m_addButton;
    QMenu* m_addMenu;
    QWidget* m_customBackgroundView;
    int m_changeObserver = 0;
    bool m_loaded = false;
    std::vector<pvl::ScopedObserver> m_observers;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
