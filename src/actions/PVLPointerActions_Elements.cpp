// Rectangles of user-interface elements, pointer moves relative to them, the middle and
// double clicks, dock items and the window-moving mode.

#include "actions/PVLPointerActions.h"

#include "platform/core/Clock.h"
#include "platform/desktop/Desktop.h"
#include "platform/events/PointerSystem.h"

#include <QSizeF>
#include <QUrl>

#include <cmath>

namespace {

using pvl::AXElement;
using pvl::SyntheticEvent;
using Type = SyntheticEvent::Type;

constexpr int kCmdKeyCode = 55;

// Where a target lies in a reference rectangle: the corners and the centre.
enum class Anchor
{
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
    Center
};
// With y growing downwards, a rectangle at (100, 50) sized 200 by 80 gives (300, 130) for the
// bottom right and (200, 90) for the centre.
QPointF anchorPoint(const QRectF& r, Anchor a)
{
    switch (a) {
    case Anchor::TopLeft:
        return r.topLeft();
    case Anchor::TopRight:
        return {r.x() + r.width(), r.y()};
    case Anchor::BottomLeft:
        return {r.x(), r.y() + r.height()};
    case Anchor::BottomRight:
        return {r.x() + r.width(), r.y() + r.height()};
    case Anchor::Center:
        return {r.x() + r.width() / 2, r.y() + r.height() / 2};
    }
    return r.topLeft();
}

// The zero rectangle: nothing was found.
bool isZero(const QRectF& r)
{
    // All four values must be zero. A text caret's rectangle with no width but a real position
    // therefore still counts as found.
    return r.x() == 0 && r.y() == 0 && r.width() == 0 && r.height() == 0;
}

// Turns an attribute's answer into an element, or nothing when the attribute is absent or holds
// another type. Callers can chain lookups and test once per step.
std::optional<AXElement> elementOf(const QVariant& v)
{
    if (!v.isValid() || !v.canConvert<AXElement>())
        return std::nullopt;
    return v.value<AXElement>();
}

// The application with the keyboard focus: the system-wide element's answer, else the
// frontmost application's element.
std::optional<AXElement> focusedApplication()
{
    pvl::Desktop& d = pvl::desktop();
    if (auto app = elementOf(d.axAttributeValue(d.axSystemWideElement(), QStringLiteral("AXFocusedApplication"))))
        return app;
    const auto front = d.frontmostApplication();
    return front ? d.axApplicationElement(front->pid) : std::nullopt;
}

} // namespace

// Walks from the focused application through one attribute after another, then reads the last
// element's frame. For the default button that is application, focused window, button. An empty
// path would give the application's own frame.
QRectF PVLPointerActions::focusedApplicationRect(const QStringList& path) const
{
    pvl::Desktop& d = pvl::desktop();
    std::optional<AXElement> element = focusedApplication();
    for (const QString& attribute : path) {
        // Stops at the first step without an element, which also covers having no focused
        // application at all.
        if (!element)
            return {};
        element = elementOf(d.axAttributeValue(*element, attribute));
    }
    if (!element)
        return {};
    const QVariant size = d.axAttributeValue(*element, QStringLiteral("AXSize"));
    // The size is required, while a missing position falls back to the origin. Such an element
    // yields a rectangle at (0, 0) with its real size, which isZero does not treat as missing.
    if (size.typeId() != QMetaType::QSizeF)
        return {};
    const QVariant position = d.axAttributeValue(*element, QStringLiteral("AXPosition"));
    const QPointF origin = position.typeId() == QMetaType::QPointF ? position.toPointF() : QPointF();
    return QRectF(origin, size.toSizeF());
}

QRectF PVLPointerActions::getDefaultButtonRect() const
{
    return focusedApplicationRect({QStringLiteral("AXFocusedWindow"), QStringLiteral("AXDefaultButton")});
}

QRectF PVLPointerActions::getCancelButtonRect() const
{
    return focusedApplicationRect({QStringLiteral("AXFocusedWindow"), QStringLiteral("AXCancelButton")});
}

QRectF PVLPointerActions::getCurrentlyFocusedElementRect() const
{
    return focusedApplicationRect({QStringLiteral("AXFocusedUIElement")});
}

// Text has no frame of its own to read, so the selected range is fetched first and handed back to
// the same element, which answers with the bounds of that range. Any failing step gives the zero
// rectangle.
QRectF PVLPointerActions::getCurrentlySelectedTextRangeRect() const
{
    pvl::Desktop& d = pvl::desktop();
    const auto app = focusedApplication();
    const auto element = app ? elementOf(d.axAttributeValue(*app, QStringLiteral("AXFocusedUIElement"))) : std::nullopt;
    if (!element)
        return {};
    const QVariant range = d.axAttributeValue(*element, QStringLiteral("AXSelectedTextRange"));
    if (!range.isValid())
        return {};
    const QVariant bounds = d.axParameterizedAttributeValue(*element, QStringLiteral("AXBoundsForRange"), range);
    return bounds.typeId() == QMetaType::QRectF ? bounds.toRectF() : QRectF();
}

// Resolves a mode to a reference rectangle and an anchor in it, then adds the offset. Mode 5 with
// a window at (100, 50) sized 800 by 600 and an offset of (10, -20) starts from the centre (500,
// 350) and ends at (510, 330).
void PVLPointerActions::moveMouseToPosition(const QPointF& offset, qint64 mode)
{
    struct ModeRule
    {
        enum class Reference
        {
            ActiveWindow,
            Pointer,
            SelectedText,
            FocusedElement,
            DefaultButton,
            CancelButton
        };
        Reference reference;
        Anchor anchor;
    };
    using R = ModeRule::Reference;
    using A = Anchor;
    // Modes 1 to 18 in order.
    static const ModeRule kModes[] = {
        {R::ActiveWindow, A::TopLeft},      {R::ActiveWindow, A::TopRight},      {R::ActiveWindow, A::BottomLeft},
        {R::ActiveWindow, A::BottomRight},  {R::ActiveWindow, A::Center},        {R::Pointer, A::TopLeft},
        {R::SelectedText, A::TopLeft},      {R::SelectedText, A::TopRight},      {R::SelectedText, A::BottomLeft},
        {R::SelectedText, A::BottomRight},  {R::FocusedElement, A::TopLeft},     {R::FocusedElement, A::TopRight},
        {R::FocusedElement, A::BottomLeft}, {R::FocusedElement, A::BottomRight}, {R::FocusedElement, A::Center},
        {R::SelectedText, A::Center},       {R::DefaultButton, A::Center},       {R::CancelButton, A::Center},
    };
    // Outside modes 1 to 18 the offset is used as it stands, as an absolute position.
    QPointF target = offset;
    // The range test also guards the table index below, which is the mode less one. Entries must
    // keep their places, since a mode is nothing but a position in the table.
    if (mode >= 1 && mode <= qint64(std::size(kModes))) {
        const ModeRule& rule = kModes[mode - 1];
        if (rule.reference == R::Pointer) {
            // A positive offset moves up.
            const QPointF p = pointerLocation();
            // Only here is y subtracted: from (400, 300) an offset of (10, 20) leads to (410,
            // 280). The rectangle modes add it, so there a positive y moves down.
            target = QPointF(p.x() + offset.x(), p.y() - offset.y());
        } else {
            QRectF r;
            switch (rule.reference) {
            case R::ActiveWindow:
                r = m_pointer.windowRectForCurrentlyActiveWindowViaCGS();
                break;
            case R::SelectedText:
                r = getCurrentlySelectedTextRangeRect();
                break;
            case R::FocusedElement:
                r = getCurrentlyFocusedElementRect();
                break;
            case R::DefaultButton:
                r = getDefaultButtonRect();
                break;
            case R::CancelButton:
                r = getCancelButtonRect();
                break;
            // Handled in the branch above; listed so the switch names each reference.
            case R::Pointer:
                break;
            }
            // Nothing to be relative to (no active window either): the pointer stays.
            if (isZero(r))
                return;
            target = anchorPoint(r, rule.anchor) + offset;
        }
    }
    post(mouseEvent(Type::MouseMoved, target, SyntheticEvent::kLeftButton));
    // The event carries the exact target, while the warp gets whole coordinates cut towards zero:
    // 510.7 becomes 510 and -3.5 becomes -3.
    pvl::pointerSystem().warpPointer(QPointF(std::trunc(target.x()), std::trunc(target.y())));
}

void PVLPointerActions::middleclick()
{
    pauseTaps(TapOrder::WithoutGesturesFirst);
    setLastPerformedAction(kNoLastAction);
    // A command key the handler saw held would turn the click into a command-click.
    if (m_pointer.isCmdDown())
        postLegacyKey(kCmdKeyCode, false);
    // One event serves as press and release, so both have the same point and a click state of 1.
    SyntheticEvent e = mouseEvent(Type::OtherMouseDown, pointerLocation(), SyntheticEvent::kCenterButton, 1);
    post(e);
    e.type = Type::OtherMouseUp;
    post(e);
    resumeTaps(TapOrder::WithGesturesFirst);
}

void PVLPointerActions::doubleClick()
{
    pauseTaps(TapOrder::WithoutGesturesFirst);
    setLastPerformedAction(kNoLastAction);
    const QPointF p = pointerLocation();
    SyntheticEvent e = mouseEvent(Type::LeftMouseDown, p, SyntheticEvent::kLeftButton);
    // Two complete clicks with states 1 and 2 at one point. The second state is what marks the
    // pair as a double click; no interval is measured here, unlike in leftclick.
    for (int clickState : {1, 2}) {
        e.clickState = clickState;
        e.type = Type::LeftMouseDown;
        post(e);
        e.type = Type::LeftMouseUp;
        post(e);
    }
    // Updates the record that leftclick compares its next click with.
    setLastLeftClick(p);
    resumeTaps(TapOrder::WithoutGesturesFirst);
}

// Presses the dock item under the pointer through the accessibility service, without posting a
// mouse event. Anything else under the pointer, or nothing, leaves the call without effect.
void PVLPointerActions::checkAndActivateDockItem()
{
    pvl::Desktop& d = pvl::desktop();
    const QPointF p = pointerLocation();
    AXElement item;
    if (d.axElementAtPosition(d.axSystemWideElement(), float(p.x()), float(p.y()), &item) != pvl::AXError::Success)
        return;
    if (d.axAttributeValue(item, QStringLiteral("AXRole")).toString() != QLatin1String("AXDockItem"))
        return;
    const QVariant urlValue = d.axAttributeValue(item, QStringLiteral("AXURL"));
    // The attribute may arrive as a URL or as text, and both end up as a QUrl. An item without a
    // usable URL skips the check below and is pressed.
    const QUrl url = urlValue.typeId() == QMetaType::QUrl ? urlValue.toUrl() : QUrl(urlValue.toString());
    if (url.isValid() && !url.isEmpty()) {
        // The item's application, when it runs and is already active, needs no press.
        const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
        // Stays empty when no running application has this bundle path, and the item is then
        // pressed. The first match with an identifier is kept.
        QString identifier;
        for (const pvl::RunningApplication& app : d.runningApplications())
            if (identifier.isEmpty() && !app.bundlePath.isEmpty() && app.bundlePath == path)
                identifier = app.bundleIdentifier;
        const auto front = d.frontmostApplication();
        if (!identifier.isEmpty() && front && front->bundleIdentifier == identifier)
            return;
    }
    d.axPerformAction(item, QStringLiteral("AXPress"));
}

// Switches the window-moving mode and passes it on to the pointer neighbour. While the API is not
// activated nothing changes, not even the stored flag.
void PVLPointerActions::setMoving(bool moving, bool toggle)
{
    if (!m_pointer.isAPIActivated())
        return;
    {
        // The lock covers the flag alone and is dropped before the neighbour is called.
        std::lock_guard lock(m_mutex);
        m_windowMovingA = moving;
    }
    if (moving)
        m_pointer.startRelativeWindowMoving();
    else
        m_pointer.stopRelativeWindowMoving();
    // With `toggle` set, the trackpad's moving state is left as it was.
    if (!toggle)
        m_pointer.setTrackpadMoving(moving);
    m_pointer.setWindowMoving(moving);
}
