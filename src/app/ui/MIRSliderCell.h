#pragma once

#include <QImage>
#include <QRectF>
#include <QSlider>

// The slider of the Touch Bar slider widgets: draws a picture as its knob (optionally
// over the system knob) and, when it has them, two pictures as its bar: one stretched
// from the start of the track to the knob's centre, one from there to the end.
class MIRSliderCell : public QSlider
{
    Q_OBJECT
public:
    // A slider with the knob picture; null when the picture is null.
    static MIRSliderCell* initWithKnobImage(const QImage& knobImage, QWidget* parent = nullptr);
    // A slider with all three pictures; null unless all three are given.
    static MIRSliderCell* initWithKnobImage(const QImage& knobImage, const QImage& minimumValueImage,
                                            const QImage& maximumValueImage, QWidget* parent = nullptr);

    QImage knobImage() const { return m_knobImage; }
    void setKnobImage(const QImage& image)
    {
        m_knobImage = image;
        update();
    }
    // A template knob picture is a shape: it is turned white (keeping its transparency)
    // the first time it is drawn, for good.
    bool knobImageIsTemplate() const { return m_knobTemplate; }
    void setKnobImageIsTemplate(bool isTemplate)
    {
        m_knobTemplate = isTemplate;
        update();
    }
    QImage minimumValueImage() const { return m_minimumValueImage; }
    void setMinimumValueImage(const QImage& image)
    {
        m_minimumValueImage = image;
        update();
    }
    QImage maximumValueImage() const { return m_maximumValueImage; }
    void setMaximumValueImage(const QImage& image)
    {
        m_maximumValueImage = image;
        update();
    }

    // YES: the system knob is drawn under the picture.
    bool drawKnobBackground() const { return m_drawKnobBackground; }
    void setDrawKnobBackground(bool b)
    {
        m_drawKnobBackground = b;
        update();
    }
    // YES: the picture fills the knob rectangle; NO: it keeps its size, centred there.
    bool doNotDrawKnobWithPadding() const { return m_doNotDrawKnobWithPadding; }
    void setDoNotDrawKnobWithPadding(bool b)
    {
        m_doNotDrawKnobWithPadding = b;
        update();
    }

    // Where the knob picture was placed last; the bar pictures are placed from it.
    QRectF currentKnobRect() const { return m_currentKnobRect; }
    void setCurrentKnobRect(const QRectF& r) { m_currentKnobRect = r; }

    // The knob picture's rectangle in the knob rectangle.
    QRectF knobImageRect(const QRectF& knobRect) const;
    // Rectangles of the minimum and maximum pictures in a track rectangle.
    QRectF beforeKnobRect(const QRectF& trackRect) const;
    QRectF afterKnobRect(const QRectF& trackRect) const;

    void drawKnob(QPainter& painter, const QRectF& knobRect);
    void drawBarInside(QPainter& painter, const QRectF& trackRect);

protected:
    void paintEvent(QPaintEvent* event) override;
    // Starting to track redraws the slider at once.
    void mousePressEvent(QMouseEvent* event) override;

private:
    explicit MIRSliderCell(QWidget* parent);

    QImage m_knobImage;
    QImage m_minimumValueImage;
    QImage m_maximumValueImage;
    bool m_knobTemplate = false;
    bool m_drawKnobBackground = false;
    bool m_doNotDrawKnobWithPadding = false;
    QRectF m_currentKnobRect;
};
