/*
 * Wraps text into a box and draws the result line by line. draw() measures with the same font it
 * hands to lines(), so the number of lines and their spacing agree.
 */
#include "app/ui/PVLFittedText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace PVLFittedText {

QStringList lines(const QString& text, const QFont& font, qreal width, qreal height)
{
    // Line breaks and tabs become single spaces, so only the width decides where lines end.
    const QString plain = text.simplified();
    if (plain.isEmpty() || width <= 0)
        return {};
    const QFontMetricsF metrics(font);
    // With a line spacing of 16, a height of 50 gives 3 lines; a height of 10 gives 0, raised to
    // 1.
    const int room = std::max(1, int(std::floor(height / metrics.lineSpacing())));
    QTextLayout layout(plain, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList out;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (out.size() == room - 1) {
            // The last line that fits takes the rest of the text, elided.
            out << metrics.elidedText(plain.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        out << plain.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
}

qreal draw(QPainter& painter, const QRectF& box, const QString& text, Qt::Alignment vertical)
{
    const QFontMetricsF metrics(painter.font());
    const QStringList shown = lines(text, painter.font(), box.width(), box.height());
    const qreal height = shown.size() * metrics.lineSpacing();
    qreal top = box.top();
    // Two lines of 16 in a box from 0 to 50 start at 25 - 16 = 9. A single line forced into a
    // lower box sticks out equally above and below.
    if (vertical & Qt::AlignVCenter)
        top = box.center().y() - height / 2;
    else if (vertical & Qt::AlignBottom)
        top = box.bottom() - height;
    for (const QString& line : shown) {
        painter.drawText(QRectF(box.left(), top, box.width(), metrics.lineSpacing()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        top += metrics.lineSpacing();
    }
    return height;
}

} // namespace PVLFittedText
