/*
 * Works out the part of a monitor left free by panels. Strut::fromValues turns raw property values
 * into strips along the desktop's edges; visibleFrame then either intersects the monitor with the
 * work area or lets monitorLessStruts cut it strip by strip. Monitors, strips and work area must
 * share the desktop's coordinates.
 */
#include "platform/x11/X11WorkArea.h"

#include <algorithm>

namespace pvl::X11WorkArea {

namespace {

// Struts wider than the largest X screen are a client's nonsense.
constexpr quint32 kMaxStrut = 32767;

QRectF monitorLessStruts(const QRectF& monitor, const QList<Strut>& struts, const QSizeF& desktop)
{
    double left = monitor.left(), top = monitor.top();
    double right = monitor.x() + monitor.width(), bottom = monitor.y() + monitor.height();
    // A strip counts on the monitor it overlaps; it cuts the monitor from its own side.
    const auto overlaps = [&](const QRectF& strip) { return strip.isValid() && strip.intersects(monitor); };
    for (const Strut& s : struts) {
        // End pixels are inclusive, hence the + 1: 0 to 1079 is 1080 high. Right and bottom strips
        // are measured back from the desktop's far edge, not the monitor's.
        const QRectF l(0, s.leftStartY, s.left, s.leftEndY - s.leftStartY + 1);
        const QRectF r(desktop.width() - s.right, s.rightStartY, s.right, s.rightEndY - s.rightStartY + 1);
        const QRectF t(s.topStartX, 0, s.topEndX - s.topStartX + 1, s.top);
        const QRectF b(s.bottomStartX, desktop.height() - s.bottom, s.bottomEndX - s.bottomStartX + 1, s.bottom);
        // Strips on one side do not add up: widths of 40 and 60 from x 0 move the left edge to 60.
        if (s.left > 0 && overlaps(l))
            left = std::max(left, l.x() + l.width());
        if (s.right > 0 && overlaps(r))
            right = std::min(right, r.x());
        if (s.top > 0 && overlaps(t))
            top = std::max(top, t.y() + t.height());
        if (s.bottom > 0 && overlaps(b))
            bottom = std::min(bottom, b.y());
    }
    if (right <= left || bottom <= top)
        return monitor;
    return QRectF(left, top, right - left, bottom - top);
}

} // namespace

std::optional<Strut> Strut::fromValues(const QList<quint32>& v, const QSizeF& desktop)
{
    // Five to eleven values are refused; values past the twelfth are ignored.
    if (v.size() != 4 && v.size() < 12)
        return std::nullopt;
    if (std::any_of(v.begin(), v.end(), [](quint32 x) { return x > kMaxStrut; }))
        return std::nullopt;
    Strut s;
    s.left = v[0], s.right = v[1], s.top = v[2], s.bottom = v[3];
    if (v.size() == 4) {
        // The starts stay 0 and the last pixel is the size less one, so 1080 gives 1079.
        s.leftEndY = s.rightEndY = desktop.height() - 1;
        s.topEndX = s.bottomEndX = desktop.width() - 1;
        return s;
    }
    s.leftStartY = v[4], s.leftEndY = v[5], s.rightStartY = v[6], s.rightEndY = v[7];
    s.topStartX = v[8], s.topEndX = v[9], s.bottomStartX = v[10], s.bottomEndX = v[11];
    return s;
}

QRectF visibleFrame(const QRectF& monitor, int monitorCount, const QList<Strut>& struts,
                    const std::optional<QRectF>& workArea, const QSizeF& desktopSize)
{
    if (workArea && (monitorCount <= 1 || struts.isEmpty())) {
        const QRectF visible = monitor.intersected(*workArea);
        return visible.isEmpty() ? monitor : visible;
    }
    return monitorLessStruts(monitor, struts, desktopSize);
}

} // namespace pvl::X11WorkArea
