#pragma once

#include "platform/events/EventTapChain.h"

#include <QColor>
#include <QWidget>

#include <memory>

class PVLGestureDrawView;
class PVLDrawingNeighbours;

// The drawing overlay: a frameless, translucent window above all others that holds the
// drawing view. Escape closes it, as do the close and hide shortcuts (Ctrl+W, Ctrl+H);
// Ctrl+Q quits the program. Closing it drops the stroke without recognising it. The
// overlay never takes the focus, so while it shows, those three keys are the program's
// (grabs on the tap chain): they end the drawing and reach no other window.
class PVLStrokeWindow : public QWidget
{
    Q_OBJECT
public:
    explicit PVLStrokeWindow(PVLDrawingNeighbours& neighbours, QWidget* parent = nullptr);

    PVLGestureDrawView* drawView() const { return m_drawView; }
    QColor drawingAreaBackgroundColor() const { return m_backgroundColor; }
    // Re-reads "PVLDrawingBackgroundColor".
    void updateBackgroundColor();

    // Whether a key press (virtual key code, modifier flags) closes the overlay.
    static bool isClosingKey(int keyCode, quint64 flags);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void closeOverlay();

    PVLDrawingNeighbours& m_n;
    PVLGestureDrawView* m_drawView = nullptr;
    QColor m_backgroundColor;
    std::shared_ptr<pvl::InputTap> m_keyTap;
    QList<pvl::EventTapChain::GrabId> m_keyGrabs;
};
