/*
 * Turns key events from a tap chain into hot-key reports. Registering a combination creates the
 * tap on first use and mirrors the registered combinations into the chain as grabs; key events
 * then reach onEvent, which looks them up, tells the handler and returns null to swallow them. A
 * press is remembered by key code until its release, so both are reported under the same number.
 * The program-wide instance is the installed one, or else one built on the program's chain.
 */
#include "platform/events/SystemHotKeys.h"

#include "platform/events/EventFlags.h"

#include <atomic>

namespace pvl {

namespace {

// The modifiers a grab names.
constexpr quint64 kGrabModifiers =
    EventFlags::kShift | EventFlags::kControl | EventFlags::kOption | EventFlags::kCommand;

std::atomic<SystemHotKeys*> g_hotKeys{nullptr};

} // namespace

TapChainHotKeys::TapChainHotKeys(EventTapChain& chain) : m_chain(chain) { }

TapChainHotKeys::~TapChainHotKeys()
{
    if (!m_grabIds.isEmpty())
        m_chain.replaceGrabs(m_grabIds, {});
    // The tap's callback captures this object, so the tap must not stay on the chain after it.
    if (m_tap)
        m_chain.removeTap(m_tap);
}

bool TapChainHotKeys::registerHotKey(quint32 id, int keyCode, quint64 modifiers)
{
    if (keyCode < 0 || keyCode > 0xFFFF)
        return false;
    // A combination is one hot key: registered under another number, it is taken.
    const Entry entry{keyCode, modifiers & kGrabModifiers};
    // The number itself is skipped, so registering it again with the same combination succeeds.
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        if (it.key() != id && it->keyCode == entry.keyCode && it->modifiers == entry.modifiers)
            return false;
    if (!m_tap) {
        // After every other session tap: hot keys are what the desktop does with a key
        // that no tap took.
        EventTapRequest request;
        request.location = EventTapLocation::Session;
        request.placement = EventTapPlacement::TailAppend;
        request.mask = tapEventMaskBit(TapEventType::KeyDown) | tapEventMaskBit(TapEventType::KeyUp);
        m_tap = m_chain.createTap(
            request, [this](InputTap&, TapEventType type, TapEvent& event) { return onEvent(type, event); });
        // Nothing has been stored yet, so a failed creation leaves entries and grabs unchanged and
        // a later call tries again.
        if (!m_tap)
            return false;
        m_tap->addToRunLoop();
    }
    m_entries.insert(id, entry);
    syncGrabs();
    return true;
}

void TapChainHotKeys::unregisterHotKey(quint32 id)
{
    if (m_entries.remove(id) == 0)
        return;
    syncGrabs();
}

void TapChainHotKeys::syncGrabs()
{
    QList<EventGrab> wanted;
    for (const Entry& e : std::as_const(m_entries)) {
        EventGrab grab;
        grab.kind = EventGrab::Kind::Key;
        grab.keyCode = e.keyCode;
        grab.modifiers = e.modifiers;
        if (!wanted.contains(grab))
            wanted.append(grab);
    }
    // When the set of combinations is unchanged, as after repeating a registration, the chain's
    // grabs are left alone.
    if (wanted == m_grabs)
        return;
    m_grabIds = m_chain.replaceGrabs(m_grabIds, wanted, m_tap);
    m_grabs = wanted;
}

TapEvent* TapChainHotKeys::onEvent(TapEventType type, TapEvent& event)
{
    if (isTapPseudoEvent(type)) {
        // The desktop let a key go undecided: listen again.
        if (m_tap)
            m_tap->setEnabled(true);
        return &event;
    }
    const int keyCode = int(event.integerValueField(TapEventField::KeyboardEventKeycode));
    if (type == TapEventType::KeyUp) {
        // The release is matched by key code alone, so it is still reported when the modifiers
        // were let go first.
        const auto it = m_pressed.find(keyCode);
        if (it == m_pressed.end())
            return &event;
        const quint32 id = it.value();
        m_pressed.erase(it);
        if (m_handler)
            m_handler(id, Kind::Released);
        return nullptr;
    }
    if (type != TapEventType::KeyDown)
        return &event;
    // Other flag bits are dropped here as they were at registration; otherwise the exact
    // comparison below could not match.
    const quint64 modifiers = event.flags() & kGrabModifiers;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (it->keyCode != keyCode || it->modifiers != modifiers)
            continue;
        // The key's auto-repeat is swallowed with it but reports nothing new.
        const bool repeat = event.integerValueField(TapEventField::KeyboardEventAutorepeat) != 0 ||
            m_pressed.value(keyCode, 0) == it.key();
        m_pressed.insert(keyCode, it.key());
        if (!repeat && m_handler)
            m_handler(it.key(), Kind::Pressed);
        return nullptr;
    }
    return &event;
}

SystemHotKeys& systemHotKeys()
{
    // Loaded once, so that the check and the returned reference use the same pointer.
    if (SystemHotKeys* h = g_hotKeys.load())
        return *h;
    static TapChainHotKeys onProgramChain(eventTapChain());
    return onProgramChain;
}

void setSystemHotKeys(SystemHotKeys* hotKeys)
{
    // The object is not owned and must outlive its use here; null brings back the default.
    g_hotKeys.store(hotKeys);
}

} // namespace pvl
