/*
 * Paints the background of one row of the action list from nothing but its arguments and the row's
 * drawOutline flag. Both painting methods take their shape from bubblePath, so the outline and the
 * selection fill coincide. The caller draws the accent rule and outline first and the selection
 * over it. Each painting method saves and restores the painter around its own pen and brush.
 */
#include "preferences/PVLLevel3RowView.h"

#include <QPainter>

#include <algorithm>

namespace {

QColor strokeColour(const QPalette& palette, bool dark)
{
    // With the factor 0.6 a channel of 0.5 becomes 0.5 + 0.5 * 0.6 = 0.8, and a full channel stays
    // at 1.
    const QColor accent = palette.color(QPalette::Highlight);
    // The light appearance takes the accent lightened (highlighted by 0.6).
    return dark
        ? accent
        : QColor::fromRgbF(accent.redF() + (1 - accent.redF()) * 0.6f, accent.greenF() + (1 - accent.greenF()) * 0.6f,
                           accent.blueF() + (1 - accent.blueF()) * 0.6f);
}

} // namespace

QPainterPath PVLLevel3RowView::bubblePath(const QRectF& bounds)
{
    const QRectF R = bounds.adjusted(6, 6, -6, -6);
    // A row too small for full corners gets a radius of half its shorter side, so the corner arcs
    // never overlap.
    const double r = std::min(5.0, std::min(R.width(), R.height()) / 2);
    const QRectF I = R.adjusted(r, r, -r, -r);
    const auto arc = [&](QPainterPath& p, QPointF centre, double from, double to) {
        // Angles measured as in a flipped view: 0 to the right, 90 downwards.
        p.arcTo(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), -from, -(to - from));
    };
    QPainterPath path;
    path.moveTo(I.left() - r, I.top());
    arc(path, I.topLeft(), 180, 270);
    arc(path, I.topRight(), 270, 360);
    arc(path, I.bottomRight(), 0, 90);
    // For a row 100 wide the inset width is 88, which puts the tip at 44 from the left edge. It
    // reaches 6 below the bubble, just to the row's lower edge.
    const double tip = bounds.left() + R.width() / 2;
    path.lineTo(tip + 8, R.bottom());
    path.lineTo(tip, R.bottom() + 6);
    path.lineTo(tip - 8, R.bottom());
    arc(path, I.bottomLeft(), 90, 180);
    path.closeSubpath();
    return path;
}

void PVLLevel3RowView::drawRect(QPainter& painter, const QRectF& bounds, const QPalette& palette, bool dark,
                                bool selected) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor stroke = strokeColour(palette, dark);
    painter.setPen(QPen(stroke, 2));
    painter.drawLine(QPointF(bounds.right() + 1, bounds.top()), QPointF(bounds.right() + 1, bounds.bottom() + 1));
    if (drawOutline) {
        // The rule is already drawn in the accent, so this grey affects the bubble's outline
        // alone.
        if (dark)
            stroke = QColor::fromRgbF(0.62f, 0.624f, 0.635f);
        if (!selected) {
            painter.setPen(QPen(stroke, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(bubblePath(bounds));
        }
    }
    painter.restore();
}

void PVLLevel3RowView::drawSelectionInRect(QPainter& painter, const QRectF& bounds, const QPalette& palette,
                                           bool selected, bool focusedColumn) const
{
    if (!drawOutline)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill =
        selected && focusedColumn ? palette.color(QPalette::Highlight) : QColor::fromRgbF(0.237f, 0.296f, 0.403f, 0.2f);
    painter.setBrush(fill);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawPath(bubblePath(bounds));
    painter.restore();
}
