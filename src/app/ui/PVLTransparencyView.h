#pragma once

#include <QColor>
#include <QPushButton>

// The colour swatch button of the colour popover. A translucent colour shows over white
// and over black at once: the whole swatch is the colour blended with white by its
// transparency, and the half on the origin side of the diagonal from the top-right to
// the bottom-left corner the colour blended with black. An opaque colour is one plain
// colour.
class PVLTransparencyView : public QPushButton
{
    Q_OBJECT
public:
    explicit PVLTransparencyView(QWidget* parent = nullptr);

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);

    // The colour blended with another by a fraction (0: the colour, 1: the other).
    static QColor blended(const QColor& color, const QColor& with, double fraction);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_backgroundColor;
};
