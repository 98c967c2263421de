/*
 * Keeps a salted PBKDF2 record of a digest in the keychain and checks received digests against the
 * copy in m_record. load() fills that copy, first sending any digest left in the user defaults
 * through set(); until a load or a successful set() brings a record, matches() refuses everything.
 * Keychain callbacks may come after the object is gone, so they hold a weak pointer to m_alive and
 * touch members only while it lives.
 */
#include "input/devices/PVLRemotePassword.h"

#include "platform/core/UserDefaults.h"
#include "platform/keychain/Keychain.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace {

constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
const QString kDefaultsKey = QStringLiteral("PVRPassword");
const QString kScheme = QStringLiteral("pbkdf2-sha256");

QByteArray newSalt()
{
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    // The system generator draws on the operating system's cryptographic random source. It
    // overwrites all 16 bytes, so the array needs no initial value.
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    return salt;
}

QByteArray hashOf(const QString& digest, const QByteArray& salt, int iterations)
{
    // Trimming and lower-casing happen here, for storing and checking alike, so " AB12 " and
    // "ab12" give the same hash. Changing this would make stored records stop matching.
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, digest.trimmed().toLower().toUtf8(), salt,
                                              iterations, kHashBytes);
}

bool equalInConstantTime(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    // Collects every difference instead of stopping at the first, so the time taken does not tell
    // how many leading bytes were right. For 0x61 against 0x62 diff becomes 3 and can only gain
    // bits.
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

pvl::Keychain& keychain()
{
    return pvl::Keychain::shared();
}

} // namespace

QString PVLRemotePassword::recordFor(const QString& digest, const QByteArray& salt, int iterations)
{
    // Base64 has no colon, so the record splits back into exactly four parts in matches().
    return QStringList{kScheme, QString::number(iterations), QString::fromLatin1(salt.toBase64()),
                       QString::fromLatin1(hashOf(digest, salt, iterations).toBase64())}
        .join(QLatin1Char(':'));
}

bool PVLRemotePassword::matches(const QString& digest) const
{
    const QStringList parts = m_record.split(QLatin1Char(':'));
    if (parts.size() != 4 || parts.at(0) != kScheme || digest.isEmpty())
        return false;
    bool ok = false;
    // The count comes from the record, so records written with another iteration count still
    // match.
    const int iterations = parts.at(1).toInt(&ok);
    if (!ok || iterations < 1)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts.at(2).toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts.at(3).toLatin1());
    return equalInConstantTime(hashOf(digest, salt, iterations), expected);
}

void PVLRemotePassword::load(std::function<void()> done)
{
    std::weak_ptr<int> alive = m_alive;
    auto read = [this, alive, done] {
        keychain().readGenericPassword(QLatin1String(kKeychainService), QLatin1String(kKeychainAccount),
                                       [this, alive, done](const std::optional<QString>& record) {
                                           if (alive.expired())
                                               return;
                                           m_record = record.value_or(QString());
                                           m_loaded = true;
                                           if (done)
                                               done();
                                       });
    };
    pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    const QVariant old = defaults.objectForKey(kDefaultsKey);
    if (!old.isValid()) {
        read();
        return;
    }
    // The settings page or an older version left the digest in the defaults: it moves
    // into the keychain (an empty one means the user cleared the password).
    set(old.toString(), [alive, read](bool ok) {
        if (alive.expired())
            return;
        // When the keychain refuses, the digest stays in the defaults and the next load() tries
        // again; read() follows either way so that done gets its call.
        if (ok) {
            pvl::UserDefaults::standard().removeObjectForKey(kDefaultsKey);
            pvl::UserDefaults::standard().synchronize();
        }
        read();
    });
}

void PVLRemotePassword::set(const QString& digest, std::function<void(bool ok)> done)
{
    std::weak_ptr<int> alive = m_alive;
    const QString record = digest.trimmed().isEmpty() ? QString() : recordFor(digest, newSalt());
    // Within set() m_record changes only here, after the keychain has answered, so a refused write
    // leaves the old password in force. done runs even when the object is gone.
    auto stored = [this, alive, record, done](bool ok) {
        if (!alive.expired() && ok) {
            m_record = record;
            m_loaded = true;
        }
        if (done)
            done(ok);
    };
    if (record.isEmpty())
        // A password that was never stored is as good as removed.
        keychain().deleteGenericPassword(QLatin1String(kKeychainService), QLatin1String(kKeychainAccount),
                                         [stored](bool) { stored(true); });
    else
        keychain().writeGenericPassword(QLatin1String(kKeychainService), QLatin1String(kKeychainAccount), record,
                                        stored);
}
