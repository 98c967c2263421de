#pragma once

#include <QPointF>
#include <QSizeF>
#include <QVariantMap>

// The memory of one snapped window: how it was snapped, its frame before the snap (to
// restore it) and the frame the snap gave it.
struct APIWindow
{
    qint64 windowID = -1;
    bool snappedViaNormalDrag = false;
    bool snappedViaSynthDrag = false;
    bool snappedByTitlebar = false;
    bool dragSnapped = false;
    QSizeF oldSize{};
    QPointF oldPosition{};
    qint64 lastSnapPosition = 0;
    QSizeF newSize{};
    QPointF resizedPosition{};

    // The record as plain property-list values (for the archive written at quit).
    QVariantMap toVariantMap() const;
};
