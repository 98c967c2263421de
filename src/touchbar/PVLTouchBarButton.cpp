#include "touchbar/PVLTouchBarButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kHeight = 30;
constexpr int kPadding = 8;
} // namespace

PVLTouchBarButton::PVLTouchBarButton(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    resize(sizeHint());
}

void PVLTouchBarButton::setImage(const QImage& image, bool isTemplate)
{
    m_image = image;
    m_imageIsTemplate = isTemplate;
    update();
}

void PVLTouchBarButton::setTitle(const QString& title)
{
    m_title = title;
    update();
}

void PVLTouchBarButton::setBezelColor(const QColor& c)
{
    m_bezelColor = c;
    update();
}

void PVLTouchBarButton::setBackgroundColor(const QColor& c)
{
    m_backgroundColor = c;
    update();
}

void PVLTouchBarButton::setCornerRadius(double radius, qint64 applyTo)
{
    m_cornerRadius = radius;
    if (applyTo == LeftCorners || applyTo == RightCorners || applyTo == AllCorners)
        m_corners = applyTo;
    update();
}

QSize PVLTouchBarButton::sizeHint() const
{
    int w = 2 * kPadding;
    if (!m_image.isNull())
        w += qRound(m_image.deviceIndependentSize().width());
    if (!m_title.isEmpty())
        w += fontMetrics().horizontalAdvance(m_title) + (m_image.isNull() ? 0 : kPadding / 2);
    return {qMax(w, 2 * kPadding), kHeight};
}

void PVLTouchBarButton::adjustFrameForAttributedTitle()
{
    resize(sizeHint().width(), height() > 0 ? height() : kHeight);
}

void PVLTouchBarButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = m_backgroundColor.isValid() ? m_backgroundColor : m_bezelColor;
    if (fill.isValid()) {
        const QRectF r = rect();
        const double radius = qMin(m_cornerRadius, r.height() / 2);
        QPainterPath path;
        path.addRoundedRect(r, radius, radius);
        // Square the corners the radius does not apply to.
        if (m_corners == LeftCorners)
            path.addRect(r.adjusted(r.width() / 2, 0, 0, 0));
        else if (m_corners == RightCorners)
            path.addRect(r.adjusted(0, 0, -r.width() / 2, 0));
        path.setFillRule(Qt::WindingFill);
        p.fillPath(path, m_pressed ? fill.lighter(130) : fill);
    }
    int x = kPadding;
    if (!m_image.isNull()) {
        QImage img = m_image;
        const QSizeF size = img.deviceIndependentSize();
        if (m_imageIsTemplate) {
            img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QPainter tint(&img);
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(img.rect(), Qt::white);
        }
        const double left = m_title.isEmpty() ? (width() - size.width()) / 2 : x;
        p.drawImage(QRectF(QPointF(left, (height() - size.height()) / 2), size), img);
        x = int(left + size.width()) + kPadding / 2;
    }
    if (!m_title.isEmpty()) {
        p.setPen(Qt::white);
        p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, m_title);
    }
}

void PVLTouchBarButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    update();
}

void PVLTouchBarButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    update();
    if (rect().contains(event->position().toPoint()))
        emit clicked(this);
}
