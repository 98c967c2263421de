/*
 * Keeps one program-wide keychain pointer, with an in-memory store standing in while none is
 * installed. The in-memory store works on a hash under a mutex, then answers on the calling thread
 * before the method returns. Callbacks run after the lock is released, because the mutex is not
 * recursive and a callback may use the keychain again.
 */
#include "platform/keychain/Keychain.h"

#include <atomic>

namespace pvl {

namespace {
std::atomic<Keychain*> g_keychain{nullptr};
} // namespace

Keychain& Keychain::shared()
{
    if (Keychain* k = g_keychain.load(std::memory_order_acquire))
        return *k;
    // Built on first use and kept until the program ends, so its items are still there if null is
    // installed later.
    static InMemoryKeychain fallback;
    return fallback;
}

void Keychain::setShared(Keychain* keychain)
{
    g_keychain.store(keychain, std::memory_order_release);
}

void InMemoryKeychain::readGenericPassword(const QString& service, const QString& account, ReadCallback done)
{
    std::optional<QString> found;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_reads;
        const auto it = m_items.constFind(key(service, account));
        if (it != m_items.constEnd())
            found = it.value();
    }
    if (done)
        done(found);
}

void InMemoryKeychain::writeGenericPassword(const QString& service, const QString& account, const QString& secret,
                                            WriteCallback done)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_items.insert(key(service, account), secret);
    }
    if (done)
        done(true);
}

void InMemoryKeychain::deleteGenericPassword(const QString& service, const QString& account, WriteCallback done)
{
    bool removed = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Deleting an item that does not exist answers false.
        removed = m_items.remove(key(service, account)) > 0;
    }
    if (done)
        done(removed);
}

std::optional<QString> InMemoryKeychain::item(const QString& service, const QString& account) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_items.constFind(key(service, account));
    return it == m_items.constEnd() ? std::nullopt : std::optional<QString>(it.value());
}

int InMemoryKeychain::readCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reads;
}

} // namespace pvl
