#pragma once

#include <QList>
#include <QObject>

class PVLStatusItem;

// The desktop's status area as the program sees it: it makes and removes the program's
// status items and knows which ones exist.
class PVLStatusBar : public QObject
{
    Q_OBJECT
public:
    explicit PVLStatusBar(QObject* parent = nullptr);
    ~PVLStatusBar() override;

    // A new item, shown at once; the bar owns it until it is removed.
    PVLStatusItem* statusItemWithLength(double length);
    // Takes the item out of the status area and destroys it; null or an item of another
    // bar does nothing.
    void removeStatusItem(PVLStatusItem* item);
    QList<PVLStatusItem*> statusItems() const { return m_items; }

private:
    QList<PVLStatusItem*> m_items;
};
