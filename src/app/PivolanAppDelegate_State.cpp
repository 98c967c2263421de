// The delegate's shared state: configuration handles, trigger ids, user variables and
// their file, run-time flags and the multitouch framework version check.

#include "app/PivolanAppDelegate.h"

#include "model/Gesture.h"
#include "platform/core/Paths.h"
#include "platform/plist/PropertyList.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/PersistentStore.h"

#include <algorithm>
#include <cstdlib>

namespace {

const char* const kVariablesFileName = "pvl_user_variables.plist";
// The store's metadata keeps under this key the next id to hand out, not the last one used.
const char* const kNextGestureIDKey = "NextUnusedGestureID";

// The leading number of a version text ("263.1" -> 263.1), 0 when there is none.
float leadingFloat(const QVariant& v)
{
    if (!v.isValid())
        return 0;
    if (v.metaType().id() == QMetaType::QString) {
        // strtof reads as far as the text still forms a number, so "263.1.4" gives 263.1, and a
        // text without a leading number gives 0.
        const QByteArray text = v.toString().trimmed().toUtf8();
        return std::strtof(text.constData(), nullptr);
    }
    bool ok = false;
    const float f = v.toFloat(&ok);
    return ok ? f : 0;
}

// An invalid value is how a caller deletes a variable; removing a name that is not there does
// nothing.
void setOrRemove(QVariantMap& map, const QString& name, const QVariant& value)
{
    if (value.isValid())
        map.insert(name, value);
    else
        map.remove(name);
}

} // namespace

// ---- Configuration handles

#define PVL_LOCKED_STRING(getter, setter, member)                                                                      \
    QString PivolanAppDelegate::getter() const                                                                         \
    {                                                                                                                  \
        std::lock_guard<std::mutex> lock(m_handlesMutex);                                                              \
        return member;                                                                                                 \
    }                                                                                                                  \
    void PivolanAppDelegate::setter(const QString& value)                                                              \
    {                                                                                                                  \
        std::lock_guard<std::mutex> lock(m_handlesMutex);                                                              \
        member = value;                                                                                                \
    }
// Each use makes a getter and a setter that share one mutex. The getter returns a copy made under
// the lock, so the text cannot change in a reader's hands.
PVL_LOCKED_STRING(masterPresetName, setMasterPresetName, m_masterPresetName)
PVL_LOCKED_STRING(scriptingSecret, setScriptingSecret, m_scriptingSecret)
PVL_LOCKED_STRING(htmlScriptingSecret, setHtmlScriptingSecret, m_htmlScriptingSecret)
#undef PVL_LOCKED_STRING

// ---- Trigger ids

int PivolanAppDelegate::maxExistingImageID(const pvl::ObjectContext& context)
{
    // One row is enough, because the sort puts the highest order first. An empty table gives 0,
    // which makes the first id 1.
    pvl::FetchRequest request(Gesture::entityName(), {}, {{QStringLiteral("order"), false}});
    request.fetchLimit = 1;
    const QList<Gesture*> rows = context.fetch<Gesture>(request);
    return rows.isEmpty() ? 0 : int(rows.first()->order());
}

int PivolanAppDelegate::nextGestureID(pvl::ObjectContext& context)
{
    pvl::PersistentStore* store = context.persistentStore();
    const QVariant stored = store ? store->metadataValue(QLatin1String(kNextGestureIDKey)) : QVariant();
    // The search through existing gestures is needed only while the store has no counter yet. With
    // a stored 42 and a last issued id of 42, the next line raises n to 43, and 44 is written
    // back.
    int n = stored.isValid() ? stored.toInt() : maxExistingImageID(context) + 1;
    // Never the same id twice: without a store the computed id would not advance.
    n = std::max(n, m_lastIssuedGestureID + 1);
    m_lastIssuedGestureID = n;
    if (store)
        store->setMetadataValue(QLatin1String(kNextGestureIDKey), n + 1);
    return n;
}

// ---- User variables

QVariantMap PivolanAppDelegate::tempVariables() const
{
    // Callers get a copy, and changing it has no effect on the shared map. To read and change in
    // one step, use updateVariables.
    std::lock_guard<std::mutex> lock(m_variablesMutex);
    return m_tempVariables;
}

void PivolanAppDelegate::setTempVariables(const QVariantMap& variables)
{
    std::lock_guard<std::mutex> lock(m_variablesMutex);
    m_tempVariables = variables;
}

QVariantMap PivolanAppDelegate::persistentVariables() const
{
    std::lock_guard<std::mutex> lock(m_variablesMutex);
    return m_persistentVariables;
}

void PivolanAppDelegate::setPersistentVariables(const QVariantMap& variables)
{
    std::lock_guard<std::mutex> lock(m_variablesMutex);
    m_persistentVariables = variables;
}

void PivolanAppDelegate::setTempVariable(const QString& name, const QVariant& value)
{
    std::lock_guard<std::mutex> lock(m_variablesMutex);
    setOrRemove(m_tempVariables, name, value);
}

void PivolanAppDelegate::setPersistentVariable(const QString& name, const QVariant& value)
{
    std::lock_guard<std::mutex> lock(m_variablesMutex);
    setOrRemove(m_persistentVariables, name, value);
}

void PivolanAppDelegate::updateVariables(const std::function<void(QVariantMap& temp, QVariantMap& persistent)>& fn)
{
    std::lock_guard<std::mutex> lock(m_variablesMutex);
    // The function runs with the lock held, so other threads see both maps' changes together. It
    // must not call the other variable methods, because std::mutex is not recursive and the thread
    // would wait for itself.
    fn(m_tempVariables, m_persistentVariables);
}

QVariant PivolanAppDelegate::variableValueForName(const QString& name) const
{
    std::lock_guard<std::mutex> lock(m_variablesMutex);
    auto it = m_tempVariables.constFind(name);
    // A temporary variable hides a persistent one of the same name. A name found in neither map
    // gives an invalid value.
    if (it != m_tempVariables.constEnd() && it->isValid())
        return *it;
    return m_persistentVariables.value(name);
}

QString PivolanAppDelegate::variablesFilePath()
{
    return pvl::Paths::applicationSupportDirectory() + QLatin1Char('/') + QLatin1String(kVariablesFileName);
}

void PivolanAppDelegate::setupPVLVariableStorage()
{
    // Read outside the lock: the file may be large and scripting threads must not wait.
    const QVariant stored = pvl::PropertyList::readFile(variablesFilePath());
    QVariantMap fromFile;
    // A missing file, or one whose top level is not a dictionary, leaves the map empty, and the
    // variables start from what was set in memory.
    if (stored.metaType().id() == QMetaType::QVariantMap)
        fromFile = stored.toMap();

    std::lock_guard<std::mutex> lock(m_variablesMutex);
    // Anything set before the storage was ready stays on top of what the file holds.
    for (auto it = m_persistentVariables.cbegin(); it != m_persistentVariables.cend(); ++it)
        fromFile.insert(it.key(), it.value());
    m_persistentVariables = fromFile;
    // Set even if the file held nothing, because from here on the map is complete and
    // savePersistentVariables may write it.
    m_persistentVariablesLoaded = true;
}

bool PivolanAppDelegate::hasPersistentVariableStorage() const
{
    std::lock_guard<std::mutex> lock(m_variablesMutex);
    return m_persistentVariablesLoaded;
}

bool PivolanAppDelegate::savePersistentVariables() const
{
    // Saves come from the main thread and from scripting threads: one at a time, each
    // taking its snapshot after the one before has been written, so that an older
    // snapshot never replaces a newer file.
    static std::mutex writing;
    // The order is always this lock first and the variables' lock inside it. Taking them the other
    // way round elsewhere could make two threads wait for each other.
    std::lock_guard<std::mutex> writeLock(writing);
    QVariantMap snapshot;
    {
        std::lock_guard<std::mutex> lock(m_variablesMutex);
        // Before the file has been read in, the map holds only the values set since the start;
        // writing it then would wipe out the saved ones.
        if (!m_persistentVariablesLoaded)
            return false;
        snapshot = m_persistentVariables;
    }
    // The write (temporary file, then rename) happens outside the variables' lock.
    return pvl::PropertyList::writeFile(variablesFilePath(), snapshot, pvl::PropertyList::Format::Xml);
}

// ---- Run-time flags

void PivolanAppDelegate::setCurrentlyRecordingShortcut(bool v)
{
    // While the new interface is recording, a request to clear the flag is ignored, so the old
    // recorder's end cannot cut that recording short. Setting it to true always works.
    if (!v && m_currentlyRecordingShortcutNewUI.load())
        return;
    m_currentlyRecordingShortcut.store(v);
}

// ---- Multitouch framework version

QString PivolanAppDelegate::multitouchVersionFilePath()
{
    return QStringLiteral(
        "/System/Library/PrivateFrameworks/MultitouchSupport.framework/Versions/A/Resources/version.plist");
}

void PivolanAppDelegate::checkFrameworkVersion()
{
    checkFrameworkVersion(multitouchVersionFilePath());
}

void PivolanAppDelegate::checkFrameworkVersion(const QString& versionPlistPath)
{
    // An unreadable file gives an empty map and so version 0, which passes neither test below.
    const QVariantMap info = pvl::PropertyList::readFile(versionPlistPath).toMap();
    const float version = leadingFloat(info.value(QStringLiteral("CFBundleVersion")));
    // This flag is only ever switched on here, while the force-touch flag is set either way on
    // each check. Version "263.1" turns on both, but "263" only the first, as the comparison is
    // strict.
    if (version > 205)
        setNewFramework(true);
    setForceTouchCapableFramework(version > 263);
}
