#include "platform/x11/AtSpiAccessibility.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <deque>

namespace pvl {

namespace {

const char* const kRegistry = "org.a11y.atspi.Registry";
const char* const kRootPath = "/org/a11y/atspi/accessible/root";
const char* const kAccessible = "org.a11y.atspi.Accessible";
// A call to an app that hangs must not stall the program for long.
constexpr int kCallTimeoutMs = 1500;
// The most elements the focus search looks at in one app.
constexpr int kMaxElementsSearched = 4000;

// AT-SPI state bits.
constexpr int kStateActive = 1;
constexpr int kStateFocused = 12;
constexpr int kStateShowing = 25;

// AT-SPI role names and the roles (and subroles) the program's conditions know.
struct RoleMapping
{
    const char* atspi;
    const char* role;
    const char* subrole;
};
constexpr RoleMapping kRoles[] = {
    {"push button", "AXButton", ""},
    {"toggle button", "AXCheckBox", "AXToggle"},
    {"check box", "AXCheckBox", ""},
    {"radio button", "AXRadioButton", ""},
    {"page tab", "AXRadioButton", "AXTabButton"},
    {"combo box", "AXComboBox", ""},
    {"text", "AXTextField", ""},
    {"entry", "AXTextField", ""},
    {"password text", "AXTextField", "AXSecureTextField"},
    {"spin button", "AXIncrementor", ""},
    {"slider", "AXSlider", ""},
    {"scroll bar", "AXScrollBar", ""},
    {"document text", "AXTextArea", ""},
    {"terminal", "AXTextArea", ""},
    {"list", "AXList", ""},
    {"list item", "AXStaticText", ""},
    {"table", "AXTable", ""},
    {"tree table", "AXOutline", ""},
    {"tree", "AXOutline", ""},
    {"table cell", "AXCell", ""},
    {"menu", "AXMenu", ""},
    {"menu bar", "AXMenuBar", ""},
    {"menu item", "AXMenuItem", ""},
    {"link", "AXLink", ""},
    {"image", "AXImage", ""},
    {"label", "AXStaticText", ""},
    {"frame", "AXWindow", "AXStandardWindow"},
    {"dialog", "AXWindow", "AXDialog"},
    {"tool bar", "AXToolbar", ""},
    {"progress bar", "AXProgressIndicator", ""},
};

QString key(const QString& service, const QString& path)
{
    return service + QLatin1Char(' ') + path;
}

} // namespace

AtSpiAccessibility::AtSpiAccessibility(QObject* parent) : QObject(parent) {}

AtSpiAccessibility::~AtSpiAccessibility()
{
    if (m_bus)
        QDBusConnection::disconnectFromBus(m_bus->name());
}

bool AtSpiAccessibility::connectBus()
{
    if (m_bus)
        return m_bus->isConnected();
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        return false;
    const QDBusMessage reply = session.call(
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
        QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false; // no accessibility bus in this session (yet): asked again next time
    const QString address = reply.arguments().first().toString();
    m_bus = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(address, QStringLiteral("pvl-atspi-%1").arg(quintptr(this))));
    if (!m_bus->isConnected())
        return false;
    m_bus->connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("StateChanged"),
                   this, SLOT(onStateChanged(QDBusMessage)));
    // Apps send only the events that some listener asked the registry for.
    QDBusMessage reg = QDBusMessage::createMethodCall(QLatin1String(kRegistry), QStringLiteral("/org/a11y/atspi/registry"),
                                                      QStringLiteral("org.a11y.atspi.Registry"),
                                                      QStringLiteral("RegisterEvent"));
    reg << QStringLiteral("object:state-changed:focused");
    const QDBusMessage registered = m_bus->call(reg, QDBus::Block, kCallTimeoutMs);
    if (registered.type() == QDBusMessage::ErrorMessage) {
        // Newer registries take the properties wanted and the listener's name too.
        reg << QStringList() << m_bus->baseService();
        m_bus->call(reg, QDBus::Block, kCallTimeoutMs);
    }
    return true;
}

qint64 AtSpiAccessibility::pidOfService(const QString& service)
{
    auto it = m_pidByService.constFind(service);
    if (it != m_pidByService.constEnd())
        return *it;
    const QDBusReply<uint> pid = m_bus->interface()->servicePid(service);
    const qint64 value = pid.isValid() ? qint64(pid.value()) : 0;
    m_pidByService.insert(service, value);
    return value;
}

QList<AtSpiAccessibility::Ref> AtSpiAccessibility::children(const Ref& ref)
{
    QList<Ref> out;
    const QDBusMessage reply = m_bus->call(
        QDBusMessage::createMethodCall(ref.service, ref.path, QLatin1String(kAccessible), QStringLiteral("GetChildren")),
        QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return out;
    const QDBusArgument arg = reply.arguments().first().value<QDBusArgument>();
    if (arg.currentType() != QDBusArgument::ArrayType)
        return out;
    arg.beginArray();
    while (!arg.atEnd()) {
        QString service;
        QDBusObjectPath path;
        arg.beginStructure();
        arg >> service >> path;
        arg.endStructure();
        out << Ref{service, path.path()};
    }
    arg.endArray();
    return out;
}

quint64 AtSpiAccessibility::states(const Ref& ref)
{
    const QDBusMessage reply = m_bus->call(
        QDBusMessage::createMethodCall(ref.service, ref.path, QLatin1String(kAccessible), QStringLiteral("GetState")),
        QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return 0;
    const QVariant v = reply.arguments().first();
    QList<uint> words;
    if (v.canConvert<QDBusArgument>())
        words = qdbus_cast<QList<uint>>(v.value<QDBusArgument>());
    else
        words = v.value<QList<uint>>();
    return quint64(words.value(0)) | (quint64(words.value(1)) << 32);
}

QString AtSpiAccessibility::roleName(const Ref& ref)
{
    const QDBusMessage reply = m_bus->call(
        QDBusMessage::createMethodCall(ref.service, ref.path, QLatin1String(kAccessible), QStringLiteral("GetRoleName")),
        QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().toString();
}

std::optional<AtSpiAccessibility::Ref> AtSpiAccessibility::applicationRef(qint64 pid)
{
    if (pid <= 0 || !connectBus())
        return std::nullopt;
    auto it = m_appByPid.constFind(pid);
    if (it != m_appByPid.constEnd())
        return *it;
    for (const Ref& app : children(Ref{QLatin1String(kRegistry), QLatin1String(kRootPath)})) {
        const qint64 appPid = pidOfService(app.service);
        if (appPid > 0)
            m_appByPid.insert(appPid, app);
    }
    it = m_appByPid.constFind(pid);
    if (it != m_appByPid.constEnd())
        return *it;
    return std::nullopt;
}

std::optional<AXElement> AtSpiAccessibility::applicationElement(qint64 pid)
{
    if (!applicationRef(pid))
        return std::nullopt;
    return AXElement{AXElement::Kind::Application, pid, 0};
}

std::optional<AtSpiAccessibility::Ref> AtSpiAccessibility::findFocused(const Ref& app)
{
    // The windows first, the active one ahead of the others; then breadth first through
    // what shows on screen.
    std::deque<Ref> queue;
    for (const Ref& window : children(app)) {
        if (states(window) & (quint64(1) << kStateActive))
            queue.push_front(window);
        else
            queue.push_back(window);
    }
    int searched = 0;
    while (!queue.empty() && searched++ < kMaxElementsSearched) {
        const Ref node = queue.front();
        queue.pop_front();
        const quint64 s = states(node);
        if (s & (quint64(1) << kStateFocused))
            return node;
        if (!(s & (quint64(1) << kStateShowing)))
            continue;
        for (const Ref& child : children(node))
            queue.push_back(child);
    }
    return std::nullopt;
}

qint64 AtSpiAccessibility::elementId(const Ref& ref)
{
    const QString k = key(ref.service, ref.path);
    auto it = m_idByKey.constFind(k);
    if (it != m_idByKey.constEnd())
        return *it;
    const qint64 id = m_nextElement++;
    m_idByKey.insert(k, id);
    m_elements.insert(id, ref);
    return id;
}

QVariant AtSpiAccessibility::attributeValue(const AXElement& element, const QString& attribute)
{
    if (element.kind == AXElement::Kind::Application && attribute == QLatin1String(AX::focusedUIElement)) {
        const auto app = applicationRef(element.pid);
        if (!app)
            return {};
        std::optional<Ref> focused;
        const auto known = m_focusedByPid.constFind(element.pid);
        if (known != m_focusedByPid.constEnd() && (states(*known) & (quint64(1) << kStateFocused)))
            focused = *known;
        else
            focused = findFocused(*app);
        if (!focused)
            return {};
        m_focusedByPid.insert(element.pid, *focused);
        return QVariant::fromValue(AXElement{AXElement::Kind::UIElement, element.pid, elementId(*focused)});
    }
    if (element.kind == AXElement::Kind::UIElement
        && (attribute == QLatin1String(AX::role) || attribute == QLatin1String(AX::subrole))) {
        const QString atspi = atspiRoleName(element);
        if (atspi.isEmpty())
            return {};
        const auto [role, subrole] = axRoleFor(atspi);
        return attribute == QLatin1String(AX::role) ? role : subrole;
    }
    return {};
}

QString AtSpiAccessibility::atspiRoleName(const AXElement& element)
{
    const auto it = m_elements.constFind(element.id);
    if (element.kind != AXElement::Kind::UIElement || it == m_elements.constEnd() || !connectBus())
        return {};
    return roleName(*it);
}

QPair<QString, QString> AtSpiAccessibility::axRoleFor(const QString& atspiRole)
{
    for (const RoleMapping& m : kRoles)
        if (atspiRole == QLatin1String(m.atspi))
            return {QLatin1String(m.role), QLatin1String(m.subrole)};
    return {QStringLiteral("AXUnknown"), QString()};
}

void AtSpiAccessibility::onStateChanged(const QDBusMessage& message)
{
    const QList<QVariant> args = message.arguments();
    if (args.value(0).toString() != QLatin1String("focused") || args.value(1).toInt() != 1)
        return;
    const Ref ref{message.service(), message.path()};
    const qint64 pid = pidOfService(ref.service);
    if (pid <= 0)
        return;
    m_focusedByPid.insert(pid, ref);
    deliver(AXElement{AXElement::Kind::Application, pid, 0}, QLatin1String(AX::focusedUIElementChanged));
}

// ---- observers

AXObserverId AtSpiAccessibility::createObserver(qint64 pid, AXCallback callback)
{
    if (pid <= 0 || !callback)
        return 0;
    const AXObserverId id = m_nextObserver++;
    m_observers[id] = Observer{pid, std::make_shared<AXCallback>(std::move(callback)), {}};
    return id;
}

void AtSpiAccessibility::destroyObserver(AXObserverId observer)
{
    m_observers.erase(observer);
}

AXError AtSpiAccessibility::addNotification(AXObserverId observer, const AXElement& element,
                                            const QString& notification)
{
    auto it = m_observers.find(observer);
    if (it == m_observers.end() || element.pid != it->second.pid)
        return AXError::IllegalArgument;
    if (notification != QLatin1String(AX::focusedWindowChanged)
        && notification != QLatin1String(AX::focusedUIElementChanged)
        && notification != QLatin1String(AX::titleChanged))
        return AXError::NotificationUnsupported;
    const QPair<AXElement, QString> registration{element, notification};
    if (it->second.registrations.contains(registration))
        return AXError::NotificationAlreadyRegistered;
    it->second.registrations << registration;
    return AXError::Success;
}

AXError AtSpiAccessibility::removeNotification(AXObserverId observer, const AXElement& element,
                                               const QString& notification)
{
    auto it = m_observers.find(observer);
    if (it == m_observers.end())
        return AXError::IllegalArgument;
    if (!it->second.registrations.removeOne(QPair<AXElement, QString>{element, notification}))
        return AXError::NotificationNotRegistered;
    return AXError::Success;
}

void AtSpiAccessibility::deliver(const AXElement& element, const QString& notification)
{
    // Callbacks may add or remove registrations: the ones to call are collected first.
    std::vector<std::shared_ptr<AXCallback>> callbacks;
    for (const auto& [id, observer] : m_observers)
        if (observer.registrations.contains(QPair<AXElement, QString>{element, notification}))
            callbacks.push_back(observer.callback);
    for (const auto& cb : callbacks)
        (*cb)(element, notification);
}

} // namespace pvl
