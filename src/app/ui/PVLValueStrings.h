#pragma once

#include <QJsonValue>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QVariant>

#include <optional>

// The text forms the stored action settings use for points, sizes and numbers. Points and
// sizes are "{x, y}" and "{width, height}" with each number written as the shortest text
// of its 32-bit float value ("{12.5, 300}"), as the settings have always been written, so
// a value written here reads back the same in every older reader.
namespace PVLValueStrings {

QString stringFromPoint(const QPointF& point);
QString stringFromSize(const QSizeF& size);
// The point or size of "{a, b}" (blanks allowed around each part, numbers in any decimal
// or exponent form); nothing for any other text or a number that is not finite.
std::optional<QPointF> pointFromString(const QString& text);
std::optional<QSizeF> sizeFromString(const QString& text);

// The integer value of a stored setting as the settings are read everywhere: true is 1
// and false 0, a number is cut to its integer part, a text gives the number it begins
// with (blanks and a sign allowed; "2 apps" is 2, "x" is 0); anything else is 0.
qint64 integerValue(const QJsonValue& value);
qint64 integerValue(const QVariant& value);
qint64 integerValue(const QString& text);

// The name a chosen file shows: the last component of a path or file URL (taken as text,
// escapes kept) without its extension, every "." made "_" ("/Applications/My.App.app/"
// is "My_App").
QString displayNameOfPath(const QString& path);

} // namespace PVLValueStrings
