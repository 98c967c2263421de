#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QSize>
#include <QString>

// The pictures of the status item and its menu, by name, from the program's named
// pictures. A template picture is drawn in one colour (its shape only), so that it
// follows the light or dark appearance of whatever shows it.
namespace PVLStatusMenuImages {

// The picture at a size in points (two pixels per point); an empty size gives the
// size of a small menu icon. A null image when no picture has that name.
QImage image(const QString& name, const QSize& points, bool isTemplate, const QColor& templateColour);
QIcon icon(const QString& name, const QSize& points, bool isTemplate, const QColor& templateColour);

} // namespace PVLStatusMenuImages
