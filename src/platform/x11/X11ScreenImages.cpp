/*
 * Reads pixels from an X server as Qt images, each picture taken with blocking round trips on the
 * shared connection. Desktop and window grabs both end in one GetImage helper, which turns the
 * server's reply into an RGB32 image. A desktop grab is first clipped to the root's current size;
 * a window is read directly, and from the root when that fails. The pointer's picture takes its
 * own path through XFixes, whose version is agreed once per object. Failures come back as null
 * images or nullopt.
 */
#include "platform/x11/X11ScreenImages.h"

#include "platform/x11/X11Connection.h"

#include <xcb/xfixes.h>

#include <cstring>

namespace pvl {

QRect X11ScreenImages::desktopRect() const
{
    if (!m_x.isConnected())
        return {};
    xcb_connection_t* c = m_x.connection();
    // Asked each time: the root grows and shrinks with the display layout.
    X11Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, m_x.root()), nullptr));
    if (!geometry)
        return {};
    return QRect(0, 0, geometry->width, geometry->height);
}

// An empty rectangle stops here, which is how a desktop grab wholly off screen ends as a null
// image. The protocol carries position and size in 16 bits, so callers must pass a rectangle that
// fits them.
QImage X11ScreenImages::getImage(quint32 drawable, const QRect& rect) const
{
    if (!m_x.isConnected() || rect.isEmpty())
        return {};
    xcb_connection_t* c = m_x.connection();
    xcb_generic_error_t* error = nullptr;
    X11Reply<xcb_get_image_reply_t> reply(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, int16_t(rect.x()), int16_t(rect.y()),
                                          uint16_t(rect.width()), uint16_t(rect.height()), ~0u),
                            &error));
    // xcb hands the error over to the caller, who must free it.
    if (error) {
        std::free(error);
        return {};
    }
    if (!reply || (reply->depth != 24 && reply->depth != 32))
        return {};
    // 24- and 32-bit visuals keep a pixel in 32 bits with red, green and blue from the
    // high byte down, which is the layout of an RGB32 image on this host.
    const int length = xcb_get_image_data_length(reply.get());
    const qsizetype bytesPerLine = qsizetype(rect.width()) * 4;
    // Checked before copying, so that the rows below never read past the reply: 100 by 50 pixels
    // need 400 * 50 = 20000 bytes.
    if (length < bytesPerLine * rect.height())
        return {};
    QImage image(rect.size(), QImage::Format_RGB32);
    const uint8_t* data = xcb_get_image_data(reply.get());
    for (int y = 0; y < rect.height(); ++y)
        std::memcpy(image.scanLine(y), data + y * bytesPerLine, size_t(bytesPerLine));
    return image;
}

// The result may be smaller than asked for: on a desktop 1920 wide, a rectangle at x 1800 and 200
// wide gives an image 120 wide.
QImage X11ScreenImages::grabDesktop(const QRect& rect) const
{
    return getImage(m_x.root(), rect.intersected(desktopRect()));
}

QImage X11ScreenImages::grabWindow(qint64 windowNumber) const
{
    // X ids have 32 bits; without the upper bound, 0x100000001 would be cut to window 1.
    if (!m_x.isConnected() || windowNumber <= 0 || windowNumber > 0xffffffffLL)
        return {};
    xcb_connection_t* c = m_x.connection();
    const auto window = xcb_window_t(windowNumber);
    X11Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    X11Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    // The server refuses GetImage on a window that isn't viewable, so an unmapped or vanished one
    // ends here.
    if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return {};
    const QRect own(0, 0, geometry->width, geometry->height);
    QImage image = getImage(window, own);
    if (!image.isNull())
        return image;
    // A window reaching past the screen's edge cannot be read whole: its part on screen
    // is read from the root.
    X11Reply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, m_x.root(), 0, 0), nullptr));
    if (!origin)
        return {};
    // A window 300 wide whose origin is at x -50 gives its right 250 columns. Being read from the
    // root, they also show whatever covers the window there.
    return grabDesktop(own.translated(origin->dst_x, origin->dst_y));
}

std::optional<CursorImage> X11ScreenImages::cursorImage() const
{
    if (!m_x.isConnected())
        return std::nullopt;
    xcb_connection_t* c = m_x.connection();
    // XFixes wants its version agreed before other requests. Threads arriving meanwhile wait here,
    // so m_hasXfixes is settled when it is read below.
    std::call_once(m_xfixesVersion, [&] {
        if (!m_x.extensionFirstEvent(&xcb_xfixes_id))
            return;
        X11Reply<xcb_xfixes_query_version_reply_t> version(
            xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
        m_hasXfixes = version && version->major_version >= 1;
    });
    if (!m_hasXfixes)
        return std::nullopt;
    X11Reply<xcb_xfixes_get_cursor_image_reply_t> reply(
        xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr));
    if (!reply || reply->width == 0 || reply->height == 0)
        return std::nullopt;
    const int length = xcb_xfixes_get_cursor_image_cursor_image_length(reply.get());
    if (length < int(reply->width) * int(reply->height))
        return std::nullopt;
    // Premultiplied ARGB, one 32-bit value a pixel.
    QImage image(reply->width, reply->height, QImage::Format_ARGB32_Premultiplied);
    const uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(reply.get());
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(image.scanLine(y), pixels + y * image.width(), size_t(image.width()) * 4);
    // The position is that of the hot spot on the root: at (500, 300) with hot spot (4, 4), the
    // picture's corner lies at (496, 296).
    CursorImage cursor;
    cursor.image = image;
    cursor.hotSpot = QPoint(reply->xhot, reply->yhot);
    cursor.position = QPoint(reply->x, reply->y);
    return cursor;
}

} // namespace pvl
