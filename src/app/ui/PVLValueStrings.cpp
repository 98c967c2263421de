/*
 * Converts points, sizes, integers and file names between stored text or variants and typed
 * values. Both pair writers share one formatter and both pair readers one strict parser, which
 * rejects a malformed text as a whole. The integer readers are lenient instead: they sort by the
 * value's type, pass text to the text overload and fall back to 0.
 */
#include "app/ui/PVLValueStrings.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <limits>

namespace PVLValueStrings {

namespace {

QString floatText(double value)
{
    // The shortest text that reads back as the same 32-bit float.
    char buffer[32];
    // Narrowing to float first keeps a double's extra digits out of the text. No terminating zero
    // is written, so the length comes from the returned end pointer.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, float(value));
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

QString pairString(double a, double b)
{
    return QStringLiteral("{%1, %2}").arg(floatText(a), floatText(b));
}

std::optional<std::pair<double, double>> pairFromString(const QString& text)
{
    static const QRegularExpression pair(QStringLiteral(
        R"(^\s*\{\s*([-+]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][-+]?[0-9]+)?)\s*,\s*([-+]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][-+]?[0-9]+)?)\s*\}\s*$)"));
    const QRegularExpressionMatch m = pair.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    bool okA = false, okB = false;
    const double a = m.captured(1).toDouble(&okA);
    const double b = m.captured(2).toDouble(&okB);
    // The pattern limits the form but not the size: "{1e999, 0}" matches, yet its first number
    // does not fit a double and the whole pair is refused.
    if (!okA || !okB || !std::isfinite(a) || !std::isfinite(b))
        return std::nullopt;
    return std::make_pair(a, b);
}

qint64 clampedInteger(double value)
{
    if (!std::isfinite(value))
        return 0;
    // As a double the largest qint64 rounds up to 2^63, one more than the type holds. Hence the
    // test is >=, since converting that value would be undefined.
    constexpr double kMax = double(std::numeric_limits<qint64>::max());
    constexpr double kMin = double(std::numeric_limits<qint64>::min());
    return value >= kMax ? std::numeric_limits<qint64>::max()
        : value <= kMin  ? std::numeric_limits<qint64>::min()
                         : qint64(std::trunc(value));
}

} // namespace

QString stringFromPoint(const QPointF& point)
{
    return pairString(point.x(), point.y());
}
QString stringFromSize(const QSizeF& size)
{
    return pairString(size.width(), size.height());
}

std::optional<QPointF> pointFromString(const QString& text)
{
    const auto pair = pairFromString(text);
    return pair ? std::optional<QPointF>(QPointF(pair->first, pair->second)) : std::nullopt;
}

std::optional<QSizeF> sizeFromString(const QString& text)
{
    const auto pair = pairFromString(text);
    return pair ? std::optional<QSizeF>(QSizeF(pair->first, pair->second)) : std::nullopt;
}

qint64 integerValue(const QString& text)
{
    // Only leading digits count, so the text "12.9" gives 12 and "1e3" gives 1, while a JSON
    // number 1e3 gives 1000.
    static const QRegularExpression number(QStringLiteral(R"(^\s*([-+]?[0-9]+))"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch())
        return 0;
    bool ok = false;
    const qint64 value = m.captured(1).toLongLong(&ok);
    if (ok)
        return value;
    // More digits than a 64-bit number holds: the nearest end of the range.
    return m.captured(1).startsWith(QLatin1Char('-')) ? std::numeric_limits<qint64>::min()
                                                      : std::numeric_limits<qint64>::max();
}

qint64 integerValue(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool() ? 1 : 0;
    case QJsonValue::Double:
        return clampedInteger(value.toDouble());
    case QJsonValue::String:
        return integerValue(value.toString());
    // Null, undefined, arrays and objects have no integer form.
    default:
        return 0;
    }
}

qint64 integerValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::QString:
        return integerValue(value.toString());
    case QMetaType::QByteArray:
        return integerValue(QString::fromUtf8(value.toByteArray()));
    case QMetaType::Double:
    case QMetaType::Float:
        return clampedInteger(value.toDouble());
    case QMetaType::QJsonValue:
        return integerValue(value.toJsonValue());
    default:
        break;
    }
    // The remaining types, such as the integer ones, rely on Qt's own conversion; one that fails
    // gives 0.
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    return ok ? n : 0;
}

QString displayNameOfPath(const QString& path)
{
    QString last = path;
    // The size test leaves a lone "/" in place; its last section is then empty, and so is the
    // name.
    while (last.size() > 1 && last.endsWith(QLatin1Char('/')))
        last.chop(1);
    last = last.section(QLatin1Char('/'), -1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    // A dot at the very start is no extension: ".profile" becomes "_profile", while "a.tar.gz"
    // loses only ".gz" and becomes "a_tar".
    if (dot > 0)
        last.truncate(dot);
    return last.replace(QLatin1Char('.'), QLatin1Char('_'));
}

} // namespace PVLValueStrings
