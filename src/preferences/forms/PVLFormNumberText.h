#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// Numbers as the form cells show and read them. Reading takes no digit grouping in any
// locale: a text is read with "." as the decimal separator and, when that gives 0 or
// nothing, with "," instead, so "1.5" and "1,5" both read as 1.5 whatever the user's
// locale groups with. (With the locale's grouping a locale that groups with "." or ","
// would make one character both separators, and "1.5" could read as 15.)
namespace PVLFormNumberText {

// The whole text (blanks around it ignored) as a finite decimal number with sep as its
// separator and no grouping or exponent; nothing otherwise.
std::optional<double> read(const QString& text, QChar separator);
// The cells' reading: "." first, then ","; 0 when neither reads it. The result is taken
// at single precision (the cells' numbers are floats) and widened again; a number beyond
// single precision's range reads as 0 like any other junk.
double readNumber(const QString& text);
// The leading number of a text ("12abc" -> 12, "1,5" -> 1, "abc" -> 0), as a text's
// float value is read; nothing finite gives 0.
double leadingNumber(const QString& text);
// A stored value as a number when it is one or text; nothing for other kinds (lists,
// dictionaries, data, the null object).
std::optional<double> numberOfValue(const QVariant& value);
// numberOfValue read as an integer (the tag of a popup entry or segment).
std::optional<qint64> integerOfValue(const QVariant& value);
// 0 to 2 fraction digits with "." and never grouped: 3 -> "3", 1.5 -> "1.5", 3.14159 -> "3.14".
QString pointText(double value);
// The same with the user's locale's decimal separator (still never grouped).
QString localeText(double value);

} // namespace PVLFormNumberText
