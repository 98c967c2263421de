#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// How the scripting interfaces read the values of a command's parameter map. Values come
// from other programs: only strings, numbers and booleans count; anything else (lists,
// maps, bytes, null markers) is treated as if the parameter were absent.
namespace PVLScriptValues {

// The value as the commands use it: a string, a number (booleans become 1 and 0), or an
// invalid QVariant for anything else.
QVariant plainValue(const QVariant& value);
// The map with every value that does not count removed.
QVariantMap plainParameters(const QVariantMap& parameters);

// The boolean reading: a number is true when non-zero; a string when, after leading
// blanks, an optional sign and leading zeros, it begins with "Y", "y", "T", "t" or a
// digit 1 to 9; anything else, and a missing value, is false.
bool boolValue(const QVariant& value);
// The numeric reading of a string: its leading decimal number (blanks skipped, optional
// sign, fraction and exponent), 0 when it has none; taken as a single-precision float.
// A number stays what it is.
QVariant numberValue(const QVariant& value);
float floatValue(const QString& text);

// The value of the command's main argument: the empty key (the direct parameter) when
// present, else the named key.
QVariant mainArgument(const QVariantMap& parameters, const QString& mainKey);
// The same as a string; empty when absent or not a string or number.
QString mainString(const QVariantMap& parameters, const QString& mainKey);

} // namespace PVLScriptValues
