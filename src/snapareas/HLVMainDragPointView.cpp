/*
 * Paints the message panel of a snap-area window while editing is on and passes input on: a press
 * in the panel's click area ends editing through the centre, a key goes to the editing rectangle.
 * The panel is laid out from the widget's current size with y up, whereas Qt paints and reports
 * the pointer with y down. Painting and the hit test each flip y, and the two must agree.
 */
#include "snapareas/HLVMainDragPointView.h"

#include "platform/events/EventFlags.h"
#include "platform/events/KeyLabels.h"
#include "snapareas/HLVDragPointCenter.h"
#include "snapareas/RubberBandView.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

HLVMainDragPointView::HLVMainDragPointView(HLVDragPointCenter& centre, QWidget* parent)
    : QWidget(parent), m_centre(centre)
{
    setFocusPolicy(Qt::StrongFocus);
}

QRectF HLVMainDragPointView::messagePanel() const
{
    // A 1000 by 800 view gives x 400 and y 350, so the panel spans 400 to 720 and 350 to 500.
    return QRectF(width() / 2.0 - 100, height() / 2.0 - 50, 320, 150);
}

QRectF HLVMainDragPointView::messagePanelClickArea() const
{
    return QRectF(messagePanel().topLeft(), QSizeF(300, 150));
}

QString HLVMainDragPointView::messageText() const
{
    // Command+W leaves, pressed as this keyboard names it.
    const QString close = pvl::KeyLabels::shortcutText(pvl::EventFlags::kCommand, QStringLiteral("W"));
    if (m_centre.currentlySelecting())
        return QStringLiteral("Select a Snap Area by clicking on \n it or press %1 to cancel").arg(close);
    return QStringLiteral("Press %1 to exit \nediting-mode (or click here)").arg(close);
}

void HLVMainDragPointView::paintEvent(QPaintEvent* event)
{
    if (!m_currentlyEditing || event->rect().width() == 0)
        return;
    const QRectF m = messagePanel();
    // With that view the panel's top edge lands at 800 - 350 - 150 = 300 in Qt's coordinates.
    const QRectF panel(m.x(), height() - m.y() - m.height(), m.width(), m.height());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(panel.topLeft(), panel.topRight());
    g.setColorAt(0, QColor::fromRgbF(0.183f, 0.183f, 0.183f, 0.81f));
    g.setColorAt(1, QColor::fromRgbF(0.183f, 0.183f, 0.183f, 0.96f));
    QPainterPath path;
    path.addRoundedRect(panel, 60, 60);
    p.fillPath(path, g);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(20);
    p.setFont(font);
    // Centred on the panel's point (160, 75) from its bottom-left corner.
    const QPointF centre(panel.x() + 160, panel.bottom() - 75);
    const QRectF box(centre.x() - 200, centre.y() - 60, 400, 120);
    p.setPen(QColor(0, 0, 0, 200));
    // The dark copy goes first, 2 points right and down, so that the white text covers it and it
    // reads as a shadow.
    p.drawText(box.translated(2, 2), Qt::AlignCenter, messageText());
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, messageText());
}

void HLVMainDragPointView::mousePressEvent(QMouseEvent* event)
{
    const QPointF at(event->position().x(), height() - event->position().y());
    if (messagePanelClickArea().contains(at))
        m_centre.forceEndEditing();
}

void HLVMainDragPointView::keyPressEvent(QKeyEvent* event)
{
    // The pointer turns null when the rectangle's view is deleted; keys are then dropped.
    if (m_rubberBandView)
        m_rubberBandView->keyDown(event);
}
