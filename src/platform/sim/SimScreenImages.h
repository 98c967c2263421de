#pragma once

#include "platform/desktop/ScreenImages.h"

#include <QHash>

#include <mutex>

namespace pvl {

class SimDesktop;

// Screen images of a simulated desktop: the desktop's extent is the union of its
// screens; its pixels are a picture tests may set (by default a pattern in which every
// pixel tells its own place: red = x mod 256, green = y mod 256, blue = the 256-pixel
// tile); a window's pixels are the part of the picture under its frame. The pointer's
// picture is what the test set (none by default).
class SimScreenImages : public ScreenImages
{
public:
    explicit SimScreenImages(const SimDesktop& desktop) : m_desktop(desktop) { }

    QRect desktopRect() const override;
    QImage grabDesktop(const QRect& rect) const override;
    QImage grabWindow(qint64 windowNumber) const override;
    std::optional<CursorImage> cursorImage() const override;

    // The colour the default pattern has at a desktop point.
    static QRgb patternPixel(int x, int y);
    // The desktop's picture, laid at the desktop's top-left corner; a null image brings
    // back the pattern.
    void setDesktopImage(const QImage& image);
    void setCursorImage(const std::optional<CursorImage>& cursor);
    // How many reads of the pixels there were (desktop and window grabs).
    int grabCount() const;

private:
    QImage pictureLocked(const QRect& desktop) const;

    const SimDesktop& m_desktop;
    mutable std::mutex m_mutex;
    QImage m_image;
    std::optional<CursorImage> m_cursor;
    mutable int m_grabs = 0;
};

} // namespace pvl
