#pragma once

#include <QStyledItemDelegate>

// List cells that centre their text vertically in the row.
//
// PVLVerticalAlignTextCell also shows its text white on a selected row and in a dark
// appearance; MiddleAlignedTextFieldCell draws the text as it is; both sit half a point
// higher than exact centring. PVLVerticalAlignTextFieldCell centres exactly.
class PVLVerticalAlignTextCell : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The text's rectangle in bounds: its y is bounds.y - 0.5 + (bounds.height - textHeight) / 2.
    virtual QRectF titleRectForBounds(const QRectF& bounds, qreal textHeight) const;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    // Whether the text is drawn white for this cell.
    virtual bool whitensText(const QStyleOptionViewItem& option) const;
};

class MiddleAlignedTextFieldCell : public PVLVerticalAlignTextCell
{
    Q_OBJECT
public:
    using PVLVerticalAlignTextCell::PVLVerticalAlignTextCell;

protected:
    bool whitensText(const QStyleOptionViewItem&) const override { return false; }
};

class PVLVerticalAlignTextFieldCell : public PVLVerticalAlignTextCell
{
    Q_OBJECT
public:
    using PVLVerticalAlignTextCell::PVLVerticalAlignTextCell;
    // Exactly centred: y = bounds.y + (bounds.height - textHeight) / 2.
    QRectF titleRectForBounds(const QRectF& bounds, qreal textHeight) const override;

protected:
    bool whitensText(const QStyleOptionViewItem&) const override { return false; }
};
