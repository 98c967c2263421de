/*
 * Draws a slider with pictures for its knob and for the two parts of its bar, and leaves to the
 * widget style whatever has no picture. Each paint asks the style where groove and handle lie,
 * works out the knob's rectangle from that, then draws the bar and lastly the knob, which covers
 * the seam where the two bar pictures meet. The knob's rectangle is shared through
 * m_currentKnobRect, so it has to be set before the bar is drawn.
 */
#include "app/ui/MIRSliderCell.h"

#include "app/ui/PVLImageHelpers.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

MIRSliderCell::MIRSliderCell(QWidget* parent) : QSlider(Qt::Horizontal, parent) { }

MIRSliderCell* MIRSliderCell::initWithKnobImage(const QImage& knobImage, QWidget* parent)
{
    // A null picture yields no slider at all, so callers have to check the result before using it.
    if (knobImage.isNull())
        return nullptr;
    auto* cell = new MIRSliderCell(parent);
    cell->m_knobImage = knobImage;
    return cell;
}

MIRSliderCell* MIRSliderCell::initWithKnobImage(const QImage& knobImage, const QImage& minimumValueImage,
                                                const QImage& maximumValueImage, QWidget* parent)
{
    if (knobImage.isNull() || minimumValueImage.isNull() || maximumValueImage.isNull())
        return nullptr;
    auto* cell = new MIRSliderCell(parent);
    cell->m_knobImage = knobImage;
    cell->m_minimumValueImage = minimumValueImage;
    cell->m_maximumValueImage = maximumValueImage;
    return cell;
}

QRectF MIRSliderCell::knobImageRect(const QRectF& k) const
{
    if (m_doNotDrawKnobWithPadding)
        return k;
    const QSizeF picture = PVLImageHelpers::pointSize(m_knobImage);
    // Centres the picture at its own size: a handle 20 wide and a picture 12 wide give 4, taken
    // off both sides. For a picture 30 wide the value is -5, and the rectangle grows beyond the
    // handle instead.
    const qreal dx = (k.width() - picture.width()) / 2;
    const qreal dy = (k.height() - picture.height()) / 2;
    return k.adjusted(dx, dy, -dx, -dy);
}

// Rows grow downwards here, so on a vertical slider (minimum at the bottom) the minimum
// picture runs from the knob's centre down to the end of the track.
QRectF MIRSliderCell::beforeKnobRect(const QRectF& r) const
{
    const QRectF& k = m_currentKnobRect;
    const QSizeF size = PVLImageHelpers::pointSize(m_minimumValueImage);
    // The picture is stretched along the track but keeps its own thickness. With a track from 0 to
    // 100 and the knob's centre at 40, this part is 40 wide and afterKnobRect covers the other 60.
    if (orientation() == Qt::Horizontal)
        return QRectF(r.x(), r.center().y() - size.height() / 2, k.center().x() - r.x(), size.height());
    return QRectF(r.center().x() - size.width() / 2, k.center().y(), size.width(), r.bottom() - k.center().y());
}

QRectF MIRSliderCell::afterKnobRect(const QRectF& r) const
{
    const QRectF& k = m_currentKnobRect;
    const QSizeF size = PVLImageHelpers::pointSize(m_maximumValueImage);
    if (orientation() == Qt::Horizontal)
        return QRectF(k.center().x(), r.y() + (r.height() - size.height()) / 2, r.right() - k.center().x(),
                      size.height());
    return QRectF(r.x() + (r.width() - size.width()) / 2, r.y(), size.width(), k.center().y() - r.y());
}

void MIRSliderCell::drawKnob(QPainter& painter, const QRectF& knobRect)
{
    if (m_drawKnobBackground || m_knobImage.isNull()) {
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        // Only the handle is asked for; drawing the groove here as well would paint over the bar
        // already drawn.
        opt.subControls = QStyle::SC_SliderHandle;
        style()->drawComplexControl(QStyle::CC_Slider, &opt, &painter, this);
    }
    if (m_knobImage.isNull())
        return;
    m_currentKnobRect = knobImageRect(knobRect);
    if (m_knobTemplate) {
        // SourceAtop keeps the picture's transparency and turns just its visible pixels white. The
        // stored picture itself is changed, so clearing the flag makes this happen once rather
        // than at every paint.
        QPainter white(&m_knobImage);
        white.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        white.fillRect(QRectF(QPointF(0, 0), PVLImageHelpers::pointSize(m_knobImage)), Qt::white);
        white.end();
        m_knobTemplate = false;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(m_currentKnobRect, m_knobImage);
    painter.restore();
}

void MIRSliderCell::drawBarInside(QPainter& painter, const QRectF& trackRect)
{
    // The bar pictures are used only when all three pictures are there, since both parts end at
    // the picture knob's centre; a slider with just a knob picture gets the style's groove and
    // tick marks.
    if (!m_knobImage.isNull() && !m_minimumValueImage.isNull() && !m_maximumValueImage.isNull()) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(beforeKnobRect(trackRect), m_minimumValueImage);
        painter.drawImage(afterKnobRect(trackRect), m_maximumValueImage);
        painter.restore();
        return;
    }
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    opt.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderTickmarks;
    style()->drawComplexControl(QStyle::CC_Slider, &opt, &painter, this);
}

void MIRSliderCell::paintEvent(QPaintEvent*)
{
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRectF track = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    const QRectF knob = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    // The knob is placed before the bar is drawn, so the bar pictures meet the knob of
    // this very drawing (not the one before it).
    if (!m_knobImage.isNull())
        m_currentKnobRect = knobImageRect(knob);
    QPainter painter(this);
    drawBarInside(painter, track);
    drawKnob(painter, knob);
}

void MIRSliderCell::mousePressEvent(QMouseEvent* event)
{
    QSlider::mousePressEvent(event);
    // The base class handles the press first, so this immediate redraw shows the state it leaves
    // behind.
    repaint();
}
