/*
 * Connects the legacy window's trigger tables to their tree controllers and handles drops onto the
 * app list. For a tab that has both a table and a controller, install() puts a proxy model between
 * them that spreads one controller row over several columns, whose values come from the cell
 * functions. A drag carries only an index path, which is looked up again in the currently visible
 * controller at the drop: a trigger table moves the row, the app list copies it. Selections take
 * the same way from table through proxy to controller and back, so install() must run before paths
 * can be read or selected.
 */
#include "legacyprefs/PVLLegacyTriggerTables.h"

#include "app/ui/PVLFixedIconDelegate.h"
#include "preferences/PVLTriggerCellView.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "app/ui/PVLBezierPathHelpers.h"
#include "app/ui/PVLControlHelpers.h"
#include "app/ui/PVLImageHelpers.h"
#include "app/ui/PVLScalingBezierPathView.h"
#include "input/mouse/PVLDrawingArchive.h"
#include "legacyprefs/PVLLegacyTabs.h"
#include "legacyprefs/PVLLegacyTriggerCopy.h"
#include "legacyprefs/PVLPreferencesAppsController.h"
#include "legacyprefs/WindowController.h"
#include "model/APP.h"
#include "model/Gesture.h"
#include "model/KeySequence.h"
#include "model/PVLData.h"
#include "model/Trait.h"
#include "platform/archive/Archive.h"
#include "platform/core/UserDefaults.h"
#include "preferences/PVLTriggerPasteboard.h"

#include <QDragMoveEvent>
#include <QHeaderView>
#include <QLayout>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QUrl>

namespace {

constexpr qint64 kKeySequenceType = 624;
constexpr qint64 kDrawingType = 620;
constexpr qint64 kTouchBarButtonType = 629;
constexpr qint64 kTouchBarWidgetType = 631;
// The largest index decodePath accepts, 1048576, which fits an int without loss.
constexpr int kMaxPathEntry = 1 << 20;
constexpr int kTouchBarNameTab = 10;

// Gives null for a variant of another type, a null pointer or an object that isn't a Gesture, so
// callers test only the result. The type must match exactly, including the const pointer. Callers
// that change the row cast the const away.
const Gesture* rowOf(const QVariant& object)
{
    if (object.metaType() != QMetaType::fromType<const pvl::KeyValueObject*>())
        return nullptr;
    return dynamic_cast<const Gesture*>(object.value<const pvl::KeyValueObject*>());
}

// The editor of a name cell tells the log when it takes the keyboard focus: from then on
// what is typed goes into the name.
class NameCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The delegate is itself the event filter of the editors it makes. The event still goes to the
    // base class, which handles the keys that commit or cancel an edit.
    bool eventFilter(QObject* editor, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn)
            PVLLog("OUTLINE", "name editor focused");
        return QStyledItemDelegate::eventFilter(editor, event);
    }
};

// Clicks into a table's empty space keep its selection; drags from other programs are
// refused before the model sees them.
class TableGuard : public QObject
{
public:
    TableGuard(QTreeView* table, WindowController& window) : QObject(table), m_table(table), m_window(&window)
    {
        // An item view receives its mouse and drag events on the viewport, so the filter sits
        // there. The guard is the table's child and goes away with it.
        table->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto* press = static_cast<QMouseEvent*>(event);
            // True swallows the press, so the view never sees a click beside its rows and can't
            // clear the selection. A press on a row passes through.
            return !m_table->indexAt(press->position().toPoint()).isValid();
        }
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: {
            // The enter and move events derive from QDropEvent, so one cast serves all three.
            auto* drag = static_cast<QDropEvent*>(event);
            if (!fromThisWindow(drag->source())) {
                drag->ignore();
                return true;
            }
            return false;
        }
        default:
            return false;
        }
    }

private:
    // Accepts the table or the viewport of any tab as the source. Qt reports a null source for a
    // drag from another program, and that matches neither.
    bool fromThisWindow(const QObject* source) const
    {
        for (int tab = 0; m_window && tab < PVLLegacyTabs::kCount; ++tab)
            if (QTreeView* t = m_window->tableView(tab); t && (source == t || source == t->viewport()))
                return true;
        return false;
    }
    QTreeView* m_table;
    QPointer<WindowController> m_window;
};

} // namespace

// ---- drag data

namespace PVLLegacyDrag {

// The path {0, 3} becomes the archived list [0, 3]. An empty path gives an empty list, which
// decodePath refuses.
QByteArray encodePath(const OTTreeController::IndexPath& path)
{
    QVariantList list;
    for (int i : path)
        list.append(i);
    return pvl::Archive::archivedDataWithRootObject(list);
}

// The reverse of encodePath, strict because the bytes come from drag data: the result is either a
// complete path or nothing. Empty data, an unreadable archive, another root type and an empty or
// overlong list are all refused.
std::optional<OTTreeController::IndexPath> decodePath(const QByteArray& data)
{
    if (data.isEmpty())
        return std::nullopt;
    bool ok = false;
    const QVariant root = pvl::Archive::unarchiveObjectWithData(data, &ok);
    if (!ok || root.metaType() != QMetaType::fromType<QVariantList>())
        return std::nullopt;
    const QVariantList list = root.toList();
    if (list.isEmpty() || list.size() > kMaxPathLength)
        return std::nullopt;
    OTTreeController::IndexPath path;
    for (const QVariant& v : list) {
        // The type is tested before the conversion, because toLongLong would also turn strings and
        // fractions into numbers. One bad entry rejects the whole path: [0, 3] is accepted, [0,
        // -1] is not.
        const int id = v.metaType().id();
        if (id != QMetaType::Int && id != QMetaType::LongLong && id != QMetaType::UInt && id != QMetaType::ULongLong)
            return std::nullopt;
        const qint64 n = v.toLongLong();
        if (n < 0 || n > kMaxPathEntry)
            return std::nullopt;
        path.append(int(n));
    }
    return path;
}

} // namespace PVLLegacyDrag

// ---- cells

namespace PVLLegacyCells {

QImage dummyPicture()
{
    static const QImage picture = [] {
        QImage named = PVLImageHelpers::imageNamed(QStringLiteral("dummypic.png"));
        if (!named.isNull())
            return named;
        QImage drawn(16, 16, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::lightGray);
        return drawn;
    }();
    return picture;
}

QImage triggerPicture(const Gesture* row)
{
    const QImage picture = PVLTriggerCellView::pictureForTrigger(row, {});
    return picture.isNull() ? dummyPicture() : picture;
}

// Fills the icon column of rows that show no icon, so that they too return a picture rather than
// text.
QImage transparentPicture()
{
    static const QImage picture = [] {
        QImage drawn(16, 16, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        return drawn;
    }();
    return picture;
}

// A drawing row is as high as its preview from the start: the table sizes a row when it
// first shows it, and a preview that comes later (the drawing recorded) would otherwise
// be drawn over the rows around it.
QImage emptyDrawingPreview()
{
    QImage image(60, 50, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Gives a null image when the row has no drawing that can be shown; objectValue then puts an empty
// image of the same size in its place.
QImage drawingPreview(const Gesture* row)
{
    const Trait* trait = row ? row->trait() : nullptr;
    if (!trait || trait->bezierPath().isEmpty())
        return {};
    static const int pathTypeId = qRegisterMetaType<QPainterPath>();
    Q_UNUSED(pathTypeId);
    bool ok = false;
    const QVariant root = pvl::Archive::unarchiveObjectWithData(trait->bezierPath(), &ok);
    // Only a list of paths has a preview; a single archived path shows none.
    if (!ok || root.metaType() != QMetaType::fromType<QVariantList>())
        return {};
    const QVariantList list = root.toList();
    if (list.isEmpty() || list.first().metaType() != QMetaType::fromType<QPainterPath>())
        return {};
    // Only the first path of the list is drawn.
    const QPainterPath scaled = PVLBezierPathHelpers::scale(list.first().value<QPainterPath>(), 0.08f);
    if (scaled.isEmpty())
        return {};
    QImage image = emptyDrawingPreview();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(PVLDrawingArchive::colorForKey(QStringLiteral("PVLDrawingStrokeColor"), Qt::red), 1));
    painter.drawPath(scaled);
    return image;
}

// Picture columns give a QImage and the others a string. The tab model goes by that type to choose
// between decoration and text, so a new column must keep to it.
QVariant objectValue(const Gesture* row, const QString& column)
{
    static const QStringList descriptions{QStringLiteral("mmgesture"),      QStringLiteral("tpgesture"),
                                          QStringLiteral("artrigger"),      QStringLiteral("leapgesture"),
                                          QStringLiteral("drawinggesture"), QStringLiteral("siriRemoteGesture"),
                                          QStringLiteral("nmgesture"),      QStringLiteral("remoteAction"),
                                          QStringLiteral("touchBarAction"), QStringLiteral("Shortcut")};
    // A deleted row can still be asked for while a table repaints; it gives empty text, and its
    // attributes aren't read.
    if (!row || row->isDeleted())
        return QString();
    if (column == QLatin1String("icon")) {
        const qint64 type = row->gestureType();
        // A row of type 646 shows a transparent icon at any level. An attached row does so too,
        // unless it has one of the two Touch Bar types: type 629 under a parent goes on to its own
        // icon.
        const bool onBarSwipe = type >= 644 && type <= 649;
        if (onBarSwipe || (row->parent() && type != kTouchBarButtonType && type != kTouchBarWidgetType))
            return transparentPicture();
        const QImage icon = QImage::fromData(row->icondata());
        // The row's stored icon wins; the picture for its trigger type is used only when there is
        // none or it can't be read.
        return icon.isNull() ? triggerPicture(row) : icon;
    }
    if (descriptions.contains(column))
        return pvl::PVLData::gestureDescriptionForGesture(row);
    if (column == QLatin1String("drawinggestureicon")) {
        const QImage preview = drawingPreview(row);
        return preview.isNull() ? emptyDrawingPreview() : preview;
    }
    if (column == QLatin1String("action") || column == QLatin1String("actionsr"))
        return pvl::PVLData::actionNameForGesture(row);
    return QString();
}

// Tab 8 gives icon, drawinggestureicon, drawinggesture, action; tab 9 ends in actionsr instead of
// action. An index outside the tabs gives an empty list. The names stand in tab order, and
// objectValue, isNameColumn and layOutColumns depend on these names and positions.
QStringList columnsForTab(int tab)
{
    static const char* const triggerColumn[PVLLegacyTabs::kCount] = {
        "mmgesture",   "tpgesture", "Shortcut",       "nmgesture",         "artrigger",     "remoteAction",
        "leapgesture", "artrigger", "drawinggesture", "siriRemoteGesture", "touchBarAction"};
    if (tab < 0 || tab >= PVLLegacyTabs::kCount)
        return {};
    QStringList columns{QStringLiteral("icon")};
    if (tab == 8)
        columns << QStringLiteral("drawinggestureicon");
    columns << QLatin1String(triggerColumn[tab]) << (tab == 9 ? QStringLiteral("actionsr") : QStringLiteral("action"));
    return columns;
}

} // namespace PVLLegacyCells

// ---- the tab model

PVLLegacyTabModel::PVLLegacyTabModel(OTTreeController* controller, const QStringList& columns, QObject* parent)
    : QIdentityProxyModel(parent), m_controller(controller), m_columns(columns)
{
    setSourceModel(controller);
}

// The column is dropped on the way: all cells of a proxy row lead to the one controller node
// behind it.
QModelIndex PVLLegacyTabModel::mapToSource(const QModelIndex& proxy) const
{
    if (!proxy.isValid() || !m_controller)
        return {};
    // The proxy's indexes carry the controller's node pointers; the path leads back.
    return m_controller->indexForIndexPath(
        m_controller->indexPathForIndex(createIndex(proxy.row(), 0, proxy.internalPointer())));
}

QModelIndex PVLLegacyTabModel::mapFromSource(const QModelIndex& source) const
{
    if (!source.isValid())
        return {};
    return createIndex(source.row(), source.column(), source.internalPointer());
}

QModelIndex PVLLegacyTabModel::index(int row, int column, const QModelIndex& parent) const
{
    // As usual for Qt trees, children hang under column 0 only; a parent index in another column
    // has none. rowCount and columnCount keep the same rule.
    if (!m_controller || column < 0 || column >= m_columns.size() || (parent.isValid() && parent.column() != 0))
        return {};
    // The controller is asked for column 0 and the wanted column is put on afterwards. This is how
    // the proxy offers more columns than its source.
    const QModelIndex source = m_controller->index(row, 0, mapToSource(parent));
    return source.isValid() ? createIndex(row, column, source.internalPointer()) : QModelIndex();
}

QModelIndex PVLLegacyTabModel::parent(const QModelIndex& child) const
{
    return child.isValid() && m_controller ? mapFromSource(m_controller->parent(mapToSource(child))) : QModelIndex();
}

// Goes through index() rather than the base class, which would ask the controller for a column it
// may not have.
QModelIndex PVLLegacyTabModel::sibling(int row, int column, const QModelIndex& idx) const
{
    return idx.isValid() ? index(row, column, parent(idx)) : QModelIndex();
}

int PVLLegacyTabModel::rowCount(const QModelIndex& parent) const
{
    if (!m_controller || (parent.isValid() && parent.column() != 0))
        return 0;
    return m_controller->rowCount(mapToSource(parent));
}

int PVLLegacyTabModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() && parent.column() != 0 ? 0 : int(m_columns.size());
}

bool PVLLegacyTabModel::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

QVariant PVLLegacyTabModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_controller)
        return {};
    // Fetched through the controller at each call, so a cell shows the row's present values;
    // nothing is cached here.
    const QVariant object = m_controller->data(mapToSource(index), OTTreeController::RepresentedObjectRole);
    if (role == OTTreeController::RepresentedObjectRole)
        return object;
    if (role == Qt::EditRole) {
        const Gesture* row = rowOf(object);
        // The editor starts with the stored name, not with the description text the cell displays.
        // Other columns give nothing to edit.
        return row && isNameColumn(m_columns.value(index.column())) ? QVariant(row->desc()) : QVariant();
    }
    if (role != Qt::DisplayRole && role != Qt::DecorationRole)
        return {};
    const QVariant value = PVLLegacyCells::objectValue(rowOf(object), m_columns.value(index.column()));
    // A value is given out under one role only: pictures as decoration, text for display.
    // Otherwise a cell would offer its picture as text as well.
    const bool picture = value.metaType() == QMetaType::fromType<QImage>();
    if (role == Qt::DecorationRole)
        return picture ? value : QVariant();
    return picture ? QVariant() : value;
}

QVariant PVLLegacyTabModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
        return m_columns.at(section);
    return {};
}

bool PVLLegacyTabModel::isNameColumn(const QString& column)
{
    return column == QLatin1String("touchBarAction") || column == QLatin1String("remoteAction");
}

Qt::ItemFlags PVLLegacyTabModel::flags(const QModelIndex& index) const
{
    // The invalid index stands for the top level, which must accept drops so that a row can be
    // placed between top-level rows.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    if (isNameColumn(m_columns.value(index.column())))
        f |= Qt::ItemIsEditable;
    return f;
}

bool PVLLegacyTabModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !m_controller || !isNameColumn(m_columns.value(index.column())))
        return false;
    auto* row =
        const_cast<Gesture*>(rowOf(m_controller->data(mapToSource(index), OTTreeController::RepresentedObjectRole)));
    if (!row)
        return false;
    const QString name = value.toString();
    // An unchanged name counts as success but skips the callback, so leaving the editor without a
    // change causes no save and no push to the bar or phones.
    if (row->desc() == name)
        return true;
    row->setDesc(name);
    // The views hear of the new name before the callback passes it on and saves.
    emit dataChanged(index, index);
    if (nameEdited)
        nameEdited();
    return true;
}

QStringList PVLLegacyTabModel::mimeTypes() const
{
    return {QLatin1String(PVLLegacyDrag::kType)};
}

QMimeData* PVLLegacyTabModel::mimeData(const QModelIndexList& indexes) const
{
    // One row is dragged, the first, even when several are selected.
    if (indexes.isEmpty() || !m_controller)
        return nullptr;
    auto* data = new QMimeData;
    // The drag holds the path in the controller's tree, not the row itself, so it means something
    // only as long as the tree keeps its order.
    data->setData(QLatin1String(PVLLegacyDrag::kType),
                  PVLLegacyDrag::encodePath(m_controller->indexPathForIndex(mapToSource(indexes.first()))));
    return data;
}

bool PVLLegacyTabModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                        const QModelIndex& parent) const
{
    // Without the callback that install() sets, no drop is accepted. Data that lacks the drag type
    // arrives as empty bytes, which decodePath refuses. A drop directly on a row comes with row
    // -1.
    if (!data || !validateDrop || !m_controller)
        return false;
    return validateDrop(data->data(QLatin1String(PVLLegacyDrag::kType)),
                        m_controller->indexPathForIndex(mapToSource(parent)), row) != Qt::IgnoreAction;
}

bool PVLLegacyTabModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                     const QModelIndex& parent)
{
    // Checked again at the drop itself, so that acceptDrop is not called for a drop the validation
    // refuses.
    if (!canDropMimeData(data, action, row, column, parent) || !acceptDrop)
        return false;
    return acceptDrop(data->data(QLatin1String(PVLLegacyDrag::kType)),
                      m_controller->indexPathForIndex(mapToSource(parent)), row);
}

// ---- the tables

PVLLegacyTriggerTables::PVLLegacyTriggerTables(WindowController& window) : QObject(&window), m_window(window) { }

PVLLegacyTriggerTables::~PVLLegacyTriggerTables()
{
    *m_alive = false;
}

PVLLegacyTabModel* PVLLegacyTriggerTables::model(int tab) const
{
    return tab >= 0 && tab < int(m_models.size()) ? m_models[size_t(tab)] : nullptr;
}

void PVLLegacyTriggerTables::layOutColumns(QTreeView* table, int tab)
{
    // The picture column holds the tree's indentation and a picture of kIconSide, drawn
    // at that size whatever size the stored icon has; the drawing preview keeps its own
    // size; the trigger column is wide enough for the trigger names; the action column
    // takes the rest.
    table->setItemDelegateForColumn(0, new PVLFixedIconDelegate(QSize(kIconSide, kIconSide), table));
    QHeaderView* header = table->header();
    header->setStretchLastSection(true);
    // Set before the columns are sized, since the header raises a smaller width to its minimum.
    header->setMinimumSectionSize(kIconSide);
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->resizeSection(0, table->indentation() + kIconSide + 2 * kIconMargin);
    // Position of the trigger column: 1 normally, 2 in tab 8, where the drawing preview comes
    // before it.
    int next = 1;
    if (tab == 8) {
        header->setSectionResizeMode(next, QHeaderView::Fixed);
        header->resizeSection(next++, kDrawingPreviewWidth);
    }
    header->setSectionResizeMode(next, QHeaderView::Interactive);
    header->resizeSection(next, kTriggerColumnWidth);
}

// The window's tables and controllers must exist by now; a tab that lacks either is skipped and
// gets no model. Within a tab the order counts, because columns and selection model exist only
// after setModel.
void PVLLegacyTriggerTables::install()
{
    for (int tab = 0; tab < PVLLegacyTabs::kCount; ++tab) {
        OTTreeController* controller = m_window.treeController(tab);
        QTreeView* table = m_window.tableView(tab);
        if (!controller || !table)
            continue;
        // Owned by the table. Its callbacks lead back into this object, which holds the rules for
        // drops and names.
        auto* model = new PVLLegacyTabModel(controller, PVLLegacyCells::columnsForTab(tab), table);
        model->validateDrop = [this](const QByteArray& data, const OTTreeController::IndexPath& parent, int child) {
            return validateTriggerDrop(data, parent, child);
        };
        model->acceptDrop = [this](const QByteArray& data, const OTTreeController::IndexPath& parent, int child) {
            return acceptTriggerDrop(data, parent, child);
        };
        // The name cells of Touch Bar items and remote actions are edited in place (F2 or
        // a click on the selected row); the name goes to the bar or the phones at once.
        model->nameEdited = [this, tab] {
            if (tab == kTouchBarNameTab)
                m_window.operations().performAction(QStringLiteral("touchbarActionNameChanged:"));
            else
                remoteActionNameChanged();
            if (PivolanAppDelegate* d = PivolanAppDelegate::shared())
                d->saveAction();
        };
        table->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
        m_models[size_t(tab)] = model;
        table->setModel(model);
        // Must follow setModel: the header has no sections to size before that.
        layOutColumns(table, tab);
        for (int column = 0; column < model->columns().size(); ++column)
            if (PVLLegacyTabModel::isNameColumn(model->columns().at(column)))
                table->setItemDelegateForColumn(column, new NameCellDelegate(table));
        table->setDragEnabled(true);
        table->setAcceptDrops(true);
        table->setDropIndicatorShown(true);
        table->setDragDropMode(QAbstractItemView::DragDrop);
        table->setDefaultDropAction(Qt::MoveAction);
        // Nothing keeps the pointer, as the table owns the guard.
        new TableGuard(table, m_window);
        // setModel gives the table a new selection model, so connecting earlier would listen to
        // the wrong one.
        connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this, tab] { selectionDidChange(tab); });
        if (tab == 8) {
            // The larger view of the selected drawing, filled by selectionDidChange; it is placed
            // in the layout of the table's parent if there is one.
            m_preview = new PVLScalingBezierPathView(table->parentWidget());
            m_preview->setObjectName(QStringLiteral("scalingBezierPathView"));
            m_preview->setMinimumHeight(80);
            if (QLayout* layout = table->parentWidget()->layout())
                layout->addWidget(m_preview);
        }
    }
    if (QListView* apps = m_window.appsTableView()) {
        apps->setAcceptDrops(true);
        m_appListDrops = new PVLTableDrops(apps, this);
        apps->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(apps, &QWidget::customContextMenuRequested, this, [this, apps](const QPoint& point) {
            QMenu menu(apps);
            // A click below the last app gives row -1, so fillAppListMenu has to cope with no row.
            // The trackpad menu further down works the same way.
            fillAppListMenu(&menu, apps->indexAt(point).row());
            menu.exec(apps->viewport()->mapToGlobal(point));
        });
    }
    if (QTreeView* trackpads = m_window.tableView(1)) {
        trackpads->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(trackpads, &QWidget::customContextMenuRequested, this, [this, trackpads](const QPoint& point) {
            QMenu menu(trackpads);
            fillTrackpadMenu(&menu, trackpads->indexAt(point).row());
            menu.exec(trackpads->viewport()->mapToGlobal(point));
        });
    }
}

// ---- drops onto trigger tables

namespace {

// Where the dragged node lands once it is taken out of its place: entries of the target
// after it among its siblings move up by one.
OTTreeController::IndexPath targetAfterDetaching(const OTTreeController::IndexPath& dragged,
                                                 OTTreeController::IndexPath target)
{
    // Dragging {2} to {5} gives {4}, because the rows after 2 close the gap. A deeper target
    // shifts as well: dragging {0} to {2, 1} gives {1, 1}. A target before the dragged row, or
    // under another parent, stays as it is.
    const int level = int(dragged.size()) - 1;
    if (target.size() > level && target.mid(0, level) == dragged.mid(0, level) && target[level] > dragged[level])
        --target[level];
    return target;
}

} // namespace

// Says yes only to a move between rows: a negative child index, meaning a drop on a row, is
// refused. The dragged path must lead to a trigger row in the controller that is visible now.
Qt::DropAction PVLLegacyTriggerTables::validateTriggerDrop(const QByteArray& data,
                                                           const OTTreeController::IndexPath& parent, int childIndex)
{
    OTTreeController* controller = m_window.currentlyVisibleController();
    const std::optional<OTTreeController::IndexPath> dragged = PVLLegacyDrag::decodePath(data);
    if (!controller || !dragged || childIndex < 0 || !rowOf(controller->objectAtArrangedObjectIndexPath(*dragged)))
        return Qt::IgnoreAction;
    // Never into itself or below itself.
    if (parent.size() >= dragged->size() && parent.mid(0, dragged->size()) == *dragged)
        return Qt::IgnoreAction;
    // An empty parent path means the top level and needs no row; any other must lead to a trigger
    // row.
    if (!parent.isEmpty() && !rowOf(controller->objectAtArrangedObjectIndexPath(parent)))
        return Qt::IgnoreAction;
    return Qt::MoveAction;
}

bool PVLLegacyTriggerTables::acceptTriggerDrop(const QByteArray& data, const OTTreeController::IndexPath& parent,
                                               int childIndex)
{
    if (validateTriggerDrop(data, parent, childIndex) == Qt::IgnoreAction)
        return false;
    OTTreeController* controller = m_window.currentlyVisibleController();
    // Taken out without a test, as the validation above has already decoded the same data.
    const OTTreeController::IndexPath dragged = *PVLLegacyDrag::decodePath(data);
    // Both rows are looked up before the move, because afterwards the same paths may lead to other
    // rows.
    auto* row = const_cast<Gesture*>(rowOf(controller->objectAtArrangedObjectIndexPath(dragged)));
    auto* newParent = const_cast<Gesture*>(rowOf(controller->objectAtArrangedObjectIndexPath(parent)));
    // The target is counted with the dragged row still in place, as the table reports it, and then
    // corrected for its removal.
    const OTTreeController::IndexPath target =
        targetAfterDetaching(dragged, parent + OTTreeController::IndexPath{childIndex});
    controller->moveNode(dragged, target);
    // The row's parent follows its place in the tree.
    if (row->parent() != newParent)
        row->setParent(newParent);
    // The changed order or nesting also has to reach the other side: tab 5 sends its rows to the
    // phones, tab 10 rebuilds the Touch Bar.
    if (controller == m_window.treeController(5))
        sendRemoteDictionary();
    if (controller == m_window.treeController(10))
        resetTouchBar();
    return true;
}

// ---- drops onto the app list

namespace {

// Web links among the addresses are left out; missing data or data without addresses gives an
// empty list, which both callers take as no file drop.
QStringList droppedFiles(const QMimeData* data)
{
    QStringList files;
    if (data && data->hasUrls())
        for (const QUrl& url : data->urls())
            if (url.isLocalFile())
                files << url.toLocalFile();
    return files;
}

} // namespace

Qt::DropAction PVLLegacyTriggerTables::validateDrop(const PVLDropInfo& drop)
{
    // A drop has to land on an app, not between two.
    if (!drop.data || drop.operation != PVLDropOperation::On)
        return Qt::IgnoreAction;
    // Files come first, even if the drag holds trigger data too. Their kind isn't tested here;
    // acceptDrop passes over those that make no app row.
    if (!droppedFiles(drop.data).isEmpty())
        return Qt::CopyAction;
    // Trigger drags of this window only; another program's data under the type is not read.
    const QWidget* list = m_window.appsTableView();
    if (!drop.data->hasFormat(QLatin1String(PVLLegacyDrag::kType)) ||
        PVLTriggerPasteboard::dragSource(drop.source, list) == PVLTriggerPasteboard::DragSource::OtherProgram)
        return Qt::IgnoreAction;
    // Only the form of the path is checked while hovering; whether it leads to a row is decided in
    // acceptDrop.
    return PVLLegacyDrag::decodePath(drop.data->data(QLatin1String(PVLLegacyDrag::kType))) ? Qt::CopyAction
                                                                                           : Qt::IgnoreAction;
}

bool PVLLegacyTriggerTables::acceptDrop(const PVLDropInfo& drop)
{
    PivolanAppDelegate* d = PivolanAppDelegate::shared();
    pvl::ObjectContext* context = d ? d->managedObjectContext() : nullptr;
    if (!context || validateDrop(drop) == Qt::IgnoreAction)
        return false;
    PVLPreferencesAppsController* apps = m_window.pvlAppController();
    const QStringList files = droppedFiles(drop.data);
    if (!files.isEmpty()) {
        bool added = false;
        for (const QString& path : files) {
            // A file that isn't an application is passed over without stopping the rest. Of three
            // files with one application, one app is added and the drop counts as accepted.
            if (!PVLLegacyTriggerCopy::insertAppForDroppedFile(*context, path))
                continue;
            added = true;
            apps->fetchAppsAndRemoveDuplicates();
            d->saveAction();
        }
        return added;
    }
    OTTreeController* controller = m_window.currentlyVisibleController();
    const std::optional<OTTreeController::IndexPath> path =
        PVLLegacyDrag::decodePath(drop.data->data(QLatin1String(PVLLegacyDrag::kType)));
    auto* row =
        controller && path ? const_cast<Gesture*>(rowOf(controller->objectAtArrangedObjectIndexPath(*path))) : nullptr;
    // The path may no longer lead to a row, and the drop row must be a valid index into the app
    // list before it is used below.
    if (!row || drop.row < 0 || drop.row >= apps->allApps().size())
        return false;
    // The dragged row stays where it is and the target app gets a copy. No parent is passed, so an
    // attached action is not copied under its old parent.
    return PVLLegacyTriggerCopy::copyGesture(row, {apps->allApps().at(drop.row)}) != nullptr;
}

QList<int> PVLLegacyTriggerTables::selectionForProposedSelection(const QList<int>& proposed, const QList<int>& current)
{
    // An empty proposal keeps the old selection: {} over {3} stays {3}, while {5} over {3} becomes
    // {5}.
    return proposed.isEmpty() ? current : proposed;
}

// ---- selection

std::pair<int, QString> PVLLegacyTriggerTables::keyboardTabForRow(const Gesture* row)
{
    // Only a key sequence row with recorded keys gets tab 1 and the title for changing it.
    // Otherwise a row with modifier keys gets tab 0, and the rest, a null row included, get the
    // tab stored in the user defaults.
    if (row && row->gestureType() == kKeySequenceType && row->keySequence() &&
        !row->keySequence()->downKeys().isEmpty())
        return {1, QStringLiteral("Change Key Sequence")};
    const int tab = row && row->modifierKeys() > 0
        ? 0
        : int(pvl::UserDefaults::standard().integerForKey(QStringLiteral("PVLSelectedKeyboardTabIndex")));
    return {tab, QStringLiteral("Record New Key Sequence")};
}

// Acts on tabs 2 and 8 only. When nothing is selected, the keyboard tab, its title and the preview
// keep their last values.
void PVLLegacyTriggerTables::selectionDidChange(int tab)
{
    const OTTreeController::IndexPath path = selectedPath(tab);
    OTTreeController* controller = m_window.treeController(tab);
    const Gesture* row =
        controller && !path.isEmpty() ? rowOf(controller->objectAtArrangedObjectIndexPath(path)) : nullptr;
    if (tab == 2 && row)
        std::tie(m_keyboardTabIndex, m_recordKeySequenceTitle) = keyboardTabForRow(row);
    if (tab == 8 && row && m_preview && row->gestureType() == kDrawingType && row->trait() &&
        !row->trait()->bezierPath().isEmpty()) {
        // The stored drawing is read before the view is touched, so data that can't be read
        // doesn't replace what is shown.
        if (const auto paths = PVLDrawingArchive::pathsFromData(row->trait()->bezierPath()))
            m_preview->setBezierPath(paths->first());
    }
}

OTTreeController::IndexPath PVLLegacyTriggerTables::selectedPath(int tab) const
{
    QTreeView* table = m_window.tableView(tab);
    PVLLegacyTabModel* m = model(tab);
    if (!table || !m || !table->selectionModel())
        return {};
    // selectedRows gives one index per row, in column 0. With several rows selected the first
    // counts, and an empty path means that none is selected.
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    return rows.isEmpty() ? OTTreeController::IndexPath()
                          : m->controller()->indexPathForIndex(m->mapToSource(rows.first()));
}

// Looks the row up by path at each call and keeps no pointer, so a changed tree can't leave an old
// row behind. Null means no selection.
Gesture* PVLLegacyTriggerTables::selectedRow(int tab) const
{
    OTTreeController* controller = m_window.treeController(tab);
    const OTTreeController::IndexPath path = selectedPath(tab);
    return controller && !path.isEmpty()
        ? const_cast<Gesture*>(rowOf(controller->objectAtArrangedObjectIndexPath(path)))
        : nullptr;
}

const Gesture* PVLLegacyTriggerTables::selectedGesture(int tab) const
{
    return selectedRow(tab);
}

// Rows are compared by address, so a copy with equal attributes doesn't match. If the row isn't in
// this tab, the result is false and the selection stays as it was.
bool PVLLegacyTriggerTables::selectGesture(int tab, const Gesture* row)
{
    OTTreeController* controller = m_window.treeController(tab);
    if (!controller || !row)
        return false;
    // Depth first through the tab's rows and their attached actions.
    QList<QModelIndex> pending{QModelIndex()};
    while (!pending.isEmpty()) {
        const QModelIndex parent = pending.takeFirst();
        for (int r = 0; r < controller->rowCount(parent); ++r) {
            const QModelIndex index = controller->index(r, 0, parent);
            if (rowOf(controller->data(index, OTTreeController::RepresentedObjectRole)) == row) {
                // An attached action lies under its parent, which is opened first so that the row
                // can be seen once selected.
                if (QTreeView* table = m_window.tableView(tab); table && parent.isValid())
                    if (PVLLegacyTabModel* m = model(tab))
                        table->expand(m->mapFromSource(parent));
                selectPath(tab, controller->indexPathForIndex(index));
                return true;
            }
            // Remembered so that its attached actions are searched later; a row without any adds
            // nothing to the search.
            pending << index;
        }
    }
    return false;
}

void PVLLegacyTriggerTables::selectPath(int tab, const OTTreeController::IndexPath& path)
{
    QTreeView* table = m_window.tableView(tab);
    PVLLegacyTabModel* m = model(tab);
    if (!table || !m)
        return;
    const QModelIndex index = m->mapFromSource(m->controller()->indexForIndexPath(path));
    // A path that no longer leads to a row leaves selection and scroll position alone.
    if (!index.isValid())
        return;
    // The change of selection runs selectionDidChange through the connection made in install(), so
    // the details of the tab follow without a further call.
    PVLControlHelpers::selectOnly(*table, index);
    table->scrollTo(index);
}
