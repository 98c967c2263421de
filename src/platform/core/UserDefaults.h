#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <mutex>

namespace pvl {

class NotificationCenter;

// Settings in three domains, searched in this order: the program's persistent domain
// (a property-list file "<bundle id>.plist" in the configuration folder), the global
// domain shared with other programs (".GlobalPreferences.plist" there, read-only here),
// and the registration domain (in memory, filled at every start).
//
// Typed reads of an absent key give NO, 0 or an empty value. Every change posts
// didChangeNotification on the in-process notification centre, after the change is
// visible and outside the lock. Changes reach the file half a second after the last
// change (on the program's clock), on synchronize() and when the object is destroyed.
class UserDefaults
{
public:
    static constexpr const char* didChangeNotification = "PVLUserDefaultsDidChange";

    // persistentPath / globalPath: empty for the standard files in Paths::configDirectory().
    explicit UserDefaults(QString persistentPath = {}, QString globalPath = {});
    ~UserDefaults();

    void registerDefaults(const QVariantMap& values);
    QVariantMap registrationDomain() const;

    QVariant objectForKey(const QString& key) const;
    bool hasKey(const QString& key) const { return objectForKey(key).isValid(); }
    bool boolForKey(const QString& key) const;
    qint64 integerForKey(const QString& key) const;
    double doubleForKey(const QString& key) const;
    float floatForKey(const QString& key) const { return float(doubleForKey(key)); }
    // Strings as they are; numbers as their decimal text; anything else empty.
    QString stringForKey(const QString& key) const;
    QVariantList arrayForKey(const QString& key) const;
    QStringList stringArrayForKey(const QString& key) const;
    QVariantMap dictionaryForKey(const QString& key) const;
    QByteArray dataForKey(const QString& key) const;

    // An invalid value removes the key from the persistent domain.
    void setObject(const QString& key, const QVariant& value);
    void setBool(const QString& key, bool v) { setObject(key, v); }
    void setInteger(const QString& key, qint64 v) { setObject(key, v); }
    void setDouble(const QString& key, double v) { setObject(key, v); }
    void setString(const QString& key, const QString& v) { setObject(key, v); }
    void removeObjectForKey(const QString& key) { setObject(key, QVariant()); }

    // The persistent domain only.
    QVariantMap persistentDomain() const;
    // All three domains merged as a reader sees them.
    QVariantMap dictionaryRepresentation() const;

    // Writes pending changes to the file now.
    bool synchronize();
    QString persistentPath() const { return m_persistentPath; }
    // Where the persistent file that could not be read when these defaults were made was
    // moved (beside it, named "<file>.damaged-<UTC time>"); empty when it was sound or
    // missing. The program starts with default settings then and tells the user.
    QString damagedFileCopy() const { return m_damagedFileCopy; }

    // The program's defaults (never null); tests install their own.
    static UserDefaults& standard();
    static void setStandard(UserDefaults* defaults);

private:
    void load();
    void keepDamagedFile();

    mutable std::recursive_mutex m_mutex;
    QString m_persistentPath;
    QString m_globalPath;
    QVariantMap m_registration;
    QVariantMap m_persistent;
    QVariantMap m_global;
    bool m_dirty = false;
    QString m_damagedFileCopy;
    bool m_saveScheduled = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Reads a setting value as a boolean the way typed reads do (numbers non-zero, strings
// "YES"/"true"/"1" in any case, or a non-zero number).
bool variantToBool(const QVariant& v);

} // namespace pvl
