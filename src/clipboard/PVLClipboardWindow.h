#pragma once

#include <QPoint>
#include <QWidget>
#include <optional>

// The clipboard window: a tool window that any free spot of drags around, on a white
// background at 80 % opacity.
class PVLClipboardWindow : public QWidget
{
public:
    explicit PVLClipboardWindow(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Where a drag that the window system does not move took hold (window coordinates).
    std::optional<QPoint> m_dragStart;
};
