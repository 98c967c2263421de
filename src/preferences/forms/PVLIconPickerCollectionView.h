#pragma once

#include <QList>
#include <QMetaType>
#include <QPointer>
#include <QScrollArea>

#include <algorithm>

class PVLIconPickerCollectionViewItem;
class PVLIconPickerHeaderView;

// A place in the icon grid: the icon set (section) and the icon in it (item). Section
// -1 stands for the top of the grid.
struct PVLIconPickerIndexPath
{
    int section = 0;
    int item = 0;
    bool operator==(const PVLIconPickerIndexPath& o) const { return section == o.section && item == o.item; }
};
Q_DECLARE_METATYPE(PVLIconPickerIndexPath)

// What the grid asks of the picker that feeds it.
class PVLIconPickerCollectionViewDataSource
{
public:
    virtual ~PVLIconPickerCollectionViewDataSource() = default;
    virtual int numberOfSections() const = 0;
    virtual int numberOfItemsInSection(int section) const = 0;
    virtual PVLIconPickerCollectionViewItem* itemForIndexPath(const PVLIconPickerIndexPath& path, QWidget* parent) = 0;
    virtual PVLIconPickerHeaderView* headerForSection(int section, QWidget* parent) = 0;
    virtual void didSelectItemsAtIndexPaths(const QList<PVLIconPickerIndexPath>& paths) = 0;
};

// The icon picker's grid: per section a header across the whole width, then the
// section's items in rows of fixed-size cells. Scrolls vertically.
class PVLIconPickerCollectionView : public QScrollArea
{
    Q_OBJECT
public:
    static constexpr int kItemSize = 44;
    static constexpr int kSpacing = 4;
    static constexpr int kHeaderHeight = 28;

    explicit PVLIconPickerCollectionView(QWidget* parent = nullptr);

    void setDataSource(PVLIconPickerCollectionViewDataSource* dataSource) { m_dataSource = dataSource; }
    // Asks the data source for every section, header and item again.
    void reloadData();

    int numberOfSections() const { return m_sections.size(); }
    int numberOfItemsInSection(int section) const;
    PVLIconPickerCollectionViewItem* itemAtIndexPath(const PVLIconPickerIndexPath& path) const;
    PVLIconPickerHeaderView* headerForSection(int section) const;
    // Where an item sits in the grid's content.
    QRect frameOfItem(const PVLIconPickerIndexPath& path) const;
    QRect frameOfHeader(int section) const;
    // Scrolls so that the item's row is at the top edge of the visible area; section -1
    // scrolls to the very top.
    void scrollToItemAtTop(const PVLIconPickerIndexPath& path);
    // The grid content's offset at the top of the visible area.
    int contentOffset() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Section
    {
        QPointer<PVLIconPickerHeaderView> header;
        QList<QPointer<PVLIconPickerCollectionViewItem>> items;
    };
    void layoutContent();
    int columns() const;

    PVLIconPickerCollectionViewDataSource* m_dataSource = nullptr;
    QList<Section> m_sections;
};
