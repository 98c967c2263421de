/*
 * Keeps a table of hot keys by number that mirrors what the desktop has accepted. Registering
 * hands out a fresh number, and the desktop reports presses and releases by that number. The
 * handler looks the hot key up and queues its run on the clock, so a hot key dropped in between
 * does not run.
 */
#include "input/keyboard/PVLOldKestrixCenter.h"

#include "app/PVLLog.h"
#include "input/keyboard/PVLKeyboardPredicates.h"

namespace {

const QString kTag = QStringLiteral("short");

} // namespace

PVLOldKestrixCenter::PVLOldKestrixCenter(PVLKeyboardEnvironment& environment, pvl::SystemHotKeys& hotKeys)
    : m_env(environment), m_system(hotKeys)
{ }

PVLOldKestrixCenter::~PVLOldKestrixCenter()
{
    // The handler captures this object, so it is taken out before the members go.
    if (m_eventHandlerInstalled)
        m_system.setHandler({});
    for (auto it = m_hotKeys.cbegin(); it != m_hotKeys.cend(); ++it)
        m_system.unregisterHotKey(it.key());
}

bool PVLOldKestrixCenter::registerHotKey(const std::shared_ptr<PVLOldKestrix>& hotKey)
{
    if (!hotKey)
        return false;
    // A hot key already in the table gives its old number back first: one held under 3 leaves 3
    // and goes on under the next unused number. Otherwise the desktop would keep both
    // registrations.
    if (m_hotKeys.contains(hotKey->associatedID()) && m_hotKeys.value(hotKey->associatedID()) == hotKey)
        unregisterHotKey(hotKey);
    if (!hotKey->isValid())
        return true;
    // Every attempt uses a number up, so that no two registrations share one.
    const quint32 id = m_nextID++;
    hotKey->setAssociatedID(id);
    const PVLKeyCombo combo = hotKey->keyCombo();
    if (!m_system.registerHotKey(id, int(combo.keyCode), combo.modifiers))
        return false;
    // Filed only after the desktop accepted it, so a refused hot key carries a number that the
    // table does not know.
    m_hotKeys.insert(id, hotKey);
    if (!m_eventHandlerInstalled) {
        m_system.setHandler(
            [this](quint32 number, pvl::SystemHotKeys::Kind kind) { hotKeyEventHandler(number, kind); });
        m_eventHandlerInstalled = true;
    }
    return true;
}

void PVLOldKestrixCenter::unregisterHotKey(const std::shared_ptr<PVLOldKestrix>& hotKey)
{
    if (!hotKey)
        return;
    const quint32 id = hotKey->associatedID();
    // A number missing from the table yields a null pointer, so this one test covers both an
    // unknown number and one held by another hot key.
    if (m_hotKeys.value(id) != hotKey) {
        // A hot key the centre does not hold: nothing to take back (the program goes on).
        PVLLog(kTag, "Failed to find Carbon Hotkey for HotKey");
        return;
    }
    m_system.unregisterHotKey(id);
    m_hotKeys.remove(id);
}

void PVLOldKestrixCenter::unregisterHotKeyWithKeyCode(qint64 keyCode, quint64 modifiers)
{
    const quint64 plain = PVLKeyboardPredicates::normalizedModifiers(modifiers, false, false);
    for (auto it = m_hotKeys.cbegin(); it != m_hotKeys.cend(); ++it) {
        const PVLKeyCombo combo = it.value()->keyCombo();
        if (combo.keyCode == keyCode &&
            PVLKeyboardPredicates::normalizedModifiers(combo.modifiers, false, false) == plain) {
            // The copy keeps the hot key alive while its table entry is removed, and the removal
            // spoils the iterator, so the loop must end here.
            const std::shared_ptr<PVLOldKestrix> hotKey = it.value();
            unregisterHotKey(hotKey);
            return;
        }
    }
}

QList<std::shared_ptr<PVLOldKestrix>> PVLOldKestrixCenter::allHotKeys() const
{
    return m_hotKeys.values();
}

void PVLOldKestrixCenter::hotKeyEventHandler(quint32 id, pvl::SystemHotKeys::Kind kind)
{
    const std::shared_ptr<PVLOldKestrix> hotKey = m_hotKeys.value(id);
    if (!hotKey) {
        // Not one of the program's numbers: logged, and the program carries on.
        PVLLog(kTag, "Invalid hot key id");
        return;
    }
    // The hot key runs once the desktop has its answer.
    std::weak_ptr<PVLOldKestrix> weak = hotKey;
    // The hot key refers to its centre, so a queued run must not start once the centre is gone.
    std::weak_ptr<void> alive = m_lifetime;
    const bool pressed = kind == pvl::SystemHotKeys::Kind::Pressed;
    pvl::clock().callAfter(0, [weak, alive, pressed] {
        auto self = weak.lock();
        if (!self || !alive.lock())
            return;
        self->invokePVLActionMTDown(pressed);
        if (!pressed)
            self->stopRepeat();
    });
}
