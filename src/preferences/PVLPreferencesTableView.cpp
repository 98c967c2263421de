/*
 * Implements the list table on top of QTableView: each event handler does its own bookkeeping and
 * then mostly hands the event on to the base class. Mouse presses and key releases stamp the click
 * time, and a press also asks for pending forms to be saved before the selection moves. Double
 * actions and the arrow key refresh reach the list controller through Qt's meta-object by slot
 * name, so the table needs no knowledge of the controller's class.
 */
#include "preferences/PVLPreferencesTableView.h"

#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "preferences/PVLNewPreferencesWindow.h"
#include "preferences/PVLPreferencesNotifications.h"
#include "preferences/PVLRootPreferencesWC.h"

#include <algorithm>

#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>

namespace {

// The list controller's slot of that name, when it has one.
QMetaMethod slotOf(const QObject* o, const QByteArray& name)
{
    if (!o || name.isEmpty())
        return {};
    // Only methods known to the meta-object are found, so a plain member function that is neither
    // a slot nor invokable counts as missing.
    const int index = o->metaObject()->indexOfMethod(QMetaObject::normalizedSignature(name + "()"));
    return index < 0 ? QMetaMethod() : o->metaObject()->method(index);
}

} // namespace

PVLPreferencesTableView::PVLPreferencesTableView(QWidget* parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
}

void PVLPreferencesTableView::setDrawDivider(bool on)
{
    m_drawDivider = on;
    viewport()->update();
}

void PVLPreferencesTableView::paintEvent(QPaintEvent* event)
{
    // The cells are painted first, so that the divider lies over them.
    QTableView::paintEvent(event);
    if (!m_drawDivider)
        return;
    // Dark tables take the selection colour, light ones the accent colour lightened.
    const bool dark = palette().color(QPalette::Base).lightness() < 128;
    QColor color = palette().color(QPalette::Highlight);
    if (!dark)
        color = color.lighter(160);
    QPainter p(viewport());
    p.setPen(QPen(color, 2));
    // QRect::right() is left plus width minus one: in a viewport 200 wide it is 199, the line is
    // centred on x = 200, and only the inner half of the 2 wide pen falls inside the viewport.
    const QRect r = viewport()->rect();
    p.drawLine(QPointF(r.right() + 1, r.top()), QPointF(r.right() + 1, r.bottom() + 1));
}

void PVLPreferencesTableView::mousePressEvent(QMouseEvent* event)
{
    // Stored before the base class handles the press, so code that runs on the resulting selection
    // change already sees this click.
    m_lastClickTime = pvl::clock().absoluteTime();
    m_lastClickPosition = event->scenePosition();
    // A pending form is saved before the selection changes.
    pvl::NotificationCenter::defaultCenter().post(QLatin1String(PVLPreferencesNotifications::kSaveFormIfNecessary));
    // A click in the app table sets the level to 0, for which the root's addNew() does nothing.
    if (objectName() == QLatin1String("apptv"))
        if (PVLRootPreferencesWC* root = PVLNewPreferencesWindow::rootOf(this))
            root->setLastSelectedTableViewLevel(0);
    QTableView::mousePressEvent(event);
}

bool PVLPreferencesTableView::performDoubleAction()
{
    // The delegate is held weakly: once it is destroyed the pointer is null, the lookup gives an
    // invalid method and the result is false.
    const QMetaMethod m = slotOf(m_listDelegate, m_doubleAction);
    return m.isValid() && m.invoke(m_listDelegate.data(), Qt::DirectConnection);
}

void PVLPreferencesTableView::keyPressEvent(QKeyEvent* event)
{
    if (!event->isAutoRepeat() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Space)) {
        // Consumed even without a delegate: Return and Space never edit a row here.
        performDoubleAction();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void PVLPreferencesTableView::keyReleaseEvent(QKeyEvent* event)
{
    // A held key sends repeated releases; skipping them leaves one refresh, when the key is really
    // let go.
    if (!event->isAutoRepeat()) {
        m_lastClickTime = pvl::clock().absoluteTime();
        if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) {
            const QMetaMethod m = slotOf(m_listDelegate, "forceUpdateOnKeyUp");
            if (m.isValid())
                m.invoke(m_listDelegate.data(), Qt::DirectConnection);
        }
    }
    QTableView::keyReleaseEvent(event);
}

QMenu* PVLPreferencesTableView::menuForEvent(const QPoint& pos)
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return nullptr;
    // A row inside a multiple selection keeps that selection, so the menu can act on all of it.
    if (selectionModel() && !selectionModel()->isRowSelected(index.row(), index.parent()))
        selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return m_menu;
}

void PVLPreferencesTableView::contextMenuEvent(QContextMenuEvent* event)
{
    if (QMenu* menu = menuForEvent(viewport()->mapFrom(this, event->pos())))
        menu->popup(event->globalPos());
    event->accept();
}

QList<int> PVLPreferencesTableView::selectedRowNumbers() const
{
    QList<int> rows;
    if (selectionModel())
        for (const QModelIndex& i : selectionModel()->selectedRows())
            rows << i.row();
    // The selection model promises no row order; it can follow the order in which rows were
    // selected.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void PVLPreferencesTableView::selectRowNumbers(const QList<int>& rows, const std::function<bool(int)>& selectable)
{
    if (!model() || !selectionModel())
        return;
    QItemSelection selection;
    QModelIndex last;
    for (int row : rows) {
        // With three rows, the request {-1, 2, 5} selects row 2 alone.
        if (row < 0 || row >= model()->rowCount() || (selectable && !selectable(row)))
            continue;
        last = model()->index(row, 0);
        selection.select(last, last);
    }
    // The rows are applied in one call, so the selection changes once instead of row by row. An
    // empty list clears the selection.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // NoUpdate moves the current row without disturbing the selection just made.
    if (last.isValid())
        selectionModel()->setCurrentIndex(last, QItemSelectionModel::NoUpdate);
}
