#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace pvl {
class ObjectContext;
}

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
    struct Row
    {
        bool hasApp = false;      // the row belongs to at least one APP row
        QString bundleIdentifier; // of one of them; a missing one counts as empty
        bool hasAction = false;
        qint64 action = 0;
        bool hasGestureType = false;
        qint64 gestureType = 0;
        bool hasTriggerClass = false;
        qint64 triggerClass = 0;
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
    bool checkIfAnyOfTheGesturesAreUsed(const QList<qint64>& types, const QStringList& apps,
                                        bool onlyInThisApp) const;
    bool checkIfDeviceClassIsUsed(qint64 triggerClass) const;
    bool checkIfActionIsUsed(qint64 action) const;
};

using TriggerUsageCachesPtr = std::shared_ptr<const TriggerUsageCaches>;
