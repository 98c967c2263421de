/*
 * Draws a translucent tool window and lets the left button drag it, by a system move where that
 * starts and otherwise by moving the window from the mouse events.
 */
#include "clipboard/PVLClipboardWindow.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

PVLClipboardWindow::PVLClipboardWindow(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("PVLClipboardWindow"));
    setWindowTitle(QStringLiteral("Clipboard"));
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(false);
}

void PVLClipboardWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Source mode replaces the pixels instead of blending, so repeated painting does not build up
    // the opacity.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), QColor(255, 255, 255, 204));
}

void PVLClipboardWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // The window manager moves the window where it can; otherwise the window follows
    // the pointer itself.
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    m_dragStart = event->position().toPoint();
}

void PVLClipboardWindow::mouseMoveEvent(QMouseEvent* event)
{
    // Held at (30, 10) with the pointer at (530, 210) on screen, the window moves to (500, 200).
    if (m_dragStart)
        move(event->globalPosition().toPoint() - *m_dragStart);
    QWidget::mouseMoveEvent(event);
}

void PVLClipboardWindow::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragStart.reset();
    QWidget::mouseReleaseEvent(event);
}
