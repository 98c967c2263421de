#pragma once

#include "platform/desktop/ScreenImages.h"

#include <mutex>

namespace pvl {

class X11Connection;

// The pixels of an X display through the shared connection: the root window's or a
// window's contents read with GetImage, the pointer's picture through XFixes. Any
// thread.
class X11ScreenImages : public ScreenImages
{
public:
    explicit X11ScreenImages(X11Connection& connection) : m_x(connection) { }

    QRect desktopRect() const override;
    QImage grabDesktop(const QRect& rect) const override;
    QImage grabWindow(qint64 windowNumber) const override;
    std::optional<CursorImage> cursorImage() const override;

private:
    // The drawable's pixels in the rectangle (the drawable's own coordinates); null on
    // any error (a vanished window, a part outside the screen).
    QImage getImage(quint32 drawable, const QRect& rect) const;

    X11Connection& m_x;
    mutable std::once_flag m_xfixesVersion;
    mutable bool m_hasXfixes = false;
};

} // namespace pvl
