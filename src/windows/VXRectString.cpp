#include "windows/VXRectString.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace VXRectString {

std::optional<QRectF> parse(const QString& text)
{
    static const QRegularExpression kForm(QStringLiteral(
        R"(^\s*\{\s*\{\s*(\S+?)\s*,\s*(\S+?)\s*\}\s*,\s*\{\s*(\S+?)\s*,\s*(\S+?)\s*\}\s*\}\s*$)"));
    const QRegularExpressionMatch m = kForm.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = m.captured(i + 1).toDouble(&ok);
        if (!ok || !std::isfinite(v[i]))
            return std::nullopt;
    }
    return QRectF(v[0], v[1], v[2], v[3]);
}

QString write(const QRectF& rect)
{
    const auto n = [](double d) { return QString::number(d, 'g', QLocale::FloatingPointShortest); };
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(n(rect.x()), n(rect.y()), n(rect.width()), n(rect.height()));
}

} // namespace VXRectString
