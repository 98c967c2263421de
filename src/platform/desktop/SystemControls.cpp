/*
 * Provides the shared access point for system controls, the emptying of a trash folder on disk,
 * and a simulated set of controls held in memory. systemControls returns the object last
 * installed, which stays owned by whoever installed it, or a fallback while none is set. The
 * simulated controls guard their state with one mutex: actions append a line of text to the call
 * list and answer from that state, while the driving setters change the state without being
 * recorded. A test sets the state, runs the code that uses the controls and then reads the list
 * with takeCalls.
 */
#include "platform/desktop/SystemControls.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <atomic>

namespace pvl {

namespace {

std::atomic<SystemControls*> g_controls{nullptr};

QString yesNo(bool b)
{
    return b ? QStringLiteral("YES") : QStringLiteral("NO");
}

// Removes a file, a link (never what it points to) or a folder with its contents.
bool removeEntry(const QFileInfo& entry)
{
    // isDir() is also true for a link to a folder, so without the second test the recursive
    // removal could reach the link's target. QFile::remove takes away the link itself.
    if (entry.isDir() && !entry.isSymLink())
        return QDir(entry.absoluteFilePath()).removeRecursively();
    return QFile::remove(entry.absoluteFilePath());
}

} // namespace

SystemControls& systemControls()
{
    // The base class serves as the fallback, because its default methods already answer false or
    // nothing.
    static SystemControls none;
    SystemControls* c = g_controls.load();
    return c ? *c : none;
}

void setSystemControls(SystemControls* controls)
{
    g_controls.store(controls);
}

QString homeTrashFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
}

bool emptyTrashFolder(const QString& trashFolder)
{
    bool ok = true;
    // Items first, then their records: a record without its item is never left behind
    // for an item that is still there.
    for (const char* sub : {"files", "info"}) {
        const QDir dir(trashFolder + QLatin1Char('/') + QLatin1String(sub));
        if (!dir.exists())
            continue;
        // Hidden brings in names that start with a dot, and System brings in links whose target is
        // gone; without these flags such items would stay in the trash unnoticed.
        const QFileInfoList entries =
            dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // The removal stands before "&& ok" so that it still runs after an earlier failure: one
        // stubborn item makes the result false but does not stop the rest.
        for (const QFileInfo& entry : entries)
            ok = removeEntry(entry) && ok;
    }
    // The cached folder sizes describe items that are gone now.
    const QString sizes = trashFolder + QStringLiteral("/directorysizes");
    // QFile::remove fails on a missing file, so the check keeps an absent cache from counting as
    // an error.
    if (QFileInfo::exists(sizes))
        ok = QFile::remove(sizes) && ok;
    return ok;
}

// ---- SimSystemControls

void SimSystemControls::record(const QString& call) const
{
    // The caller must already hold m_mutex. Locking it here again would deadlock, as std::mutex is
    // not recursive.
    m_calls << call;
}

std::optional<SymbolicHotKey> SimSystemControls::symbolicHotKey(int number) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_hotKeys.constFind(number);
    if (it == m_hotKeys.constEnd())
        return std::nullopt;
    return it.value();
}

bool SimSystemControls::setSymbolicHotKey(int number, const SymbolicHotKey& v)
{
    std::lock_guard lock(m_mutex);
    // The call is recorded before it is judged, so refused changes show up too. Shortcut 79,
    // enabled, without a character, with key code 123 and modifiers 262144, gives
    // "setSymbolicHotKey 79 YES - 123 0x40000".
    record(QStringLiteral("setSymbolicHotKey %1 %2 %3 %4 0x%5")
               .arg(number)
               .arg(yesNo(v.enabled))
               .arg(v.character == 0xFFFF ? QStringLiteral("-") : QString(QChar(v.character)))
               .arg(v.keyCode)
               .arg(QString::number(v.modifiers, 16)));
    // A number has to be put in the table by defineSymbolicHotKey first; an unknown one is refused
    // and not added.
    if (!m_hotKeys.contains(number))
        return false;
    m_hotKeys.insert(number, v);
    return true;
}

bool SimSystemControls::lockSession()
{
    std::lock_guard lock(m_mutex);
    record(QStringLiteral("lockSession"));
    m_locked = true;
    return true;
}

std::optional<bool> SimSystemControls::sessionLocked() const
{
    std::lock_guard lock(m_mutex);
    return m_locked;
}

bool SimSystemControls::setDisplaySleeping(bool sleep)
{
    std::lock_guard lock(m_mutex);
    record(QStringLiteral("displaySleeping ") + yesNo(sleep));
    m_displayAsleep = sleep;
    return true;
}

std::optional<bool> SimSystemControls::trueToneEnabled() const
{
    std::lock_guard lock(m_mutex);
    return m_trueTone;
}

bool SimSystemControls::setTrueToneEnabled(bool on)
{
    std::lock_guard lock(m_mutex);
    record(QStringLiteral("trueTone ") + yesNo(on));
    // This tests whether a value is present, not whether it is true: a display with the feature
    // switched off can be switched on, while one without the feature refuses.
    if (!m_trueTone)
        return false;
    m_trueTone = on;
    return true;
}

// Only the call is noted; no file is touched, unlike in emptyTrashFolder.
bool SimSystemControls::emptyTrash()
{
    std::lock_guard lock(m_mutex);
    record(QStringLiteral("emptyTrash"));
    return true;
}

std::optional<QList<FileManagerItem>> SimSystemControls::fileManagerSelection() const
{
    std::lock_guard lock(m_mutex);
    return m_selection;
}

QString SimSystemControls::fileManagerFrontFolder() const
{
    std::lock_guard lock(m_mutex);
    return m_frontFolder;
}

bool SimSystemControls::openFileWithApplication(const QString& path, const QString& application)
{
    std::lock_guard lock(m_mutex);
    record(QStringLiteral("open %1 with %2").arg(path, application));
    return true;
}

void SimSystemControls::setFileManager(std::optional<QList<FileManagerItem>> selection, const QString& frontFolder)
{
    std::lock_guard lock(m_mutex);
    m_selection = std::move(selection);
    m_frontFolder = frontFolder;
}

bool SimSystemControls::postKeyToApplication(qint64 pid, const SyntheticEvent& event)
{
    std::lock_guard lock(m_mutex);
    // An event of any type other than KeyDown is written as "up".
    const bool down = event.type == SyntheticEvent::Type::KeyDown;
    record(QStringLiteral("key %1 %2 to %3").arg(event.keyCode).arg(down ? "down" : "up").arg(pid));
    return m_perAppKeys;
}

bool SimSystemControls::activateApplication(qint64 pid, bool frontWindowOnly)
{
    // The handler is copied under the lock and called after its release, so it may call back into
    // this object without a deadlock. It receives just the pid; frontWindowOnly appears in the
    // record alone. Without a handler the activation counts as done.
    std::function<bool(qint64)> handler;
    {
        std::lock_guard lock(m_mutex);
        record(QStringLiteral("activate %1%2").arg(pid).arg(frontWindowOnly ? " front" : ""));
        handler = m_activation;
    }
    return handler ? handler(pid) : true;
}

bool SimSystemControls::showBluetoothMidiWindow()
{
    std::lock_guard lock(m_mutex);
    record(QStringLiteral("midi window"));
    // An empty list still means that the window exists; only an unset list answers false.
    return m_peripherals.has_value();
}

void SimSystemControls::hideBluetoothMidiWindow()
{
    std::lock_guard lock(m_mutex);
    record(QStringLiteral("midi hide"));
}

QStringList SimSystemControls::bluetoothMidiPeripherals() const
{
    std::lock_guard lock(m_mutex);
    return m_peripherals.value_or(QStringList());
}

bool SimSystemControls::connectBluetoothMidiPeripheral(int index)
{
    std::lock_guard lock(m_mutex);
    record(QStringLiteral("midi connect %1").arg(index));
    // Positions count from 0: with two names listed, 0 and 1 succeed, while -1 and 2 are refused
    // though recorded. Nothing is marked as connected.
    return m_peripherals && index >= 0 && index < m_peripherals->size();
}

void SimSystemControls::defineSymbolicHotKey(int number, const SymbolicHotKey& value)
{
    std::lock_guard lock(m_mutex);
    m_hotKeys.insert(number, value);
}

void SimSystemControls::setSessionLocked(std::optional<bool> locked)
{
    std::lock_guard lock(m_mutex);
    m_locked = locked;
}

void SimSystemControls::setTrueTone(std::optional<bool> enabled)
{
    std::lock_guard lock(m_mutex);
    m_trueTone = enabled;
}

void SimSystemControls::setBluetoothMidiPeripherals(std::optional<QStringList> names)
{
    std::lock_guard lock(m_mutex);
    m_peripherals = std::move(names);
}

void SimSystemControls::setActivationHandler(std::function<bool(qint64 pid)> handler)
{
    std::lock_guard lock(m_mutex);
    m_activation = std::move(handler);
}

void SimSystemControls::setPerAppKeysAvailable(bool available)
{
    std::lock_guard lock(m_mutex);
    m_perAppKeys = available;
}

QStringList SimSystemControls::takeCalls()
{
    std::lock_guard lock(m_mutex);
    // Returning and clearing happen under one lock, so a call from another thread lands either in
    // this list or in the next one.
    return std::exchange(m_calls, {});
}

} // namespace pvl
