#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

// The overlay of an interactive capture: the frozen desktop picture over every display,
// on which the user drags a rectangle or clicks a window. Escape ends it without a
// choice. In window mode a click chooses the window under the pointer; in rectangle mode
// a drag chooses a rectangle and a click the window under it; the space bar switches
// between the modes unless only windows may be chosen. Main thread.
class PVLCaptureOverlay : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Pivolan Capture";

    struct Choice
    {
        QRect rect; // desktop coordinates; empty when a window was chosen
        qint64 windowNumber = 0; // 0 when a rectangle was chosen
    };
    // Gets the choice, or nothing when the user left; called once.
    using Done = std::function<void(const std::optional<Choice>& choice)>;

    // desktop: the picture's place on the desktop.
    PVLCaptureOverlay(const QImage& picture, const QRect& desktop, bool onlyWindows, bool startWithWindows, Done done);
    ~PVLCaptureOverlay() override;

    bool windowMode() const { return m_windowMode; }
    // The window a click at a desktop point chooses (the front normal window under it);
    // 0 when there is none.
    static qint64 windowAt(const QPoint& desktopPoint, qint64 ownWindow);
    // The rectangle a drag from one point to another spans, whichever way it went: the
    // pointer moved width by height pixels, so that is the size (a drag of 200 x 150
    // covers 200 x 150 pixels, not the 201 x 151 of both corner pixels included).
    static QRect dragRectangle(const QPoint& from, const QPoint& to);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void finish(const std::optional<Choice>& choice);
    // A point of the widget in device pixels (those of the picture and the desktop).
    QPoint devicePoint(const QPointF& widgetPoint) const;
    // A rectangle in device pixels on the widget.
    QRectF onWidget(const QRect& device) const;

    QImage m_picture;
    QRect m_desktop;
    bool m_onlyWindows;
    bool m_windowMode;
    Done m_done;
    // The widget's device pixels per unit: the picture is drawn pixel for pixel at every
    // scale factor.
    qreal m_ratio = 1;
    // Device pixels on the widget.
    std::optional<QPoint> m_pressed;
    QPoint m_current;
};
