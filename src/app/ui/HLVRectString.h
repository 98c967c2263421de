#pragma once

#include <QRectF>
#include <QString>

// The textual form of a rectangle kept in archives and used as a dictionary key:
// "{{x, y}, {w, h}}", numbers in their shortest form.
QString HLVStringFromRect(const QRectF& r);
// The rectangle of that form; a zero rectangle for text that is not one.
QRectF HLVRectFromString(const QString& s);
