/*
 * Answers questions about other programs' user interfaces through blocking calls on the AT-SPI
 * accessibility bus, in terms of AX attributes and roles. An app is found by pid in the registry;
 * its elements are pairs of bus service and object path, which elementId() maps to the numbers an
 * AXElement carries and refOf() maps back. connectBus() has to succeed before any helper that uses
 * m_bus. It also subscribes to focus events, which refresh the remembered focus and reach
 * observers through deliver(). The helpers turn a failed or late reply into an empty value instead
 * of reporting it.
 */
#include "platform/x11/AtSpiAccessibility.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <deque>
#include <limits>

namespace pvl {

namespace {

const char* const kRegistry = "org.a11y.atspi.Registry";
// The registry and the apps both have their root object at this path, so a parent with this path
// stands for the app itself.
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
// A position above 31, so it sits in the second of the two words that states() joins.
constexpr int kStateIsDefault = 39;

const char* const kComponent = "org.a11y.atspi.Component";
const char* const kText = "org.a11y.atspi.Text";
// The path AT-SPI answers with where there is no element.
const char* const kNullPath = "/org/a11y/atspi/null";
// Coordinates relative to the screen.
constexpr uint kScreenCoordinates = 0;
// The deepest an element-at-point search descends.
constexpr int kMaxPointDepth = 64;

// AT-SPI role names and the roles (and subroles) the program's conditions know.
struct RoleMapping
{
    const char* atspi;
    const char* role;
    const char* subrole;
};
// axRoleFor() compares the AT-SPI name exactly and takes the first entry that matches, so a name
// belongs here once. Several names may share a role, as "text" and "entry" do.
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

// Neither bus names nor object paths can contain a space, so two different pairs cannot give the
// same key.
QString key(const QString& service, const QString& path)
{
    return service + QLatin1Char(' ') + path;
}

// The value inside a property reply (a variant).
QVariant unwrapped(const QVariant& v)
{
    // Takes off one layer only; a value that is not wrapped comes back as it is, so callers need
    // not know which form the reply had.
    return v.canConvert<QDBusVariant>() ? v.value<QDBusVariant>().variant() : v;
}

// The structure inside a reply argument (itself or wrapped in a variant).
QDBusArgument structureOf(const QVariant& v)
{
    // Anything that is not a D-Bus argument gives a default QDBusArgument, whose type is not
    // StructureType. Callers have to check currentType() before reading from it.
    return unwrapped(v).value<QDBusArgument>();
}

// True for a normal reply with at least the given number of arguments. Errors and timeouts arrive
// as other message types, so after this check the arguments up to that count can be indexed.
bool answered(const QDBusMessage& reply, int arguments)
{
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() >= arguments;
}

// A range of text as selectedTextRange gives it.
QVariant rangeValue(int location, int length)
{
    // boundsForRange() reads the same two keys, so a range from here can be passed straight back
    // to it. A length of 0 stands for a caret.
    return QVariantMap{{QStringLiteral("location"), location}, {QStringLiteral("length"), length}};
}

// A button's label as the user reads it: without the mnemonic marks.
QString plainLabel(QString label)
{
    // Both mnemonic styles are removed, so "_Cancel" and "&Cancel" become "Cancel".
    return label.remove(QLatin1Char('_')).remove(QLatin1Char('&')).trimmed();
}

} // namespace

AtSpiAccessibility::AtSpiAccessibility(QObject* parent) : QObject(parent), m_callTimeoutMs(kCallTimeoutMs) { }

// Qt keeps a named connection in its own list until it is disconnected by name; dropping the
// QDBusConnection object alone would leave it open.
AtSpiAccessibility::~AtSpiAccessibility()
{
    if (m_bus)
        QDBusConnection::disconnectFromBus(m_bus->name());
}

// Opens the accessibility bus on first use. Its address comes from the session bus, since AT-SPI
// traffic runs on a bus of its own. Once m_bus exists, later calls only report whether it is still
// connected.
bool AtSpiAccessibility::connectBus()
{
    if (m_bus)
        return m_bus->isConnected();
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        return false;
    const QDBusMessage reply =
        session.call(QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                    QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
                     QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false; // no accessibility bus in this session (yet): asked again next time
    const QString address = reply.arguments().first().toString();
    // The name holds this object's address, so two live instances get separate connections and the
    // destructor of one does not close the other's.
    m_bus = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(address, QStringLiteral("pvl-atspi-%1").arg(quintptr(this))));
    if (!m_bus->isConnected())
        return false;
    // The empty service and path match every sender and object, so one subscription covers all
    // apps; onStateChanged() sorts out the states.
    m_bus->connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("StateChanged"),
                   this, SLOT(onStateChanged(QDBusMessage)));
    // Apps send only the events that some listener asked the registry for.
    QDBusMessage reg =
        QDBusMessage::createMethodCall(QLatin1String(kRegistry), QStringLiteral("/org/a11y/atspi/registry"),
                                       QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
    reg << QStringLiteral("object:state-changed:focused");
    const QDBusMessage registered = m_bus->call(reg, QDBus::Block, kCallTimeoutMs);
    // The same message is sent again with two more arguments appended after the event name. If
    // that fails too, the connection is still reported as usable, because the searches and queries
    // do not depend on events.
    if (registered.type() == QDBusMessage::ErrorMessage) {
        // Newer registries take the properties wanted and the listener's name too.
        reg << QStringList() << m_bus->baseService();
        m_bus->call(reg, QDBus::Block, kCallTimeoutMs);
    }
    return true;
}

// Asks the bus which process owns a service name, and gives 0 when it cannot tell. A unique bus
// name is not handed out twice while the bus runs, so a pid found for one can be kept. Callers
// treat 0 as no process.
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

// Fetches the direct children with one blocking call, in the order the app lists them. The list is
// also empty when the call fails, so an empty result does not prove that the element is a leaf.
// m_bus has to be connected already.
QList<AtSpiAccessibility::Ref> AtSpiAccessibility::children(const Ref& ref)
{
    QList<Ref> out;
    const QDBusMessage reply =
        m_bus->call(QDBusMessage::createMethodCall(ref.service, ref.path, QLatin1String(kAccessible),
                                                   QStringLiteral("GetChildren")),
                    QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return out;
    const QDBusArgument arg = reply.arguments().first().value<QDBusArgument>();
    // Reading an array from an argument of another type would fail, so an unexpected reply ends
    // here as no children.
    if (arg.currentType() != QDBusArgument::ArrayType)
        return out;
    arg.beginArray();
    while (!arg.atEnd()) {
        QString service;
        QDBusObjectPath path;
        // Each entry is a structure of service and path, and has to be read in that order.
        arg.beginStructure();
        arg >> service >> path;
        arg.endStructure();
        out << Ref{service, path.path()};
    }
    arg.endArray();
    return out;
}

// Returns the state set as one number in which bit n is AT-SPI state n. A failed call gives 0, so
// the element counts as neither showing nor focused, and the searches pass it by.
quint64 AtSpiAccessibility::states(const Ref& ref)
{
    const QDBusMessage reply = m_bus->call(
        QDBusMessage::createMethodCall(ref.service, ref.path, QLatin1String(kAccessible), QStringLiteral("GetState")),
        QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return 0;
    const QVariant v = reply.arguments().first();
    QList<uint> words;
    // The array may arrive still marshalled or already converted to a list, depending on the types
    // Qt knows, so both forms are read.
    if (v.canConvert<QDBusArgument>())
        words = qdbus_cast<QList<uint>>(v.value<QDBusArgument>());
    else
        words = v.value<QList<uint>>();
    // The first word holds states 0 to 31 and the second 32 to 63: state 39 is bit 7 of the second
    // word. value() gives 0 for a missing word, so a short reply is harmless.
    return quint64(words.value(0)) | (quint64(words.value(1)) << 32);
}

// Gives the role name as AT-SPI spells it, such as "push button", which is the form that kRoles
// and the menu role checks compare with. Empty when the call fails.
QString AtSpiAccessibility::roleName(const Ref& ref)
{
    const QDBusMessage reply =
        m_bus->call(QDBusMessage::createMethodCall(ref.service, ref.path, QLatin1String(kAccessible),
                                                   QStringLiteral("GetRoleName")),
                    QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().toString();
}

// Finds the app's root element by pid, first in m_appByPid and then by listing the registry's
// children. A pid that is not found is not remembered, so an app that joins the bus later is found
// by a later call.
std::optional<AtSpiAccessibility::Ref> AtSpiAccessibility::applicationRef(qint64 pid)
{
    if (pid <= 0 || !connectBus())
        return std::nullopt;
    auto it = m_appByPid.constFind(pid);
    if (it != m_appByPid.constEnd())
        return *it;
    // Every app listed is entered, not just the wanted one, so one walk also serves later lookups
    // of other pids.
    for (const Ref& app : children(Ref{QLatin1String(kRegistry), QLatin1String(kRootPath)})) {
        const qint64 appPid = pidOfService(app.service);
        if (appPid > 0)
            m_appByPid.insert(appPid, app);
    }
    // The lookup is repeated because the insertions above may have invalidated the iterator.
    it = m_appByPid.constFind(pid);
    if (it != m_appByPid.constEnd())
        return *it;
    return std::nullopt;
}

// The lookup only proves that the app is on the bus. The element itself carries just the pid, with
// id 0, and is resolved through applicationRef() again whenever it is used.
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
        // The active window goes to the front because focus is most likely there, and each element
        // visited costs blocking calls.
        if (states(window) & (quint64(1) << kStateActive))
            queue.push_front(window);
        else
            queue.push_back(window);
    }
    // The count limits elements taken from the queue, not those put in, so a huge or cyclic tree
    // ends after 4000 visits.
    int searched = 0;
    while (!queue.empty() && searched++ < kMaxElementsSearched) {
        const Ref node = queue.front();
        queue.pop_front();
        const quint64 s = states(node);
        if (s & (quint64(1) << kStateFocused))
            return node;
        // A part that is not showing is not entered, which saves asking for the contents of hidden
        // pages. The focus test comes first, so a focused element is found even when it lacks this
        // state.
        if (!(s & (quint64(1) << kStateShowing)))
            continue;
        for (const Ref& child : children(node))
            queue.push_back(child);
    }
    return std::nullopt;
}

// Gives the same element the same number each time, so that AXElement values can be compared and
// used in registrations. New numbers only count up, and both maps are filled together so that
// refOf() can find the way back.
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

// Answers one attribute, or an invalid QVariant when it is unsupported or the app does not reply.
// The focused element is asked of an application; the other attributes need a UI element, since
// refOf() gives nothing for an application.
QVariant AtSpiAccessibility::attributeValue(const AXElement& element, const QString& attribute)
{
    if (element.kind == AXElement::Kind::Application && attribute == QLatin1String(AX::focusedUIElement)) {
        const auto app = applicationRef(element.pid);
        if (!app)
            return {};
        std::optional<Ref> focused;
        const auto known = m_focusedByPid.constFind(element.pid);
        // The remembered element is used only if it still reports the focus, which costs one call
        // instead of a search. If it lost the focus or is gone, states() lacks the bit and the app
        // is searched again.
        if (known != m_focusedByPid.constEnd() && (states(*known) & (quint64(1) << kStateFocused)))
            focused = *known;
        else
            focused = findFocused(*app);
        if (!focused)
            return {};
        // Kept for the next query, next to what onStateChanged() stores from events.
        m_focusedByPid.insert(element.pid, *focused);
        return QVariant::fromValue(AXElement{AXElement::Kind::UIElement, element.pid, elementId(*focused)});
    }
    if (element.kind == AXElement::Kind::UIElement &&
        (attribute == QLatin1String(AX::role) || attribute == QLatin1String(AX::subrole))) {
        // The role is asked of the app anew each time, and an empty name means that there was no
        // answer. A name that did arrive but is not in the table becomes AXUnknown instead.
        const QString atspi = atspiRoleName(element);
        if (atspi.isEmpty())
            return {};
        const auto [role, subrole] = axRoleFor(atspi);
        return attribute == QLatin1String(AX::role) ? role : subrole;
    }
    const auto ref = refOf(element);
    if (!ref || !connectBus())
        return {};
    // Both attributes come from the same extents, so an element that is not laid out has neither.
    if (attribute == QLatin1String(AX::position) || attribute == QLatin1String(AX::size)) {
        const auto frame = extentsOf(*ref);
        if (!frame)
            return {};
        return attribute == QLatin1String(AX::position) ? QVariant(QPointF(frame->topLeft()))
                                                        : QVariant(QSizeF(frame->size()));
    }
    if (attribute == QLatin1String("AXParent")) {
        const auto parent = parentOf(*ref);
        if (!parent)
            return {};
        // The chain of parents ends at the app's root object, which is given as the application
        // element, so that walking up leads to the same value that applicationElement() returns.
        if (parent->path == QLatin1String(kRootPath))
            return QVariant::fromValue(AXElement{AXElement::Kind::Application, element.pid, 0});
        return QVariant::fromValue(uiElement(element.pid, *parent));
    }
    if (attribute == QLatin1String(AX::title)) {
        const QString name = nameOf(*ref);
        // An app's empty name and a failed call look alike here, and both are answered as no
        // title.
        return name.isEmpty() ? QVariant() : QVariant(name);
    }
    if (attribute == QLatin1String("AXSelectedTextRange"))
        return selectedTextRange(element);
    return {};
}

// Gives the untranslated AT-SPI name behind an element, or an empty string for application
// elements and unknown ids. connectBus() is tested last, so those cases cause no bus traffic.
QString AtSpiAccessibility::atspiRoleName(const AXElement& element)
{
    const auto it = m_elements.constFind(element.id);
    if (element.kind != AXElement::Kind::UIElement || it == m_elements.constEnd() || !connectBus())
        return {};
    return roleName(*it);
}

// ---- geometry

QDBusMessage AtSpiAccessibility::call(const Ref& ref, const char* interface, const QString& method,
                                      const QVariantList& args)
{
    // The timeout comes from m_callTimeoutMs, which elementAtPoint() changes while it runs. Like
    // the other helpers, this one needs a connected m_bus.
    QDBusMessage message = QDBusMessage::createMethodCall(ref.service, ref.path, QLatin1String(interface), method);
    message.setArguments(args);
    return m_bus->call(message, QDBus::Block, m_callTimeoutMs);
}

// Gives the element's frame in screen coordinates, or nothing when the app does not answer, does
// not support the Component interface or reports an empty size. A result therefore has a width and
// height of at least 1.
std::optional<QRect> AtSpiAccessibility::extentsOf(const Ref& ref)
{
    const QDBusMessage reply = call(ref, kComponent, QStringLiteral("GetExtents"), {kScreenCoordinates});
    if (!answered(reply, 1))
        return std::nullopt;
    const QDBusArgument arg = structureOf(reply.arguments().first());
    if (arg.currentType() != QDBusArgument::StructureType)
        return std::nullopt;
    int x = 0, y = 0, w = 0, h = 0;
    arg.beginStructure();
    arg >> x >> y >> w >> h;
    arg.endStructure();
    // Toolkits answer -1 or 0 sizes for elements that are not laid out.
    if (w <= 0 || h <= 0)
        return std::nullopt;
    return QRect(x, y, w, h);
}

// Reads a property through the standard D-Bus properties interface. The result is still wrapped in
// a variant, so callers pass it through unwrapped() or structureOf(). It is invalid when the call
// failed.
QVariant AtSpiAccessibility::property(const Ref& ref, const char* interface, const QString& name)
{
    const QDBusMessage reply =
        call(ref, "org.freedesktop.DBus.Properties", QStringLiteral("Get"), {QLatin1String(interface), name});
    return answered(reply, 1) ? reply.arguments().first() : QVariant();
}

// Reads a service and path pair, the way AT-SPI refers to an element. The null path is a regular
// answer that means no element, so it is turned into nullopt here and callers need not test for
// it.
std::optional<AtSpiAccessibility::Ref> AtSpiAccessibility::refIn(const QVariant& value)
{
    const QDBusArgument arg = structureOf(value);
    if (arg.currentType() != QDBusArgument::StructureType)
        return std::nullopt;
    QString service;
    QDBusObjectPath path;
    arg.beginStructure();
    arg >> service >> path;
    arg.endStructure();
    if (service.isEmpty() || path.path().isEmpty() || path.path() == QLatin1String(kNullPath))
        return std::nullopt;
    return Ref{service, path.path()};
}

std::optional<AtSpiAccessibility::Ref> AtSpiAccessibility::parentOf(const Ref& ref)
{
    return refIn(property(ref, kAccessible, QStringLiteral("Parent")));
}

QString AtSpiAccessibility::nameOf(const Ref& ref)
{
    return unwrapped(property(ref, kAccessible, QStringLiteral("Name"))).toString();
}

// Asks the element which of its descendants is at the point. Some elements answer with themselves
// when nothing lies deeper; that counts as no child, since the descent in elementAtPoint() would
// otherwise ask the same element again and again.
std::optional<AtSpiAccessibility::Ref> AtSpiAccessibility::childAtPoint(const Ref& ref, const QPoint& point)
{
    const QDBusMessage reply =
        call(ref, kComponent, QStringLiteral("GetAccessibleAtPoint"), {point.x(), point.y(), kScreenCoordinates});
    const auto child = answered(reply, 1) ? refIn(reply.arguments().first()) : std::nullopt;
    if (child == ref)
        return std::nullopt;
    return child;
}

// The way back from an AXElement to its bus address. Application elements and ids that elementId()
// did not hand out give nothing.
std::optional<AtSpiAccessibility::Ref> AtSpiAccessibility::refOf(const AXElement& element) const
{
    if (element.kind != AXElement::Kind::UIElement)
        return std::nullopt;
    const auto it = m_elements.constFind(element.id);
    if (it == m_elements.constEnd())
        return std::nullopt;
    return *it;
}

// Finds the innermost element of an app at a screen point. It takes the first showing window whose
// frame holds the point, then asks each element for the one below it until none answers. Nothing
// is found when the point hits only the window itself.
std::optional<AXElement> AtSpiAccessibility::elementAtPoint(qint64 pid, const QPoint& point, int timeoutMs,
                                                            qint64 hostWindow)
{
    // call() reads its timeout from the member, so the member is changed for the length of this
    // search and put back below. An early return in between would leave the changed timeout in
    // force for later calls.
    const int saved = m_callTimeoutMs;
    // Zero or a negative value selects the default of 1500 ms.
    m_callTimeoutMs = timeoutMs > 0 ? timeoutMs : kCallTimeoutMs;
    std::optional<AXElement> found;
    if (const auto app = applicationRef(pid)) {
        // The top-level windows hold the point in their extents; the app's own answer for
        // the point picks between overlapping ones.
        for (const Ref& window : children(*app)) {
            if (!(states(window) & (quint64(1) << kStateShowing)))
                continue;
            const auto frame = extentsOf(window);
            if (!frame || !frame->contains(point))
                continue;
            Ref deepest = window;
            // The limit ends the descent when elements name each other in a circle, which the test
            // in childAtPoint() does not catch.
            for (int depth = 0; depth < kMaxPointDepth; ++depth) {
                const auto child = childAtPoint(deepest, point);
                if (!child)
                    break;
                deepest = *child;
            }
            // The window itself is the desktop's window element, which its caller has.
            if (deepest != window) {
                found = uiElement(pid, deepest);
                // The host window is remembered under the element's id, and a later hit on the
                // same element replaces it.
                m_hostWindows.insert(found->id, hostWindow);
            }
            // The first window that holds the point decides, even if it had no inner element
            // there.
            break;
        }
    }
    m_callTimeoutMs = saved;
    return found;
}

std::optional<QRect> AtSpiAccessibility::extents(const AXElement& element)
{
    const auto ref = refOf(element);
    if (!ref || !connectBus())
        return std::nullopt;
    return extentsOf(*ref);
}

// Finds the default or cancel button of the window that best matches the given frame. The frame is
// the only link between the caller's window and the AT-SPI one, so windows are compared by the
// area they share with it.
std::optional<AXElement> AtSpiAccessibility::windowButton(qint64 pid, const QRect& windowFrame, WindowButton which)
{
    const auto app = applicationRef(pid);
    if (!app)
        return std::nullopt;
    std::optional<Ref> window;
    qint64 bestOverlap = 0;
    for (const Ref& candidate : children(*app)) {
        const auto frame = extentsOf(candidate);
        if (!frame)
            continue;
        const QRect common = frame->intersected(windowFrame);
        // An exact match gets the largest possible value, so no partial overlap beats it, not even
        // that of a larger window covering the whole frame. Otherwise the shared area counts: 790
        // by 590 common points give 466100.
        const qint64 overlap =
            *frame == windowFrame ? std::numeric_limits<qint64>::max() : qint64(common.width()) * common.height();
        // Starting from 0 with a strict comparison leaves out windows that do not touch the frame,
        // and keeps the first of equal ones.
        if (overlap > bestOverlap) {
            bestOverlap = overlap;
            window = candidate;
        }
    }
    if (!window)
        return std::nullopt;
    // Breadth first through what shows, as the focus search does.
    std::deque<Ref> queue{*window};
    int searched = 0;
    while (!queue.empty() && searched++ < kMaxElementsSearched) {
        const Ref node = queue.front();
        queue.pop_front();
        const quint64 s = states(node);
        // The window itself is exempt from the test, so its contents are searched even if it does
        // not report that it is showing.
        if (node != *window && !(s & (quint64(1) << kStateShowing)))
            continue;
        if (roleName(node) == QLatin1String("push button")) {
            // The default button is known by its state bit. There is no such bit for cancel, so
            // that one is known by its label, ignoring case and mnemonic marks.
            const bool match = which == WindowButton::Default
                ? (s & (quint64(1) << kStateIsDefault)) != 0
                : plainLabel(nameOf(node)).compare(QLatin1String("Cancel"), Qt::CaseInsensitive) == 0;
            if (match)
                return uiElement(pid, node);
        }
        for (const Ref& child : children(node))
            queue.push_back(child);
    }
    return std::nullopt;
}

// Gives the selection as location and length in characters, or the caret as a range of length 0.
// Invalid when the element has no text or no usable offset.
QVariant AtSpiAccessibility::selectedTextRange(const AXElement& element)
{
    const auto ref = refOf(element);
    if (!ref || !connectBus())
        return {};
    // Asking an element without text for its text makes toolkits complain on their logs.
    const QDBusMessage interfaces = call(*ref, kAccessible, QStringLiteral("GetInterfaces"));
    if (!answered(interfaces, 1) || !interfaces.arguments().first().toStringList().contains(QLatin1String(kText)))
        return {};
    const QDBusMessage count = call(*ref, kText, QStringLiteral("GetNSelections"));
    if (!answered(count, 1))
        return {};
    // Only the first selection is reported, even if the text has several.
    if (count.arguments().first().toInt() > 0) {
        const QDBusMessage selection = call(*ref, kText, QStringLiteral("GetSelection"), {0});
        if (answered(selection, 2)) {
            const int start = selection.arguments().at(0).toInt();
            const int end = selection.arguments().at(1).toInt();
            // AT-SPI answers with start and end offsets, so 3 and 8 become location 3 and length
            // 5. An empty or reversed selection falls through to the caret.
            if (end > start && start >= 0)
                return rangeValue(start, end - start);
        }
    }
    bool ok = false;
    // A failed property call gives an invalid value that toInt() refuses, so ok tells a missing
    // offset from a caret at 0.
    const int offset = unwrapped(property(*ref, kText, QStringLiteral("CaretOffset"))).toInt(&ok);
    return ok && offset >= 0 ? rangeValue(offset, 0) : QVariant();
}

// Gives the screen rectangle of a range in the form that selectedTextRange() returns. Missing
// keys, values that are not numbers and negative values give an invalid result before the bus is
// used.
QVariant AtSpiAccessibility::boundsForRange(const AXElement& element, const QVariant& range)
{
    const auto ref = refOf(element);
    const QVariantMap r = range.toMap();
    bool locationOk = false;
    bool lengthOk = false;
    const int location = r.value(QStringLiteral("location")).toInt(&locationOk);
    const int length = r.value(QStringLiteral("length")).toInt(&lengthOk);
    if (!ref || !locationOk || !lengthOk || location < 0 || length < 0 || !connectBus())
        return {};
    // Text extents take start and end offsets, so location 3 and length 5 ask for 3 to 8. An empty
    // range has no extents of its own, so the character at the caret is asked instead.
    const QDBusMessage reply = length > 0
        ? call(*ref, kText, QStringLiteral("GetRangeExtents"), {location, location + length, kScreenCoordinates})
        : call(*ref, kText, QStringLiteral("GetCharacterExtents"), {location, kScreenCoordinates});
    if (!answered(reply, 4))
        return {};
    const QList<QVariant> a = reply.arguments();
    // For a caret the character's width is dropped: the result is a line of width 0 at its left
    // edge, with its height.
    const QRectF bounds(a.at(0).toInt(), a.at(1).toInt(), length > 0 ? a.at(2).toInt() : 0, a.at(3).toInt());
    // A width of 0 is right for a caret, but for a range with characters it means that the text is
    // not laid out.
    if (bounds.height() <= 0 || (length > 0 && bounds.width() <= 0))
        return {};
    return bounds;
}

// Returns role and subrole for an AT-SPI role name. A name that is not in the table gives
// AXUnknown, so the role is never empty.
QPair<QString, QString> AtSpiAccessibility::axRoleFor(const QString& atspiRole)
{
    for (const RoleMapping& m : kRoles)
        if (atspiRole == QLatin1String(m.atspi))
            return {QLatin1String(m.role), QLatin1String(m.subrole)};
    return {QStringLiteral("AXUnknown"), QString()};
}

// Receives state changes from all apps and keeps those where an element gained the focus: the
// first argument names the state and the second is 1 when it was set. The loss of focus, with 0,
// is ignored.
void AtSpiAccessibility::onStateChanged(const QDBusMessage& message)
{
    const QList<QVariant> args = message.arguments();
    if (args.value(0).toString() != QLatin1String("focused") || args.value(1).toInt() != 1)
        return;
    const Ref ref{message.service(), message.path()};
    // The signal names only the sender's bus service, so the pid has to be looked up before
    // observers, which are kept by pid, can be matched.
    const qint64 pid = pidOfService(ref.service);
    if (pid <= 0)
        return;
    // Stored before the delivery, so that a callback which asks for the focused element gets the
    // new one without a search.
    m_focusedByPid.insert(pid, ref);
    // The event is delivered for the application element, so only registrations made on that
    // element, not on the focused one, receive it.
    deliver(AXElement{AXElement::Kind::Application, pid, 0}, QLatin1String(AX::focusedUIElementChanged));
}

// ---- observers

AXObserverId AtSpiAccessibility::createObserver(qint64 pid, AXCallback callback)
{
    // Id 0 is the answer for a refused request. An empty callback is refused here because
    // deliver() calls the stored ones without a test.
    if (pid <= 0 || !callback)
        return 0;
    const AXObserverId id = m_nextObserver++;
    m_observers[id] = Observer{pid, std::make_shared<AXCallback>(std::move(callback)), {}};
    return id;
}

// Drops the observer with all its registrations; an unknown id does nothing. A delivery under way
// holds its own pointer to the callback, so an observer may be destroyed from inside it.
void AtSpiAccessibility::destroyObserver(AXObserverId observer)
{
    m_observers.erase(observer);
}

// Registers a notification for an element of the observer's own app; an element with another pid
// is refused. Each pair of element and notification is held once, so a single removal is enough to
// undo it.
AXError AtSpiAccessibility::addNotification(AXObserverId observer, const AXElement& element,
                                            const QString& notification)
{
    auto it = m_observers.find(observer);
    if (it == m_observers.end() || element.pid != it->second.pid)
        return AXError::IllegalArgument;
    if (notification != QLatin1String(AX::focusedWindowChanged) &&
        notification != QLatin1String(AX::focusedUIElementChanged) && notification != QLatin1String(AX::titleChanged))
        return AXError::NotificationUnsupported;
    const QPair<AXElement, QString> registration{element, notification};
    if (it->second.registrations.contains(registration))
        return AXError::NotificationAlreadyRegistered;
    it->second.registrations << registration;
    return AXError::Success;
}

// The pair has to equal the registered one in both element and name. The observer stays in place
// even when its last registration goes.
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
    // An observer is called at most once per event, since it holds a pair only once. The shared
    // pointers keep the callbacks alive if one of them destroys its observer.
    for (const auto& [id, observer] : m_observers)
        if (observer.registrations.contains(QPair<AXElement, QString>{element, notification}))
            callbacks.push_back(observer.callback);
    for (const auto& cb : callbacks)
        (*cb)(element, notification);
}

} // namespace pvl

// ---- menu bars ----------------------------------------------------------------------------------

namespace pvl {

namespace {

const char* const kAction = "org.a11y.atspi.Action";
constexpr int kStateChecked = 4;
constexpr int kStateSensitive = 24;
constexpr int kStateVisible = 30;
// A menu's items are reached through a menu element of their own, named after the menu
// with this suffix.
const QString kMenuSuffix = QStringLiteral("#menu");
// How far below an app's windows its menu bar is looked for.
constexpr int kMenuBarSearch = 400;

bool isMenuRole(const QString& role)
{
    return role == QLatin1String("menu");
}

// Separators count as items, so that they keep their place among a menu's children and answer the
// item attributes.
bool isMenuItemRole(const QString& role)
{
    return role == QLatin1String("menu item") || role == QLatin1String("check menu item") ||
        role == QLatin1String("radio menu item") || role == QLatin1String("tearoff menu item") ||
        role == QLatin1String("separator");
}

// The shift is done in 64 bits because states above 31 would not fit an int.
bool has(quint64 states, int state)
{
    return states & (quint64(1) << state);
}

} // namespace

// Answers the attributes of menu bars, menus and items. handled tells an attribute that belongs
// here but has no value, which leaves it true with an invalid result, from one that is not a menu
// matter, which sets it to false.
QVariant AtSpiAccessibility::menuAttribute(const AXElement& element, const QString& attribute, bool* handled)
{
    *handled = true;
    const auto list = [&](const QList<Ref>& refs) {
        QVariantList out;
        for (const Ref& r : refs)
            out << QVariant::fromValue(uiElement(element.pid, r));
        return out;
    };
    if (element.kind == AXElement::Kind::Application && attribute == QLatin1String("AXMenuBar")) {
        const auto app = applicationRef(element.pid);
        if (!app || !connectBus())
            return {};
        // Breadth first from the windows, the active one ahead; menus are not entered.
        std::deque<Ref> queue;
        for (const Ref& window : children(*app)) {
            if (has(states(window), kStateActive))
                queue.push_front(window);
            else
                queue.push_back(window);
        }
        int searched = 0;
        // At most 400 elements are looked at, far fewer than in the focus search, since a menu bar
        // lies near the top of its window.
        while (!queue.empty() && searched++ < kMenuBarSearch) {
            const Ref node = queue.front();
            queue.pop_front();
            const QString role = roleName(node);
            if (role == QLatin1String("menu bar"))
                return QVariant::fromValue(uiElement(element.pid, node));
            if (isMenuRole(role) || isMenuItemRole(role))
                continue;
            for (const Ref& child : children(node))
                queue.push_back(child);
        }
        return {};
    }
    const auto ref = refOf(element);
    if (!ref || !connectBus()) {
        *handled = false;
        return {};
    }
    // An element with the suffix has no object on the bus. "#" cannot occur in a D-Bus path, so
    // the suffix cannot clash with a real one, and it has to be cut off before any call is made.
    if (ref->path.endsWith(kMenuSuffix)) {
        const Ref menu{ref->service, ref->path.chopped(kMenuSuffix.size())};
        if (attribute == QLatin1String(AX::children))
            return list(children(menu));
        if (attribute == QLatin1String(AX::role))
            return QStringLiteral("AXMenu");
        // Leads back to the real menu element, so going down through children and up through the
        // parent gives the same elements.
        if (attribute == QLatin1String(AX::parent))
            return QVariant::fromValue(uiElement(element.pid, menu));
        return {};
    }
    const QString role = roleName(*ref);
    if (role == QLatin1String("menu bar")) {
        if (attribute == QLatin1String(AX::children))
            return list(children(*ref));
        // Asks each child for its states, so this costs one more blocking call per child than the
        // plain list.
        if (attribute == QLatin1String("AXVisibleChildren")) {
            QList<Ref> visible;
            for (const Ref& child : children(*ref))
                if (has(states(child), kStateVisible))
                    visible << child;
            return list(visible);
        }
        *handled = false;
        return {};
    }
    if (!isMenuRole(role) && !isMenuItemRole(role)) {
        *handled = false;
        return {};
    }
    if (attribute == QLatin1String(AX::children)) {
        // Items other than menus, and menus without entries, have no children at all, so no empty
        // menu element is made for them.
        if (!isMenuRole(role) || children(*ref).isEmpty())
            return {};
        // A menu at path /x/12 answers one child, /x/12#menu, and that child in turn lists the
        // real children of /x/12. This puts a menu level between a title and its items.
        return QVariantList{QVariant::fromValue(uiElement(element.pid, Ref{ref->service, ref->path + kMenuSuffix}))};
    }
    if (attribute == QLatin1String(AX::title))
        return nameOf(*ref); // separators answer the empty title
    // A separator is answered as disabled without asking for its states.
    if (attribute == QLatin1String("AXEnabled"))
        return role != QLatin1String("separator") && has(states(*ref), kStateSensitive);
    if (attribute == QLatin1String(AX::position)) {
        // No position means that the item is not visible. A visible item without usable extents
        // still gets a point, (0, 0), so the two cases stay apart.
        if (!has(states(*ref), kStateVisible))
            return {};
        const auto frame = extentsOf(*ref);
        return QPointF(frame ? frame->topLeft() : QPoint());
    }
    if (attribute == QLatin1String("AXMenuItemMarkChar")) {
        const bool checkable = role == QLatin1String("check menu item") || role == QLatin1String("radio menu item");
        // The mark is given only to checkable items that are checked; an unchecked item and an
        // ordinary one both give no value.
        return checkable && has(states(*ref), kStateChecked) ? QVariant(QStringLiteral("\u2713")) : QVariant();
    }
    if (attribute == QLatin1String("AXMenuItemCmdChar") || attribute == QLatin1String("AXMenuItemCmdModifiers")) {
        // The accelerator is the last of the binding's ";"-separated parts, such as
        // "<Control><Shift>s" or "<Primary>q".
        const QDBusMessage reply = call(*ref, kAction, QStringLiteral("GetKeyBinding"), {0});
        if (!answered(reply, 1))
            return {};
        // From "s;<Alt>f;<Control>s" the last part, "<Control>s", is taken. A binding that ends in
        // ";" has an empty last part and so no accelerator.
        const QString accelerator = reply.arguments().first().toString().section(QLatin1Char(';'), -1).trimmed();
        if (accelerator.isEmpty())
            return {};
        const QString lower = accelerator.toLower();
        const auto holds = [&](std::initializer_list<const char*> names) {
            for (const char* n : names)
                if (lower.contains(QLatin1String(n)))
                    return true;
            return false;
        };
        // Bit 8 is set when control is absent, the others when their key is present.
        // "<Control><Shift>s" gives 0 + 1 = 1, "<Primary>q" gives 0 and "<Alt>x" gives 8 + 2 = 10.
        const int modifiers = (holds({"<control>", "<primary>", "<ctrl>"}) ? 0 : 8) | (holds({"<shift>"}) ? 1 : 0) |
            (holds({"<alt>", "<mod1>"}) ? 2 : 0) | (holds({"<super>", "<meta>"}) ? 4 : 0);
        // The text after the last ">" is the key, or the whole text when there is no modifier.
        // Only single characters are answered, so named keys such as "F5" give neither a character
        // nor modifiers.
        const QString key = accelerator.section(QLatin1Char('>'), -1);
        if (key.size() != 1)
            return {};
        return attribute == QLatin1String("AXMenuItemCmdChar") ? QVariant(key.toUpper()) : QVariant(modifiers);
    }
    *handled = false;
    return {};
}

// Presses an element by running its first AT-SPI action. An element that cannot be resolved, or a
// missing bus, is reported before the action name is checked.
AXError AtSpiAccessibility::performAction(const AXElement& element, const QString& action)
{
    const auto ref = refOf(element);
    if (!ref || !connectBus())
        return AXError::InvalidUIElement;
    // The menu elements made up with the suffix have no object on the bus that could run an
    // action.
    if (action != QLatin1String(AX::pressAction) || ref->path.endsWith(kMenuSuffix))
        return AXError::ActionUnsupported;
    const QDBusMessage reply = call(*ref, kAction, QStringLiteral("DoAction"), {0});
    // The app has to answer true; a timeout, an error and a refusal all give CannotComplete, so
    // the press may still have taken effect after a late reply.
    return answered(reply, 1) && reply.arguments().first().toBool() ? AXError::Success : AXError::CannotComplete;
}

} // namespace pvl
