/*
 * Holds settings in layered maps, loads two of them from property-list files and writes one back.
 * Typed reads all go through objectForKey() and then convert what it finds. Every write goes
 * through setObject(), which changes the persistent map, marks it dirty, arms a delayed save and
 * posts the change. The save, the destructor and outside callers share synchronize(), which does
 * nothing while the map is unchanged. One recursive mutex guards the maps and the flags, and
 * notifications go out after it is released.
 */
#include "platform/core/UserDefaults.h"

#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Paths.h"
#include "platform/plist/PropertyList.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>

namespace pvl {

bool variantToBool(const QVariant& v)
{
    if (!v.isValid())
        return false;
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::QString: {
        const QString s = v.toString().trimmed();
        // Words other than these two must parse as a number: " Yes " and "0.5" are true, while
        // "no", "0" and "" are false.
        if (s.compare("yes", Qt::CaseInsensitive) == 0 || s.compare("true", Qt::CaseInsensitive) == 0)
            return true;
        bool ok = false;
        const double d = s.toDouble(&ok);
        return ok && d != 0;
    }
    default: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        return ok && d != 0;
    }
    }
}

UserDefaults::UserDefaults(QString persistentPath, QString globalPath)
    : m_persistentPath(std::move(persistentPath)), m_globalPath(std::move(globalPath))
{
    if (m_persistentPath.isEmpty())
        m_persistentPath = Paths::configDirectory() + "/" + Paths::bundleIdentifier() + ".plist";
    if (m_globalPath.isEmpty())
        m_globalPath = Paths::configDirectory() + "/.GlobalPreferences.plist";
    load();
}

UserDefaults::~UserDefaults()
{
    *m_alive = false;
    // The flag is cleared first so that a save still waiting on the clock returns without touching
    // this object; pending changes are then written here instead.
    synchronize();
}

void UserDefaults::load()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (QFileInfo::exists(m_persistentPath)) {
        bool ok = false;
        const QVariant read = PropertyList::readFile(m_persistentPath, &ok);
        // A file that parses but holds something other than a dictionary counts as damaged too.
        // m_persistent then stays empty and not dirty, so nothing is written until a setting
        // changes.
        if (ok && read.metaType().id() == QMetaType::QVariantMap)
            m_persistent = read.toMap();
        else
            keepDamagedFile();
    }
    if (QFileInfo::exists(m_globalPath))
        m_global = PropertyList::readFile(m_globalPath).toMap();
}

void UserDefaults::keepDamagedFile()
{
    // The next write replaces the file with what the program sets from now on: the
    // settings in it would be gone for good. It is kept beside the new one instead,
    // under a name no later damage overwrites.
    const QString stamp = clock().currentDateTime().toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString copy = QStringLiteral("%1.damaged-%2").arg(m_persistentPath, stamp);
    // A second damaged file within the same second gets "-2" after the stamp, a third "-3", and so
    // on until a name is free.
    for (int n = 2; QFileInfo::exists(copy); ++n)
        copy = QStringLiteral("%1.damaged-%2-%3").arg(m_persistentPath, stamp).arg(n);
    if (QFile::rename(m_persistentPath, copy))
        m_damagedFileCopy = copy;
    else
        m_damagedFileCopy = m_persistentPath; // kept where it is until the next write
}

void UserDefaults::registerDefaults(const QVariantMap& values)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // Merges into what is registered already: a key given again takes the new value, and keys
        // not named here stay.
        for (auto it = values.begin(); it != values.end(); ++it)
            m_registration.insert(it.key(), it.value());
    }
    // Carries no "key" entry, unlike the post in setObject(), since several values may have
    // changed at once.
    NotificationCenter::defaultCenter().post(didChangeNotification, this);
}

QVariantMap UserDefaults::registrationDomain() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_registration;
}

QVariant UserDefaults::objectForKey(const QString& key) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto it = m_persistent.constFind(key);
    if (it != m_persistent.constEnd())
        return *it;
    it = m_global.constFind(key);
    if (it != m_global.constEnd())
        return *it;
    // A key found in no domain gives an invalid QVariant, which hasKey() and the typed reads rely
    // on.
    return m_registration.value(key);
}

bool UserDefaults::boolForKey(const QString& key) const
{
    return variantToBool(objectForKey(key));
}

qint64 UserDefaults::integerForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    // The number is read as a double and cut toward zero: "3.7" gives 3 and "-2.5" gives -2. Text
    // such as "yes" gives 0 here, though boolForKey() reads it as true.
    return ok ? qint64(d) : 0;
}

double UserDefaults::doubleForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0;
}

QString UserDefaults::stringForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    switch (v.metaType().id()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toString();
    case QMetaType::Bool:
        // Booleans become digits, not "true" or "false", so the text agrees with what
        // integerForKey() gives for the same value.
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return {};
    }
}

QVariantList UserDefaults::arrayForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    return v.metaType().id() == QMetaType::QVariantList || v.metaType().id() == QMetaType::QStringList ? v.toList()
                                                                                                       : QVariantList();
}

QStringList UserDefaults::stringArrayForKey(const QString& key) const
{
    QStringList out;
    for (const QVariant& v : arrayForKey(key)) {
        // One element that is not a string empties the whole result; a partial list is never
        // returned.
        if (v.metaType().id() != QMetaType::QString)
            return {};
        out << v.toString();
    }
    return out;
}

QVariantMap UserDefaults::dictionaryForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    return v.metaType().id() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

QByteArray UserDefaults::dataForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    return v.metaType().id() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

void UserDefaults::setObject(const QString& key, const QVariant& value)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (value.isValid())
            m_persistent.insert(key, value);
        else
            m_persistent.remove(key);
        m_dirty = true;
        // Only the first change arms the timer and later ones ride along: changes at 0.0 s and 0.3
        // s are both written at 0.5 s.
        if (!m_saveScheduled) {
            m_saveScheduled = true;
            // The callback may fire after this object is gone, so it must check the flag through
            // the weak pointer before it uses any member.
            std::weak_ptr<bool> alive = m_alive;
            clock().callAfter(0.5, [this, alive] {
                auto a = alive.lock();
                if (!a || !*a)
                    return;
                {
                    std::lock_guard<std::recursive_mutex> lock(m_mutex);
                    // Cleared before the write, so a change that comes after it arms a new save
                    // instead of counting on this one.
                    m_saveScheduled = false;
                }
                synchronize();
            });
        }
    }
    NotificationCenter::defaultCenter().post(didChangeNotification, this, {{"key", key}});
}

QVariantMap UserDefaults::persistentDomain() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_persistent;
}

QVariantMap UserDefaults::dictionaryRepresentation() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Filled in the reverse of the search order, so that each later insert overrides the weaker
    // domain.
    QVariantMap all = m_registration;
    for (auto it = m_global.begin(); it != m_global.end(); ++it)
        all.insert(it.key(), it.value());
    for (auto it = m_persistent.begin(); it != m_persistent.end(); ++it)
        all.insert(it.key(), it.value());
    return all;
}

bool UserDefaults::synchronize()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_dirty)
        return true;
    QFileInfo info(m_persistentPath);
    Paths::ensureDirectory(info.absolutePath());
    // A failed write leaves m_dirty set, so the next synchronize() tries again with the same map.
    if (!PropertyList::writeFile(m_persistentPath, m_persistent, PropertyList::Format::Xml))
        return false;
    m_dirty = false;
    return true;
}

namespace {
std::atomic<UserDefaults*> g_standard{nullptr};
} // namespace

UserDefaults& UserDefaults::standard()
{
    UserDefaults* d = g_standard.load(std::memory_order_acquire);
    if (d)
        return *d;
    static UserDefaults* processDefaults = new UserDefaults();
    UserDefaults* expected = nullptr;
    // Takes effect only while nothing is installed. If another thread called setStandard() in the
    // meantime, its object stays and the load below returns it.
    g_standard.compare_exchange_strong(expected, processDefaults);
    return *g_standard.load();
}

void UserDefaults::setStandard(UserDefaults* defaults)
{
    // The previous object is neither deleted nor written here; its owner does that. After null,
    // standard() falls back to the process-wide object.
    g_standard.store(defaults, std::memory_order_release);
}

} // namespace pvl
