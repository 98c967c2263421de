/*
 * Draws one snap area on a display and handles the pointer over it during a window drag. The
 * tracking poller calls the enter and exit handlers, which swap the fill and grow or shrink a
 * sibling copy of the area as a preview of where the window will land. Entering also sets an
 * inside flag; the later release check acts only while that flag is set, then runs the area's
 * trigger, position or rectangle through the centre's neighbour functions. Frames are kept in the
 * display's local coordinates and converted by the window controller whenever a widget or tracking
 * rectangle is placed. Appearance setters repaint the area and pass the value to the copy, and
 * saving writes the current values into the stored area.
 */
#include "snapareas/HLVDragPointView.h"

#include "app/PVLColor.h"
#include "app/PVLLog.h"
#include "app/ui/HLVRectString.h"
#include "model/HLVCDisplay.h"
#include "model/HLVDragPoint.h"
#include "platform/core/UserDefaults.h"
#include "platform/displays/TrackingAreaPoller.h"
#include "snapareas/HLVDragPointCenter.h"
#include "snapareas/HLVDragPointWindow.h"
#include "snapareas/HLVDragPointWindowController.h"
#include "snapareas/HLVPreviewPictoView.h"
#include "snapareas/HLVSnapTarget.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Hover animations shorter than this are not animated.
constexpr double kShortestAnimation = 0.05;
// Seconds between two animation steps, about 60 steps a second.
constexpr double kAnimationStep = 1.0 / 60;

QPainterPath roundedPath(const QRectF& r, double radius)
{
    QPainterPath path;
    // The radius is capped at half the shorter side, so a 100 x 20 area with radius 30 is drawn
    // with radius 10.
    const double limit = std::min(r.width(), r.height()) / 2;
    path.addRoundedRect(r, std::min(radius, limit), std::min(radius, limit));
    return path;
}

// Fill and inside border of a rounded rectangle.
void paintArea(QPainter& p, const QRectF& bounds, const QColor& fill, const QColor& border, int borderWidth, int radius)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(roundedPath(bounds, radius), fill.isValid() ? fill : QColor(Qt::transparent));
    if (borderWidth > 0 && border.isValid() && border.alpha() > 0) {
        // The pen is centred on its path, so the path moves inwards by half the width to keep the
        // whole border inside the bounds. A width of 4 and radius 10 give a path inset by 2 with
        // radius 8.
        const double half = borderWidth / 2.0;
        p.setPen(QPen(border, borderWidth));
        p.setBrush(Qt::NoBrush);
        p.drawPath(roundedPath(bounds.adjusted(half, half, -half, -half), std::max(0.0, radius - half)));
    }
}

} // namespace

// ---- HLVDragPointViewDouble ---------------------------------------------------------------------

HLVDragPointViewDouble::HLVDragPointViewDouble(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    // The copy can lie over the area and its neighbours, so mouse events have to pass through it
    // to the widgets below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(frame);
}

void HLVDragPointViewDouble::setBackgroundColor(const QColor& c)
{
    if (c == m_backgroundColor)
        return;
    m_backgroundColor = c;
    update();
}

void HLVDragPointViewDouble::setBorderColor(const QColor& c)
{
    if (c == m_borderColor)
        return;
    m_borderColor = c;
    update();
}

void HLVDragPointViewDouble::setBorderWidth(int w)
{
    m_borderWidth = w;
    update();
}

void HLVDragPointViewDouble::setCornerRadius(int r)
{
    m_cornerRadius = r;
    update();
}

// Moves the copy from wherever it is now to the given frame. A running animation is dropped first
// and its current geometry becomes the new start, so reversing halfway does not jump. Zero or
// negative durations place the copy at once.
void HLVDragPointViewDouble::animateTo(const QRect& frame, double seconds)
{
    m_animation.cancel();
    if (seconds <= 0) {
        setGeometry(frame);
        return;
    }
    const QRect start = geometry();
    const double begin = pvl::clock().now();
    m_animation = pvl::clock().callEvery(kAnimationStep, 0, [this, start, frame, begin, seconds] {
        // Progress comes from the clock and not from counting steps, so late ticks do not lengthen
        // the animation. Halfway in time t is 0.5 and f is 0.75: an edge going from 100 to 200 is
        // then at 175. Clamping t to 1 makes the last step land exactly on the target.
        const double t = std::clamp((pvl::clock().now() - begin) / seconds, 0.0, 1.0);
        // Ease out: fast at first, slow at the end.
        const double f = 1 - (1 - t) * (1 - t);
        const auto mix = [f](int a, int b) { return int(std::lround(a + (b - a) * f)); };
        setGeometry(QRect(mix(start.x(), frame.x()), mix(start.y(), frame.y()), mix(start.width(), frame.width()),
                          mix(start.height(), frame.height())));
        if (t >= 1)
            m_animation.cancel();
    });
}

void HLVDragPointViewDouble::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintArea(p, rect(), m_backgroundColor, m_borderColor, m_borderWidth, m_cornerRadius);
}

// ---- HLVDragPointView ---------------------------------------------------------------------------

HLVDragPointView::HLVDragPointView(const QRectF& frame, HLVDragPointWindowController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller)
{
    m_frame = roundedFrame(frame);
    m_originalFrame = m_frame;
    setGeometry(m_controller.contentRectForLocal(m_frame));
    applyFill(m_backgroundColor);
}

// The pending hide and the tracking area both hold callbacks into this view, so they are withdrawn
// before it goes.
HLVDragPointView::~HLVDragPointView()
{
    m_removeDouble.cancel();
    removeTrackingArea();
    // The hover copy is a sibling of the view: it goes with it.
    delete m_doubleView.data();
}

QRectF HLVDragPointView::roundedFrame(const QRectF& r)
{
    // std::round rounds halves away from zero.
    return QRectF(std::round(r.x()), std::round(r.y()), std::round(r.width()), std::round(r.height()));
}

// Places the area and makes the new frame its resting place: the copy shrinks back to it on exit,
// and it is what gets saved.
void HLVDragPointView::setFrame(const QRectF& frame)
{
    m_frame = roundedFrame(frame);
    setGeometry(m_controller.contentRectForLocal(m_frame));
    if (m_doubleView)
        m_doubleView->setGeometry(m_controller.contentRectForLocal(m_frame));
    m_originalFrame = m_frame;
}

// Sets only the colour being painted, so the normal and highlight colours survive hovering. The
// invisible flag is read here, so a change of that flag affects the fill only at the next call.
void HLVDragPointView::applyFill(const QColor& c)
{
    m_currentFill = m_invisible ? QColor(Qt::transparent) : c;
    update();
}

void HLVDragPointView::setBackgroundColor(const QColor& c)
{
    m_backgroundColor = c;
    if (m_doubleView)
        m_doubleView->setBackgroundColor(c);
    applyFill(c);
}

void HLVDragPointView::setBorderColor(const QColor& c)
{
    m_borderColor = c;
    if (m_doubleView)
        m_doubleView->setBorderColor(c);
    update();
}

void HLVDragPointView::setBorderWidth(int w)
{
    m_borderWidth = w;
    if (m_doubleView)
        m_doubleView->setBorderWidth(w);
    update();
}

void HLVDragPointView::setCornerRadius(int r)
{
    m_cornerRadius = r;
    if (m_doubleView)
        m_doubleView->setCornerRadius(r);
    update();
}

void HLVDragPointView::setDashedBorder(bool on)
{
    m_dashedBorder = on;
    if (m_doubleView)
        m_doubleView->setDashedBorder(on);
}

// ---- pointer tracking ---------------------------------------------------------------------------

void HLVDragPointView::resetCursorRects()
{
    // Desktop rectangle of the area, one point larger on every side: 100 x 50 is tracked as 102 x
    // 52.
    const QRectF area = m_controller.desktopRectForLocal(m_frame).adjusted(-1, -1, 1, 1);
    pvl::TrackingAreaPoller& poller = m_controller.centre().poller();
    // An existing registration is moved instead of adding another, which would report each
    // crossing twice. A handle of 0 means not registered.
    if (m_trackingArea) {
        poller.updateTrackingArea(m_trackingArea, area, m_controller.displayFrameTopLeft());
        return;
    }
    using P = pvl::TrackingAreaPoller;
    // Tracking has to go on while a mouse button is held, since the areas are used in the middle
    // of a window drag.
    quint32 options = P::MouseEnteredAndExited | P::ActiveAlways | P::EnabledDuringMouseDrag;
    // Without "HLVAllowInsideDragSnap" an area under the pointer when the window appears
    // reacts only once the pointer has left it.
    if (!pvl::UserDefaults::standard().boolForKey(QStringLiteral("HLVAllowInsideDragSnap")))
        options |= P::AssumeInside;
    // The callbacks hold a weak token of the view, so a call arriving after its destruction does
    // nothing.
    std::weak_ptr<bool> alive = m_alive;
    m_trackingArea = poller.addTrackingArea(area, options,
                                            P::Owner{[this, alive] {
                                                         if (alive.lock())
                                                             mouseEntered();
                                                     },
                                                     [this, alive] {
                                                         if (alive.lock())
                                                             mouseExited();
                                                     }},
                                            m_controller.displayFrameTopLeft());
}

// Clearing the handle makes a repeated call harmless and lets the next cursor-rectangle reset
// register afresh.
void HLVDragPointView::removeTrackingArea()
{
    if (!m_trackingArea)
        return;
    m_controller.centre().poller().removeTrackingArea(m_trackingArea);
    m_trackingArea = 0;
}

// ---- hover --------------------------------------------------------------------------------------

void HLVDragPointView::placeDouble(const QRectF& local, double seconds)
{
    if (m_doubleView)
        m_doubleView->animateTo(m_controller.contentRectForLocal(local), seconds < kShortestAnimation ? 0 : seconds);
}

void HLVDragPointView::mouseEntered()
{
    HLVDragPointCenter& centre = m_controller.centre();
    applyFill(m_highlightedColor);
    // While areas are edited or added, hovering only highlights the area and brings this program
    // and the window to the front. The inside flag stays untouched and no preview starts.
    if (centre.currentlyEditing() || centre.currentlyAdding()) {
        if (centre.neighbours().activateApplication)
            centre.neighbours().activateApplication();
        if (QWidget* w = window()) {
            w->raise();
            w->activateWindow();
        }
        return;
    }
    // The edge-snap preview gives way, so that two previews do not compete for the same drag.
    if (centre.neighbours().closeHighlightWindow)
        centre.neighbours().closeHighlightWindow();
    // The copy is made on the first hover and then reused. As a sibling, not a child, it can grow
    // beyond the area's own bounds. It starts at the area's geometry, where the animation begins.
    if (!m_doubleView) {
        m_doubleView = new HLVDragPointViewDouble(geometry(), parentWidget());
        m_doubleView->setCornerRadius(m_cornerRadius);
        m_doubleView->setBorderWidth(m_borderWidth);
        m_doubleView->setBackgroundColor(m_backgroundColor);
        m_doubleView->setBorderColor(m_borderColor);
        m_doubleView->setDashedBorder(m_dashedBorder);
        m_doubleView->hide();
    }
    // A hide left over from a recent exit would otherwise fire during this new hover.
    m_removeDouble.cancel();
    m_inside = true;
    HLVDragPointCenter::setPreviewVisible(true);
    centre.setCurrentlyInside(true);
    update();
    m_doubleView->setBackgroundColor(m_backgroundColor);

    // Only areas with their own rectangle have a preview to show. For a trigger or a position the
    // inside flag is already set, so a release still works.
    if (!m_area || HLVSnapTarget::fromCustom2(m_area->custom2()).kind != HLVSnapTarget::Kind::OwnRectangle)
        return;
    // When the target is on another display, the centre has that display show the preview, as this
    // view's window belongs to the display the area sits on.
    if (m_area->snapsToDisplay() != m_area->sitsOnDisplay()) {
        centre.tellWindowControllerToShowPreviewForView(this);
        return;
    }
    m_doubleView->show();
    m_doubleView->raise();
    placeDouble(m_snappingPreviewFrame, m_animationDuration);
}

void HLVDragPointView::mouseExited()
{
    HLVDragPointCenter& centre = m_controller.centre();
    applyFill(m_backgroundColor);
    if (centre.currentlyEditing())
        return;
    m_inside = false;
    // The way back is 0.05 s shorter than the way out: a duration of 0.25 returns in 0.2.
    // Durations below 0.05 would make this negative, so they use 0 and the copy jumps back.
    const double back = m_animationDuration - kShortestAnimation;
    if (m_doubleView)
        m_doubleView->animateTo(m_controller.contentRectForLocal(m_originalFrame),
                                m_animationDuration < kShortestAnimation ? 0 : back);
    const bool ownDisplay = !m_area || m_area->snapsToDisplay() == m_area->sitsOnDisplay();
    // On its own display the copy stays visible until it has shrunk back, and is hidden then.
    // Without a return animation, or with the preview on another display, it is removed at once.
    if (ownDisplay && back > 0) {
        std::weak_ptr<bool> alive = m_alive;
        m_removeDouble = pvl::clock().callAfter(back, [this, alive] {
            if (alive.lock())
                removeDoubleView();
        });
    } else {
        removeDoubleView();
    }
    HLVDragPointCenter::setPreviewVisible(false);
    update();
}

void HLVDragPointView::removeDoubleView()
{
    // The pointer may have returned before a delayed removal runs; the preview then belongs to the
    // new hover and stays.
    if (m_inside)
        return;
    if (!m_area || m_area->snapsToDisplay() == m_area->sitsOnDisplay()) {
        if (m_doubleView)
            m_doubleView->hide();
    } else {
        m_controller.centre().removeExternalDoubleViewForDragPointView(this);
    }
}

// Carries out the snap if the pointer is in this area. With the window hidden or the pointer
// elsewhere it changes nothing and returns the flag as it is; after handling a release it returns
// false.
bool HLVDragPointView::checkInside()
{
    HLVDragPointWindow* w = m_controller.window();
    if (!m_inside || !w || !w->isVisible())
        return m_inside;
    HLVDragPointCenter& centre = m_controller.centre();
    HLVDragPointCenter::setPreviewVisible(false);
    const QRectF R = centre.generateAcessibilitySnappingRectFrom(m_area);
    m_snappingFrame = R;
    // An empty rectangle, as for a target display that is not connected, skips the action, but the
    // hover state below is still cleared.
    if (m_area && R.width() > 0 && R.height() > 0) {
        const HLVSnapTarget target = HLVSnapTarget::fromCustom2(m_area->custom2());
        const HLVDragPointNeighbours& n = centre.neighbours();
        switch (target.kind) {
        case HLVSnapTarget::Kind::NamedTrigger:
            // The named trigger runs instead of moving the window.
            pvl::clock().callAfter(0.05, [trigger = n.triggerNamedTrigger, name = target.triggerName] {
                if (trigger)
                    trigger(name, {});
            });
            break;
        case HLVSnapTarget::Kind::Position: {
            const QRectF sits =
                m_area->sitsOnDisplay() ? HLVRectFromString(m_area->sitsOnDisplay()->screenFrame()) : QRectF();
            // The point only has to name the screen, so it is taken 10 points inside the stored
            // frame of the display the area sits on: an origin of (1440, 0) gives (1450, 10). The
            // first false selects the dragged window instead of the active one.
            if (n.moveWindowAtPosition)
                n.moveWindowAtPosition(sits.topLeft() + QPointF(10, 10), target.positionId, true, false, true);
            break;
        }
        case HLVSnapTarget::Kind::OwnRectangle:
            if (n.setSpecificRect)
                n.setSpecificRect(R, HLVRectFromString(m_area->snapsToDisplay()->screenFrame()), false);
            break;
        }
    }
    // With both flags cleared, a second release does nothing until the pointer enters an area
    // again.
    m_inside = false;
    centre.setCurrentlyInside(false);
    update();
    return false;
}

// ---- pictogram ----------------------------------------------------------------------------------

HLVPreviewPictoView* HLVDragPointView::generatePictoView()
{
    if (!m_area)
        return nullptr;
    // Bounds of the view: its own coordinates, origin bottom left.
    const QRectF b(QPointF(0, 0), m_frame.size());
    // Distances and size are fractions of the view. In a 200 x 100 area, left 0.1, bottom 0.2 and
    // size 0.5 give a 100 x 50 pictogram at (20, 20).
    QRectF f(b.x() + m_pictogramDistanceFromLeft * b.width(), b.y() + m_pictogramDistanceFromBottom * b.height(),
             m_pictogramSize * b.width(), m_pictogramSize * b.height());
    auto* picto = new HLVPreviewPictoView(f, this);
    picto->setScreenFrame(m_area->snapsToDisplay() ? HLVRectFromString(m_area->snapsToDisplay()->screenFrame())
                                                   : QRectF());
    picto->setSnapOnOtherMonitor(m_area->snapsToDisplay() != m_area->sitsOnDisplay());
    picto->setSnappingFrame(HLVRectFromString(m_area->previewFrame()));
    f = picto->frame();
    // A pictogram sticking out is pushed back, not shrunk: 100 wide at x 140 in a 200 wide view
    // moves to x 100. The origin is at the bottom left, so the bottom() test below concerns the
    // visual upper edge.
    if (f.right() > b.right())
        f.moveLeft(b.right() - f.width());
    if (f.bottom() > b.bottom())
        f.moveTop(b.bottom() - f.height());
    picto->setFrame(f);
    return picto;
}

void HLVDragPointView::addPictoView()
{
    // One pictogram per view: a call that finds one already there keeps it.
    if (!m_showPictogram || findChild<HLVPreviewPictoView*>())
        return;
    if (HLVPreviewPictoView* picto = generatePictoView())
        picto->show();
}

// ---- storing ------------------------------------------------------------------------------------

void HLVDragPointView::saveToCoreData()
{
    if (!m_area)
        return;
    m_area->setPreviewFrame(HLVStringFromRect(m_snappingPreviewFrame));
    // The resting frame is stored, not the geometry of a copy that may be animating.
    m_area->setDragPointFrame(HLVStringFromRect(m_originalFrame));
    m_area->setDragPointColor(PVLColor::stringFromColor(m_backgroundColor.toRgb()));
    m_area->setDragPointHighlightColor(PVLColor::stringFromColor(m_highlightedColor.toRgb()));
    m_area->setPreviewBorderColor(PVLColor::stringFromColor(m_borderColor.toRgb()));
    m_area->setPreviewBorderWidth(m_borderWidth);
    m_area->setRoundness(m_cornerRadius);
    m_area->setShowPictogram(m_showPictogram);
    m_area->setPictogramSize(m_pictogramSize);
    m_area->setPictogramDistanceFromBottom(m_pictogramDistanceFromBottom);
    m_area->setPictogramDistanceFromLeft(m_pictogramDistanceFromLeft);
    m_area->setDashedBorder(m_dashedBorder);
    m_area->setInvisible(m_invisible);
    m_area->setAnimationDuration(m_animationDuration);
    m_area->setTextShadow(m_textShadow);
    // The pictogram is built from the stored preview frame, so this has to follow the writes
    // above. The store is saved last, once every field is set.
    addPictoView();
    if (m_controller.centre().neighbours().saveAction)
        m_controller.centre().neighbours().saveAction();
}

// ---- drawing and clicks -------------------------------------------------------------------------

void HLVDragPointView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // An invalid border colour makes the painter skip the border, so an invisible area shows
    // neither fill nor outline.
    paintArea(p, rect(), m_currentFill, m_invisible ? QColor() : m_borderColor, m_borderWidth, m_cornerRadius);
    // The label is drawn also for an invisible area.
    drawLabel(p, rect(), m_borderWidth, m_label, m_textShadow);
}

void HLVDragPointView::drawLabel(QPainter& p, const QRectF& bounds, int borderWidth, const QString& label, bool shadow)
{
    if (label.isEmpty())
        return;
    // The text box lies inside the border, so that long wrapped labels are laid out clear of it.
    const QRectF box = bounds.adjusted(borderWidth, borderWidth, -borderWidth, -borderWidth);
    const int flags = Qt::AlignCenter | Qt::TextWordWrap;
    // The shadow goes first, two pixels right and down, so the white text covers it.
    if (shadow) {
        p.setPen(QColor(0, 0, 0, 200));
        p.drawText(box.translated(2, 2), flags, label);
    }
    p.setPen(Qt::white);
    p.drawText(box, flags, label);
}

void HLVDragPointView::mousePressEvent(QMouseEvent*)
{
    m_controller.centre().showEditorForView(this);
}
