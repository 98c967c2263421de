#pragma once

#include "platform/desktop/Desktop.h"

#include <QList>
#include <QPointF>
#include <QRectF>

#include <optional>

// One display as the window manager computes with it: frames with the origin at the
// bottom left of the first screen and y upwards. Window positions of other applications
// use the opposite convention (origin at the top left of the first screen, y down); the
// helpers below are the only places that convert between the two.
struct VXScreen
{
    QRectF frame;
    QRectF visibleFrame;

    bool operator==(const VXScreen&) const = default;
};

using VXScreenList = QList<VXScreen>;

class VXScreenGeometry
{
public:
    explicit VXScreenGeometry(VXScreenList screens) : m_screens(std::move(screens)) { }
    // The desktop's screens (top-left frames, origin at the first screen's top left),
    // turned upside down once.
    static VXScreenGeometry fromDesktop(const QList<pvl::Screen>& screens);
    static VXScreenGeometry current() { return fromDesktop(pvl::desktop().screens()); }

    const VXScreenList& screens() const { return m_screens; }

    // Index of the first screen whose frame contains the point (bottom-left), or -1.
    int screenWithPoint(const QPointF& p) const;
    int screenWithMenuBar() const { return screenWithPoint(QPointF(0, 0)); }
    // Index of the first screen whose frame holds the pointer (bottom-left), or -1.
    int screenWithMouseCursor(const QPointF& mouse) const;
    // Height plus y of the menu-bar screen's frame, as a 32-bit float; 0 without one.
    float menuScreenHeight() const;
    // Both directions are the same reflection: (x, menuScreenHeight - y).
    QPointF carbonPointFrom(const QPointF& p) const;
    QPointF cocoaPointFrom(const QPointF& p) const;
    // A bottom-left rectangle in top-left coordinates (and back): y' = h1 - (y + h) with
    // h1 the first screen's height plus y, rounded to a 32-bit float.
    QRectF flippedScreenBounds(const QRectF& r) const;
    // The screen of a window (top-left rectangle): its centre, reflected over the height
    // of the first screen's visible frame, in the first screen frame grown by one point.
    int screenWithWindowRect(const QRectF& windowRect) const;
    // The window centre the screen choice tests (bottom-left).
    QPointF windowCentre(const QRectF& windowRect) const;

    // The first screen's frame, or a zero rectangle.
    QRectF firstFrame() const { return m_screens.isEmpty() ? QRectF() : m_screens.first().frame; }

    // The containment tests of the platform: a point in a rectangle (lower edges in),
    // and the pointer in a rectangle (x lower edge in, y upper edge in).
    static bool pointInRect(const QPointF& p, const QRectF& r);
    static bool mouseInRect(const QPointF& p, const QRectF& r);
    // The frame as the screen tests use it: one point wider and taller.
    static QRectF grown(const QRectF& r) { return QRectF(r.x(), r.y(), r.width() + 1, r.height() + 1); }

private:
    VXScreenList m_screens;
};
