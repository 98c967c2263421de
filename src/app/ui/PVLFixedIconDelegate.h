#pragma once

#include <QSize>
#include <QStyledItemDelegate>

// An item delegate that draws every decoration at one size. The standard delegate draws
// an image decoration at the image's own size, so one large application icon makes its
// row as high as the icon; here pictures are scaled into `size` (keeping their shape) and
// rows stay even.
class PVLFixedIconDelegate : public QStyledItemDelegate
{
public:
    PVLFixedIconDelegate(const QSize& size, QObject* parent);

    QSize iconSize() const { return m_size; }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    QSize m_size;
};
