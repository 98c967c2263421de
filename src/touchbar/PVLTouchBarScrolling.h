#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

class QScrollArea;

// Scrolling of the bar's centre area with a mouse: the wheel (either direction) scrolls
// it sideways, and a drag with the left button that goes further than the drag distance
// moves its content with the pointer. A drag that started on a button does not click it.
// Nothing happens while the content fits. Lives as long as the area.
class PVLTouchBarScrolling : public QObject
{
public:
    explicit PVLTouchBarScrolling(QScrollArea* area);
    ~PVLTouchBarScrolling() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool scrollable() const;
    bool inArea(QObject* object) const;

    QPointer<QScrollArea> m_area;
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_replaying = false;
    QPoint m_pressGlobal;
    int m_pressValue = 0;
};
