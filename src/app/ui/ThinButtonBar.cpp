/*
 * Draws and runs a row of picture buttons that are records in one list, not widgets. Adding a
 * button fixes its frame and widens the bar. Mouse events go through changeState(), which sets
 * every button's state from one point and asks for a repaint; paintEvent() then picks picture and
 * opacity from those states. m_pushed holds the index of the pressed button until the release,
 * where a click is decided. Indexes stay valid because buttons are only appended.
 */
#include "app/ui/ThinButtonBar.h"

#include "app/PVLLog.h"
#include "app/ui/PVLImageHelpers.h"

#include <QEnterEvent>
#include <QGraphicsDropShadowEffect>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

namespace {

// The one shadow of every bar: 1 point right and 1 down, blur 2, black at half opacity.
struct ShadowStyle
{
    QPointF offset{1, 1};
    qreal blurRadius = 2;
    QColor color = QColor::fromRgbF(0, 0, 0, 0.5f);
};
const ShadowStyle kShadow;

constexpr double kButtonHeight = 40;
constexpr double kButtonGap = 2;

} // namespace

ThinButtonBar::ThinButtonBar(QWidget* parent) : QWidget(parent)
{
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(kShadow.offset);
    shadow->setBlurRadius(kShadow.blurRadius);
    shadow->setColor(kShadow.color);
    setGraphicsEffect(shadow);
    setAttribute(Qt::WA_TranslucentBackground);
    resize(0, 0);
}

QImage ThinButtonBar::imageResize(const QImage& image, const QSizeF& newSize)
{
    if (image.isNull()) {
        PVLLog("ThinButtonBar", "Invalid Image");
        return {};
    }
    const QSizeF source = PVLImageHelpers::pointSize(image);
    // The height alone sets the scale: an 80 x 20 point picture asked for at height 40 has f = 2
    // and a target of 160 x 40 points, which at a device pixel ratio of 2 is 320 x 80 pixels.
    const double f = newSize.height() / source.height();
    const QSizeF target(f * source.width(), newSize.height());
    const qreal ratio = image.devicePixelRatio();
    return PVLImageHelpers::drawnCopy(image, QSize(qRound(target.width() * ratio), qRound(target.height() * ratio)),
                                      ratio, target);
}

void ThinButtonBar::addButtonWithImageResource(const QString& imageResource, const QString& alterImageResource,
                                               quint32 tag, const QString& tooltip)
{
    const QImage image = imageResize(PVLImageHelpers::imageNamed(imageResource), QSizeF(0, kButtonHeight));
    const QImage alter = imageResize(PVLImageHelpers::imageNamed(alterImageResource), QSizeF(0, kButtonHeight));
    const QSizeF alterSize = PVLImageHelpers::pointSize(alter);
    // The normal-state picture alone sets the frame, one point larger each way. A first picture 30
    // points wide gives a frame 31 wide, and the next button starts at 31 + 2 = 33.
    const QRectF frame(m_offsetX, 0, alterSize.width() + 1, alterSize.height() + 1);
    m_buttons.append(ThinButton(image, alter, frame, tag, tooltip));
    m_offsetX += frame.width() + kButtonGap;
    resize(int(std::ceil(m_offsetX)), std::max(int(std::ceil(frame.height())), height()));
    // Without tracking, moves arrive only while a mouse button is held, and mouseMoveEvent()
    // ignores those.
    setMouseTracking(true);
    update();
}

const ThinButton* ThinButtonBar::pushedButton() const
{
    // The result points into m_buttons, so it must not be kept across a call that appends a
    // button.
    return m_pushed >= 0 && m_pushed < m_buttons.size() ? &m_buttons.at(m_pushed) : nullptr;
}

int ThinButtonBar::changeState(quint32 state, const QPointF& point)
{
    int hit = -1;
    // The loop goes on after a hit, so that the button the pointer has left goes back to Normal.
    for (int i = 0; i < m_buttons.size(); ++i) {
        ThinButton& b = m_buttons[i];
        if (b.hitAtPoint(point)) {
            b.setState(state);
            hit = i;
        } else {
            b.setState(ThinButton::Normal);
        }
    }
    update();
    return hit;
}

QString ThinButtonBar::viewStringForToolTip(const QPointF& point) const
{
    for (const ThinButton& b : m_buttons) {
        if (b.hitAtPoint(point))
            return b.tooltip();
    }
    return QStringLiteral("non");
}

void ThinButtonBar::setFrameOrigin(const QPointF& origin)
{
    // floor differs from a plain cast below zero: -0.5 becomes -1, not 0.
    move(int(std::floor(origin.x())), int(std::floor(origin.y())));
}

QSize ThinButtonBar::sizeHint() const
{
    return size();
}

bool ThinButtonBar::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        for (const ThinButton& b : m_buttons) {
            if (b.hitAtPoint(help->pos())) {
                // The frame is passed along so that the tip goes away once the pointer leaves this
                // button, even if it stays on the bar.
                QToolTip::showText(help->globalPos(), b.tooltip(), this, b.frame().toAlignedRect());
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

void ThinButtonBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (const ThinButton& b : m_buttons) {
        // Opacity stays set on the painter from one button to the next, so each case sets its own.
        switch (b.state()) {
        case ThinButton::PointerOver:
            p.setOpacity(0.5);
            p.drawImage(b.frame().topLeft(), b.image());
            break;
        case ThinButton::Pressed:
            p.setOpacity(0.75);
            p.drawImage(b.frame().topLeft(), b.image());
            break;
        default:
            p.setOpacity(1.0);
            p.drawImage(b.frame().topLeft(), b.alterImage());
            break;
        }
    }
}

void ThinButtonBar::enterEvent(QEnterEvent* event)
{
    changeState(ThinButton::PointerOver, event->position());
}

void ThinButtonBar::mouseMoveEvent(QMouseEvent* event)
{
    // Dragging with a button held leaves the states as the press left them.
    if (event->buttons() == Qt::NoButton)
        changeState(ThinButton::PointerOver, event->position());
}

void ThinButtonBar::leaveEvent(QEvent*)
{
    // After a press on a button, the look is kept until the release. The point (-1, -1) lies
    // outside every frame, as frames start at 0, so it resets all of them.
    if (m_pushed < 0)
        changeState(ThinButton::Normal, QPointF(-1, -1));
}

void ThinButtonBar::mousePressEvent(QMouseEvent* event)
{
    m_pushed = changeState(ThinButton::Pressed, event->position());
}

void ThinButtonBar::mouseReleaseEvent(QMouseEvent* event)
{
    const int hit = changeState(ThinButton::PointerOver, event->position());
    const int pushed = m_pushed;
    // Cleared before the signal, so pushedButton() is null while the slots run.
    m_pushed = -1;
    // The first test matters because a press and a release both off the buttons give -1 twice,
    // which would compare equal. A press on button 0 released on button 1 gives hit 1 and pushed
    // 0, and no click.
    if (hit >= 0 && hit == pushed)
        emit clickedAtButton(this, m_buttons.at(hit).tag());
}
