#pragma once

#include <QString>

#include <functional>

class PVLBaseEntity;

namespace pvl {
class ObjectContext;
}

// Every installation starts with a master preset ("Default") and the built-in apps
// "Global" and "Finder". Two installations that sync through a folder each bring their
// own, so the merged store would hold a second master preset and second copies of the
// built-in apps. These rows are folded into one:
//
// - master presets of the same name become one preset: the one that comes first keeps
//   its identity and takes over the triggers, apps, per-app settings, snap areas and
//   trigger settings of the others, which are then deleted;
// - built-in apps with the same bundle identifier and name become one app: it takes
//   over the others' triggers, presets (in their places of the presets' app lists) and
//   per-app settings;
// - of master presets that still differ (other names), only the first stays master; the
//   others stay enabled as additional presets (only with an order that every
//   installation shares, see below).
//
// Which row comes first must be the same on every installation, or two of them would
// each delete the other's copy: by default the smaller uniqueIdentifier; the sync
// engine orders by the time each row entered the sync folder, then by identifier.
// Nothing is saved here.
namespace PVLDuplicateDefaults {

// True when a should be kept over b (rows of one entity).
using Precedence = std::function<bool(const PVLBaseEntity* a, const PVLBaseEntity* b)>;

// The order by identifier that needs no history.
bool byIdentifier(const PVLBaseEntity* a, const PVLBaseEntity* b);

// Folds the duplicates of the context; returns the number of rows folded into others
// or no longer master. demoteOtherMasters: whether master presets of other names are
// made additional presets too (only where the precedence is shared).
int repair(pvl::ObjectContext& context, const Precedence& first = byIdentifier, bool demoteOtherMasters = false);

// The row that row is a duplicate of and gives way to (a master preset of the same
// name, a built-in app of the same identifier and name, that comes first); nullptr when
// row is none or is the one kept.
PVLBaseEntity* survivorOf(PVLBaseEntity* row, const Precedence& first = byIdentifier);

// Moves what hangs on duplicate (a Preset or an APP) to survivor, so that deleting
// duplicate takes no trigger, snap area or setting with it.
void absorb(PVLBaseEntity* duplicate, PVLBaseEntity* survivor);

} // namespace PVLDuplicateDefaults
