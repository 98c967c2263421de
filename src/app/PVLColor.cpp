/*
 * Reads and writes colours as comma-separated number strings, compares their luminosity, and makes
 * random ones. Strings are taken apart by colorFromString or colorWithRGBString, whose numbers go
 * through leadingFloat and deviceColor; writing and luminosity both start from componentsOf, so
 * they see the same unclamped 0-1 values. The random colours go through infoForHue and
 * minimumBrightness, which look the hue up in the kHues table. Nothing is kept between calls
 * except the state of the random generator.
 */
#include "app/PVLColor.h"

#include "app/PVLLog.h"

#include <QRandomGenerator>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace PVLColor {

namespace {

// 2.2 and 0.05 as single-precision values, as the luminosity measure uses them.
const double kGamma = double(2.2f);
const double kContrastOffset = double(0.05f);

struct Components
{
    double r = 0, g = 0, b = 0, a = 0; // 0-1, unclamped
};

Components componentsOf(const QColor& color)
{
    // An invalid colour becomes four zeros, alpha included, so it has the luminosity of black.
    if (!color.isValid())
        return {};
    // Extended colours are read as floating point because the 16-bit form below cannot hold
    // components under 0 or over 1.
    if (color.spec() == QColor::ExtendedRgb)
        return {color.redF(), color.greenF(), color.blueF(), color.alphaF()};
    // 16-bit components k map to k / 65535, exactly k / 257 of 255.
    const QRgba64 c = color.toRgb().rgba64();
    return {c.red() / 65535.0, c.green() / 65535.0, c.blue() / 65535.0, c.alpha() / 65535.0};
}

// The leading number of a part: blanks skipped, optional sign, decimals and exponent;
// the rest ignored; 0 when there is no number. Read in single precision.
float leadingFloat(QStringView part)
{
    qsizetype i = 0;
    while (i < part.size() && part[i].isSpace())
        ++i;
    // from_chars reads char, so the ASCII part is copied here first; the copy stops at the first
    // other character or after 64.
    char buf[64];
    int n = 0;
    for (; i < part.size() && n < int(sizeof(buf)); ++i) {
        const char16_t ch = part[i].unicode();
        if (ch > 0x7f)
            break;
        buf[n++] = char(ch);
    }
    const char* begin = buf;
    const char* end = buf + n;
    // from_chars takes a minus but no plus, so the sign is read by hand. A second sign has to be
    // refused here, or "+-5" would come out as -5.
    bool negative = false;
    if (begin < end && (*begin == '+' || *begin == '-')) {
        negative = *begin == '-';
        ++begin;
        if (begin < end && (*begin == '+' || *begin == '-'))
            return 0;
    }
    float value = 0;
    // Reading stops at the first character that does not fit, so "12abc" gives 12. A number too
    // large for a float is an error as well and gives 0.
    const auto result = std::from_chars(begin, end, value, std::chars_format::general);
    if (result.ec != std::errc())
        return 0;
    return negative ? -value : value;
}

QColor deviceColor(float r, float g, float b, float a)
{
    return QColor::fromRgbF(float(r / 255.0), float(g / 255.0), float(b / 255.0), float(a / 255.0));
}

QColor colorFromString(const QVariant& value, bool logInvalid)
{
    if (value.metaType().id() != QMetaType::QString)
        return {};
    const QString s = value.toString();
    // Tested before the split, which would turn an empty string into one empty part and so into
    // purple.
    if (s.isEmpty())
        return QColor::fromRgbF(0, 0, 0, 1);
    // The parts are views into s, which must outlive them. Empty parts are kept: "10,,30" has
    // three, and the middle one reads as 0.
    const QList<QStringView> parts = QStringView(s).split(u',');
    if (parts.size() == 4 || parts.size() == 3) {
        const float alpha = parts.size() == 4 ? leadingFloat(parts[3]) : 255.0f;
        return deviceColor(leadingFloat(parts[0]), leadingFloat(parts[1]), leadingFloat(parts[2]), alpha);
    }
    if (logInvalid)
        PVLLog("ERR", "COLOR INVALID");
    return QColor::fromRgbF(0.5f, 0, 0.5f, 1);
}

QString formatComponents(const QColor& color, const char* format)
{
    const Components c = componentsOf(color);
    return QString::asprintf(format, c.r * 255.0, c.g * 255.0, c.b * 255.0, c.a * 255.0);
}

} // namespace

QString stringFromColor(const QColor& color)
{
    return formatComponents(color, "%f, %f, %f, %f");
}

QString stringFromColorX(const QColor& color)
{
    return formatComponents(color, "%.02f, %.02f, %.02f, %.02f");
}

QColor colorWithRGBAString(const QVariant& value)
{
    return colorFromString(value, true);
}

QColor colorWithRGBAStringX(const QVariant& value)
{
    return colorFromString(value, false);
}

QColor colorWithRGBString(const QVariant& value)
{
    if (value.metaType().id() != QMetaType::QString)
        return {};
    const QString s = value.toString();
    const QList<QStringView> parts = QStringView(s).split(u',');
    // Unlike colorFromString, the empty string gives nil here, and parts after the third are
    // ignored whatever their number.
    if (parts.size() < 3)
        return {};
    return deviceColor(leadingFloat(parts[0]), leadingFloat(parts[1]), leadingFloat(parts[2]), 255.0f);
}

double luminosity(const QColor& color)
{
    // Alpha plays no part. The three weights add up to 1, so white gives 1.
    const Components c = componentsOf(color);
    return 0.2126 * std::pow(c.r, kGamma) + 0.7152 * std::pow(c.g, kGamma) + 0.0722 * std::pow(c.b, kGamma);
}

double luminosityDifference(const QColor& color, const QColor& other)
{
    const double l1 = luminosity(color);
    const double l2 = luminosity(other);
    // Negative components (colour strings are read unclamped) give no real luminosity:
    // the power of a negative number is not a number. Such a pair has no contrast.
    if (!(l1 >= 0) || !(l2 >= 0))
        return 0;
    // The larger value goes on top, so the order of the colours does not matter. Black and white
    // give 1.05 / 0.05 = 21, equal colours 1.
    return (std::max(l1, l2) + kContrastOffset) / (std::min(l1, l2) + kContrastOffset);
}

QColor blackOrWhiteContrastColor(const QColor& color)
{
    const QColor black(0, 0, 0, 255);
    const QColor white(255, 255, 255, 255);
    const float withBlack = float(luminosityDifference(color, black));
    const float withWhite = float(luminosityDifference(color, white));
    // Mid grey 0.5 has a luminosity of about 0.218: black gives 5.35, divided by 2.7 about 1.98,
    // against 3.92 for white, so white is chosen. When both contrasts are 0 the result is white
    // too.
    return withBlack / 2.7 > withWhite ? black : white;
}

// ---- random colours -----------------------------------------------------------------

namespace {

struct HueInfo
{
    // In degrees, both ends included. Red starts below 0 because its range runs across the 0/360
    // seam.
    int hueMin, hueMax;
    // Saturation and the least brightness at that saturation, ascending saturation.
    std::vector<std::pair<int, int>> lowerBounds;
};

// In family order (red ... pink); monochrome and any hue have no range of their own.
const HueInfo kHues[] = {
    {-26, 18, {{20, 100}, {30, 92}, {40, 89}, {50, 85}, {60, 78}, {70, 70}, {80, 60}, {90, 55}, {100, 50}}},
    {18, 46, {{20, 100}, {30, 93}, {40, 88}, {50, 86}, {60, 85}, {70, 70}, {100, 70}}},
    {46, 62, {{25, 100}, {40, 94}, {50, 89}, {60, 86}, {70, 84}, {80, 82}, {90, 80}, {100, 75}}},
    {62, 178, {{30, 100}, {40, 90}, {50, 85}, {60, 81}, {70, 74}, {80, 64}, {90, 50}, {100, 40}}},
    {178, 257, {{20, 100}, {30, 86}, {40, 80}, {50, 74}, {60, 60}, {70, 52}, {80, 44}, {90, 39}, {100, 35}}},
    {257, 282, {{20, 100}, {30, 87}, {40, 79}, {50, 70}, {60, 65}, {70, 59}, {80, 52}, {90, 45}, {100, 42}}},
    {282, 334, {{20, 100}, {30, 90}, {40, 86}, {60, 84}, {80, 80}, {90, 75}, {100, 73}}},
};

double randomWithin(QRandomGenerator& rng, double min, double max)
{
    // A whole number with both ends possible when they are whole: generateDouble stays below 1, so
    // 0 to 360 never gives 361. A fractional min can be rounded down below itself.
    return std::floor(min + rng.generateDouble() * (max + 1 - min));
}

const HueInfo* infoForHue(double hue)
{
    // Moves the top of the circle to red's negative range: 350 becomes -10.
    if (hue >= 334 && hue <= 360)
        hue -= 360;
    // Neighbouring ranges share their end, and the earlier entry wins: 18 finds red, not orange.
    for (const HueInfo& info : kHues)
        if (hue >= info.hueMin && hue <= info.hueMax)
            return &info;
    return nullptr;
}

double minimumBrightness(double hue, double saturation)
{
    const HueInfo* info = infoForHue(hue);
    if (!info)
        return 0;
    const auto& b = info->lowerBounds;
    for (size_t i = 0; i + 1 < b.size(); ++i) {
        const double s1 = b[i].first, v1 = b[i].second;
        const double s2 = b[i + 1].first, v2 = b[i + 1].second;
        // Straight line between two neighbouring points. For hue 0 and saturation 25 the slope is
        // (92 - 100) / (30 - 20) = -0.8, which gives -20 + 116 = 96. A saturation below the first
        // point matches no pair and gives 0.
        if (saturation >= s1 && saturation <= s2) {
            const double m = (v2 - v1) / (s2 - s1);
            return m * saturation + (v1 - m * s1);
        }
    }
    return 0;
}

} // namespace

QColor randomColorWithHue(int hueFamily, int luminosityClass, QRandomGenerator* rng)
{
    QRandomGenerator& random = rng ? *rng : *QRandomGenerator::global();
    // The family indexes kHues directly, so the table must keep the order of the enum. Other
    // values draw from the whole circle.
    const bool family = hueFamily >= Red && hueFamily <= Pink;

    double hue =
        family ? randomWithin(random, kHues[hueFamily].hueMin, kHues[hueFamily].hueMax) : randomWithin(random, 0, 360);
    // Red can draw a negative hue; -26 becomes 334, which infoForHue maps back.
    if (hue < 0)
        hue += 360;

    double saturation = 0;
    // Monochrome keeps saturation 0, so the hue drawn above does not show, though it still uses up
    // one random number.
    if (hueFamily != Monochrome) {
        if (luminosityClass == RandomLuminosity) {
            saturation = randomWithin(random, 0, 100);
        } else if (const HueInfo* info = infoForHue(hue)) {
            // The table's first and last saturation bound the draw, then the class narrows it: for
            // hue 120, Light draws from 30 to 55 and Dark from 90 to 100.
            double sMin = info->lowerBounds.front().first;
            double sMax = info->lowerBounds.back().first;
            if (luminosityClass == Bright)
                sMin = 55;
            else if (luminosityClass == Dark)
                sMin = sMax - 10;
            else if (luminosityClass == Light)
                sMax = 55;
            saturation = randomWithin(random, sMin, sMax);
        }
    }

    // Needs the saturation drawn above. Green at saturation 90 has a floor of 50: Dark then draws
    // from 50 to 70, Light from 75 to 100, Bright from 50 to 100.
    double bMin = minimumBrightness(hue, saturation);
    double bMax = 100;
    if (luminosityClass == Dark)
        bMax = bMin + 20;
    else if (luminosityClass == Light)
        bMin = (bMax + bMin) / 2;
    else if (luminosityClass == RandomLuminosity)
        bMin = 0;
    // fromHsvF gives an invalid colour for components outside 0-1, so the brightness is held to
    // 0-100 first.
    const double brightness = std::clamp(randomWithin(random, bMin, bMax), 0.0, 100.0);

    return QColor::fromHsvF(float(hue / 360.0), float(saturation / 100.0), float(brightness / 100.0), 1.0f);
}

QColor randomColorWithLuminosity(int luminosityClass, QRandomGenerator* rng)
{
    return randomColorWithHue(AnyHue, luminosityClass, rng);
}

QColor colorWithHex(quint32 hex)
{
    // 0xff800040 gives red 255, green 128, blue 0 and alpha 64.
    return QColor(int((hex >> 24) & 0xff), int((hex >> 16) & 0xff), int((hex >> 8) & 0xff), int(hex & 0xff));
}

QColor colorWithIntegerRed(int red, int green, int blue, int alpha)
{
    // Only alpha has this exception: an alpha of 1 is opaque and 2 is 2/255, while a red of 1 is
    // 1/255.
    const double a = (alpha == 0 || alpha == 1) ? double(alpha) : alpha / 255.0;
    return QColor::fromRgbF(float(red / 255.0), float(green / 255.0), float(blue / 255.0), float(a));
}

} // namespace PVLColor
