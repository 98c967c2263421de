/*
 * Lays out a scrolling grid of sections, each a full-width header above rows of fixed-size cells,
 * from widgets that a data source supplies. A reload deletes the old widgets, asks the source for
 * new ones and places them; a resize only places the existing ones again. Frames are computed from
 * the item counts and the viewport width, and scrolling uses the same arithmetic as the layout.
 * The data source is a plain pointer, so it must be reset to null before it goes away.
 */
#include "preferences/forms/PVLIconPickerCollectionView.h"

#include "preferences/forms/PVLIconPickerCollectionViewItem.h"
#include "preferences/forms/PVLIconPickerHeaderView.h"

#include <QScrollBar>

PVLIconPickerCollectionView::PVLIconPickerCollectionView(QWidget* parent) : QScrollArea(parent)
{
    // layoutContent() sizes the content widget itself, so the scroll area must not stretch it.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A permanent scroll bar keeps the viewport width, and with it the column count, independent
    // of the content's height.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setWidget(new QWidget);
}

int PVLIconPickerCollectionView::numberOfItemsInSection(int section) const
{
    return section >= 0 && section < m_sections.size() ? int(m_sections.at(section).items.size()) : 0;
}

void PVLIconPickerCollectionView::reloadData()
{
    // Direct children only: deleting a header or item takes its own children along, so a recursive
    // list would hold dangling pointers.
    for (QWidget* child : widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete child;
    m_sections.clear();
    if (m_dataSource) {
        const int sections = m_dataSource->numberOfSections();
        for (int s = 0; s < sections; ++s) {
            Section section;
            section.header = m_dataSource->headerForSection(s, widget());
            const int count = m_dataSource->numberOfItemsInSection(s);
            for (int i = 0; i < count; ++i) {
                PVLIconPickerCollectionViewItem* item = m_dataSource->itemForIndexPath({s, i}, widget());
                // A null item is still appended, so that positions in the list match the source's
                // indexes; its cell stays blank.
                if (item)
                    connect(item, &PVLIconPickerCollectionViewItem::clicked, this, [this, s, i] {
                        // Checked at click time, because the source may have been reset since the
                        // grid was filled.
                        if (m_dataSource)
                            m_dataSource->didSelectItemsAtIndexPaths({{s, i}});
                    });
                section.items.append(item);
            }
            m_sections.append(section);
        }
    }
    layoutContent();
}

int PVLIconPickerCollectionView::columns() const
{
    // One spacing goes to the left margin and each column takes a cell plus a spacing: 440 pixels
    // give 436 / 48 = 9 columns. The minimum of 1 keeps the callers from dividing by zero.
    const int width = viewport()->width() - kSpacing;
    return std::max(1, width / (kItemSize + kSpacing));
}

QRect PVLIconPickerCollectionView::frameOfHeader(int section) const
{
    if (section < 0 || section >= m_sections.size())
        return {};
    const int cols = columns();
    int y = 0;
    for (int s = 0; s < section; ++s) {
        // Rounds up: with 9 columns, 10 items give (10 + 8) / 9 = 2 rows and 0 items give none, so
        // an empty section takes only its header's height and spacing.
        const int rows = (int(m_sections.at(s).items.size()) + cols - 1) / cols;
        y += kHeaderHeight + kSpacing + rows * (kItemSize + kSpacing);
    }
    return QRect(0, y, viewport()->width(), kHeaderHeight);
}

QRect PVLIconPickerCollectionView::frameOfItem(const PVLIconPickerIndexPath& path) const
{
    if (path.item < 0 || path.item >= numberOfItemsInSection(path.section))
        return {};
    const int cols = columns();
    const QRect header = frameOfHeader(path.section);
    const int row = path.item / cols;
    const int column = path.item % cols;
    // QRect's bottom() is the last row inside the rectangle, hence the + 1. With 9 columns, item
    // 10 of section 0 is in row 1, column 1, at x = 4 + 48 = 52 and y = 28 + 4 + 48 = 80.
    return QRect(kSpacing + column * (kItemSize + kSpacing),
                 header.bottom() + 1 + kSpacing + row * (kItemSize + kSpacing), kItemSize, kItemSize);
}

void PVLIconPickerCollectionView::layoutContent()
{
    int bottom = 0;
    for (int s = 0; s < m_sections.size(); ++s) {
        const QRect header = frameOfHeader(s);
        if (m_sections.at(s).header)
            m_sections.at(s).header->setGeometry(header);
        bottom = header.bottom() + 1 + kSpacing;
        for (int i = 0; i < m_sections.at(s).items.size(); ++i) {
            const QRect frame = frameOfItem({s, i});
            if (PVLIconPickerCollectionViewItem* item = m_sections.at(s).items.at(i))
                item->setGeometry(frame);
            bottom = std::max(bottom, frame.bottom() + 1 + kSpacing);
        }
    }
    widget()->resize(viewport()->width(), std::max(bottom, viewport()->height()));
    // Children added to a parent that is already visible stay hidden until they are shown, which
    // is the case after a reload.
    for (QWidget* child : widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->show();
}

PVLIconPickerCollectionViewItem* PVLIconPickerCollectionView::itemAtIndexPath(const PVLIconPickerIndexPath& path) const
{
    if (path.item < 0 || path.item >= numberOfItemsInSection(path.section))
        return nullptr;
    return m_sections.at(path.section).items.at(path.item);
}

PVLIconPickerHeaderView* PVLIconPickerCollectionView::headerForSection(int section) const
{
    return section >= 0 && section < m_sections.size() ? m_sections.at(section).header.data() : nullptr;
}

void PVLIconPickerCollectionView::scrollToItemAtTop(const PVLIconPickerIndexPath& path)
{
    if (path.section < 0) {
        verticalScrollBar()->setValue(0);
        return;
    }
    const QRect frame = frameOfItem(path);
    // An unknown path gives a null rectangle and leaves the position alone. The scroll bar clamps
    // its value, so an item near the end may stop below the top edge.
    if (frame.isValid())
        verticalScrollBar()->setValue(frame.top());
}

int PVLIconPickerCollectionView::contentOffset() const
{
    return verticalScrollBar()->value();
}

void PVLIconPickerCollectionView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    layoutContent();
}
