#pragma once

#include <QScrollArea>

// A scroll area inside a scrolling page: at either end of its range, a scroll further
// in that direction is also handed to the page around it, so the page goes on scrolling.
// While a control of its content has the keyboard focus it scrolls only itself.
class PVLScrollBlockingScrollView : public QScrollArea
{
    Q_OBJECT
public:
    using QScrollArea::QScrollArea;

protected:
    void wheelEvent(QWheelEvent* event) override;
};
