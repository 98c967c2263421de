#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

namespace pvl {

// The user's keychain: generic passwords stored under a service name and an account.
// Reads and writes may take a while (the real store is another process), so they answer
// through a callback on the main thread; the stand-in for tests answers at once.
class Keychain
{
public:
    using ReadCallback = std::function<void(const std::optional<QString>& secret)>;
    using WriteCallback = std::function<void(bool ok)>;

    virtual ~Keychain() = default;

    // The password of the item, or nothing when there is no such item or the keychain
    // cannot be reached.
    virtual void readGenericPassword(const QString& service, const QString& account, ReadCallback done) = 0;
    // Creates or replaces the item.
    virtual void writeGenericPassword(const QString& service, const QString& account, const QString& secret,
                                      WriteCallback done = {}) = 0;
    virtual void deleteGenericPassword(const QString& service, const QString& account, WriteCallback done = {}) = 0;

    // The program's keychain (never null): an in-memory one until the application
    // installs the real one.
    static Keychain& shared();
    static void setShared(Keychain* keychain);
};

// Keeps the items in memory; answers synchronously. Tests install one of their own and
// read back what the program stored.
class InMemoryKeychain : public Keychain
{
public:
    void readGenericPassword(const QString& service, const QString& account, ReadCallback done) override;
    void writeGenericPassword(const QString& service, const QString& account, const QString& secret,
                              WriteCallback done = {}) override;
    void deleteGenericPassword(const QString& service, const QString& account, WriteCallback done = {}) override;

    // The stored item, without going through a callback.
    std::optional<QString> item(const QString& service, const QString& account) const;
    // How many reads reached this keychain.
    int readCount() const;

private:
    static QString key(const QString& service, const QString& account) { return service + QChar(0) + account; }
    mutable std::mutex m_mutex;
    QHash<QString, QString> m_items;
    int m_reads = 0;
};

} // namespace pvl
