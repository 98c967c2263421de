#pragma once

#include <QList>
#include <QString>

class APP;
class Gesture;
namespace pvl {
class ObjectContext;
}

// Deep copies of trigger rows inside the store, and the app rows made from dropped
// application files.
namespace PVLLegacyTriggerCopy {

// A copy of the row with every attribute (a new unique identifier), in the source's
// preset, belonging to the apps, under the parent when one is given, with the next
// free order number; its attached actions are copied recursively in their order (each
// copy takes the next number). The copy gets its own key sequence with its own keys and
// its own trait, unless the source's trait is shared with other rows, in which case the
// copy shares it too. Attached files are duplicated (a file kept on disk under a new
// name), so that the source keeps its own. Nothing is saved.
Gesture* copyGesture(Gesture* source, const QList<APP*>& toApps, Gesture* parent = nullptr);

// The app row for a dropped application file: a desktop entry or an application folder
// ("….app"). Named by the file's name without its extension ('.' turned into '_'),
// identified by the entry's or the folder's identifier ("error_no_bundle_identifier"
// when it has none), in the master preset. Null for any other path. Nothing is saved.
APP* insertAppForDroppedFile(pvl::ObjectContext& context, const QString& path);
// Whether a dropped path names an application file that insertAppForDroppedFile takes.
bool isApplicationFile(const QString& path);

} // namespace PVLLegacyTriggerCopy
