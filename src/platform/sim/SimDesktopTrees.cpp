// The simulated desktop's accessibility trees beside the windows: menu bars with their
// menus and items, the Dock's items. Tests build the trees node by node with free
// attributes and see the actions the program performs on them.

#include "platform/sim/SimDesktop.h"

#include <algorithm>

namespace pvl {

QVariant SimDesktop::axTreeAttributeLocked(const AXElement& e, const QString& attribute, bool* has) const
{
    *has = true;
    if (e.kind == AXElement::Kind::UIElement && m_axNodes.contains(e.id)) {
        const AXNode& node = m_axNodes[e.id];
        if (attribute == QLatin1String(AX::children) && !node.children.isEmpty()) {
            QVariantList out;
            for (const qint64 id : node.children)
                out.append(QVariant::fromValue(AXElement{AXElement::Kind::UIElement, e.pid, id}));
            return out;
        }
        if (attribute == QLatin1String(AX::parent))
            return QVariant::fromValue(node.parent);
        if (node.attributes.contains(attribute))
            return node.attributes.value(attribute);
    } else if (e.kind == AXElement::Kind::Application) {
        const QVariantMap own = m_axAppAttributes.value(e.pid);
        if (own.contains(attribute))
            return own.value(attribute);
        if (attribute == QLatin1String(AX::title))
            for (const RunningApplication& a : m_apps)
                if (a.pid == e.pid)
                    return a.name;
    } else if (e.kind == AXElement::Kind::Window && attribute == QLatin1String(AX::parent) &&
               !m_windowAttributeOverrides.value(e.id).contains(attribute)) {
        return QVariant::fromValue(AXElement{AXElement::Kind::Application, e.pid, 0});
    }
    *has = false;
    return {};
}

AXElement SimDesktop::addAXNode(const AXElement& parent, const QVariantMap& attributes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const qint64 id = m_axNextElement++;
    m_axNodes.insert(id, AXNode{parent, attributes, {}, {}});
    if (parent.kind == AXElement::Kind::UIElement && m_axNodes.contains(parent.id))
        m_axNodes[parent.id].children.append(id);
    return AXElement{AXElement::Kind::UIElement, parent.pid, id};
}

void SimDesktop::setAXNodeAttribute(const AXElement& node, const QString& attribute, const QVariant& value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_axNodes.contains(node.id))
        return;
    if (value.isValid())
        m_axNodes[node.id].attributes.insert(attribute, value);
    else
        m_axNodes[node.id].attributes.remove(attribute);
}

void SimDesktop::setApplicationAXAttribute(qint64 pid, const QString& attribute, const QVariant& value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (value.isValid())
        m_axAppAttributes[pid].insert(attribute, value);
    else
        m_axAppAttributes[pid].remove(attribute);
}

void SimDesktop::setAXNodeActionHandler(const AXElement& node, std::function<void(const QString&)> handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_axNodes.contains(node.id))
        m_axNodes[node.id].onAction = std::make_shared<std::function<void(const QString&)>>(std::move(handler));
}

QList<QPair<AXElement, QString>> SimDesktop::axNodeActions() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_axNodeActions;
}

void SimDesktop::clearAXNodeActions()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_axNodeActions.clear();
}

} // namespace pvl
