#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

#include <memory>
#include <utility>
#include <vector>

class Gesture;

namespace pvl {
class ManagedObject;
class ObjectContext;
struct SaveChanges;
} // namespace pvl

// What the trigger rows of the active presets use, summarised so that recognisers can
// decide on any thread, with dictionary lookups only, whether an input is worth
// recognising. An instance is built once per rebuild and never changed afterwards; the
// application delegate publishes it as an immutable snapshot (see PivolanAppDelegate),
// so a reader always sees one complete summary.
class TriggerUsageCaches
{
public:
    // trigger type -> action number (0 and a missing action are kept as 1, so every
    // entry is non-zero)
    using TypeToAction = QHash<qint64, qint64>;

    // Per bundle identifier of an APP row (an app, the global pseudo-app "PV.G" or an
    // activation group): the trigger types it uses and their action numbers.
    QHash<QString, TypeToAction> appsGestures;
    // Every trigger type used by any row.
    TypeToAction allUsedGestureIDS;
    // Every action number used by a trigger row.
    QSet<qint64> allUsedActionIDS;
    // Every trigger class in use; key-sequence rows count as class 13.
    QSet<qint64> allUsedDeviceClasses;

    // One trigger row as the summary reads it; optional values are absent when the row
    // does not hold them.
    // (The flags come last, so that they share one word: the builder keeps a row for
    // every trigger.)
    struct Row
    {
        QString bundleIdentifier; // of one of them; a missing one counts as empty
        qint64 action = 0;
        qint64 gestureType = 0;
        qint64 triggerClass = 0;
        bool hasApp = false; // the row belongs to at least one APP row
        bool hasAction = false;
        bool hasGestureType = false;
        bool hasTriggerClass = false;
        bool isKeySequence = false; // has a key sequence and a negative key code
    };
    // Adds one row; a row without an APP row is ignored entirely.
    void addRow(const Row& row);
    // The summary of every trigger row of the active presets in the context (main thread).
    static std::shared_ptr<const TriggerUsageCaches> fromStore(pvl::ObjectContext& context);

    // Whether type is used by one of apps (or, unless onlyInThisApp, globally); with no
    // app list, whether any row uses it (never with onlyInThisApp).
    bool checkIfGestureIsUsed(qint64 type, const QStringList& apps, bool onlyInThisApp) const;
    // The same for any of several types.
    bool checkIfAnyOfTheGesturesAreUsed(const QList<qint64>& types, const QStringList& apps, bool onlyInThisApp) const;
    bool checkIfDeviceClassIsUsed(qint64 triggerClass) const;
    bool checkIfActionIsUsed(qint64 action) const;
};

using TriggerUsageCachesPtr = std::shared_ptr<const TriggerUsageCaches>;

// Keeps the summary of one context in line with its saves without reading the whole
// store again: each save observed names the objects it wrote, and only the trigger rows
// those touch (the rows themselves, the rows of a changed app or preset, the row of a
// changed key sequence) are taken out of the summary and put back with their current
// values. Every entry remembers which rows make it, so an entry goes only with its last
// row, and where rows disagree on a value the newest row (highest object id) gives it,
// as in a full rebuild. Main thread only (the thread of the context).
class TriggerUsageCachesBuilder
{
public:
    // The summary of every trigger row of the active presets, from scratch; forgets
    // the saves noted so far.
    TriggerUsageCachesPtr rebuild(pvl::ObjectContext& context);
    // Notes the objects one save wrote (called by a save observer).
    void noteSave(const pvl::SaveChanges& changes);
    // The summary after the saves noted since the last rebuild or update. Without a
    // rebuild before, it is empty.
    TriggerUsageCachesPtr update();
    TriggerUsageCachesPtr current() const { return m_current; }

private:
    using Row = TriggerUsageCaches::Row;
    // The rows behind one entry and their values, sorted by object id (the last one is
    // the newest, whose value the entry shows).
    using Owners = std::vector<std::pair<qint64, qint64>>;
    struct Touched;

    static std::optional<Row> rowOf(const Gesture& gesture);
    // touched collects the entries to settle; a rebuild passes none and settles all.
    void add(qint64 id, const Row& row, Touched* touched);
    void remove(qint64 id, const Row& row, Touched& touched);
    TriggerUsageCachesPtr publish(const Touched& touched);

    QHash<qint64, Row> m_rows; // the rows counted, by object id
    QHash<QString, int> m_appRows; // app -> rows counted for it
    QHash<QString, QHash<qint64, Owners>> m_appTypes; // app -> type -> rows
    QHash<qint64, Owners> m_types; // type -> rows
    QHash<qint64, int> m_actions; // action -> rows
    QHash<qint64, int> m_classes; // class -> rows
    QSet<pvl::ManagedObject*> m_pending; // written by saves not yet applied
    // What the counted rows read of their apps and presets, by object id: an app or preset
    // written with these unchanged leaves its rows as they are.
    QHash<qint64, QString> m_appIdentifiers;
    QHash<qint64, bool> m_presetsOn;
    TriggerUsageCachesPtr m_current{std::make_shared<const TriggerUsageCaches>()};
};
