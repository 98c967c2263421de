#pragma once

#include <QIcon>
#include <QImage>
#include <QString>
#include <QStringList>

// The pictures of triggers and actions. Each picture name the program uses
// ("124-SoundHigh@2x", "md-clock", "left", ...) stands for one thing; the catalogue knows
// the icon names of the freedesktop naming scheme that show that thing in an icon theme,
// and one of the program's own vector pictures (SVG, sharp at any scale) for a theme
// that has none of them.
namespace PVLIconCatalogue {

// The name as the catalogue keys it: without ".png"/".svg" and without "@2x".
QString plainName(const QString& name);

// The freedesktop icon names that fit the picture, best first; empty for names the
// catalogue does not know or that no themed icon fits.
QStringList themeNames(const QString& name);

// The resource path of the program's own picture for the name (":/pictures/....svg");
// empty for names the catalogue does not know.
QString ownPicturePath(const QString& name);

// The picture: the current icon theme's icon of the first fitting freedesktop name the
// theme has, else the program's own picture. A null icon for an unknown name.
QIcon icon(const QString& name);

// The picture of a trigger class (trackpad, mouse, keyboard, drawing, ...): what a row
// shows for a trigger that has no picture of its own. Never null.
QIcon triggerClassIcon(qint64 triggerClass);
QString triggerClassPictureName(qint64 triggerClass);

// The picture of an action that has no named picture. Never null.
QIcon genericActionIcon();

// The icon as the dark appearance shows it: the program's own pictures (dark grey
// lines) drawn light; themed icons as the theme has them.
QIcon forDarkAppearance(const QIcon& icon, const QString& name);

// The application's icon, vector drawn.
QIcon applicationIcon();

// The icon drawn into an image of the given point size at the device pixel ratio.
QImage image(const QIcon& icon, const QSize& points, qreal devicePixelRatio);

} // namespace PVLIconCatalogue
