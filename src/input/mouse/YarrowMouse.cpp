/*
 * Wraps one HID mouse and turns its queued value changes into delegate calls. Construction sorts
 * the device's elements into wheel and buttons and hooks the queue handler; startListening() then
 * picks the queued cookies and starts the device. From there queueHasEvents() matches each event
 * by cookie and passes it to one of the yarrowMouse... methods, which do nothing without a
 * delegate.
 */
#include "input/mouse/YarrowMouse.h"

#include "platform/core/UserDefaults.h"

namespace {

constexpr quint32 kGenericDesktopPage = 1;
constexpr quint32 kMouseUsage = 2;
constexpr quint32 kWheelUsage = 0x38;
constexpr quint32 kButtonPage = 9;

bool isAdvancedDetection()
{
    return pvl::UserDefaults::standard().boolForKey(QStringLiteral("PVLEnableAdvancedMouseDetection"));
}

} // namespace

QList<std::shared_ptr<YarrowMouse>> YarrowMouse::allMice()
{
    QList<std::shared_ptr<YarrowMouse>> mice;
    for (const auto& device : pvl::hidDeviceManager().devicesMatching(kGenericDesktopPage, kMouseUsage))
        if (device && !device->location().isEmpty())
            mice.append(std::make_shared<YarrowMouse>(device));
    return mice;
}

YarrowMouse::YarrowMouse(std::shared_ptr<pvl::HIDDeviceReader> device) : m_device(std::move(device))
{
    initMouseElements(m_device->elements());
    m_device->setQueueHandler([this](const QList<pvl::HIDQueueEvent>& events) { queueHasEvents(events); });
}

YarrowMouse::~YarrowMouse()
{
    // The handler captures a raw this, and the shared device may outlive this object, so a later
    // event must not find it.
    m_device->setQueueHandler(nullptr);
}

bool YarrowMouse::readsGestureButton() const
{
    // The setting is read at each call, so the answer while events arrive can differ from the one
    // at construction, when the elements were sorted.
    return m_device->vendorID() == kVendorWithGestureButton &&
        (m_device->product().startsWith(QLatin1String("MX Master")) || isAdvancedDetection());
}

void YarrowMouse::initMouseElements(const QList<pvl::HIDElement>& elements)
{
    // Depth first: every element, then its children.
    for (const pvl::HIDElement& e : elements) {
        // The order of appending matters: an element's index in m_buttonElements is the button
        // number queueHasEvents() reports. Of several wheel elements the last one visited is kept.
        if (e.usagePage == kGenericDesktopPage && e.usage == kWheelUsage)
            m_wheelElement = e;
        else if (e.usagePage == kButtonPage && e.usage != 0)
            m_buttonElements.append(e);
        else if (e.usagePage == kGestureButtonPage && e.cookie == kGestureButtonCookie && readsGestureButton())
            m_buttonElements.append(e);
        initMouseElements(e.children);
    }
}

void YarrowMouse::addElementsToDefaultQueue()
{
    QList<quint32> cookies;
    for (const pvl::HIDElement& e : m_buttonElements)
        cookies.append(e.cookie);
    m_device->setQueuedElements(cookies);
}

void YarrowMouse::startListening()
{
    // The queue is set up before the device starts, so that the button cookies are in place when
    // events begin.
    addElementsToDefaultQueue();
    m_device->startListening();
}

void YarrowMouse::stopListening()
{
    m_device->stopListening();
}

void YarrowMouse::yarrowMouseButtonDown(quint64 button)
{
    if (m_delegate)
        m_delegate->yarrowMouseButtonDown(this, button);
}

void YarrowMouse::yarrowMouseButtonUp(quint64 button)
{
    if (m_delegate)
        m_delegate->yarrowMouseButtonUp(this, button);
}

void YarrowMouse::yarrowMouseWheelChanged(qint64 value)
{
    if (m_delegate)
        m_delegate->yarrowMouseWheelChanged(this, value);
}

void YarrowMouse::yarrowMouseXChanged(qint64 value)
{
    if (m_delegate)
        m_delegate->yarrowMouseXChanged(this, value);
}

void YarrowMouse::yarrowMouseYChanged(qint64 value)
{
    if (m_delegate)
        m_delegate->yarrowMouseYChanged(this, value);
}

void YarrowMouse::queueHasEvents(const QList<pvl::HIDQueueEvent>& events)
{
    const auto is = [](const std::optional<pvl::HIDElement>& e, quint32 cookie) { return e && e->cookie == cookie; };
    for (const pvl::HIDQueueEvent& ev : events) {
        const quint32 c = ev.cookie;
        const qint64 v = ev.value;
        if (is(m_xElement, c) || is(m_yElement, c) || is(m_wheelElement, c)) {
            if (v == 0)
                continue;
            if (is(m_xElement, c))
                yarrowMouseXChanged(v);
            else if (is(m_yElement, c))
                yarrowMouseYChanged(v);
            else
                yarrowMouseWheelChanged(v);
            continue;
        }
        // Handled before the button list, which may hold this cookie too and would report it by
        // index. A value of 5 sends button 5 down; the next value below 2 sends the remembered 5
        // up, as the release does not name its button.
        if (c == kGestureButtonCookie && readsGestureButton() &&
            !pvl::UserDefaults::standard().boolForKey(QStringLiteral("PVLDisableMXMasterSupport"))) {
            // The gesture button's report carries the button number on press.
            if (v >= 2) {
                m_lastButtonDown = v;
                yarrowMouseButtonDown(quint64(v));
            } else {
                yarrowMouseButtonUp(quint64(m_lastButtonDown));
            }
            continue;
        }
        // Starts one past the last index, so a cookie that is not in the list is reported as that
        // number: with three buttons the second gives 1, an unknown cookie 3.
        qsizetype position = m_buttonElements.size();
        for (qsizetype i = 0; i < m_buttonElements.size(); ++i)
            if (m_buttonElements[i].cookie == c) {
                position = i;
                break;
            }
        // Values other than 0 and 1 report nothing.
        if (v == 1)
            yarrowMouseButtonDown(quint64(position));
        else if (v == 0)
            yarrowMouseButtonUp(quint64(position));
    }
}
