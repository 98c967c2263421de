#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QRegion>
#include <QWidget>

#include <list>
#include <map>

class QPropertyAnimation;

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
    // Whether the view is seen whole without a compositor (a box with its texts), rather
    // than as its outline only (a preview over the window it stands for).
    void setSolidWithoutCompositor(bool solid);
    bool solidWithoutCompositor() const { return m_solid; }
    // The pixels of the box (view coordinates), rounded corners left out.
    QRegion boxRegion() const;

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
    bool m_solid = false;
};

// A borderless, transparent window over one screen (top-left coordinates) that lets
// the mouse through, never takes the focus, has no shadow, stays above other windows and
// is placed exactly where asked (the window manager leaves it alone). It shows one
// PVLOverlayView at a start rectangle, which callers animate to the final frame. Snap
// previews reuse a window per screen through reinitialize(); HUDs make the window with
// start rectangle, final frame and screen frame all equal and move it with setFrame().
class DBOverlayWindowBkgrnd : public QWidget
{
    Q_OBJECT
public:
    // The most views kept for reuse; the least recently shown is dropped beyond it.
    static constexpr int kMaxCachedViews = 16;

    DBOverlayWindowBkgrnd(const QColor& fillColor, const QColor& strokeColor, const QRectF& rect, double borderWidth,
                          bool blurBackground, bool roundCorners, const QRectF& finalFrame, const QRectF& screenFrame);
    ~DBOverlayWindowBkgrnd() override;

    // Prepares the window for a new rectangle: the view made earlier for the same start
    // rectangle is shown again (else a new one), with the new colours, border and corners.
    // The screen frame only sizes the window when it is made; blur is never drawn.
    void reinitialize(const QColor& fillColor, const QColor& strokeColor, const QRectF& rect, double borderWidth,
                      bool blurBackground, bool roundCorners, const QRectF& finalFrame, const QRectF& screenFrame);

    PVLOverlayView* overlayView() const { return m_view; }
    QColor strokeColor() const { return m_strokeColor; }
    // The frame a preview animates to, and the frame of its screen.
    QRectF finalFrame() const { return m_finalFrame; }
    void setFinalFrame(const QRectF& frame) { m_finalFrame = frame; }
    QRectF screenFrame() const { return m_screenFrame; }
    bool blurBackground() const { return m_blur; }
    // "previewWindowAnimationDuration" when the window was made.
    double animationDuration() const { return m_animationDuration; }
    // The window's frame in desktop coordinates; setting it makes the view fill it.
    QRectF frame() const { return m_frame; }
    void setFrame(const QRectF& frame);
    // The window's opacity, 0 to 1.
    double alphaValue() const { return m_alpha; }
    void setAlphaValue(double alpha);
    // Moves the view to the rectangle (desktop coordinates): at once below 0.05 s, else
    // animated with an ease-out curve over the seconds.
    void animateOverlayViewTo(const QRectF& target, double seconds);
    // The view's rectangle in desktop coordinates.
    QRectF overlayViewFrame() const;
    // The views kept for reuse.
    int cachedViewCount() const { return int(m_previousOverlayViews.size()); }

private:
    PVLOverlayView* m_view = nullptr;
    QRectF m_frame;
    QRectF m_finalFrame;
    QRectF m_screenFrame;
    QColor m_strokeColor;
    bool m_blur = false;
    double m_alpha = 1.0;
    double m_animationDuration = 0;
    // Views by the text of their start rectangle, with the order in which they were last
    // shown (front: most recent).
    bool m_cacheViews = false;
    std::map<QString, PVLOverlayView*> m_previousOverlayViews;
    std::list<QString> m_recentViews;
    QPointer<QPropertyAnimation> m_animation;
};
