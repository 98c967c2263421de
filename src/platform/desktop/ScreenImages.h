#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

#include <optional>

namespace pvl {

// The pointer's picture as the display draws it: the image, its hot spot inside the
// image, and where the hot spot is on the desktop (top-left coordinates).
struct CursorImage
{
    QImage image;
    QPoint hotSpot;
    QPoint position;
};

// The pixels on screen, for screen captures. Rectangles use the desktop's top-left
// coordinates across all displays. Any thread.
class ScreenImages
{
public:
    virtual ~ScreenImages() = default;
    // The whole desktop's extent (every display's frame inside it).
    virtual QRect desktopRect() const = 0;
    // The pixels of a part of the desktop, clipped to it; a null image when nothing
    // could be read.
    virtual QImage grabDesktop(const QRect& rect) const = 0;
    // The pixels of a window's content, by its window number; a null image when no such
    // window is on screen.
    virtual QImage grabWindow(qint64 windowNumber) const = 0;
    // The pointer's picture now; nothing when the display cannot tell.
    virtual std::optional<CursorImage> cursorImage() const = 0;
};

// The screen images the program uses (never null: one that reads nothing until the
// application or a test installs another).
ScreenImages& screenImages();
void setScreenImages(ScreenImages* images);

} // namespace pvl
