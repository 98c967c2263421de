#pragma once

#include <QWidget>

// The cursor of the bar's mouse mode: drawn by its owner's colours, and never the target
// of a touch or click, which go to the views beneath it.
class PVLTouchBarCursor : public QWidget
{
    Q_OBJECT
public:
    explicit PVLTouchBarCursor(QWidget* parent = nullptr);
    // Always null: the cursor is transparent for hits.
    QWidget* hitTest(const QPoint&) const { return nullptr; }
};
