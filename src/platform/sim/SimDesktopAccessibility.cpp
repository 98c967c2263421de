// The simulated desktop's accessibility service: application, window and focused
// elements of the running apps, their attributes, and observers that receive
// "AXFocusedWindowChanged", "AXFocusedUIElementChanged" and "AXTitleChanged" when the
// simulation changes focus or titles. Tests can make an app unreachable, refuse its
// registrations for a while, or make observer creation fail.

#include "platform/sim/SimDesktop.h"

#include <algorithm>

namespace pvl {

namespace {

bool isSupportedNotification(const QString& n)
{
    return n == QLatin1String(AX::focusedWindowChanged) || n == QLatin1String(AX::focusedUIElementChanged) ||
        n == QLatin1String(AX::titleChanged);
}

QString describe(const AXElement& e)
{
    switch (e.kind) {
    case AXElement::Kind::Application:
        return QStringLiteral("app");
    case AXElement::Kind::Window:
        return QStringLiteral("window %1").arg(e.id);
    case AXElement::Kind::UIElement:
        break;
    case AXElement::Kind::SystemWide:
        return QStringLiteral("system-wide");
    }
    return QStringLiteral("element %1").arg(e.id);
}

} // namespace

bool SimDesktop::axElementExists(const AXElement& e) const
{
    const bool running =
        std::any_of(m_apps.begin(), m_apps.end(), [&](const RunningApplication& a) { return a.pid == e.pid; });
    if (!running || m_axUnreachable.contains(e.pid))
        return false;
    switch (e.kind) {
    case AXElement::Kind::Application:
        return true;
    case AXElement::Kind::Window:
        return std::any_of(m_windows.begin(), m_windows.end(),
                           [&](const WindowInfo& w) { return w.windowNumber == e.id && w.ownerPid == e.pid; });
    case AXElement::Kind::UIElement:
        if (m_axChildren.contains(e.id)) {
            const AXElement window{AXElement::Kind::Window, e.pid, m_axChildren.value(e.id).windowNumber};
            return axElementExists(window);
        }
        if (m_axNodes.contains(e.id))
            return m_axNodes.value(e.id).parent.pid == e.pid;
        return m_axElementsByPid.value(e.pid).contains(e.id);
    case AXElement::Kind::SystemWide:
        return false;
    }
    return false;
}

std::optional<AXElement> SimDesktop::axApplicationElement(qint64 pid) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const AXElement app{AXElement::Kind::Application, pid, 0};
    if (!axElementExists(app))
        return std::nullopt;
    return app;
}

QVariant SimDesktop::axAttributeValue(const AXElement& element, const QString& attribute) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!axElementExists(element))
        return {};
    bool has = false;
    const QVariant v = axWindowAttributeLocked(element, attribute, &has);
    if (has || element.kind == AXElement::Kind::Window)
        recordCall(QStringLiteral("get"), element, attribute);
    if (has)
        return v;
    if (element.kind == AXElement::Kind::Window) {
        ++m_axMissingReads;
        return {};
    }
    switch (element.kind) {
    case AXElement::Kind::SystemWide:
        return {};
    case AXElement::Kind::Application:
        if (attribute == QLatin1String(AX::focusedWindow)) {
            const AXElement window{AXElement::Kind::Window, element.pid, m_focusedWindowByPid.value(element.pid, 0)};
            return axElementExists(window) ? QVariant::fromValue(window) : QVariant();
        }
        if (attribute == QLatin1String(AX::focusedUIElement)) {
            const AXElement focused{AXElement::Kind::UIElement, element.pid,
                                    m_axFocusedElementByPid.value(element.pid, 0)};
            return axElementExists(focused) ? QVariant::fromValue(focused) : QVariant();
        }
        return {};
    case AXElement::Kind::Window: // answered above
        return {};
    case AXElement::Kind::UIElement: {
        const AXFocusable f = m_axElementsByPid.value(element.pid).value(element.id);
        if (attribute == QLatin1String(AX::role))
            return f.role.isNull() ? QVariant() : QVariant(f.role);
        if (attribute == QLatin1String(AX::subrole))
            return f.subrole.isNull() ? QVariant() : QVariant(f.subrole);
        return {};
    }
    }
    return {};
}

AXObserverId SimDesktop::axCreateObserver(qint64 pid, AXCallback callback)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_axObserverCreationFails.contains(pid) || !callback)
        return 0;
    const AXObserverId id = m_axNextObserver++;
    m_axObservers[id] = AXObserverEntry{pid, std::make_shared<AXCallback>(std::move(callback)), {}};
    return id;
}

void SimDesktop::axDestroyObserver(AXObserverId observer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_axObservers.erase(observer);
}

AXError SimDesktop::axAddNotification(AXObserverId observer, const AXElement& element, const QString& notification)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_axObservers.find(observer);
    if (it == m_axObservers.end() || it->second.pid != element.pid)
        return AXError::IllegalArgument;
    ++m_axAttempts[element.pid];
    if (!axElementExists(element))
        return AXError::InvalidUIElement;
    int& refusals = m_axRefusals[element.pid];
    if (refusals != 0) {
        if (refusals > 0)
            --refusals;
        return AXError::CannotComplete;
    }
    if (!isSupportedNotification(notification))
        return AXError::NotificationUnsupported;
    auto& list = it->second.registrations;
    const QPair<AXElement, QString> entry(element, notification);
    if (list.contains(entry))
        return AXError::NotificationAlreadyRegistered;
    list.append(entry);
    return AXError::Success;
}

AXError SimDesktop::axRemoveNotification(AXObserverId observer, const AXElement& element, const QString& notification)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_axObservers.find(observer);
    if (it == m_axObservers.end())
        return AXError::IllegalArgument;
    const bool removed = it->second.registrations.removeOne(QPair<AXElement, QString>(element, notification));
    if (!axElementExists(element))
        return AXError::InvalidUIElement;
    return removed ? AXError::Success : AXError::NotificationNotRegistered;
}

void SimDesktop::axDeliver(const AXElement& element, const QString& notification)
{
    std::vector<std::shared_ptr<AXCallback>> targets;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& [id, entry] : m_axObservers)
            if (entry.registrations.contains(QPair<AXElement, QString>(element, notification)))
                targets.push_back(entry.callback);
    }
    for (const auto& callback : targets)
        (*callback)(element, notification);
}

AXElement SimDesktop::focusUIElement(qint64 pid, const QString& role, const QString& subrole)
{
    AXElement element{AXElement::Kind::UIElement, pid, 0};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        element.id = m_axNextElement++;
        m_axElementsByPid[pid].insert(element.id, AXFocusable{element.id, role, subrole});
        m_axFocusedElementByPid.insert(pid, element.id);
    }
    axDeliver(AXElement{AXElement::Kind::Application, pid, 0}, QLatin1String(AX::focusedUIElementChanged));
    return element;
}

void SimDesktop::setAccessibilityReachable(qint64 pid, bool reachable)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (reachable)
        m_axUnreachable.remove(pid);
    else
        m_axUnreachable.insert(pid);
}

void SimDesktop::refuseAccessibilityRegistrations(qint64 pid, int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_axRefusals.insert(pid, count);
}

void SimDesktop::setAccessibilityObserverCreationFails(qint64 pid, bool fails)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (fails)
        m_axObserverCreationFails.insert(pid);
    else
        m_axObserverCreationFails.remove(pid);
}

QStringList SimDesktop::accessibilityRegistrations(qint64 pid) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QStringList out;
    for (const auto& [id, entry] : m_axObservers)
        if (entry.pid == pid)
            for (const auto& [element, notification] : entry.registrations)
                out.append(notification + QLatin1Char(' ') + describe(element));
    out.sort();
    return out;
}

int SimDesktop::accessibilityRegistrationAttempts(qint64 pid) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_axAttempts.value(pid);
}

int SimDesktop::accessibilityObserverCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_axObservers.size());
}

} // namespace pvl
