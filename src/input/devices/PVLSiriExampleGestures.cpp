/*
 * Builds a ready-made set of remote triggers as Gesture rows in a store context, in table order,
 * and saves them together once the last is made. The id source, the preset source and the tree
 * controller are passed in as functions, and each may be empty.
 */
#include "input/devices/PVLSiriExampleGestures.h"

#include "app/PVLLog.h"
#include "model/APP.h"
#include "model/Gesture.h"
#include "model/Preset.h"
#include "platform/store/ObjectContext.h"

namespace {

constexpr qint64 kSiriRemote = 8;

// Trigger type and action, in the order the rows are added; 202 is a separator row.
constexpr std::pair<qint64, qint64> kExampleRows[] = {
    {327, 26}, {328, 27}, {329, 28},  {330, 29}, {202, 29},  {323, 23},
    {320, 24}, {321, 25}, {325, 123}, {202, 29}, {337, 166},
};

} // namespace

// Inserts one row but does not save it; that is the caller's part. Without an id source the order
// is 0, and without a preset source the row has no preset.
Gesture* PVLSiriExampleGestures::addSiriRemoteGestureWithType(qint64 type, qint64 action, pvl::ObjectContext& context,
                                                              const TreeController& treeController,
                                                              const QList<APP*>& apps, const Neighbours& neighbours)
{
    Gesture* row = context.insert<Gesture>();
    row->setShortcut(QString());
    row->setIsTouchpad(kSiriRemote);
    row->setOrder(neighbours.nextGestureID ? neighbours.nextGestureID(context) : 0);
    row->setGestureType(type);
    row->setAction(action);
    row->setBelongsToPreset(neighbours.masterPreset ? neighbours.masterPreset() : nullptr);
    // The controller gets the row with its type, action and preset set, but before its apps and
    // parent.
    if (treeController)
        treeController(row);
    row->setGestures(apps);
    row->setParent(nullptr);
    return row;
}

bool PVLSiriExampleGestures::addExampleGesturesToContext(pvl::ObjectContext& context,
                                                         const TreeController& treeController, const QList<APP*>& apps,
                                                         const Neighbours& neighbours)
{
    Gesture* last = nullptr;
    for (const auto& [type, action] : kExampleRows)
        last = addSiriRemoteGestureWithType(type, action, context, treeController, apps, neighbours);
    // The table is never empty, so last is set. It is the row of trigger 337 with action 166, so a
    // new row added at the end of the table would take this description.
    last->setDesc(QStringLiteral("Activate Mouse Control by holding Menu"));
    QString error;
    if (!context.save(&error)) {
        PVLLog("SiriRemote", "could not save the example configuration: %1", error);
        return false;
    }
    return true;
}
