#pragma once

#include <QColor>
#include <QWidget>

class PVLGestureDrawView;
class PVLDrawingNeighbours;

// The drawing overlay: a frameless, translucent window above all others that holds the
// drawing view. Escape closes it, as do the close and hide shortcuts (Ctrl+W, Ctrl+H);
// Ctrl+Q quits the program. Closing it drops the stroke without recognising it.
class PVLStrokeWindow : public QWidget
{
    Q_OBJECT
public:
    explicit PVLStrokeWindow(PVLDrawingNeighbours& neighbours, QWidget* parent = nullptr);

    PVLGestureDrawView* drawView() const { return m_drawView; }
    QColor drawingAreaBackgroundColor() const { return m_backgroundColor; }
    // Re-reads "PVLDrawingBackgroundColor".
    void updateBackgroundColor();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void closeOverlay();

    PVLGestureDrawView* m_drawView = nullptr;
    QColor m_backgroundColor;
};
