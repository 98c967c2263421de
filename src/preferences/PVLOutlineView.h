#pragma once

#include "model/vocabulary/PVLRichText.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <functional>
#include <optional>

class Gesture;
class PVLOutlineView;
struct PVLOutlineHelperItem;

// What the outline view reports to its controller. Rows are the view's row numbers (the
// visible rows from the top, -1 for none), columns the model's columns (-1 outside).
class PVLOutlineViewDelegate
{
public:
    virtual ~PVLOutlineViewDelegate() = default;
    virtual void outlineViewDidClickRow(PVLOutlineView* view, int row, int column, bool refresh) = 0;
    virtual void outlineViewDidDoubleClickRow(PVLOutlineView* view, int row, int column) = 0;
    virtual void moveLeft() = 0;
    virtual void moveRight() = 0;
    // An up or down arrow key was released.
    virtual void forceUpdateOnKeyUp() = 0;
};

// The outline of outline mode: a tree of rows over the model's columns (the tree
// decoration in column 0, the trigger in 1, the action in 2, the details in 3). It keeps
// the last click (row, column, time and place), reports clicks that did not become a
// drag, moves the focused column with the left and right arrows before it moves the
// focus out of the outline, and selects the row under a right click before the menu.
// The selection is never emptied by a click.
class PVLOutlineView : public QTreeView
{
    Q_OBJECT
public:
    explicit PVLOutlineView(QWidget* parent = nullptr);

    static constexpr double kArrowClickDelay = 0.1;

    void setOutlineDelegate(PVLOutlineViewDelegate* d) { m_delegate = d; }
    // Puts the view's own watch on its viewport in front of the filters installed since
    // (the drags'), so that every press is recorded, also one the drags keep to themselves.
    void takeClickTracking();
    PVLOutlineViewDelegate* outlineDelegate() const { return m_delegate; }

    int lastClickedRow() const { return m_lastClickedRow; }
    void setLastClickedRow(int row) { m_lastClickedRow = row; }
    int lastClickedColumn() const { return m_lastClickedColumn; }
    void setLastClickedColumn(int column) { m_lastClickedColumn = column; }
    bool clickCancelled() const { return m_clickCancelled; }
    void setClickCancelled(bool on) { m_clickCancelled = on; }
    double lastClickTime() const { return m_lastClickTime; }
    void setLastClickTime(double t) { m_lastClickTime = t; }
    QPointF lastClickPosition() const { return m_lastClickPosition; }

    // The number of visible rows, the row of an index (any column; -1 when not visible)
    // and the index of a row (column 0; invalid outside).
    int numberOfRows() const;
    int rowForIndex(const QModelIndex& index) const;
    QModelIndex indexForRow(int row) const;
    // The row and column under a point of the viewport (-1 each when none).
    int rowAtPoint(const QPoint& p) const;
    int columnAtPoint(const QPoint& p) const;
    // The selected rows, ascending; selects exactly the rows (whole rows).
    QList<int> selectedRowNumbers() const;
    void selectRowNumbers(const QList<int>& rows);

    // The root window's context menu.
    void setContextMenu(QMenu* menu) { m_menu = menu; }
    QMenu* contextMenu() const { return m_menu; }
    // The menu for a right click at a viewport point: none outside the rows; otherwise a
    // click on the row in column 1 is reported and the row selected alone when it was
    // not the selected row.
    QMenu* menuForEvent(const QPoint& viewportPoint);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void recordPress(const QPoint& viewportPoint, const QPointF& windowPoint);
    void reportClickLater();

    PVLOutlineViewDelegate* m_delegate = nullptr;
    int m_lastClickedRow = -1;
    int m_lastClickedColumn = 1;
    bool m_clickCancelled = false;
    bool m_pressPending = false;
    bool m_doubleClick = false;
    double m_lastClickTime = 0;
    QPointF m_lastClickPosition;
    QPointer<QMenu> m_menu;
};

// What one cell of the outline shows, worked out for a row and a column by
// PVLOutlineViewTriggerCell::cellFor and painted by PVLOutlineCellDelegate.
struct PVLOutlineViewTriggerCell
{
    // The reuse identifier of the cell kind; empty for a plain empty cell.
    QString identifier;
    pvl::PVLRichText text;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    QColor textColor; // invalid: the label colour
    QColor colorStripe; // invalid: no stripe
    QColor iconBackground;
    QImage icon;
    bool iconInverted = false;
    std::optional<QPainterPath> bezierPath;
    int textTag = 0;
    double opacity = 1.0;
    // The preset colour corner (visibility cells).
    bool showsPresetCorner = false;
    bool alwaysShowColorPresetIndicator = false;
    QColor presetColor;
    QString presetName;
    // A separator row's background (the row view's layer colour).
    QColor rowBackground;

    bool isEmpty() const { return identifier.isEmpty(); }

    struct Context
    {
        bool dark = false;
        bool alwaysShowPresetIndicators = false;
        bool selectedRow = false;
        QFont font;
        // Trigger type -> picture name of the "other triggers" catalogue.
        QHash<qint64, QString> otherImages;
    };
    static PVLOutlineViewTriggerCell cellFor(const PVLOutlineHelperItem* item, int column, const Context& context);
    // Whether the cell kind is framed when its row is selected and the column focused:
    // the trigger-column kinds while column 1 (or any other) is focused, the action cell
    // while column 2 is.
    static bool isMarked(const QString& identifier, int focusedColumn);
    // The colour of a separator row (its gestureConfig); invalid for other rows.
    static QColor separatorRowColor(const Gesture* g);
};

// Paints the outline's cells and the selection of its rows: the selected row in the
// selection colour while a list has the focus (level above 0), the focused column's cell
// framed white on a dark ground, the platform's unfocused look otherwise.
class PVLOutlineCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using CellSource = std::function<PVLOutlineViewTriggerCell(const QModelIndex&)>;
    PVLOutlineCellDelegate(PVLOutlineView* view, CellSource cells, std::function<qint64()> focusLevel);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A cell with a preset names it in its tool tip ("Preset: <name>").
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    static constexpr int kRowHeight = 36;

private:
    QPointer<PVLOutlineView> m_view;
    CellSource m_cells;
    std::function<qint64()> m_focusLevel;
};
