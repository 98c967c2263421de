#pragma once

// Small helpers of the Touch Bar item tests: a picture's PNG bytes and an item's stored
// settings object.

#include "model/Gesture.h"
#include "model/Trait.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>

// A 4 x 4 PNG of one grey; different shades give different bytes.
inline QByteArray pvlPngOfShade(int shade)
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(QColor(shade, shade, shade));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// The settings object in the item's trait; empty without one.
inline QVariantMap pvlItemSettingsOf(const Gesture* g)
{
    return g->trait() ? QJsonDocument::fromJson(g->trait()->bezierPath()).object().toVariantMap() : QVariantMap();
}
