/*
 * Converts text and stored values to finite numbers, and numbers back to text. The strict parser
 * read judges a whole text and serves readNumber, while leadingNumber accepts a numeric prefix and
 * serves numberOfValue. Parsing uses the C locale, so the user's locale matters just for
 * localeText.
 */
#include "preferences/forms/PVLFormNumberText.h"

#include "preferences/forms/PVLFormService.h"
#include "preferences/forms/PVLFormValues.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace PVLFormNumberText {

std::optional<double> read(const QString& text, QChar separator)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Digits with at most one separator, an optional sign; nothing else (no grouping, no
    // exponent, no "inf" or "nan").
    int separators = 0;
    int digits = 0;
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        // QChar::isDigit also accepts digits of other scripts; the second test keeps ASCII ones.
        if (c.isDigit() && c.unicode() < 128)
            ++digits;
        else if (c == separator)
            ++separators;
        else if (!(i == 0 && (c == QLatin1Char('-') || c == QLatin1Char('+'))))
            return std::nullopt;
    }
    if (digits == 0 || separators > 1)
        return std::nullopt;
    // The C locale expects a point, so "1,5" read with a comma becomes "1.5" first.
    if (separator != QLatin1Char('.'))
        t.replace(separator, QLatin1Char('.'));
    bool ok = false;
    const double d = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

double readNumber(const QString& text)
{
    std::optional<double> d = read(text, QLatin1Char('.'));
    if (!d || *d == 0)
        d = read(text, QLatin1Char(','));
    if (!d)
        return 0;
    // A 1 followed by 39 zeros is finite as a double but infinite as a float, and so gives 0.
    const float single = float(*d);
    return std::isfinite(single) ? double(single) : 0;
}

double leadingNumber(const QString& text)
{
    static const QRegularExpression kLeading(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)"));
    const QRegularExpressionMatch m = kLeading.match(text);
    if (!m.hasMatch())
        return 0;
    bool ok = false;
    const double d = QLocale::c().toDouble(m.captured(0).trimmed(), &ok);
    return ok && std::isfinite(d) ? d : 0;
}

std::optional<double> numberOfValue(const QVariant& value)
{
    if (PVLFormIsNumber(value) || value.typeId() == QMetaType::Bool) {
        const double d = value.toDouble();
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    // Text without a leading number yields 0, not nothing, so "abc" counts as the number 0.
    if (value.typeId() == QMetaType::QString)
        return leadingNumber(value.toString());
    return std::nullopt;
}

std::optional<qint64> integerOfValue(const QVariant& value)
{
    const std::optional<double> d = numberOfValue(value);
    // The cast drops the fraction: 2.9 gives 2 and -2.9 gives -2.
    return d ? std::optional<qint64>(qint64(*d)) : std::nullopt;
}

QString pointText(double value)
{
    return PVLFormService::formattedValue(value);
}

QString localeText(double value)
{
    QString text = pointText(value);
    const QString point = QLocale().decimalPoint();
    if (point != QLatin1String("."))
        text.replace(QLatin1Char('.'), point);
    return text;
}

} // namespace PVLFormNumberText
