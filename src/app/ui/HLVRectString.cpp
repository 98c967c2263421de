/*
 * Writes a rectangle as text and reads it back; the lenient reader is the checked one with a zero
 * rectangle as its fallback.
 */
#include "app/ui/HLVRectString.h"

#include <QRegularExpression>

QString HLVStringFromRect(const QRectF& r)
{
    // Seventeen significant digits let a double read back as the same value: 100 stays "100", 0.1
    // becomes "0.10000000000000001".
    const auto n = [](double v) { return QString::number(v, 'g', 17); };
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(n(r.x()), n(r.y()), n(r.width()), n(r.height()));
}

QRectF HLVRectFromString(const QString& s)
{
    return HLVRectFromStringChecked(s).value_or(QRectF());
}

std::optional<QRectF> HLVRectFromStringChecked(const QString& s)
{
    static const QRegularExpression form(QStringLiteral(
        R"(^\s*\{\s*\{\s*([-+0-9.eE]+)\s*,\s*([-+0-9.eE]+)\s*\}\s*,\s*\{\s*([-+0-9.eE]+)\s*,\s*([-+0-9.eE]+)\s*\}\s*\}\s*$)"));
    const QRegularExpressionMatch m = form.match(s);
    if (!m.hasMatch())
        return std::nullopt;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = m.captured(i + 1).toDouble(&ok);
        // The pattern only limits which characters a number may hold, so "1-2" matches it and is
        // refused here.
        if (!ok)
            return std::nullopt;
    }
    return QRectF(v[0], v[1], v[2], v[3]);
}
