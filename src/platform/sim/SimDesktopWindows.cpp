// The simulated desktop's window access: attributes of windows and their children,
// settable tests, size and position changes as applications really answer them
// (refused, raised to a minimum, rounded to a step, applied late), the element at a
// point, actions, messaging time-outs, and a log of every call with the time-out in
// force.

#include "platform/sim/SimDesktop.h"

#include "platform/core/Clock.h"

#include <algorithm>
#include <cmath>

namespace pvl {

namespace {

bool is(const QString& a, const char* b)
{
    return a == QLatin1String(b);
}

double stepped(double v, double step)
{
    return step > 0 ? std::floor(v / step) * step : v;
}

} // namespace

void SimDesktop::recordCall(const QString& op, const AXElement& e, const QString& attribute,
                            const QVariant& value) const
{
    auto own = m_axTimeouts.find(keyOf(e));
    if (own == m_axTimeouts.end())
        own = m_axTimeouts.find(keyOf(AXElement{AXElement::Kind::SystemWide, 0, 0}));
    m_axCalls.append(AXCall{op, e, attribute, value, own == m_axTimeouts.end() ? 0.0 : double(own->second)});
}

QVariant SimDesktop::axWindowAttributeLocked(const AXElement& e, const QString& attribute, bool* has) const
{
    if (const QVariant v = axTreeAttributeLocked(e, attribute, has); *has)
        return v;
    *has = true;
    switch (e.kind) {
    case AXElement::Kind::Application:
        if (is(attribute, AX::windows)) {
            QVariantList out;
            for (const WindowInfo& w : m_windows)
                if (w.ownerPid == e.pid)
                    out.append(QVariant::fromValue(AXElement{AXElement::Kind::Window, e.pid, w.windowNumber}));
            return out;
        }
        if (is(attribute, AX::enhancedUserInterface))
            return m_enhancedUI.contains(e.pid);
        if (is(attribute, AX::hidden))
            for (const RunningApplication& a : m_apps)
                if (a.pid == e.pid)
                    return a.hidden;
        break;
    case AXElement::Kind::Window: {
        const QVariantMap overrides = m_windowAttributeOverrides.value(e.id);
        if (overrides.contains(attribute))
            return overrides.value(attribute);
        const WindowBehaviour b = m_windowBehaviour.value(e.id);
        auto w = std::find_if(m_windows.begin(), m_windows.end(),
                              [&](const WindowInfo& x) { return x.windowNumber == e.id; });
        if (is(attribute, AX::title))
            return w->title;
        if (is(attribute, AX::role))
            return b.role;
        if (is(attribute, AX::subrole))
            return b.subrole;
        if (is(attribute, AX::position) && b.hasPosition)
            return w->bounds.topLeft();
        if (is(attribute, AX::size) && b.hasSize)
            return w->bounds.size();
        if (is(attribute, AX::fullScreen))
            return b.fullScreen;
        if (is(attribute, AX::minimized))
            return b.minimized;
        if (is(attribute, AX::children)) {
            QVariantList out;
            for (auto it = m_axChildren.begin(); it != m_axChildren.end(); ++it)
                if (it->windowNumber == e.id)
                    out.append(QVariant::fromValue(AXElement{AXElement::Kind::UIElement, e.pid, it.key()}));
            std::sort(out.begin(), out.end(), [](const QVariant& a, const QVariant& b) {
                return a.value<AXElement>().id < b.value<AXElement>().id;
            });
            return out;
        }
        if (is(attribute, AX::closeButton))
            for (auto it = m_axChildren.begin(); it != m_axChildren.end(); ++it)
                if (it->windowNumber == e.id && is(it->subrole, AX::closeButton))
                    return QVariant::fromValue(AXElement{AXElement::Kind::UIElement, e.pid, it.key()});
        break;
    }
    case AXElement::Kind::UIElement:
        if (m_axChildren.contains(e.id)) {
            const AXChild c = m_axChildren.value(e.id);
            if (is(attribute, AX::role))
                return c.role;
            if (is(attribute, AX::subrole) && !c.subrole.isEmpty())
                return c.subrole;
            if (is(attribute, AX::position))
                return c.frame.topLeft();
            if (is(attribute, AX::size))
                return c.frame.size();
            // A child's parent and its window are the window it was added to.
            if (is(attribute, AX::window) || is(attribute, "AXParent"))
                return QVariant::fromValue(AXElement{AXElement::Kind::Window, e.pid, c.windowNumber});
        }
        break;
    case AXElement::Kind::SystemWide:
        break;
    }
    *has = false;
    return {};
}

QStringList SimDesktop::axAttributeNames(const AXElement& element) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    recordCall(QStringLiteral("names"), element, {});
    if (!axElementExists(element))
        return {};
    static const char* const candidates[] = {
        AX::title,       AX::role,          AX::subrole,         AX::position,  AX::size,   AX::window,
        AX::windows,     AX::children,      AX::fullScreen,      AX::minimized, AX::hidden, AX::enhancedUserInterface,
        AX::closeButton, AX::focusedWindow, AX::focusedUIElement};
    QStringList names;
    for (const char* c : candidates) {
        bool has = false;
        axWindowAttributeLocked(element, QLatin1String(c), &has);
        if (has)
            names.append(QLatin1String(c));
    }
    if (element.kind == AXElement::Kind::Application)
        names << QLatin1String(AX::focusedWindow) << QLatin1String(AX::focusedUIElement);
    return names;
}

bool SimDesktop::axIsAttributeSettable(const AXElement& element, const QString& attribute) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    recordCall(QStringLiteral("settable"), element, attribute);
    if (!axElementExists(element))
        return false;
    if (element.kind == AXElement::Kind::Application)
        return is(attribute, AX::enhancedUserInterface) || is(attribute, AX::hidden);
    if (element.kind != AXElement::Kind::Window)
        return false;
    const WindowBehaviour b = m_windowBehaviour.value(element.id);
    if (is(attribute, AX::position))
        return b.hasPosition && b.positionSettable;
    if (is(attribute, AX::size))
        return b.hasSize && b.sizeSettable;
    return is(attribute, AX::fullScreen) || is(attribute, AX::minimized);
}

AXError SimDesktop::axSetAttributeValue(const AXElement& element, const QString& attribute, const QVariant& value)
{
    WindowBehaviour b;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        recordCall(QStringLiteral("set"), element, attribute, value);
        if (!axElementExists(element))
            return AXError::InvalidUIElement;
        if (element.kind == AXElement::Kind::Application) {
            if (is(attribute, AX::enhancedUserInterface)) {
                value.toBool() ? (void)m_enhancedUI.insert(element.pid) : (void)m_enhancedUI.remove(element.pid);
                return AXError::Success;
            }
            if (is(attribute, AX::hidden)) {
                for (RunningApplication& a : m_apps)
                    if (a.pid == element.pid)
                        a.hidden = value.toBool();
                return AXError::Success;
            }
            return AXError::AttributeUnsupported;
        }
        if (element.kind != AXElement::Kind::Window)
            return AXError::AttributeUnsupported;
        b = m_windowBehaviour.value(element.id);
        if (is(attribute, AX::fullScreen) || is(attribute, AX::minimized)) {
            WindowBehaviour& own = m_windowBehaviour[element.id];
            (is(attribute, AX::fullScreen) ? own.fullScreen : own.minimized) = value.toBool();
            return AXError::Success;
        }
    }
    const bool isPosition = is(attribute, AX::position);
    const bool isSize = is(attribute, AX::size);
    if (!isPosition && !isSize)
        return AXError::AttributeUnsupported;
    if ((isPosition && !(b.hasPosition && b.positionSettable)) || (isSize && !(b.hasSize && b.sizeSettable)))
        return AXError::AttributeUnsupported;
    if ((isPosition && !value.canConvert<QPointF>()) || (isSize && !value.canConvert<QSizeF>()))
        return AXError::IllegalArgument;
    if (b.applyDelay > 0) {
        const qint64 number = element.id;
        clock().callAfter(b.applyDelay,
                          [this, number, attribute, value] { applyWindowChange(number, attribute, value); });
    } else {
        applyWindowChange(element.id, attribute, value);
    }
    return AXError::Success;
}

void SimDesktop::applyWindowChange(qint64 windowNumber, const QString& attribute, const QVariant& value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    WindowInfo* w = findWindow(windowNumber);
    if (!w)
        return;
    const WindowBehaviour b = m_windowBehaviour.value(windowNumber);
    if (is(attribute, AX::position)) {
        w->bounds.moveTopLeft(value.toPointF());
        return;
    }
    if (b.refusesSizes)
        return;
    QSizeF s = value.toSizeF();
    s = QSizeF(std::max(stepped(s.width(), b.sizeStep.width()), b.minSize.width()),
               std::max(stepped(s.height(), b.sizeStep.height()), b.minSize.height()));
    w->bounds.setSize(s);
}

AXError SimDesktop::axElementAtPosition(const AXElement& root, float x, float y, AXElement* out) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    recordCall(QStringLiteral("at"), root, {}, QPointF(x, y));
    const QPointF p(x, y);
    for (const WindowInfo& w : m_windows) {
        if (m_windowBehaviour.value(w.windowNumber).minimized || !w.bounds.contains(p))
            continue;
        if (root.kind != AXElement::Kind::SystemWide &&
            !(root.kind == AXElement::Kind::Application && root.pid == w.ownerPid))
            continue;
        if (m_axUnreachable.contains(w.ownerPid))
            return AXError::CannotComplete;
        qint64 best = 0;
        for (auto it = m_axChildren.begin(); it != m_axChildren.end(); ++it)
            if (it->windowNumber == w.windowNumber && it->frame.contains(p))
                best = std::max(best, it.key());
        *out = best ? AXElement{AXElement::Kind::UIElement, w.ownerPid, best}
                    : AXElement{AXElement::Kind::Window, w.ownerPid, w.windowNumber};
        return AXError::Success;
    }
    return AXError::NoValue;
}

AXError SimDesktop::axPerformAction(const AXElement& element, const QString& action)
{
    qint64 closes = 0;
    std::shared_ptr<std::function<void(const QString&)>> handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        recordCall(QStringLiteral("action"), element, action);
        if (!axElementExists(element))
            return AXError::InvalidUIElement;
        if (is(action, AX::raiseAction) && element.kind == AXElement::Kind::Window) {
            const auto it = std::find_if(m_windows.begin(), m_windows.end(),
                                         [&](const WindowInfo& w) { return w.windowNumber == element.id; });
            const WindowInfo w = *it;
            m_windows.erase(it);
            m_windows.prepend(w);
            return AXError::Success;
        }
        if (element.kind == AXElement::Kind::UIElement && m_axNodes.contains(element.id)) {
            m_axNodeActions.append({element, action});
            handler = m_axNodes.value(element.id).onAction;
            if (!handler && !is(action, AX::pressAction))
                return AXError::ActionUnsupported;
        } else if (!is(action, AX::pressAction) || element.kind != AXElement::Kind::UIElement) {
            return AXError::ActionUnsupported;
        }
        const AXChild c = m_axChildren.value(element.id);
        if (is(c.subrole, AX::closeButton))
            closes = c.windowNumber;
        // A minimise button minimises its window (off screen from then on).
        if (is(c.subrole, AX::minimizeButton))
            m_windowBehaviour[c.windowNumber].minimized = true;
    }
    if (closes)
        removeWindow(closes);
    if (handler && *handler)
        (*handler)(action);
    return AXError::Success;
}

AXError SimDesktop::axSetMessagingTimeout(const AXElement& element, float seconds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (seconds < 0)
        return AXError::IllegalArgument;
    m_axTimeouts[keyOf(element)] = seconds;
    recordCall(QStringLiteral("timeout"), element, {}, double(seconds));
    return AXError::Success;
}

QList<WindowInfo> SimDesktop::windowListAll() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_windows;
}

bool SimDesktop::screensHaveSeparateSpaces() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_separateSpaces;
}

bool SimDesktop::terminateRunningApplication(qint64 pid)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (std::none_of(m_apps.begin(), m_apps.end(), [&](const RunningApplication& a) { return a.pid == pid; }))
            return false;
        m_terminatedByRequest.append(pid);
    }
    terminateApplication(pid);
    return true;
}

bool SimDesktop::hideRunningApplication(qint64 pid)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (RunningApplication& a : m_apps)
        if (a.pid == pid) {
            a.hidden = true;
            m_hiddenByRequest.append(pid);
            return true;
        }
    return false;
}

bool SimDesktop::bringApplicationToFront(qint64 pid)
{
    return activateApplication(pid);
}

void SimDesktop::setWindowBehaviour(qint64 windowNumber, const WindowBehaviour& behaviour)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_windowBehaviour.insert(windowNumber, behaviour);
}

AXElement SimDesktop::addAXChild(qint64 windowNumber, const QString& role, const QRectF& frame, const QString& subrole)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const WindowInfo* w = findWindow(windowNumber);
    const qint64 id = m_axNextElement++;
    m_axChildren.insert(id, AXChild{windowNumber, role, subrole, frame});
    return AXElement{AXElement::Kind::UIElement, w ? w->ownerPid : 0, id};
}

void SimDesktop::setWindowAttributeOverride(qint64 windowNumber, const QString& attribute, const QVariant& value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (value.isValid())
        m_windowAttributeOverrides[windowNumber].insert(attribute, value);
    else
        m_windowAttributeOverrides[windowNumber].remove(attribute);
}

void SimDesktop::setEnhancedUserInterface(qint64 pid, bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    on ? (void)m_enhancedUI.insert(pid) : (void)m_enhancedUI.remove(pid);
}

bool SimDesktop::enhancedUserInterface(qint64 pid) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_enhancedUI.contains(pid);
}

void SimDesktop::setScreensHaveSeparateSpaces(bool separate)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_separateSpaces = separate;
}

QRectF SimDesktop::windowFrame(qint64 windowNumber) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const WindowInfo& w : m_windows)
        if (w.windowNumber == windowNumber)
            return w.bounds;
    return {};
}

bool SimDesktop::isWindowMinimized(qint64 windowNumber) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_windowBehaviour.value(windowNumber).minimized;
}

QList<SimDesktop::AXCall> SimDesktop::axCalls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_axCalls;
}

void SimDesktop::clearAXCalls()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_axCalls.clear();
}

int SimDesktop::axMissingAttributeReads() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_axMissingReads;
}

QList<qint64> SimDesktop::terminatedByRequest() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_terminatedByRequest;
}

QList<qint64> SimDesktop::hiddenByRequest() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_hiddenByRequest;
}

} // namespace pvl
