#pragma once

#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

// Text that has to stay inside a box: word-wrapped into its width, as many lines as its
// height holds, the last of them elided when text is left over, so that a long name never
// runs over what is drawn beside or below it.
namespace PVLFittedText {

// The lines that fit: at least one (elided to the width) even when the height holds
// less; none for empty text.
QStringList lines(const QString& text, const QFont& font, qreal width, qreal height);

// Draws lines() into the box with the painter's pen, left-aligned; vertically as asked
// (Qt::AlignTop, Qt::AlignVCenter or Qt::AlignBottom). Returns the height drawn.
qreal draw(QPainter& painter, const QRectF& box, const QString& text, Qt::Alignment vertical = Qt::AlignVCenter);

} // namespace PVLFittedText
