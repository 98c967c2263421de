/*
 * Shows one editable rectangle on a widget and turns pointer and key input into changes of it. The
 * rectangle is stored with y growing upwards, so pointer positions pass through fromWidget before
 * hit tests and geometry, and drawing passes through toWidget. A press selects Moving or Resizing,
 * trackedTo applies each new position, and the release normalises the result and pushes one undo
 * command, while an arrow key pushes its command directly. Undo and redo come back through
 * setRubberBandFrame, which also tells the delegate and places the bar again.
 */
#include "snapareas/RubberBandView.h"

#include "app/PVLColor.h"
#include "app/ui/PVLBezierPathHelpers.h"
#include "app/ui/PVLOverlayShape.h"
#include "app/ui/ThinButtonBar.h"
#include "platform/core/UserDefaults.h"
#include "platform/events/QtKeyEvents.h"
#include "snapareas/HLVDragPointView.h"
#include "snapareas/HLVPreviewPictoView.h"
#include "snapareas/RubberBandGeometry.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUndoCommand>

#include <cmath>

namespace G = RubberBandGeometry;

namespace {

// One change of the rectangle. A change already shown (a finished drag) is not applied
// again when it is pushed.
class RectCommand : public QUndoCommand
{
public:
    RectCommand(RubberBandView& view, const QRectF& before, const QRectF& after, const QString& name, bool applied)
        : QUndoCommand(name), m_view(view), m_before(before), m_after(after), m_skipRedo(applied)
    { }
    void undo() override { m_view.setRubberBandFrame(m_before); }
    void redo() override
    {
        // QUndoStack::push() calls redo() at once. Only that first call is swallowed: after an
        // undo, the next redo sets m_after as usual.
        if (m_skipRedo) {
            m_skipRedo = false;
            return;
        }
        m_view.setRubberBandFrame(m_after);
    }

private:
    // A plain reference, so a command must not outlive the view; the stack that owns the commands
    // is a member of that view.
    RubberBandView& m_view;
    QRectF m_before, m_after;
    bool m_skipRedo;
};

// The shadow of the size text: one point right and down, blur 1, black at half opacity.
void drawShadowedText(QPainter& p, const QPointF& at, const QString& text, const QFont& font)
{
    // The font must be sized in pixels, because pixelSize() is -1 for a font set in points and the
    // outline width is taken from it. At 12 pixels the stroke is 0.18 wide.
    QPainterPath path;
    // The point is the left end of the text's baseline, not a corner of its box.
    path.addText(at, font, text);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(0, 0, 0, 0.5f));
    p.drawPath(path.translated(1, 1));
    // White letters outlined in black: a stroke of 1.5 % of the font size.
    p.setPen(QPen(Qt::black, font.pixelSize() * 0.015));
    p.setBrush(Qt::white);
    p.drawPath(path);
    p.restore();
}

} // namespace

namespace {

// The square of a knob on the widget: centred on its whole-point centre.
QRectF rubberBandKnobSquare(const RubberBandView& view, const QRectF& rect, int knob)
{
    const QPointF c = G::knobCentre(rect, knob);
    // Rounding happens before the flip, so it goes down and left in view coordinates: in a view
    // 100 high, a centre of (10.5, 20.5) becomes (10, 20) and then (10, 80) on the widget.
    const QPointF w = view.toWidget(QPointF(std::floor(c.x()), std::floor(c.y())));
    return QRectF(w.x() - G::kKnobSize / 2, w.y() - G::kKnobSize / 2, G::kKnobSize, G::kKnobSize);
}

} // namespace

RubberBandView::RubberBandView(QWidget* parent) : QWidget(parent)
{
    // Without tracking, move events arrive only while a button is held, and the cursor would not
    // change when the pointer hovers over a knob.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TranslucentBackground);
}

RubberBandView::~RubberBandView()
{
    // Deletes the commands while the view they refer to still exists.
    m_undo.clear();
}

QRectF RubberBandView::toWidget(const QRectF& r) const
{
    // The lower edge in the view becomes the upper edge on the widget: with a height of 1000, y
    // 100 and a rectangle 50 high, the widget's y is 850.
    return QRectF(r.x(), height() - r.y() - r.height(), r.width(), r.height());
}
QPointF RubberBandView::toWidget(const QPointF& p) const
{
    return QPointF(p.x(), height() - p.y());
}
QPointF RubberBandView::fromWidget(const QPointF& p) const
{
    // The same formula as toWidget for points, since the flip is its own inverse.
    return QPointF(p.x(), height() - p.y());
}

QRectF RubberBandView::normalizeRect(const QRectF& rect)
{
    return G::normalizeRect(rect);
}

int RubberBandView::knobAtPoint(const QPointF& point) const
{
    return G::knobAtPoint(m_rect, point);
}

void RubberBandView::addRubberBandRect(const QRectF& rect)
{
    addRubberBandRectNotNormalized(normalizeRect(rect));
}

// The undo stack is left as it is: commands already on it keep the rectangles they were made with.
void RubberBandView::addRubberBandRectNotNormalized(const QRectF& rect)
{
    m_rect = rect;
    if (!m_bar)
        createButtonBar();
    setButtonBarWithFrame(m_rect);
    if (m_delegate)
        m_delegate->changedFrame();
    update();
    PVLOverlayShape::refreshShapeOf(window());
}

// RectCommand calls this from undo() and redo(), so it must not push a command itself.
void RubberBandView::setRubberBandFrame(const QRectF& rect)
{
    m_rect = rect;
    if (!m_bar)
        createButtonBar();
    if (m_delegate)
        m_delegate->changedFrame(m_rect);
    setButtonBarWithFrame(m_rect);
    update();
    PVLOverlayShape::refreshShapeOf(window());
}

void RubberBandView::setDisplayInfo(bool on)
{
    m_displayInfo = on;
    update();
}

void RubberBandView::setPictoView(HLVPreviewPictoView* view)
{
    m_pictoView = view;
}

void RubberBandView::createButtonBar()
{
    if (m_bar)
        return;
    m_bar = new ThinButtonBar(this);
    // Settings, appearance, label, delete.
    const struct
    {
        const char* image;
        quint32 tag;
    } buttons[] = {{"NSAdvanced", 1}, {"NSColorPanel", 2}, {"abc", 5}, {"delete", 3}};
    for (const auto& b : buttons)
        m_bar->addButtonWithImageResource(QString::fromLatin1(b.image), QString::fromLatin1(b.image), b.tag, {});
    // The bar is the context object, so the connection ends with it. The delegate is read at the
    // click, so one set after the bar was made is told too.
    QObject::connect(m_bar, &ThinButtonBar::clickedAtButton, m_bar, [this](ThinButtonBar* bar, quint32 tag) {
        if (m_delegate)
            m_delegate->rubberBandButtonClicked(bar, tag);
    });
    m_bar->show();
}

void RubberBandView::setButtonBarWithFrame(const QRectF& rect)
{
    if (!m_bar)
        return;
    const QSizeF bar = m_bar->size();
    // The origin is the bar's lower left corner in view coordinates, so the bar's own height also
    // goes into the flip: in a view 1000 high, an origin y of 300 and a bar 20 high give a top of
    // 680.
    const QPointF origin = G::buttonBarOrigin(rect, bar, size());
    // The bar is placed by its top-left corner on the widget.
    m_bar->setFrameOrigin(QPointF(origin.x(), height() - origin.y() - bar.height()));
}

void RubberBandView::bringButtonBarToFront()
{
    if (m_bar)
        m_bar->raise();
}

// ---- drawing ------------------------------------------------------------------------------------

void RubberBandView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // m_rect may have a negative width or height, as it can be set as given and is normalised only
    // when a drag ends, so a normalised copy is drawn.
    const QRectF r = toWidget(normalizeRect(m_rect));
    QPainterPath path;
    path.addRoundedRect(r, m_cornerRadius, m_cornerRadius);
    // The default is read at the first paint without a valid colour and then kept, so a later
    // change of the default does not reach a view that already has one.
    if (!m_backgroundColor.isValid())
        m_backgroundColor = PVLColor::colorWithRGBAString(
            pvl::UserDefaults::standard().objectForKey(QStringLiteral("HLVSnapAreaDefaultBackgroundColor")));
    p.fillPath(path, m_backgroundColor);
    // A pen of width 0 would still draw a hairline, and the dash pattern divides by the width. For
    // a width of 2 the pattern is 3.5 and 3.5.
    if (m_borderWidth > 0) {
        QPen pen(m_borderColor, m_borderWidth);
        if (m_dashedBorder)
            // Dash lengths count in line widths here: 7 points each.
            pen.setDashPattern({7.0 / m_borderWidth, 7.0 / m_borderWidth});
        p.setPen(pen);
        PVLBezierPathHelpers::strokeInside(p, path);
    }
    // Knobs: black squares with a white frame, on whole points.
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int k = 0; k < G::kKnobCount; ++k) {
        // Taken from m_rect and not from the normalised copy, as knobAtPoint does, so each knob is
        // drawn from the same rectangle that is hit-tested.
        const QRectF knob = rubberBandKnobSquare(*this, m_rect, k);
        p.fillRect(knob, Qt::black);
        p.setPen(QPen(Qt::white, 1));
        // A pen one point wide is centred on its path; the inset of half a point keeps the frame
        // inside the black square.
        p.drawRect(knob.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    p.setRenderHint(QPainter::Antialiasing);
    HLVDragPointView::drawLabel(p, r, m_borderWidth, m_label, m_textShadow);
    if (m_displayInfo) {
        QFont font = p.font();
        font.setBold(true);
        font.setPixelSize(12);
        // The sizes may be negative in the middle of a drag, hence the absolute values; they are
        // shown rounded to whole points.
        const QString text = QString::asprintf("%.0f x %.0f", std::abs(m_rect.width()), std::abs(m_rect.height()));
        drawShadowedText(p, toWidget(QPointF(m_rect.x() + 15, m_rect.y() + 15)), text, font);
    }
}

QRegion RubberBandView::shapeWithoutCompositor() const
{
    // Null means that both width and height are zero; a rectangle with just one zero side still
    // gets its knobs.
    if (m_rect.isNull())
        return {};
    // toAlignedRect rounds outwards, so pixels covered only in part stay in the region.
    QRegion region(toWidget(normalizeRect(m_rect)).toAlignedRect());
    for (int k = 0; k < G::kKnobCount; ++k)
        region += rubberBandKnobSquare(*this, m_rect, k).toAlignedRect();
    return region;
}

// ---- pointer ------------------------------------------------------------------------------------

void RubberBandView::resetCursorRects(const QPointF& widgetPoint)
{
    // With no knob under the pointer the default case gives the cursor back to the one inherited
    // from the parent.
    switch (knobAtPoint(fromWidget(widgetPoint))) {
    case 0:
    case 2:
    case 5:
    case 7:
        setCursor(Qt::CrossCursor);
        break;
    case 1:
    case 6:
        setCursor(Qt::SizeVerCursor);
        break;
    case 3:
    case 4:
        setCursor(Qt::SizeHorCursor);
        break;
    default:
        unsetCursor();
    }
}

void RubberBandView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPointF p = fromWidget(event->position());
    const int knob = knobAtPoint(p);
    // Knobs are tested before the inside because they overlap the rectangle: a press on the inner
    // part of a knob resizes and does not move.
    if (knob >= 0) {
        m_tracking = Tracking::Resizing;
        m_knob = knob;
        m_reference = p;
    } else if (normalizeRect(m_rect).contains(p)) {
        m_tracking = Tracking::Moving;
        // From the press to the rectangle's origin, fixed for the whole drag: an origin of (100,
        // 100) pressed at (130, 120) gives (-30, -20).
        m_offset = m_rect.topLeft() - p;
    } else {
        // Outside: the rectangle goes and the press reaches what lies below it.
        m_tracking = Tracking::None;
        // Hiding comes first, because childAt skips hidden widgets and would otherwise find this
        // view again.
        hide();
        QWidget* below = parentWidget() ? parentWidget()->childAt(mapToParent(event->position().toPoint())) : nullptr;
        if (!below)
            below = parentWidget();
        const QPointF local = below ? below->mapFromGlobal(event->globalPosition()) : QPointF();
        if (m_delegate)
            m_delegate->rubberBandClickedOutside();
        if (below) {
            // The delegate has already been told, so the edit's end is reported before the widget
            // below gets the press. sendEvent delivers before it returns, which lets the event
            // live on the stack.
            QMouseEvent press(QEvent::MouseButtonPress, local, event->globalPosition(), event->button(),
                              event->buttons(), event->modifiers());
            QCoreApplication::sendEvent(below, &press);
        }
        return;
    }
    // Becomes the "before" rectangle of the undo command when the button is released.
    m_trackStart = m_rect;
}

// Must run only while a drag is on: whatever is not Moving is treated as a resize with m_knob.
// Both callers check for None first.
void RubberBandView::trackedTo(const QPointF& q, Qt::KeyboardModifiers modifiers)
{
    // The command key of other systems is Control here.
    const bool command = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    if (m_tracking == Tracking::Moving) {
        m_rect = G::move(m_rect, q, m_offset, size());
    } else {
        // Resizing goes step by step: each call starts from the rectangle and the reference point
        // that the previous one returned.
        const G::ResizeStep step = G::resize(m_knob, m_rect, m_reference, q, command, shift, size());
        m_rect = step.rect;
        m_reference = step.reference;
    }
    afterChange();
}

// The delegate and the bar get a normalised copy, while m_rect stays as the geometry left it until
// the release.
void RubberBandView::afterChange()
{
    if (m_delegate)
        m_delegate->changedFrame(normalizeRect(m_rect));
    setButtonBarWithFrame(normalizeRect(m_rect));
    update();
    PVLOverlayShape::refreshShapeOf(window());
}

void RubberBandView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_tracking == Tracking::None || !(event->buttons() & Qt::LeftButton)) {
        resetCursorRects(event->position());
        return;
    }
    trackedTo(fromWidget(event->position()), event->modifiers());
}

void RubberBandView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_tracking == Tracking::None || event->button() != Qt::LeftButton)
        return;
    // The release's place is the drag's last: a movement the window system dropped on
    // the way (a busy desktop coalesces them) still counts.
    trackedTo(fromWidget(event->position()), event->modifiers());
    // Kept before the reset, because the command's name depends on the kind of drag.
    const Tracking was = m_tracking;
    m_tracking = Tracking::None;
    m_rect = normalizeRect(m_rect);
    // An unchanged rectangle pushes nothing, so it leaves no empty undo step.
    if (m_rect != m_trackStart)
        pushChange(m_trackStart, m_rect,
                   was == Tracking::Moving ? QStringLiteral("Moved rectangle") : QStringLiteral("Resized rectangle"));
    resetCursorRects(event->position());
}

void RubberBandView::pushChange(const QRectF& before, const QRectF& after, const QString& name)
{
    // After a drag m_rect already equals the new rectangle, so the redo() made by push() is
    // skipped. For an arrow key it still holds the old one: going from x 100 to 99, that redo()
    // does the actual move.
    m_undo.push(new RectCommand(*this, before, after, name, before != after && m_rect == after));
}

// ---- keys ---------------------------------------------------------------------------------------

void RubberBandView::keyPressEvent(QKeyEvent* event)
{
    keyDown(event);
}

void RubberBandView::keyDown(QKeyEvent* event)
{
    switch (event->key()) {
    // Modifier keys alone are no key presses of their own.
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return;
    default:
        break;
    }
    // The undo and redo shortcuts return even when the stack has nothing to do, so they do not end
    // editing.
    if (event->matches(QKeySequence::Undo)) {
        m_undo.undo();
        return;
    }
    if (event->matches(QKeySequence::Redo)) {
        m_undo.redo();
        return;
    }
    // By virtual key code: space, then the arrows.
    constexpr int kSpace = 49;
    // The steps are in view coordinates, so a positive dy moves the rectangle up.
    const struct
    {
        int keyCode;
        double dx, dy;
        const char* name;
    } arrows[] = {
        {123, -1, 0, "Moved left"}, {124, 1, 0, "Moved right"}, {125, 0, -1, "Moved down"}, {126, 0, 1, "Moved up"}};
    const int keyCode = pvl::keyStrokeOfKeyEvent(*event).keyCode;
    if (keyCode == kSpace) {
        setDisplayInfo(!m_displayInfo);
        return;
    }
    for (const auto& a : arrows)
        if (keyCode == a.keyCode) {
            pushChange(m_rect, m_rect.translated(a.dx, a.dy), QString::fromLatin1(a.name));
            return;
        }
    if (m_delegate)
        m_delegate->rubberBandEndsEditing();
}
