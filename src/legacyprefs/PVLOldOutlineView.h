#pragma once

#include <QTreeView>

// The view class of the legacy window's trigger lists; it adds nothing, but the window's
// edit commands tell the trigger lists from other views by it.
class PVLOldOutlineView : public QTreeView
{
    Q_OBJECT
public:
    using QTreeView::QTreeView;
};
