/*
 * Shows the trigger tree and turns mouse and key input into row and column reports for a delegate.
 * A filter on the viewport records where a press landed, and the release reports it as a click or
 * double click; the arrow keys move the same recorded column and report after a delay. Painting is
 * split in two: the view fills the row background, then the cell delegate paints each cell over it
 * from a description that cellFor() builds out of the trigger. Row numbers here count the rows as
 * displayed, top to bottom across all levels, unlike the model's rows, which count within one
 * parent.
 */
#include "preferences/PVLOutlineView.h"

#include "app/ui/PVLImageHelpers.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/Preset.h"
#include "model/Trait.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/Clock.h"
#include "preferences/PVLNewPreferencesWindow.h"
#include "preferences/PVLOutlineModel.h"
#include "preferences/PVLRootPreferencesWC.h"
#include "preferences/PVLTriggerCellView.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>

namespace {

using namespace PVLOutlineKinds;

constexpr qint64 kTouchBarClass = 12;
constexpr qint64 kRemoteAppClass = 7;
constexpr qint64 kKeyboardClass = 9;

PVLRootPreferencesWC* rootOfView(const QWidget* view)
{
    return PVLNewPreferencesWindow::rootOf(view);
}

// The colour a cell's stripe lightens to behind the icon (highlight level 0.6).
QColor highlighted(const QColor& c, double level)
{
    // Moves each channel the given share of the way to white and keeps alpha. At level 0.6 a red
    // of 0.70 becomes 0.70 + 0.30 * 0.6 = 0.88, while a blue of 1.0 stays.
    return QColor::fromRgbF(float(c.redF() + (1 - c.redF()) * level), float(c.greenF() + (1 - c.greenF()) * level),
                            float(c.blueF() + (1 - c.blueF()) * level), float(c.alphaF()));
}

// The selected-control colours of the light appearance.
const QColor kSelectedControl = QColor::fromRgbF(0.70f, 0.84f, 1.0f);
const QColor kSecondarySelectedControl = QColor::fromRgbF(0.86f, 0.86f, 0.86f);

} // namespace

// ---- view

PVLOutlineView::PVLOutlineView(QWidget* parent) : QTreeView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Double clicks are reported to the delegate, so the tree must not also expand or collapse the
    // row on them.
    setExpandsOnDoubleClick(false);
    // Lets the tree measure one row for all; this holds because the cell delegate's sizeHint()
    // gives the same height for each index.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setHeaderHidden(true);
    setFrameShape(QFrame::NoFrame);
    setIndentation(16);
    // Mouse events arrive at the viewport, not at the view itself, so the filter has to sit there.
    viewport()->installEventFilter(this);
}

void PVLOutlineView::takeClickTracking()
{
    // Qt runs the filter installed last first. Installing it anew puts this one ahead of filters
    // added to the viewport since, so it sees presses before they do.
    viewport()->removeEventFilter(this);
    viewport()->installEventFilter(this);
}

int PVLOutlineView::numberOfRows() const
{
    // Walks the rows as displayed, so rows under a collapsed parent are not counted. The cost
    // grows with the number of rows.
    int n = 0;
    for (QModelIndex i = model() ? model()->index(0, 0) : QModelIndex(); i.isValid(); i = indexBelow(i))
        ++n;
    return n;
}

int PVLOutlineView::rowForIndex(const QModelIndex& index) const
{
    if (!index.isValid() || !model())
        return -1;
    // The walk below starts in column 0 and stays there, so an index from another column would
    // never match without this step.
    const QModelIndex target = index.siblingAtColumn(0);
    int n = 0;
    for (QModelIndex i = model()->index(0, 0); i.isValid(); i = indexBelow(i), ++n)
        if (i == target)
            return n;
    return -1;
}

QModelIndex PVLOutlineView::indexForRow(int row) const
{
    if (row < 0 || !model())
        return {};
    QModelIndex i = model()->index(0, 0);
    // A row past the end runs the walk into an invalid index, which is then returned.
    for (int n = 0; n < row && i.isValid(); ++n)
        i = indexBelow(i);
    return i;
}

int PVLOutlineView::rowAtPoint(const QPoint& p) const
{
    // A point below the last row has no index and gives -1.
    return rowForIndex(indexAt(p));
}

int PVLOutlineView::columnAtPoint(const QPoint& p) const
{
    // Works from the horizontal position alone, so a point below the rows still has a column; to
    // the side of all columns it is -1.
    const int column = header()->logicalIndexAt(p.x());
    return column;
}

QList<int> PVLOutlineView::selectedRowNumbers() const
{
    QList<int> rows;
    if (!selectionModel() || !model())
        return rows;
    // The numbers come out ascending, because the walk goes from top to bottom.
    int n = 0;
    for (QModelIndex i = model()->index(0, 0); i.isValid(); i = indexBelow(i), ++n)
        if (selectionModel()->isSelected(i))
            rows << n;
    return rows;
}

void PVLOutlineView::selectRowNumbers(const QList<int>& rows)
{
    if (!selectionModel() || !model())
        return;
    // The ranges are collected and applied in one call, so the selection changes once and not row
    // by row. Numbers without a displayed row are ignored, and an empty list clears the selection.
    QItemSelection selection;
    QModelIndex last;
    int n = 0;
    for (QModelIndex i = model()->index(0, 0); i.isValid(); i = indexBelow(i), ++n)
        if (rows.contains(n)) {
            // Spans from the first to the last column, so that the whole row is selected.
            selection.select(i, i.siblingAtColumn(model()->columnCount(i.parent()) - 1));
            last = i;
        }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Moves the current index to the lowest selected row, where the keyboard goes on from.
    // NoUpdate keeps this from changing the selection just made.
    if (last.isValid())
        selectionModel()->setCurrentIndex(last, QItemSelectionModel::NoUpdate);
}

// Stores what the release and the arrow keys later work from. The level handed to the root is 2
// for column -1, 1 for columns 0 and 1, and the column itself from 2 upwards.
void PVLOutlineView::recordPress(const QPoint& viewportPoint, const QPointF& windowPoint)
{
    m_lastClickTime = pvl::clock().absoluteTime();
    m_lastClickPosition = windowPoint;
    const int row = rowAtPoint(viewportPoint);
    int column = row >= 0 || columnAtPoint(viewportPoint) >= 0 ? columnAtPoint(viewportPoint) : -1;
    m_lastClickedColumn = column;
    m_lastClickedRow = row;
    // Outside every column counts as the action column; the tree decoration belongs to
    // the trigger it opens.
    if (PVLRootPreferencesWC* root = rootOfView(this))
        root->setLastSelectedTableViewLevel(column < 0 ? 2 : std::max(column, 1));
    // Each press starts uncancelled; a flag left from an earlier drag would otherwise silence this
    // click.
    m_clickCancelled = false;
}

bool PVLOutlineView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != viewport())
        return QTreeView::eventFilter(watched, event);
    // Returning true ends the event here, so the tree never sees it; false lets the tree do its
    // own selecting and dragging.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt sends this event in place of the second press, so it must be recorded like a press. The
    // first click of a double click has already been reported by then.
    case QEvent::MouseButtonDblClick: {
        auto* e = static_cast<QMouseEvent*>(event);
        // A right press is swallowed, so it cannot alter the selection before menuForEvent()
        // decides on it. Other buttons pass through unrecorded.
        if (e->button() != Qt::LeftButton)
            return e->button() == Qt::RightButton; // the context menu selects
        recordPress(e->position().toPoint(), e->scenePosition());
        m_doubleClick = event->type() == QEvent::MouseButtonDblClick;
        m_pressPending = true;
        if (m_lastClickedRow < 0) {
            // A press below the rows keeps the selection: the view never empties it.
            setFocus(Qt::MouseFocusReason);
            return true;
        }
        // The press goes on to the tree, which selects the row before the release reports the
        // click.
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        // The pending flag pairs each release with one recorded press, so a release that has none
        // reports nothing.
        if (e->button() == Qt::LeftButton && m_pressPending) {
            m_pressPending = false;
            reportClickLater();
        }
        // After a press below the rows, which the tree did not get, the release is withheld as
        // well.
        return m_lastClickedRow < 0;
    }
    default:
        break;
    }
    return QTreeView::eventFilter(watched, event);
}

void PVLOutlineView::reportClickLater()
{
    // Reported once the press is over, unless it became a drag.
    if (m_clickCancelled || !m_delegate)
        return;
    // A click beside all columns is reported as one on the action column, as recordPress() does
    // for the level. Column 0 is passed on as 0.
    const int column = m_lastClickedColumn < 0 ? 2 : m_lastClickedColumn;
    if (m_doubleClick)
        m_delegate->outlineViewDidDoubleClickRow(this, m_lastClickedRow, column);
    else
        m_delegate->outlineViewDidClickRow(this, m_lastClickedRow, column, false);
}

void PVLOutlineView::keyPressEvent(QKeyEvent* event)
{
    // The row and column are read when the delay ends, not when the key is pressed, so a later key
    // press in between is what gets reported. The guarded pointer covers a view destroyed during
    // the wait.
    const auto reportSoon = [this] {
        pvl::clock().callAfter(kArrowClickDelay, [self = QPointer<PVLOutlineView>(this)] {
            if (!self || !self->m_delegate)
                return;
            // Reported as a click, it loads the form at once.
            self->m_lastClickTime = pvl::clock().absoluteTime();
            self->m_delegate->outlineViewDidClickRow(self, self->m_lastClickedRow, self->m_lastClickedColumn, true);
        });
    };
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_delegate)
            m_delegate->outlineViewDidDoubleClickRow(this, m_lastClickedRow, m_lastClickedColumn);
        event->accept();
        return;
    case Qt::Key_Left:
        // From the action or visibility column the focus goes back to the trigger column within
        // the outline. From column 1 or less the delegate is asked to move left, out of this
        // view's own columns.
        if (m_lastClickedColumn >= 2) {
            m_lastClickedColumn = 1;
            m_lastClickedRow = rowForIndex(currentIndex());
            reportSoon();
        } else if (m_delegate) {
            m_delegate->moveLeft();
        }
        event->accept();
        return;
    case Qt::Key_Right:
        // Two presses from the trigger column go first to the action column and then to
        // moveRight(). With any other recorded column, such as 0 or 3, the key falls through to
        // the tree's own handling.
        if (m_lastClickedColumn == 1) {
            m_lastClickedColumn = 2;
            // The row the keys reached, not the one clicked last.
            m_lastClickedRow = rowForIndex(currentIndex());
            reportSoon();
            event->accept();
            return;
        }
        if (m_lastClickedColumn == 2) {
            if (m_delegate)
                m_delegate->moveRight();
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QTreeView::keyPressEvent(event);
}

void PVLOutlineView::keyReleaseEvent(QKeyEvent* event)
{
    // Auto-repeat sends releases too; skipping them means a held arrow key causes one update, when
    // it is let go, and not one for each row passed.
    if (!event->isAutoRepeat() && (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up)) {
        m_lastClickTime = pvl::clock().absoluteTime();
        if (m_delegate)
            m_delegate->forceUpdateOnKeyUp();
    }
    QTreeView::keyReleaseEvent(event);
}

QMenu* PVLOutlineView::menuForEvent(const QPoint& viewportPoint)
{
    const QModelIndex index = indexAt(viewportPoint);
    // Without a row there is no menu, and the recorded click stays as it was.
    if (!index.isValid())
        return nullptr;
    const int row = rowForIndex(index);
    // Recorded as a click on the trigger column, whichever column lies under the pointer, so that
    // later key handling starts from this row.
    m_lastClickedRow = row;
    m_lastClickedColumn = 1;
    if (m_delegate)
        m_delegate->outlineViewDidClickRow(this, row, 1, false);
    // A row that is already selected leaves the selection alone, so the menu can apply to several
    // rows. An unselected one becomes the only selection.
    if (selectionModel() && !selectionModel()->isSelected(index.siblingAtColumn(0)))
        selectRowNumbers({row});
    return m_menu;
}

void PVLOutlineView::contextMenuEvent(QContextMenuEvent* event)
{
    if (QMenu* menu = menuForEvent(viewport()->mapFrom(this, event->pos())))
        menu->popup(event->globalPos());
    // Accepted even without a menu, so that the event does not travel on to a parent widget.
    event->accept();
}

void PVLOutlineView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The row view: a separator's colour over the whole row, the selection in the
    // selection colour while a list has the focus.
    const auto* outline = qobject_cast<const PVLOutlineModel*>(model());
    // With another kind of model there is no trigger, and the row is painted without a separator
    // colour.
    const Gesture* g = outline ? outline->triggerForIndex(index) : nullptr;
    const QColor background = PVLOutlineViewTriggerCell::separatorRowColor(g);
    const bool selected = selectionModel() && selectionModel()->isSelected(index.siblingAtColumn(0));
    const PVLRootPreferencesWC* root = rootOfView(this);
    const bool focused = root && root->lastSelectedTableViewLevel() != 0;
    // Starts at the viewport's left edge and takes its full width, so the background also covers
    // the indentation.
    const QRect r(0, option.rect.top(), viewport()->width(), option.rect.height());
    // The first match wins: a separator keeps its colour even when selected, and a selected row
    // does not show the alternate shade.
    if (background.isValid()) {
        painter->fillRect(r, background);
    } else if (selected && focused) {
        painter->fillRect(r, palette().color(QPalette::Active, QPalette::Highlight));
    } else if (selected) {
        painter->fillRect(r, palette().color(QPalette::Inactive, QPalette::Highlight).lighter(115));
    } else if (option.features & QStyleOptionViewItem::Alternate) {
        painter->fillRect(r, palette().color(QPalette::AlternateBase));
    }
    QStyleOptionViewItem plain = option;
    // The cells paint their own emphasis; the style paints no selection over the row.
    plain.state &= ~QStyle::State_Selected;
    QTreeView::drawRow(painter, plain, index);
}

// ---- cells

QColor PVLOutlineViewTriggerCell::separatorRowColor(const Gesture* g)
{
    // A separator keeps its colour in the gesture config text. For other rows the invalid colour
    // tells drawRow() to choose the background itself.
    return isSeparator(g) ? PVLTriggerCellView::colorFromString(g->gestureConfig()) : QColor();
}

bool PVLOutlineViewTriggerCell::isMarked(const QString& identifier, int focusedColumn)
{
    // The action column marks action cells only; any other column marks the trigger cells. Drawing
    // cells are not in the list below, so they never get the frame.
    if (focusedColumn == PVLOutlineModel::ActionColumn)
        return identifier == QLatin1String("PVLOutlineActionCell");
    static const QStringList triggerKinds{
        QStringLiteral("PVLOutlineTriggerCell"), QStringLiteral("PVLOutlineTriggerCellWI"),
        QStringLiteral("PVLOutlineGroupTriggerCell"), QStringLiteral("PVLOutlineGroupTriggerCellWI"),
        QStringLiteral("PVLOutlineGroupCell")};
    return triggerKinds.contains(identifier);
}

PVLOutlineViewTriggerCell PVLOutlineViewTriggerCell::cellFor(const PVLOutlineHelperItem* item, int column,
                                                             const Context& context)
{
    PVLOutlineViewTriggerCell cell;
    // No item, no trigger or a deleted trigger gives the default cell, without text or identifier.
    const Gesture* g = item ? item->trigger : nullptr;
    if (!g || g->isDeleted())
        return cell;
    cell.rowBackground = separatorRowColor(g);
    const bool separator = isSeparator(g);
    const double opacity = pvl::PVLData::enabledStateForGesture(g) ? 1.0 : PVLTriggerCellView::kDisabledOpacity;
    const qint64 triggerClass = g->isTouchpad();
    switch (column) {
    case PVLOutlineModel::TriggerNameColumn: {
        const bool child = g->parent() != nullptr;
        const bool barOrRemote = triggerClass == kTouchBarClass || triggerClass == kRemoteAppClass;
        // The order decides: a group is named as one wherever it stands, then a drawing, and only
        // then does being a child count. A child of class 12 gets PVLOutlineGroupTriggerCell, a
        // child of class 9 the WI form, as does a separator at the root.
        if (isGroup(g))
            cell.identifier = QStringLiteral("PVLOutlineGroupCell");
        else if (isDrawing(g))
            cell.identifier = QStringLiteral("PVLTriggerBezierPathCellView");
        else if (child)
            cell.identifier = barOrRemote ? QStringLiteral("PVLOutlineGroupTriggerCell")
                                          : QStringLiteral("PVLOutlineGroupTriggerCellWI");
        else
            cell.identifier = barOrRemote && !separator ? QStringLiteral("PVLOutlineTriggerCell")
                                                        : QStringLiteral("PVLOutlineTriggerCellWI");
        if (isDrawing(g) && g->trait())
            cell.bezierPath = PVLTriggerCellView::drawingPathFromData(g->trait()->bezierPath());
        // Separators leave early with text and text colour only, so they have no stripe or icon
        // and are not dimmed when disabled.
        if (separator) {
            cell.text = pvl::PVLRichText(g->desc());
            cell.textColor = PVLTriggerCellView::colorFromString(g->additionalString());
            return cell;
        }
        const bool withModifiers = triggerClass == kKeyboardClass && !g->notesInstead();
        const pvl::PVLRichText description =
            pvl::PVLData::newGestureDescriptionForGesture(g, withModifiers, false, false, context.font);
        if (isAttachedAction(g)) {
            const qsizetype index = sortedChildren(g->parent()).indexOf(const_cast<Gesture*>(g));
            // The parent's own action is the first, so its first attached action, at index 0,
            // reads "Action 2:". The index comes from the same sorting as the model's rows and
            // thus follows the display order.
            cell.text = pvl::PVLRichText(QStringLiteral("%1 %2:").arg(pvl::localizedString("Action")).arg(index + 2));
            cell.alignment = Qt::AlignRight | Qt::AlignVCenter;
            cell.colorStripe = kSecondarySelectedControl;
        } else {
            cell.colorStripe = kSelectedControl;
            // Only keyboard triggers keep the formatting of their description; the others are
            // reduced to plain text.
            cell.text = triggerClass == kKeyboardClass ? description : pvl::PVLRichText(description.plainText());
        }
        // An icon stored with the trigger goes before the stock picture. Attached actions get
        // neither, and groups and drawings no stock picture.
        if (!g->icondata().isEmpty() && !isAttachedAction(g))
            cell.icon = QImage::fromData(g->icondata());
        else if (!isAttachedAction(g) && !isGroup(g) && !isDrawing(g))
            cell.icon = PVLTriggerCellView::pictureForTrigger(g, context.otherImages);
        // Without an icon the box is filled with the lightened stripe colour, so that the space is
        // not blank. Groups are left out, as paint() gives them a folder.
        if (cell.icon.isNull() && !isGroup(g))
            cell.iconBackground = highlighted(cell.colorStripe, 0.6);
        cell.textTag = 1;
        cell.opacity = opacity;
        // A grey-scale icon could vanish against a dark background, so it is inverted; coloured
        // icons stay as they are.
        if (context.dark && !isGroup(g) && !cell.icon.isNull() && PVLImageHelpers::isGrayScale(cell.icon)) {
            cell.icon = PVLTriggerCellView::invertedIcon(cell.icon);
            cell.iconInverted = true;
        }
        return cell;
    }
    case PVLOutlineModel::ActionColumn: {
        if (separator)
            return cell;
        cell.identifier = QStringLiteral("PVLOutlineActionCell");
        cell.opacity = opacity;
        // A row without an action invites to pick one where it is an action of its own; the
        // vocabulary's text for no action would not say what to do.
        const QString name =
            pvl::PVLData::triggerHasActionConfigured(g) ? pvl::PVLData::actionNameForGesture(g, true) : QString();
        // Where no action is set, a root trigger or an attached action shows the invitation, while
        // a group or a trigger inside a group stays blank.
        cell.text = pvl::PVLRichText(
            name.isEmpty() && item->actionItem ? pvl::localizedString("Click here & select action ►") : name);
        cell.textTag = 3;
        return cell;
    }
    case PVLOutlineModel::VisibilityColumn: {
        if (separator)
            return cell;
        cell.identifier = QStringLiteral("PVLOutlineConfigCell");
        cell.text = pvl::PVLData::gestureAttachmentsForGesture(g, context.font);
        cell.alignment = Qt::AlignCenter;
        if (const Preset* preset = g->belongsToPreset()) {
            if (!preset->color().isEmpty())
                cell.presetColor = PVLTriggerCellView::colorFromString(preset->color());
            // Filled in this column only, so helpEvent() shows the preset's name only over
            // visibility cells.
            cell.presetName = QStringLiteral("%1: %2").arg(pvl::localizedString("Preset"), preset->name().trimmed());
        }
        cell.alwaysShowColorPresetIndicator = context.alwaysShowPresetIndicators;
        // The corner shows on the selected row, or on all rows when the context asks for it.
        cell.showsPresetCorner = context.alwaysShowPresetIndicators || context.selectedRow;
        cell.opacity = opacity;
        return cell;
    }
    default:
        return cell;
    }
}

// ---- painting

PVLOutlineCellDelegate::PVLOutlineCellDelegate(PVLOutlineView* view, CellSource cells,
                                               std::function<qint64()> focusLevel)
    : QStyledItemDelegate(view), m_view(view), m_cells(std::move(cells)), m_focusLevel(std::move(focusLevel))
{ }

bool PVLOutlineCellDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                       const QModelIndex& index)
{
    // With a preset name the tooltip is handled here; any other help request goes to the base
    // class.
    if (event && event->type() == QEvent::ToolTip && index.isValid()) {
        const QString preset = m_cells(index).presetName;
        if (!preset.isEmpty()) {
            QToolTip::showText(event->globalPos(), preset, view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

QSize PVLOutlineCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // Only the width is left to the base class. The fixed height is what the view's uniform rows
    // rely on.
    s.setHeight(kRowHeight);
    return s;
}

void PVLOutlineCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    if (!m_cells || !m_view)
        return;
    const PVLOutlineViewTriggerCell cell = m_cells(index);
    if (cell.isEmpty())
        return;
    const QRectF r = option.rect;
    const bool selected = m_view->selectionModel() && m_view->selectionModel()->isSelected(index.siblingAtColumn(0));
    // Selection alone is not enough: the focus level must be above 0, so the emphasis goes away
    // when the focus leaves the lists.
    const bool emphasized = selected && m_focusLevel && m_focusLevel() > 0;
    const QPalette& palette = m_view->palette();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Holds for all that is painted until restore(), the frame included.
    painter->setOpacity(cell.opacity);

    // The focused column's cell of the selected row is framed.
    if (emphasized && PVLOutlineViewTriggerCell::isMarked(cell.identifier, m_view->lastClickedColumn())) {
        painter->setPen(QPen(Qt::white, 2));
        painter->setBrush(QColor::fromRgbF(0, 0, 0, 0.367f));
        painter->drawRoundedRect(r.adjusted(2, 2, -2, -2), 4, 4);
    }
    QRectF content = r.adjusted(6, 0, -6, 0);
    if (index.column() == PVLOutlineModel::TriggerNameColumn) {
        if (cell.colorStripe.isValid())
            painter->fillRect(QRectF(content.left(), r.top() + 6, 3, r.height() - 12), cell.colorStripe);
        // In a cell starting at x = 0 the stripe covers 6 to 9, the 26 pixel box 13 to 39, and the
        // text starts at 47. Half of 26 above the centre keeps the box in the middle of the row.
        const QRectF box(content.left() + 7, r.center().y() - 13, 26, 26);
        if (cell.iconBackground.isValid()) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(cell.iconBackground);
            painter->drawRoundedRect(box, 5, 5);
        }
        // Drawing, icon, folder: the first one present is painted, so a group with its own icon
        // shows no folder.
        if (cell.bezierPath && !cell.bezierPath->isEmpty()) {
            PVLTriggerCellView::paintDrawingPath(*painter, *cell.bezierPath, box.adjusted(3, 3, -3, -3));
        } else if (!cell.icon.isNull()) {
            // Fits the icon into the box without distortion: 52 by 26 becomes 26 by 13, centred
            // below. The device-independent size keeps high-resolution icons from counting as
            // larger.
            const QSizeF size = cell.icon.deviceIndependentSize().scaled(box.size(), Qt::KeepAspectRatio);
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->drawImage(QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2,
                                      size.width(), size.height()),
                               cell.icon);
        } else if (cell.identifier == QLatin1String("PVLOutlineGroupCell")) {
            m_view->style()->standardIcon(QStyle::SP_DirIcon).paint(painter, box.toRect());
        }
        content.setLeft(box.right() + 8);
    }
    // A colour set by the cell, as for separators, goes before the highlight colour, which goes
    // before the normal text colour.
    const QColor label = cell.textColor.isValid() ? cell.textColor
        : emphasized                              ? palette.color(QPalette::HighlightedText)
                                                  : palette.color(QPalette::Text);
    QTextDocument text;
    text.setDocumentMargin(0);
    text.setDefaultFont(m_view->font());
    // Must be set before the text goes in, since a new default style sheet does not affect content
    // already in the document.
    text.setDefaultStyleSheet(QStringLiteral("body { color: %1; }").arg(label.name()));
    cell.text.applyTo(text);
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::NoWrap);
    // The document aligns only horizontally; the vertical centring is done by the translation
    // below.
    wrap.setAlignment(cell.alignment & Qt::AlignHorizontal_Mask);
    text.setDefaultTextOption(wrap);
    // Right and centred text need a width to align in. As wrapping is off, longer text runs past
    // it and is cut by the clip.
    text.setTextWidth(content.width());
    const double height = text.size().height();
    // Text 16 high in a row centred at y = 20 starts at 12. The clip and the text then count from
    // this new origin.
    painter->translate(content.left(), content.center().y() - height / 2);
    painter->setClipRect(QRectF(0, 0, content.width(), height));
    text.drawContents(painter);
    // Undoes the shift, clip and opacity before the corner is drawn, which therefore uses cell
    // coordinates and is not dimmed for a disabled trigger.
    painter->restore();

    if (cell.showsPresetCorner) {
        painter->save();
        // Lies against the right edge over the full height of the cell, on top of any text that
        // reaches there.
        PVLPresetColorCorner::paint(*painter,
                                    QRectF(r.right() - PVLPresetColorCorner::kRestingWidth, r.top(),
                                           PVLPresetColorCorner::kRestingWidth, r.height()),
                                    cell.presetColor, QString(), true, false);
        painter->restore();
    }
}
