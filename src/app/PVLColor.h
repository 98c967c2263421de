#pragma once

#include <QColor>
#include <QString>
#include <QVariant>

class QRandomGenerator;

// Colours as the program stores them, and the colour functions the windows share.
//
// Colour string: red, green, blue and alpha on the scale 0-255, each written with "%f"
// and joined by ", " ("255.000000, 0.000000, 0.000000, 255.000000" is opaque red).
// Readers also take three numbers (alpha 255), blanks or none around the numbers and
// numbers without decimals, and do not clamp.
//
// A "nil" colour is an invalid QColor. QColor keeps 16 bits per component, so a
// component such as 0.5 is written as 127.501945 (32768/65535 of 255).
namespace PVLColor {

enum HueFamily
{
    Red = 0,
    Orange,
    Yellow,
    Green,
    Blue,
    Purple,
    Pink,
    Monochrome,
    AnyHue
};
enum LuminosityClass
{
    Dark = 0,
    Bright,
    Light,
    RandomLuminosity
};

// The colour string of a colour; an invalid colour gives four zeros.
QString stringFromColor(const QColor& color);
// A colour from a colour string: nil for anything but a string, opaque black for the
// empty string, purple (and the log line "COLOR INVALID" under "ERR") for a string that
// does not have three or four comma-separated parts.
QColor colorWithRGBAString(const QVariant& value);
// Like colorWithRGBAString but a wrong number of parts gives purple without a log line.
QColor colorWithRGBAStringX(const QVariant& value);
// The first three parts of a colour string as an opaque colour; nil for anything but a
// string and for a string with fewer than three parts.
QColor colorWithRGBString(const QVariant& value);
// The short label of a colour: the four numbers with two decimals.
QString stringFromColorX(const QColor& color);

// Relative luminosity, 0 (black) to 1 (white).
double luminosity(const QColor& color);
// Contrast ratio of two colours, 1 or more; 0 when a luminosity is negative or not a
// number (negative components).
double luminosityDifference(const QColor& color, const QColor& other);
// Opaque black or white, whichever reads better as text on the colour (white unless
// black gives more than 2.7 times its contrast).
QColor blackOrWhiteContrastColor(const QColor& color);

// Random opaque colours of the published "randomColor" scheme: a hue from the family,
// then saturation and brightness from ranges that depend on hue and luminosity class.
// rng: the random source (the global generator when null).
QColor randomColorWithHue(int hueFamily, int luminosityClass, QRandomGenerator* rng = nullptr);
QColor randomColorWithLuminosity(int luminosityClass, QRandomGenerator* rng = nullptr);

// 0xRRGGBBAA, one byte per component.
QColor colorWithHex(quint32 hex);
// Components on the scale 0-255; an alpha of 0 or 1 is taken as the alpha itself.
QColor colorWithIntegerRed(int red, int green, int blue, int alpha);

} // namespace PVLColor
