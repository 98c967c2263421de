#include "windows/APIWindow.h"

namespace {

QVariantMap sizeMap(const QSizeF& s)
{
    return {{QStringLiteral("width"), s.width()}, {QStringLiteral("height"), s.height()}};
}

QVariantMap pointMap(const QPointF& p)
{
    return {{QStringLiteral("x"), p.x()}, {QStringLiteral("y"), p.y()}};
}

} // namespace

QVariantMap APIWindow::toVariantMap() const
{
    return {
        {QStringLiteral("windowID"), windowID},
        {QStringLiteral("snappedViaNormalDrag"), snappedViaNormalDrag},
        {QStringLiteral("snappedViaSynthDrag"), snappedViaSynthDrag},
        {QStringLiteral("snappedByTitlebar"), snappedByTitlebar},
        {QStringLiteral("dragSnapped"), dragSnapped},
        {QStringLiteral("oldSize"), sizeMap(oldSize)},
        {QStringLiteral("oldPosition"), pointMap(oldPosition)},
        {QStringLiteral("lastSnapPosition"), lastSnapPosition},
        {QStringLiteral("newSize"), sizeMap(newSize)},
        {QStringLiteral("resizedPosition"), pointMap(resizedPosition)},
    };
}
