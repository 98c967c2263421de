/*
 * Serves grabs from an in-memory picture and counts each one. A grab works out the desktop
 * rectangle, clips the request to it, then copies that part from the set image or a generated
 * pattern. One mutex guards the picture, the pointer image and the count.
 */
#include "platform/sim/SimScreenImages.h"

#include "platform/sim/SimDesktop.h"

namespace pvl {

QRect SimScreenImages::desktopRect() const
{
    QRectF all;
    for (const Screen& s : m_desktop.screens())
        all = all.united(s.frame);
    return all.toAlignedRect();
}

QRgb SimScreenImages::patternPixel(int x, int y)
{
    // Point (300, 600) gives red 44, green 88 and blue 1 + 2 * 16 = 33.
    return qRgb(x & 0xff, y & 0xff, ((x >> 8) + (y >> 8) * 16) & 0xff);
}

QImage SimScreenImages::pictureLocked(const QRect& desktop) const
{
    if (!m_image.isNull())
        return m_image;
    QImage image(desktop.size(), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = patternPixel(desktop.x() + x, desktop.y() + y);
    }
    return image;
}

QImage SimScreenImages::grabDesktop(const QRect& rect) const
{
    const QRect desktop = desktopRect();
    const QRect wanted = rect.intersected(desktop);
    std::lock_guard lock(m_mutex);
    ++m_grabs;
    if (wanted.isEmpty())
        return {};
    // The picture starts at 0, 0: with the desktop's left edge at -100, desktop x 50 is picture x
    // 150.
    return pictureLocked(desktop).copy(wanted.translated(-desktop.topLeft()));
}

QImage SimScreenImages::grabWindow(qint64 windowNumber) const
{
    // The lock is not held here, because grabDesktop takes the same non-recursive mutex and does
    // the counting.
    for (const WindowInfo& w : m_desktop.windowList())
        if (w.windowNumber == windowNumber)
            return grabDesktop(w.bounds.toAlignedRect());
    std::lock_guard lock(m_mutex);
    ++m_grabs;
    return {};
}

std::optional<CursorImage> SimScreenImages::cursorImage() const
{
    std::lock_guard lock(m_mutex);
    return m_cursor;
}

void SimScreenImages::setDesktopImage(const QImage& image)
{
    std::lock_guard lock(m_mutex);
    m_image = image;
}

void SimScreenImages::setCursorImage(const std::optional<CursorImage>& cursor)
{
    std::lock_guard lock(m_mutex);
    m_cursor = cursor;
}

int SimScreenImages::grabCount() const
{
    std::lock_guard lock(m_mutex);
    return m_grabs;
}

} // namespace pvl
