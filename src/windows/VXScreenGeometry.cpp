/*
 * Keeps the screens in one bottom-left coordinate system, finds the screen that holds a point, and
 * reflects points and rectangles between the two conventions. fromDesktop does the one conversion
 * of the screens. List order matters: the first screen sets the origin, and lookups return the
 * first match.
 */
#include "windows/VXScreenGeometry.h"

VXScreenGeometry VXScreenGeometry::fromDesktop(const QList<pvl::Screen>& screens)
{
    VXScreenList out;
    if (screens.isEmpty())
        return VXScreenGeometry(out);
    // The desktop's origin is the first screen's top left; its bottom is y = 0 here.
    const double h1 = screens.first().frame.y() + screens.first().frame.height();
    // On a first screen 1080 high, a visible frame with top 25 and height 985 gets y = 1080 - 1010
    // = 70, the strip left free below it.
    const auto flip = [h1](const QRectF& r) { return QRectF(r.x(), h1 - (r.y() + r.height()), r.width(), r.height()); };
    for (const pvl::Screen& s : screens)
        out.append(VXScreen{flip(s.frame), flip(s.visibleFrame)});
    return VXScreenGeometry(out);
}

bool VXScreenGeometry::pointInRect(const QPointF& p, const QRectF& r)
{
    return p.x() >= r.left() && p.x() < r.x() + r.width() && p.y() >= r.top() && p.y() < r.y() + r.height();
}

bool VXScreenGeometry::mouseInRect(const QPointF& p, const QRectF& r)
{
    return p.x() >= r.left() && p.x() < r.x() + r.width() && p.y() > r.top() && p.y() <= r.y() + r.height();
}

int VXScreenGeometry::screenWithPoint(const QPointF& p) const
{
    for (int i = 0; i < m_screens.size(); ++i)
        if (pointInRect(p, m_screens[i].frame))
            return i;
    return -1;
}

int VXScreenGeometry::screenWithMouseCursor(const QPointF& mouse) const
{
    for (int i = 0; i < m_screens.size(); ++i)
        if (mouseInRect(mouse, m_screens[i].frame))
            return i;
    return -1;
}

float VXScreenGeometry::menuScreenHeight() const
{
    const int i = screenWithMenuBar();
    // Without a screen at the origin the reflection height is 0, so the point conversions just
    // negate y.
    if (i < 0)
        return 0;
    return float(m_screens[i].frame.height() + m_screens[i].frame.y());
}

QPointF VXScreenGeometry::carbonPointFrom(const QPointF& p) const
{
    return QPointF(p.x(), menuScreenHeight() - p.y());
}

QPointF VXScreenGeometry::cocoaPointFrom(const QPointF& p) const
{
    return QPointF(p.x(), menuScreenHeight() - p.y());
}

QRectF VXScreenGeometry::flippedScreenBounds(const QRectF& r) const
{
    const float h1 = m_screens.isEmpty() ? 0.0f : float(firstFrame().height() + firstFrame().y());
    return QRectF(r.x(), double(h1) - (r.y() + r.height()), r.width(), r.height());
}

QPointF VXScreenGeometry::windowCentre(const QRectF& w) const
{
    const double hv = m_screens.isEmpty() ? 0 : m_screens.first().visibleFrame.height();
    // The reflection uses the visible height, not the full one: with 1055, a window at y 100 and
    // 400 high has its centre at 1055 - 400 - 100 + 200 = 755.
    return QPointF(w.x() + w.width() / 2, hv - w.height() - w.y() + w.height() / 2);
}

int VXScreenGeometry::screenWithWindowRect(const QRectF& windowRect) const
{
    const QPointF centre = windowCentre(windowRect);
    for (int i = 0; i < m_screens.size(); ++i)
        if (pointInRect(centre, grown(m_screens[i].frame)))
            return i;
    return -1;
}
