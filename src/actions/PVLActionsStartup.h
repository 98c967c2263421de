#pragma once

#include "actions/PVLActionTopics.h"

#include <array>
#include <functional>

class PivolanAppDelegate;
class PVLActionTopicRouter;
class PVLMouseInputLinks;

// Installs the action primitives in the program: the dispatcher slot of the start-up
// creates them as the dispatcher's `perform` (in place of the dispatcher's logging
// stand-in) and forwards start-up's action-engine calls to them; the context tracker
// gets them as the reader of the system's trackpad settings. Until the subsystems behind
// a topic are linked, a stand-in logs each operation as not available yet; until a real
// event poster is installed, posted events are logged. Call after the dispatcher's own
// installation and before the launch. `input` links the primitives to the mouse and
// trackpad input; it outlives the delegate's engines.
void PVLInstallActionEngine(PivolanAppDelegate& delegate, PVLMouseInputLinks& input);

// The routers of the engine's topics, by PVLActionTopicId.
using PVLActionTopicRouters = std::array<PVLActionTopicRouter*, kPVLActionTopicCount>;
// A subsystem built above the action engine plugs in: `add` runs each time the dispatcher
// slot makes the engine, with its topics' routers, where the subsystem adds the operations
// it answers (and finds the ones it calls, valid while the dispatcher's `perform` is that
// engine). Call after PVLInstallActionEngine and before the launch.
void PVLAddActionTopicOperations(PivolanAppDelegate& delegate, std::function<void(const PVLActionTopicRouters&)> add);
