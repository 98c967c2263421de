/*
 * Reads, writes, saves and restores the pasteboard as a list of items, each an ordered list of
 * type and data pairs. The short readers look at the first item alone, and every writer here ends
 * in writeObjects. Saving filters the types by the frontmost application; restoring writes back
 * fresh copies, marked as transient on request. One mutex guards the observers and another the
 * frontmost-app source, and both are released before a callback runs.
 */
#include "platform/pasteboard/Pasteboard.h"

#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/sim/SimPasteboard.h"

#include <QtDebug>

#include <atomic>
#include <mutex>

namespace pvl {

// ---- items --------------------------------------------------------------------------------

PasteboardItem::PasteboardItem(std::initializer_list<QPair<QString, QByteArray>> entries)
{
    for (const auto& [type, data] : entries)
        setDataForType(data, type);
}

QStringList PasteboardItem::types() const
{
    QStringList out;
    out.reserve(m_entries.size());
    for (const auto& entry : m_entries)
        out << entry.first;
    return out;
}

bool PasteboardItem::hasType(const QString& type) const
{
    for (const auto& entry : m_entries)
        if (entry.first == type)
            return true;
    return false;
}

QByteArray PasteboardItem::dataForType(const QString& type) const
{
    for (const auto& entry : m_entries)
        if (entry.first == type)
            return entry.second;
    return {};
}

QString PasteboardItem::stringForType(const QString& type) const
{
    // A missing type ends here as a null string, so nothing is decoded for it.
    if (!hasType(type))
        return {};
    return QString::fromUtf8(dataForType(type));
}

// A type already present keeps its place and only its data changes: setting A, B and then A again
// leaves the order A, B. No duplicate is appended, which suits the lookups that stop at the first
// match.
void PasteboardItem::setDataForType(const QByteArray& data, const QString& type)
{
    for (auto& entry : m_entries)
        if (entry.first == type) {
            entry.second = data;
            return;
        }
    m_entries.append({type, data});
}

void PasteboardItem::setStringForType(const QString& string, const QString& type)
{
    setDataForType(string.toUtf8(), type);
}

// ---- reads and writes ---------------------------------------------------------------------

int Pasteboard::addChangeObserver(std::function<void()> observer)
{
    std::lock_guard lock(m_observersMutex);
    // The id grows with each call, so removing an observer does not free its id for a later one.
    m_changeObservers.append({++m_lastObserverId, std::move(observer)});
    return m_lastObserverId;
}

void Pasteboard::removeChangeObserver(int id)
{
    std::lock_guard lock(m_observersMutex);
    m_changeObservers.removeIf([id](const auto& entry) { return entry.first == id; });
}

// Runs the observers from a copy taken under the lock. The mutex is not recursive, so an observer
// that adds or removes one would deadlock if it were still held. One removed during the round may
// still be called once; one added waits for the next change.
void Pasteboard::changed()
{
    QList<QPair<int, std::function<void()>>> observers;
    {
        std::lock_guard lock(m_observersMutex);
        observers = m_changeObservers;
    }
    for (const auto& entry : observers)
        entry.second();
}

qint64 Pasteboard::clearContents()
{
    writeObjects({});
    return changeCount();
}

QStringList Pasteboard::types() const
{
    // One snapshot serves both the empty check and the read, so first() is not called on a list
    // that emptied in between.
    const PasteboardItems items = pasteboardItems();
    return items.isEmpty() ? QStringList() : items.first().types();
}

QByteArray Pasteboard::dataForType(const QString& type) const
{
    const PasteboardItems items = pasteboardItems();
    return items.isEmpty() ? QByteArray() : items.first().dataForType(type);
}

QString Pasteboard::stringForType(const QString& type) const
{
    const PasteboardItems items = pasteboardItems();
    return items.isEmpty() ? QString() : items.first().stringForType(type);
}

QString Pasteboard::string() const
{
    return stringForType(QString::fromLatin1(kPlainText));
}

void Pasteboard::setString(const QString& text)
{
    writeObjects({PasteboardItem{{QString::fromLatin1(kPlainText), text.toUtf8()}}});
}

// ---- save and restore ---------------------------------------------------------------------

namespace {

std::mutex g_sourceMutex;
std::function<QString()> g_frontmostAppSource;

QString frontmostApp()
{
    // Copied under the lock and called outside it, so a source may itself install another. An
    // empty function brings back the desktop lookup below.
    std::function<QString()> source;
    {
        std::lock_guard lock(g_sourceMutex);
        source = g_frontmostAppSource;
    }
    if (source)
        return source();
    const auto app = desktop().frontmostApplication();
    return app ? app->bundleIdentifier : QString();
}

// Asks for the frontmost application anew for each type. With com.microsoft.Word in front,
// "text/csv" is dropped unless the filter is switched off in the defaults; with
// com.microsoft.VSCode, or an id that continues it, everything passes.
bool passesMicrosoftFilter(const QString& type)
{
    const QString app = frontmostApp();
    if (!app.startsWith(QLatin1String("com.microsoft")))
        return true;
    if (app.startsWith(QLatin1String("com.microsoft.VSCode")))
        return true;
    return Pasteboard::microsoftAllowed(type);
}

} // namespace

void Pasteboard::setFrontmostAppSource(std::function<QString()> source)
{
    std::lock_guard lock(g_sourceMutex);
    g_frontmostAppSource = std::move(source);
}

bool Pasteboard::microsoftAllowed(const QString& type)
{
    if (UserDefaults::standard().boolForKey(QLatin1String(kDisableMicrosoftFilterKey)))
        return true;
    for (const char* allowed : {kHTML, kRTF, kUTF16Text, kTraditionalMacText})
        if (type == QLatin1String(allowed))
            return true;
    return type.startsWith(QLatin1String("dyn"));
}

PasteboardItems Pasteboard::save() const
{
    return save(pasteboardItems());
}

PasteboardItems Pasteboard::save(const PasteboardItems& items)
{
    PasteboardItems saved;
    for (const PasteboardItem& item : items) {
        PasteboardItem copy;
        for (const QString& type : item.types()) {
            if (!passesMicrosoftFilter(type))
                continue;
            const QByteArray data = item.dataForType(type);
            // Null data is skipped, but data that is merely empty is kept with its type.
            if (data.isNull())
                continue;
            copy.setDataForType(data, type);
        }
        // Added even when all its types were dropped, so the saved items match the originals in
        // number and order.
        saved.append(copy);
    }
    return saved;
}

void Pasteboard::restore(const PasteboardItems& items)
{
    qInfo("restore");
    PasteboardItems fresh;
    fresh.reserve(items.size());
    for (const PasteboardItem& item : items) {
        PasteboardItem copy;
        for (const QString& type : item.types()) {
            const QByteArray data = item.dataForType(type);
            // Building from pointer and size copies the bytes, so the written items share no
            // buffer with the saved ones.
            if (!data.isNull())
                copy.setDataForType(QByteArray(data.constData(), data.size()), type);
        }
        fresh.append(copy);
    }
    writeObjects(fresh);
}

// Marks the caller's own items, which keep the mark afterwards. The mark must be set before
// restore, which copies what it finds.
void Pasteboard::restoreTransient(PasteboardItems& items)
{
    qInfo("restore transient");
    for (PasteboardItem& item : items)
        item.setStringForType(QString::fromLatin1(kTransientMark), QString::fromLatin1(kTransientType));
    restore(items);
}

void Pasteboard::restoreTransient(const PasteboardItems& items)
{
    // The local copy is not const, so the call picks the overload that marks in place, and the
    // caller's items stay unmarked.
    PasteboardItems copy = items;
    restoreTransient(copy);
}

// ---- the program's pasteboard -------------------------------------------------------------

namespace {
std::atomic<Pasteboard*> g_pasteboard{nullptr};
}

Pasteboard& generalPasteboard()
{
    if (Pasteboard* p = g_pasteboard.load())
        return *p;
    static SimPasteboard inMemory;
    return inMemory;
}

// Only the pointer is kept: the object must outlive its use here, and null returns callers to the
// in-memory pasteboard.
void setGeneralPasteboard(Pasteboard* pasteboard)
{
    g_pasteboard.store(pasteboard);
}

} // namespace pvl
