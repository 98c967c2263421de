#pragma once

#include <QRectF>
#include <QRegion>
#include <QWidget>

#include <functional>

class HLVDragPointCenter;
namespace PVLOverlayShape {
class Keeper;
}

// The snap-area window of one display: frameless, above ordinary windows, transparent
// where nothing is drawn, never taking the focus from the window being dragged. Only
// setFrameSpecial places it.
class HLVDragPointWindow : public QWidget
{
public:
    explicit HLVDragPointWindow(HLVDragPointCenter& centre);

    // Places the window on the frame (desktop coordinates, top left).
    void setFrameSpecial(const QRectF& frame);
    void setIgnoresMouseEvents(bool ignore);
    bool ignoresMouseEvents() const { return m_ignoresMouse; }
    // Closes the window; the pointer counts as outside every area.
    void closeWindow();
    // Gives the window the keyboard focus, now or as soon as it is on screen.
    void takeKeyboardFocus();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRegion shapeWithoutCompositor() const;
    void focusOnScreen();

    HLVDragPointCenter& m_centre;
    bool m_ignoresMouse = true;
    PVLOverlayShape::Keeper* m_shape = nullptr;
    bool m_focusWhenExposed = false;
};

// The panel shown while an area is added: invites the user to click where the new area
// shall be. A click tells the target and hides the panel.
class HLVDragPointAddView : public QWidget
{
public:
    static constexpr int kWidth = 700;
    static constexpr int kHeight = 200;
    explicit HLVDragPointAddView(QWidget* parent = nullptr);
    std::function<void(HLVDragPointAddView*)> target;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// A movable rounded view.
class HLVDragPointDefinitionView : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPoint m_pressed;
};

// A view that draws nothing.
class HLVBackgroundView : public QWidget
{
public:
    using QWidget::QWidget;
};
