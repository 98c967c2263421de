#pragma once

#include "app/ui/OTTreeController.h"
#include "app/ui/PVLScalingBezierPathView.h"
#include "preferences/PVLTableDrops.h"

#include <QIdentityProxyModel>
#include <QImage>
#include <QPointer>
#include <QStringList>

#include <array>
#include <optional>

class APP;
class AppSpecificSettings;
class Gesture;
class PVLActionTable;
class PVLScalingBezierPathView;
class QMenu;
class QMimeData;
class QTreeView;
class WindowController;
namespace pvl {
struct RunningApplication;
}

// The drag type of trigger rows in the legacy window, and its data: the keyed archive of
// a list of integers (the index path of the dragged row). Data that is no such archive, a
// longer list or negative entries read as nothing.
namespace PVLLegacyDrag {
constexpr const char* kType = "PVLRemoteActionDragType";
constexpr int kMaxPathLength = 16;
QByteArray encodePath(const OTTreeController::IndexPath& path);
std::optional<OTTreeController::IndexPath> decodePath(const QByteArray& data);
} // namespace PVLLegacyDrag

// The cell values of a legacy trigger table, by column identifier ("icon", "mmgesture",
// "drawinggestureicon", "action", ...): a picture or a text; "" for unknown columns.
namespace PVLLegacyCells {
QVariant objectValue(const Gesture* row, const QString& column);
// The preview of a drawing row: its first stored path scaled by 0.08, stroked into a
// 60 x 50 picture; null when the row's data holds no list of paths.
QImage drawingPreview(const Gesture* row);
// The picture of a row that has none at all, and the one of rows that show none.
QImage dummyPicture();
// The picture of a row without an icon of its own: that of its trigger type, else of its
// trigger class.
QImage triggerPicture(const Gesture* row);
QImage transparentPicture();
// The columns each tab's table shows.
QStringList columnsForTab(int tab);
} // namespace PVLLegacyCells

// A trigger tab's table model: the tab's tree controller with one column per identifier.
// Rows drag as PVLLegacyDrag data; drops go to the window's visible tree controller.
class PVLLegacyTabModel : public QIdentityProxyModel
{
    Q_OBJECT
public:
    PVLLegacyTabModel(OTTreeController* controller, const QStringList& columns, QObject* parent = nullptr);

    OTTreeController* controller() const { return m_controller; }
    const QStringList& columns() const { return m_columns; }
    // What the window answers for drops (set by the window; unset: every drop refused).
    std::function<Qt::DropAction(const QByteArray& data, const OTTreeController::IndexPath& parent, int childIndex)>
        validateDrop;
    std::function<bool(const QByteArray& data, const OTTreeController::IndexPath& parent, int childIndex)> acceptDrop;
    // A row's name was edited in its cell (the row's desc holds it already).
    std::function<void()> nameEdited;
    // The columns whose cells edit the row's name: Touch Bar items and remote actions.
    static bool isNameColumn(const QString& column);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& idx) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex& proxy) const override;
    QModelIndex mapFromSource(const QModelIndex& source) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Each cell edits itself (the source has one column only, which would take every edit).
    QModelIndex buddy(const QModelIndex& index) const override { return index; }
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    // The rows are moved by the drop itself, never removed after it.
    bool removeRows(int, int, const QModelIndex& = {}) override { return false; }

private:
    // The controller goes with the window controller, possibly before the table.
    QPointer<OTTreeController> m_controller;
    QStringList m_columns;
};

// The trigger tables of the legacy window: their models, drags and drops, selection, the
// operations that add, attach, delete and change rows, and the app list's menus and
// per-app switches. Owned by the window controller.
class PVLLegacyTriggerTables : public QObject, public PVLTableDropHandler
{
    Q_OBJECT
public:
    // Column sizes of the trigger tables, in points.
    static constexpr int kIconSide = 20;
    static constexpr int kIconMargin = 6;
    static constexpr int kDrawingPreviewWidth = 70;
    static constexpr int kTriggerColumnWidth = 300;

    explicit PVLLegacyTriggerTables(WindowController& window);
    ~PVLLegacyTriggerTables() override;

    // Puts a model over each tab's tree controller and the drop handling on the tables and
    // the app list; registers the commands in the window's operation table.
    void install();
    // The tab table's column sizes and the picture column's fixed-size pictures.
    static void layOutColumns(QTreeView* table, int tab);
    void registerOperations(PVLActionTable& table);
    PVLLegacyTabModel* model(int tab) const;

    // ---- drops onto trigger tables (the visible tab's controller)
    Qt::DropAction validateTriggerDrop(const QByteArray& data, const OTTreeController::IndexPath& parent,
                                       int childIndex);
    bool acceptTriggerDrop(const QByteArray& data, const OTTreeController::IndexPath& parent, int childIndex);
    // ---- drops onto the app list (PVLTableDropHandler)
    QMimeData* dragDataForRows(const QList<int>&) override { return nullptr; }
    Qt::DropAction validateDrop(const PVLDropInfo& drop) override;
    bool acceptDrop(const PVLDropInfo& drop) override;
    // The proposed selection, or the current one when the proposal is empty.
    static QList<int> selectionForProposedSelection(const QList<int>& proposed, const QList<int>& current);
    // ---- selection
    void selectionDidChange(int tab);
    // The keyboard tab's state for a selected row: the tab index and the record title.
    static std::pair<int, QString> keyboardTabForRow(const Gesture* row);
    int keyboardTabIndex() const { return m_keyboardTabIndex; }
    QString recordKeySequenceTitle() const { return m_recordKeySequenceTitle; }
    PVLScalingBezierPathView* scalingBezierPathView() const { return m_preview; }

    // ---- adding, attaching, deleting
    Gesture* addNewGestureForTouchpad(int triggerClass);
    Gesture* addNewGestureForTouchpadMT(int triggerClass);
    Gesture* addNewShortcut();
    Gesture* addNewGesture(); // the visible tab's class
    // Adds a trigger of the class (Magic Mouse and trackpad ones tell the multitouch input).
    Gesture* addTriggerOfClass(int triggerClass);
    Gesture* addDrawingGesture();
    Gesture* addAdditionalAction();
    void deleteSelectedAndItsChildren();
    void deleteRemoteAppAction();
    // ---- changing the selected row
    void setGestureWithTag(qint64 type);
    void setActionWithTag(qint64 action);
    void setAction(qint64 tag);
    static void resetActionForGesture(Gesture* row);
    static void resetGestureForGesture(Gesture* row);
    void setNormalMouseButtonGesture(qint64 type);
    void triggerSelected();
    void resetShortcut();
    void fakeChangeValue(const QString& text);
    // The action selector's inline recorder recorded a binding string: it becomes the
    // selected row's shortcut and (unless the row sends it to one app) the row's action
    // is to send it; saved at once.
    void setRecordedShortcut(const QString& binding);
    void setStringForAction(const QString& text, qint64 action);
    void remoteActionKindSelected(const QString& tabLabel);
    void remoteActionNameChanged();

    // ---- the app list's menus and switches
    void fillAppListMenu(QMenu* menu, int clickedRow);
    // The trackpad table's menu ("TrackpadType"): the row under the pointer becomes the
    // selection, and the menu offers the trackpad types that row can require.
    void fillTrackpadMenu(QMenu* menu, int clickedRow);
    // The add-app button's menu ("AddApplication"): item 1 gets a fresh "Running Apps"
    // submenu each time.
    void fillAddAppMenu(QMenu* menu);
    // Adds a running application to the app list and saves.
    APP* chooseAppFromRunningApps(const pvl::RunningApplication& app);
    // The settings row the menu shows for the app: the master preset's, else one of an
    // additional preset, else none.
    static AppSpecificSettings* currentSettingsRow(const APP* app);
    using SettingsFlag = void (AppSpecificSettings::*)(std::optional<bool>);
    using SettingsFlagGetter = bool (AppSpecificSettings::*)() const;
    void toggleSwitch(AppSpecificSettings* row, SettingsFlagGetter get, SettingsFlag set);
    void setTouchBarMode(AppSpecificSettings* row, qint64 mode);
    // Puts the selected app's triggers (of the visible tab's classes) on the clipboard:
    // the bare trigger array, or with shift the whole app export.
    QByteArray copyAppGestures(bool shift);
    void pasteAppGestures(APP* target);
    APP* copiedApp() const { return m_copiedApp; }
    // Shows the visible tab's rows again (after a sheet wrote its row).
    void reloadVisibleView();

    // The index path of a tab's selected row (empty: none), and selecting only that path.
    OTTreeController::IndexPath selectedPath(int tab) const;
    void selectPath(int tab, const OTTreeController::IndexPath& path);
    // The tab's selected row (null: none), and selecting only that row wherever it now
    // stands (false: the tab does not show it).
    const Gesture* selectedGesture(int tab) const;
    bool selectGesture(int tab, const Gesture* row);

private:
    static void takeShortcutAsAction(Gesture* row, const QString& shortcut);
    AppSpecificSettings* settingsRowForWriting(AppSpecificSettings* row);
    void reloadAllViews();
    void save();
    void changedApp(int reason);
    void resetTouchBar();
    void sendRemoteDictionary();
    Gesture* selectedRow(int tab) const;

    WindowController& m_window;
    std::array<PVLLegacyTabModel*, 11> m_models{};
    PVLTableDrops* m_appListDrops = nullptr;
    QPointer<PVLScalingBezierPathView> m_preview;
    APP* m_copiedApp = nullptr;
    int m_keyboardTabIndex = 0;
    QString m_recordKeySequenceTitle;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
