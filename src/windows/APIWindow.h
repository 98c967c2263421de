#pragma once

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

// The memory of one snapped window: how it was snapped, its frame before the snap (to
// restore it) and the frame the snap gave it.
struct APIWindow
{
    qint64 windowNumber = -1;
    QSizeF oldSize{-1, -1};
    QSizeF newSize{-1, -1};
    QPointF resizedPosition{};
    QPointF oldPosition{};
    bool dragSnapped = false;
    bool snappedByTitlebar = false;
    qint64 lastSnapPosition = -1;
    bool snappedViaNormalDrag = false;
    bool snappedViaSynthDrag = false;

    APIWindow() = default;
    // A fresh record of the window: no sizes yet (-1, -1), no snap position (-1).
    static APIWindow initWithWindowNumber(qint64 windowNumber);

    // Records of one window are the same snap when the snap gave the same size; every
    // other field may differ.
    bool operator==(const APIWindow& other) const
    {
        return windowNumber == other.windowNumber && newSize == other.newSize;
    }
    QString description() const;

    // The record as keyed-archive values under its archive keys, and back; decoding
    // leaves a field at its fresh value when its key is missing or of another kind.
    QVariantMap encodeWithCoder() const;
    static APIWindow initWithCoder(const QVariantMap& coder);
    // The same values (kept for the archive written at quit).
    QVariantMap toVariantMap() const { return encodeWithCoder(); }
};
