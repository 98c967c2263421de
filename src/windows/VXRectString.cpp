#include "windows/VXRectString.h"

#include "app/ui/HLVRectString.h"

#include <QLocale>

#include <cmath>

namespace VXRectString {

std::optional<QRectF> parse(const QString& text)
{
    // The shared reader of the form; a rectangle must also be finite to be placed.
    const std::optional<QRectF> r = HLVRectFromStringChecked(text);
    if (!r || !std::isfinite(r->x()) || !std::isfinite(r->y()) || !std::isfinite(r->width()) ||
        !std::isfinite(r->height()))
        return std::nullopt;
    return r;
}

QString write(const QRectF& rect)
{
    // The action rows keep the shortest exact form (the archives' writer keeps 17 digits).
    const auto n = [](double d) { return QString::number(d, 'g', QLocale::FloatingPointShortest); };
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(n(rect.x()), n(rect.y()), n(rect.width()), n(rect.height()));
}

} // namespace VXRectString
