/*
 * Keeps the hot keys in a hash under one computed number and reports changes to the table through
 * the changed hook. Registration, removal and lookup all build that number with tableKey(), so
 * they agree on how fn is treated. While an update is open, notifyChanged() only sets a flag, and
 * the outermost endUpdate() turns it into a single call of the hook.
 */
#include "input/keyboard/KestrixCenter.h"

#include "model/PVLData.h"
#include "platform/events/EventFlags.h"

#include <atomic>

namespace {
std::atomic<KestrixCenter*> g_current{nullptr};
} // namespace

qint64 KestrixCenter::tableKey(qint64 keyCode, quint64 modifiers, qint64 keyboardType)
{
    if (pvl::PVLData::keyCodesCarryingFn().contains(keyCode))
        modifiers &= ~pvl::EventFlags::kFn;
    // Key code 4 without modifiers on keyboard type 40 gives 400000000 + 0 + 49360 = 400049360.
    return keyCode * 100000000LL + qint64(modifiers) + keyboardType * 1234LL;
}

KestrixCenter* KestrixCenter::current()
{
    return g_current.load();
}

KestrixCenter::KestrixCenter(PVLKeyboardEnvironment& environment) : m_env(environment)
{
    g_current.store(this);
}

KestrixCenter::~KestrixCenter()
{
    KestrixCenter* self = this;
    // Clears the pointer only while it still names this table, so a table made later stays
    // current.
    g_current.compare_exchange_strong(self, nullptr);
    for (const auto& hotKey : std::as_const(m_hotKeys))
        hotKey->stopRepeat();
}

void KestrixCenter::notifyChanged()
{
    if (m_updateDepth > 0)
        m_changedInUpdate = true;
    else if (m_hooks.changed)
        m_hooks.changed();
}

void KestrixCenter::endUpdate()
{
    // With two nested updates the inner end leaves the depth at 1 and returns; the outer one
    // reaches 0 and announces.
    if (--m_updateDepth > 0 || !m_changedInUpdate)
        return;
    m_changedInUpdate = false;
    notifyChanged();
}

bool KestrixCenter::registerHotKey(const std::shared_ptr<Kestrix>& hotKey)
{
    if (!hotKey)
        return true;
    const PVLKeyCombo combo = hotKey->keyCombo();
    if (combo.keyCode < 0)
        return true;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_hotKeys.insert(tableKey(combo.keyCode, combo.modifiers, hotKey->keyboardType()), hotKey);
    }
    notifyChanged();
    return true;
}

std::shared_ptr<Kestrix> KestrixCenter::hotkeyWithKeyCodeAndModifiersAndKeyboardType(qint64 keyCode, qint64 modifiers,
                                                                                     qint64 keyboardType) const
{
    if (keyCode < 0)
        return nullptr;
    auto it = m_hotKeys.constFind(tableKey(keyCode, quint64(modifiers), keyboardType));
    if (it == m_hotKeys.constEnd() && keyboardType != 0)
        it = m_hotKeys.constFind(tableKey(keyCode, quint64(modifiers), 0));
    return it == m_hotKeys.constEnd() ? nullptr : it.value();
}

void KestrixCenter::unregisterHotKeyWithKeyCode(qint64 keyCode, qint64 modifiers, qint64 keyboardType)
{
    // Removes the exact keyboard type only, without the lookup's fallback to type 0.
    if (m_hotKeys.remove(tableKey(keyCode, quint64(modifiers), keyboardType)))
        notifyChanged();
}

void KestrixCenter::resetHotkeys()
{
    // A hot key that is running stays alive with its caller; its repeat ends here.
    QHash<qint64, std::shared_ptr<Kestrix>> dropped;
    // The table is already empty when the repeats are stopped, and the local hash keeps the hot
    // keys alive meanwhile.
    dropped.swap(m_hotKeys);
    for (const auto& hotKey : std::as_const(dropped))
        hotKey->stopRepeat();
    if (!dropped.isEmpty())
        notifyChanged();
}

void KestrixCenter::stopAllRepeats()
{
    for (const auto& hotKey : std::as_const(m_hotKeys))
        hotKey->stopRepeat();
}

QList<std::shared_ptr<Kestrix>> KestrixCenter::allHotKeys() const
{
    return m_hotKeys.values();
}
