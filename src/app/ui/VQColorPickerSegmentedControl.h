#pragma once

#include <QColor>
#include <QRectF>
#include <QWidget>

// The two-segment button of the colour picker: segment 0 shows the chosen colour (and
// opens the palette), segment 1 shows the colour-panel symbol (and toggles the panel).
// Its shape is fixed: 54 x 24 points, segments of 25 and 21 points. The swatch has two
// rounded corners on its leading side; a translucent colour shows over black on the
// rounded half and over white on the other, and while the pointer is over the swatch a
// grey disc with a white chevron marks it.
class VQColorPickerSegmentedControl : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 54;
    static constexpr int kHeight = 24;
    static constexpr int kSwatchWidth = 25;
    static constexpr int kPanelWidth = 21;

    explicit VQColorPickerSegmentedControl(QWidget* parent = nullptr);

    QColor selectedColor() const { return m_selectedColor; }
    void setSelectedColor(const QColor& color);
    // The segment pressed last (-1 before any press).
    int selectedSegment() const { return m_selectedSegment; }
    void setSelectedSegment(int segment) { m_selectedSegment = segment; }
    // Whether segment 1 is shown pressed in.
    bool isSelectedForSegment(int segment) const { return segment == 1 && m_panelSegmentOn; }
    void setSelected(bool selected, int forSegment);
    int segmentCount() const { return 2; }
    // The segment under a point of the control.
    static int segmentAt(const QPointF& point);
    // The frames of the two segments in the control's coordinates.
    static QRectF segmentFrame(int segment);

    // Whether the pointer is over the swatch (the hover marker shows).
    bool mouseInside() const { return m_mouseInside; }

    QSize sizeHint() const override { return {kWidth, kHeight}; }

signals:
    // A segment was pressed; selectedSegment() tells which.
    void action(VQColorPickerSegmentedControl* sender);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setMouseInside(bool inside);
    void drawSwatch(QPainter& p, const QRectF& frame);
    void drawPanelIcon(QPainter& p);

    QColor m_selectedColor = Qt::black;
    int m_selectedSegment = -1;
    bool m_panelSegmentOn = false;
    bool m_mouseInside = false;
};
