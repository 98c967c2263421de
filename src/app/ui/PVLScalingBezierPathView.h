#pragma once

#include <QColor>
#include <QPainterPath>
#include <QWidget>

// A small preview of a recorded drawing: the path scaled to fit the view, stroked in the
// user's drawing colour, with a dot on its starting point so the direction it was drawn
// in shows. Selected previews fill their background with the selection colour.
class PVLScalingBezierPathView : public QWidget
{
    Q_OBJECT
public:
    // How a path is fitted into a rectangle: path point p is drawn at
    // rect.topLeft() + scale * (p + offset).
    struct FitInfo
    {
        QPointF start;
        float scale = 0;
        QPointF offset;
        bool empty = true; // no points: nothing to draw
    };

    explicit PVLScalingBezierPathView(QWidget* parent = nullptr);

    QPainterPath bezierPath() const { return m_path; }
    // Stores the path, takes the current drawing colour and redraws.
    void setBezierPath(const QPainterPath& path);
    QColor strokeColor() const { return m_strokeColor; }
    void setStrokeColor(const QColor& color)
    {
        m_strokeColor = color;
        update();
    }
    bool selected() const { return m_selected; }
    void setSelected(bool selected)
    {
        m_selected = selected;
        update();
    }

    // The colour archived under "PVLDrawingStrokeColor", else red.
    void updateStrokeColor();
    FitInfo bezierPathInfoToFitRect(const QRectF& rect) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPainterPath m_path;
    QColor m_strokeColor;
    bool m_selected = false;
};
