#include "preferences/PVLTableDrops.h"
#include "platform/core/NotificationCenter.h"
#include "preferences/PVLPreferencesNotifications.h"

#include "platform/core/Clock.h"
#include "preferences/PVLLevel1VC.h"
#include "preferences/PVLPreferencesTableView.h"
#include "preferences/PVLRootPreferencesWC.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTableView>
#include <QTreeView>

namespace {

// The line or frame that shows where a drop would land.
class DropIndicator : public QWidget
{
public:
    explicit DropIndicator(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }
    bool frame = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        if (frame)
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
        else
            p.drawLine(QPointF(0, height() / 2.0), QPointF(width(), height() / 2.0));
    }
};

// Whether a point of a tree's viewport is on the disclosure triangle of a row that has
// rows under it: there the tree opens or closes the row, the press is not one on the row.
bool onDisclosureTriangle(const QAbstractItemView* table, const QPoint& p)
{
    const auto* tree = qobject_cast<const QTreeView*>(table);
    const QModelIndex index = tree ? tree->indexAt(p) : QModelIndex();
    if (!index.isValid() || !tree->model()->hasChildren(index.siblingAtColumn(0)))
        return false;
    const int treeColumn = tree->treePosition() >= 0 ? tree->treePosition() : tree->header()->logicalIndex(0);
    const QRect cell = tree->visualRect(index.siblingAtColumn(treeColumn));
    return QRect(cell.left() - tree->indentation(), cell.top(), tree->indentation(), cell.height()).contains(p);
}

// Rows as the user sees them: a table's rows, a tree's visible rows from the top.
int rowCountOf(const QAbstractItemView* table)
{
    if (!table || !table->model())
        return 0;
    const auto* tree = qobject_cast<const QTreeView*>(table);
    if (!tree)
        return table->model()->rowCount();
    int n = 0;
    for (QModelIndex i = tree->model()->index(0, 0); i.isValid(); i = tree->indexBelow(i))
        ++n;
    return n;
}

int rowOf(const QAbstractItemView* table, const QModelIndex& index)
{
    const auto* tree = qobject_cast<const QTreeView*>(table);
    if (!tree || !index.isValid())
        return index.row();
    int n = 0;
    for (QModelIndex i = tree->model()->index(0, 0); i.isValid(); i = tree->indexBelow(i), ++n)
        if (i == index.siblingAtColumn(0))
            return n;
    return -1;
}

QModelIndex indexOfRow(const QAbstractItemView* table, int row)
{
    const auto* tree = qobject_cast<const QTreeView*>(table);
    if (!tree)
        return table->model()->index(row, 0);
    QModelIndex i = row >= 0 ? tree->model()->index(0, 0) : QModelIndex();
    for (int n = 0; n < row && i.isValid(); ++n)
        i = tree->indexBelow(i);
    return i;
}

} // namespace

PVLTableDrops::PVLTableDrops(QAbstractItemView* table, PVLTableDropHandler* handler)
    : QObject(table), m_table(table), m_handler(handler)
{
    table->setAcceptDrops(true);
    table->viewport()->setAcceptDrops(true);
    table->setDragEnabled(false); // drags start here, not in the view's own code
    table->viewport()->installEventFilter(this);
    m_indicator = new DropIndicator(table->viewport());
}

PVLTableDrops::~PVLTableDrops() = default;

std::pair<int, PVLDropOperation> PVLTableDrops::proposalAt(const QAbstractItemView* table, const QPoint& point)
{
    const QModelIndex index = table->indexAt(point);
    if (!index.isValid())
        return {rowCountOf(table), PVLDropOperation::Above};
    const QRect r = table->visualRect(index);
    const int quarter = std::max(1, r.height() / 4);
    const int row = rowOf(table, index);
    if (point.y() < r.top() + quarter)
        return {row, PVLDropOperation::Above};
    if (point.y() >= r.bottom() - quarter)
        return {row + 1, PVLDropOperation::Above};
    return {row, PVLDropOperation::On};
}

std::pair<PVLDropInfo, Qt::DropAction> PVLTableDrops::validatedDropAt(const QMimeData* data, const QObject* source,
                                                                      const QPoint& point,
                                                                      Qt::KeyboardModifiers modifiers) const
{
    PVLDropInfo drop;
    drop.data = data;
    drop.source = source;
    drop.modifiers = modifiers;
    if (!m_table || !m_handler)
        return {drop, Qt::IgnoreAction};
    std::tie(drop.row, drop.operation) = proposalAt(m_table, point);
    Qt::DropAction action = m_handler->validateDrop(drop);
    if (action == Qt::IgnoreAction && drop.operation == PVLDropOperation::On) {
        const QRect r = m_table->visualRect(indexOfRow(m_table, drop.row));
        drop.operation = PVLDropOperation::Above;
        if (point.y() >= r.center().y())
            drop.row += 1;
        action = m_handler->validateDrop(drop);
    }
    return {drop, action};
}

void PVLTableDrops::showIndicator(const PVLDropInfo* drop)
{
    auto* indicator = static_cast<DropIndicator*>(m_indicator);
    if (!drop || !m_table) {
        indicator->hide();
        return;
    }
    const int rows = rowCountOf(m_table);
    const int width = m_table->viewport()->width();
    if (drop->operation == PVLDropOperation::On) {
        indicator->frame = true;
        indicator->setGeometry(m_table->visualRect(indexOfRow(m_table, drop->row))
                                   .adjusted(0, 0, 0, 0)
                                   .intersected(QRect(0, 0, width, m_table->viewport()->height())));
    } else {
        int y = 0;
        if (rows > 0 && drop->row < rows)
            y = m_table->visualRect(indexOfRow(m_table, drop->row)).top();
        else if (rows > 0)
            y = m_table->visualRect(indexOfRow(m_table, rows - 1)).bottom() + 1;
        indicator->frame = false;
        indicator->setGeometry(0, y - 2, width, 4);
    }
    indicator->show();
    indicator->raise();
    indicator->update();
}

void PVLTableDrops::handleDrag(QDropEvent* event, bool drop)
{
    const auto [info, action] =
        validatedDropAt(event->mimeData(), event->source(), event->position().toPoint(), event->modifiers());
    if (action == Qt::IgnoreAction) {
        showIndicator(nullptr);
        event->ignore();
        return;
    }
    event->setDropAction(action);
    if (!drop) {
        showIndicator(&info);
        event->accept();
        return;
    }
    showIndicator(nullptr);
    if (m_handler->acceptDrop(info))
        event->accept();
    else
        event->ignore();
}

void PVLTableDrops::startDrag()
{
    if (!m_table || !m_handler || m_dragging)
        return;
    QList<int> rows;
    for (const QModelIndex& i : m_table->selectionModel()->selectedRows())
        rows << rowOf(m_table, i);
    std::sort(rows.begin(), rows.end());
    if (rows.isEmpty())
        return;
    QMimeData* data = m_handler->dragDataForRows(rows);
    if (!data)
        return;
    m_dragging = true;
    QPointer<QAbstractItemView> table = m_table;
    auto* drag = new QDrag(table);
    drag->setMimeData(data);
    const QRect first = table->visualRect(indexOfRow(table, rows.first()));
    if (!first.isEmpty()) {
        QPixmap picture = table->viewport()->grab(first);
        drag->setPixmap(picture);
        drag->setHotSpot(QPoint(picture.width() / 2, picture.height() / 2));
    }
    const Qt::DropAction result = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    if (!table)
        return;
    m_dragging = false;
    m_handler->draggingSessionEnded(result);
}

bool PVLTableDrops::eventFilter(QObject* watched, QEvent* event)
{
    // Only the mouse and drag events are looked at. The viewport also gets events while
    // the table is being destroyed (it hides and loses its children), when the table may
    // no longer be touched.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
        break;
    default:
        return QObject::eventFilter(watched, event);
    }
    if (!m_table || watched != m_table->viewport())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        m_pressPoint = e->position().toPoint();
        const QModelIndex index = m_table->indexAt(m_pressPoint);
        m_pressOnRow = e->button() == Qt::LeftButton && index.isValid() &&
            !(e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) &&
            !onDisclosureTriangle(m_table, m_pressPoint);
        m_pressOnSelection = m_pressOnRow && m_table->selectionModel()->isRowSelected(index.row(), index.parent());
        if (!m_pressOnSelection)
            break;
        // A press on the selection keeps it, so that all its rows can be dragged; the
        // release without a drag selects the pressed row alone, as a click does. The
        // table does not see this press, so a pending form is saved here, as the
        // table's own press saves it.
        pvl::NotificationCenter::defaultCenter().post(QLatin1String(PVLPreferencesNotifications::kSaveFormIfNecessary));
        if (auto* list = qobject_cast<PVLPreferencesTableView*>(m_table))
            list->setLastClickTime(pvl::clock().absoluteTime());
        m_table->setFocus(Qt::MouseFocusReason);
        return true;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (!(e->buttons() & Qt::LeftButton) || !m_pressOnRow) {
            m_pressOnRow = m_pressOnSelection = false;
            break;
        }
        // A press on a row drags the selection instead of selecting a range.
        if ((e->position().toPoint() - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
            return true;
        m_pressOnRow = m_pressOnSelection = false;
        startDrag();
        return true;
    }
    case QEvent::MouseButtonRelease:
        m_pressOnRow = false;
        if (m_pressOnSelection) {
            m_pressOnSelection = false;
            const QModelIndex index = m_table->indexAt(m_pressPoint);
            if (index.isValid()) {
                m_table->selectionModel()->select(index,
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                m_table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            }
            return true;
        }
        break;
    case QEvent::DragEnter: {
        m_handler->draggingEntered();
        auto* enter = static_cast<QDragEnterEvent*>(event);
        handleDrag(enter, false);
        // The place where a drag enters may take nothing (the edge of a row, the space
        // below the last one) while a place further on does. An ignored enter would keep
        // the moves that follow away from the table, so the enter is always taken and
        // every move answers for its own place.
        if (!enter->isAccepted())
            enter->acceptProposedAction();
        return true;
    }
    case QEvent::DragMove:
        handleDrag(static_cast<QDropEvent*>(event), false);
        return true;
    case QEvent::DragLeave:
        showIndicator(nullptr);
        return true;
    case QEvent::Drop:
        handleDrag(static_cast<QDropEvent*>(event), true);
        return true;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

namespace PVLDropSources {

bool isActionTable(const PVLRootPreferencesWC* root, const QObject* source)
{
    const auto* actions = root && source
        ? dynamic_cast<const PVLActionListUpdates*>(root->columnController(QStringLiteral("PVLLevel3VC")))
        : nullptr;
    return actions && source == actions->actionsTableView();
}

bool isAppListTable(const PVLRootPreferencesWC* root, const QObject* source)
{
    const QObject* apps = root && source ? root->columnController(QStringLiteral("PVLAppListVC")) : nullptr;
    return apps && source == apps->findChild<PVLPreferencesTableView*>();
}

} // namespace PVLDropSources
