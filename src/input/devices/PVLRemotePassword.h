#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// The phone remote's pairing password. The phone proves it by sending the password's
// digest (the MD5 of its UTF-8 bytes in hexadecimal); what is kept is a salted PBKDF2 of
// that digest in the keychain, never the digest itself. A digest still found under
// "PVRPassword" in the user defaults (where older versions and the settings page put it)
// moves into the keychain once and leaves the defaults. Main thread.
class PVLRemotePassword
{
public:
    static constexpr const char* kKeychainService = "Pivolan Remote";
    static constexpr const char* kKeychainAccount = "PVRPassword";
    static constexpr int kIterations = 100000;

    // Reads the keychain (after moving a digest out of the defaults); done runs once the
    // password is known, on the main thread.
    void load(std::function<void()> done);
    bool loaded() const { return m_loaded; }
    bool isSet() const { return !m_record.isEmpty(); }

    // Whether the digest the phone sent is the password's; hexadecimal case does not
    // matter; the hashes are compared in constant time.
    bool matches(const QString& digest) const;

    // Stores a new digest (an empty one removes the password). done(false) when the
    // keychain refused; the password in force changes only after it accepted.
    void set(const QString& digest, std::function<void(bool ok)> done = {});

    // "pbkdf2-sha256:<iterations>:<salt>:<hash>" with Base64 salt and hash.
    static QString recordFor(const QString& digest, const QByteArray& salt, int iterations = kIterations);

private:
    bool m_loaded = false;
    QString m_record;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
