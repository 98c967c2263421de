#include "input/mouse/PVLStrokeWindow.h"

#include "app/PVLApplication.h"
#include "input/mouse/PVLDrawingArchive.h"
#include "input/mouse/PVLGestureDrawView.h"

#include <QKeyEvent>
#include <QVBoxLayout>

PVLStrokeWindow::PVLStrokeWindow(PVLDrawingNeighbours& neighbours, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Showing the overlay leaves the focus where it is: the drawing's action (keys typed,
    // a shortcut) must reach the window the user was working in, not this program.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setObjectName(QStringLiteral("RecognizeWindow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_drawView = new PVLGestureDrawView(neighbours, false, this);
    layout->addWidget(m_drawView);
    updateBackgroundColor();
}

void PVLStrokeWindow::updateBackgroundColor()
{
    m_backgroundColor =
        PVLDrawingArchive::colorForKey(QStringLiteral("PVLDrawingBackgroundColor"), QColor::fromRgbF(0, 0, 0, 0.09f));
    m_drawView->setBackgroundColor(m_backgroundColor);
}

void PVLStrokeWindow::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Escape && mods == Qt::NoModifier)
        return closeOverlay();
    if (mods == Qt::ControlModifier) {
        if (event->key() == Qt::Key_W || event->key() == Qt::Key_H)
            return closeOverlay();
        if (event->key() == Qt::Key_Q)
            return PVLApplication::terminate();
    }
    QWidget::keyPressEvent(event);
}

void PVLStrokeWindow::closeOverlay()
{
    m_drawView->cancelRecording();
    hide();
}
