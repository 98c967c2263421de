#pragma once

#include <QRectF>
#include <QWidget>

#include <memory>

// Draws its bounds as a translucent rounded rectangle outlined by alternating white and
// red dashes.
class HLVHighlightWindowContentView : public QWidget
{
public:
    explicit HLVHighlightWindowContentView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The window that outlines a rectangle of the desktop (the frame a new snap area is
// taken from): borderless, half transparent, above normal windows, never focused and
// never taking clicks. Made once and kept for the program's life.
class HighlightWindowController
{
public:
    static constexpr double kAnimationSeconds = 0.1;

    HighlightWindowController();
    ~HighlightWindowController();

    QWidget* window() const { return m_window.get(); }
    // The rectangle in desktop coordinates (top-left); animated over 0.1 s when asked.
    void setHighlightFrame(const QRectF& frame, bool animate);
    void showWindow();
    // Hides the outline by making it invisible.
    void hideWindow();

private:
    std::unique_ptr<QWidget> m_window;
};
