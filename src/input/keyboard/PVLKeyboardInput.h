#pragma once

#include "input/keyboard/KestrixCenter.h"
#include "input/keyboard/PVLHotKeyRegistrator.h"
#include "input/keyboard/PVLKeyboardShortcutHandler.h"

class PVLKeyboardEnvironment;

// The keyboard input put together: the hot-key table, its registration and the shortcut
// tap, each wired to the others (the recursion guard reaches the registration, every
// rebuild clears the tap's held key, the tap follows the table with its grabs).
class PVLKeyboardInput
{
public:
    explicit PVLKeyboardInput(PVLKeyboardEnvironment& environment, pvl::EventTapChain& chain = pvl::eventTapChain())
        : center(environment), registrator(center, environment), handler(center, environment, chain)
    {
        KestrixCenter::Hooks& hooks = center.hooks();
        hooks.unregisterAll = [this] { registrator.unregisterAll(); };
        hooks.registerAllHotKeys = [this] { registrator.registerAllHotKeys(); };
        hooks.registerAllHotkeysForCurrentApp = [this] { registrator.registerAllHotkeysForCurrentApp(); };
        registrator.setTapReset([this] { handler.reset(); });
        registrator.setShortcutsUsedHandler([this](bool used) { handler.setShortcutsUsed(used); });
    }
    ~PVLKeyboardInput()
    {
        KestrixCenter::Hooks& hooks = center.hooks();
        hooks.unregisterAll = nullptr;
        hooks.registerAllHotKeys = nullptr;
        hooks.registerAllHotkeysForCurrentApp = nullptr;
    }
    PVLKeyboardInput(const PVLKeyboardInput&) = delete;
    PVLKeyboardInput& operator=(const PVLKeyboardInput&) = delete;

    KestrixCenter center;
    PVLHotKeyRegistrator registrator;
    PVLKeyboardShortcutHandler handler;
};
