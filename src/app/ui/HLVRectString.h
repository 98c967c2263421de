#pragma once

#include <QRectF>
#include <QString>

#include <optional>

// The textual form of a rectangle kept in archives and used as a dictionary key:
// "{{x, y}, {w, h}}", numbers in their shortest form.
QString HLVStringFromRect(const QRectF& r);
// The rectangle of that form; a zero rectangle for text that is not one.
QRectF HLVRectFromString(const QString& s);
// The same, but nothing for text that is not a rectangle (so a stored zero rectangle
// and an unreadable text can be told apart).
std::optional<QRectF> HLVRectFromStringChecked(const QString& s);
