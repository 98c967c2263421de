#pragma once

#include <QString>

// Digest and reversal of strings.
namespace PVLStringHelpers {

// MD5 of the string's UTF-8 bytes up to the first zero byte, as 32 lower-case
// hexadecimal digits.
QString md5(const QString& string);

// The string reversed by user-perceived characters: a letter with its combining marks
// and a surrogate pair stay whole and in their inner order.
QString xString(const QString& string);

} // namespace PVLStringHelpers
