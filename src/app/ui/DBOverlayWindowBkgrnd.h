#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QWidget>

// The content of an overlay window: a filled, bordered and optionally rounded rectangle
// with, when set, a big text over a little text (white, centred, 5 points apart) and a
// picture filling the view.
class PVLOverlayView : public QWidget
{
    Q_OBJECT
public:
    explicit PVLOverlayView(QWidget* parent = nullptr);

    void setFillColor(const QColor& color);
    void setStrokeColor(const QColor& color);
    void setBorderWidth(double width);
    void setCornerRadius(double radius);
    double cornerRadius() const { return m_cornerRadius; }
    void setBigText(const QString& text);
    void setLittleText(const QString& text);
    QString bigText() const { return m_bigText; }
    QString littleText() const { return m_littleText; }
    // The picture drawn over the whole view (scaled to fit); none when null.
    void setImage(const QImage& image);
    QImage image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
    QColor m_stroke;
    double m_borderWidth = 0;
    double m_cornerRadius = 0;
    QString m_bigText;
    QString m_littleText;
    QImage m_image;
};

// A borderless, transparent window over a rectangle of the desktop (top-left
// coordinates) that lets the mouse through, never takes the focus, has no shadow, stays
// above other windows and is placed exactly where asked (the window manager leaves it
// alone). Its content is a PVLOverlayView. Snap-area previews and HUDs use it.
class DBOverlayWindowBkgrnd : public QWidget
{
    Q_OBJECT
public:
    DBOverlayWindowBkgrnd(const QColor& fillColor, const QColor& strokeColor, const QRectF& rect, double borderWidth,
                          bool blurBackground, bool roundCorners, const QRectF& finalFrame, const QRectF& screenFrame);

    PVLOverlayView* overlayView() const { return m_view; }
    // The frame a preview animates to, and the frame of its screen.
    QRectF finalFrame() const { return m_finalFrame; }
    void setFinalFrame(const QRectF& frame) { m_finalFrame = frame; }
    QRectF screenFrame() const { return m_screenFrame; }
    bool blurBackground() const { return m_blur; }
    // The window's frame in desktop coordinates.
    QRectF frame() const { return m_frame; }
    void setFrame(const QRectF& frame);
    // The window's opacity, 0 to 1.
    double alphaValue() const { return m_alpha; }
    void setAlphaValue(double alpha);

private:
    PVLOverlayView* m_view = nullptr;
    QRectF m_frame;
    QRectF m_finalFrame;
    QRectF m_screenFrame;
    bool m_blur = false;
    double m_alpha = 1.0;
};
