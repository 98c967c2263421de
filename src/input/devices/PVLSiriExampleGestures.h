#pragma once

#include <QList>

#include <functional>

class APP;
class Gesture;
class Preset;
namespace pvl {
class ObjectContext;
}

// The example configuration of the remote: eleven trigger rows the preferences windows
// add for the selected app on request.
class PVLSiriExampleGestures
{
public:
    // What the rows are made with: the next trigger id, the master preset, and the
    // tree controller the new rows are shown in (empty: none).
    struct Neighbours
    {
        std::function<int(pvl::ObjectContext&)> nextGestureID;
        std::function<Preset*()> masterPreset;
    };
    using TreeController = std::function<void(Gesture*)>;

    static Gesture* addSiriRemoteGestureWithType(qint64 type, qint64 action, pvl::ObjectContext& context,
                                                 const TreeController& treeController, const QList<APP*>& apps,
                                                 const Neighbours& neighbours);
    // Adds the rows and saves; a failed save is logged. NO when the save failed.
    static bool addExampleGesturesToContext(pvl::ObjectContext& context, const TreeController& treeController,
                                            const QList<APP*>& apps, const Neighbours& neighbours);
};
