// Triggers fired from inside the program by name: named triggers (643) and the
// activation-group triggers (654 when a group becomes true, 655 when it stops being
// true).

#include "dispatch/PVLShortcutter.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "dispatch/PVLRunOrigin.h"
#include "dispatch/PVLTriggerRecords.h"
#include "model/APP.h"
#include "model/Gesture.h"
#include "platform/desktop/AppResolver.h"
#include "platform/desktop/Desktop.h"
#include "platform/store/ObjectContext.h"

#include <QUuid>

namespace {

constexpr qint64 kNamedTrigger = 643;
constexpr qint64 kActivationGroupEnabled = 654;
constexpr qint64 kActivationGroupDisabled = 655;

// Fetch types of the lookup passes: 2 the frontmost app and the true activation groups,
// 1 global rows.
constexpr qint64 kAppRowsOnly = 2;
constexpr qint64 kGlobalRowsOnly = 1;

// The rows of plug-in applications, in every preset.
const char* const kPluginApps = "customValue like 'Plugin'";

} // namespace

bool PVLShortcutter::runFirstRowNamed(qint64 gestureType, const QString& name, const PVLReply& reply)
{
    // The name is the rows' configuration (the lookup's extra string); a null name would
    // drop that clause and match every row of the type.
    const QString config = name.isNull() ? QString("") : name;
    QList<Gesture*> rows = mainFindGesturesWith({gestureType}, config, QVariant(), QString(), -1, kAppRowsOnly, false);
    if (rows.isEmpty())
        rows = mainFindGesturesWith({gestureType}, config, QVariant(), QString(), -1, kGlobalRowsOnly, false);
    if (rows.isEmpty())
        return false;
    // Sorted by order: the first row wins; the others are ignored and no menu is offered.
    performActionForGesture(rows.first(), reply);
    return true;
}

void PVLShortcutter::triggerNamedTrigger(const QString& name, const PVLReply& reply)
{
    if (m_namedTriggerDepth >= kMaxNamedTriggerDepth) {
        PVLLog("xw", "named trigger \"%1\" refused: named triggers run each other more than %2 deep", name,
               kMaxNamedTriggerDepth);
        if (reply)
            reply(QStringLiteral("error: named trigger \"%1\" not run: named triggers run each other more than %2 "
                                 "deep")
                      .arg(name)
                      .arg(kMaxNamedTriggerDepth));
        return;
    }
    struct Depth
    {
        int& depth;
        explicit Depth(int& d) : depth(++d) { }
        ~Depth() { --depth; }
    } depth(m_namedTriggerDepth);
    PVLRunOriginScope origin(PVLRunOrigin::NamedTrigger);
    if (!runFirstRowNamed(kNamedTrigger, name, reply) && reply)
        reply(QVariant());
}

void PVLShortcutter::triggerConditionalActivationGroupEnabled(const QString& identifier)
{
    runFirstRowNamed(kActivationGroupEnabled, identifier, {});
}

void PVLShortcutter::triggerConditionalActivationGroupDisabled(const QString& identifier)
{
    runFirstRowNamed(kActivationGroupDisabled, identifier, {});
}

// ---- plug-in applications ---------------------------------------------------------------

void PVLShortcutter::launchStartupApps()
{
    PivolanAppDelegate::runOnMainQueueWithoutDeadlocking([this] {
        pvl::ObjectContext* store = context();
        if (!store)
            return;
        QString error;
        const QList<APP*> apps =
            store->fetch<APP>(pvl::FetchRequest(APP::entityName(), pvl::Predicate::fromFormat(kPluginApps)), &error);
        for (const APP* app : apps) {
            // A startup application chosen in the legacy window keeps its file's path.
            const QString identifier = pvl::AppResolver::launchIdentifier(app->bundleIdentifier());
            if (identifier.isEmpty() || !pvl::desktop().launchApplicationWithIdentifier(identifier))
                PVLLog("xw", "could not launch the plug-in application %1", app->bundleIdentifier());
        }
    });
}

// ---- copies of rows ------------------------------------------------------------------------

QVariantMap PVLShortcutter::dictionaryFromGesture(Gesture* row)
{
    return m_triggerRecords && row ? m_triggerRecords->convertGestureToJSON(row) : QVariantMap();
}

Gesture* PVLShortcutter::gestureFromDictionary(const QVariantMap& record, Preset* preset, APP* app)
{
    return m_triggerRecords ? m_triggerRecords->importTrigger(record, preset, app) : nullptr;
}

Gesture* PVLShortcutter::createCopyOfGestureWithNewUUID(Gesture* row)
{
    const QVariantMap record = dictionaryFromGesture(row);
    if (record.isEmpty())
        return nullptr;
    Gesture* copy = gestureFromDictionary(record, row->belongsToPreset(), row->gestures().value(0));
    if (!copy)
        return nullptr;
    // The record carries the row's own identifier; the copy is another trigger.
    copy->setUniqueIdentifier(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    copy->setParent(row->parent());
    return copy;
}
