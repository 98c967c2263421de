// Triggers fired from inside the program by name: named triggers (643) and the
// activation-group triggers (654 when a group becomes true, 655 when it stops being
// true).

#include "dispatch/PVLShortcutter.h"

#include "model/Gesture.h"

namespace {

constexpr qint64 kNamedTrigger = 643;
constexpr qint64 kActivationGroupEnabled = 654;
constexpr qint64 kActivationGroupDisabled = 655;

// Fetch types of the lookup passes: 2 the frontmost app and the true activation groups,
// 1 global rows.
constexpr qint64 kAppRowsOnly = 2;
constexpr qint64 kGlobalRowsOnly = 1;

} // namespace

bool PVLShortcutter::runFirstRowNamed(qint64 gestureType, const QString& name, const PVLReply& reply)
{
    // The name is the rows' configuration (the lookup's extra string); a null name would
    // drop that clause and match every row of the type.
    const QString config = name.isNull() ? QString("") : name;
    QList<Gesture*> rows = mainFindGesturesWith({gestureType}, config, QVariant(), QString(), -1,
                                                kAppRowsOnly, false);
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
