#pragma once

#include "input/keyboard/KestrixCenter.h"
#include "input/keyboard/PVLHotKeyRegistrator.h"
#include "input/keyboard/PVLKeySequenceRecognizer.h"
#include "input/keyboard/PVLKeyboardShortcutHandler.h"
#include "input/keyboard/PVLOldHotKeyRegistrator.h"
#include "input/keyboard/PVLOldKestrixCenter.h"

class PVLKeyboardEnvironment;

// The keyboard input put together: the hot-key table, its registration and the shortcut
// tap, each wired to the others (the recursion guard reaches the registration, every
// rebuild clears the tap's held key, the tap follows the table with its grabs); the
// key-sequence recogniser fed by the tap; and the legacy system hot keys, to which the
// registration forwards while the legacy mode is on.
class PVLKeyboardInput
{
public:
    explicit PVLKeyboardInput(PVLKeyboardEnvironment& environment, pvl::EventTapChain& chain = pvl::eventTapChain(),
                              pvl::SystemHotKeys& systemHotKeys = pvl::systemHotKeys())
        : center(environment),
          registrator(center, environment),
          handler(center, environment, chain),
          recognizer(environment),
          oldCenter(environment, systemHotKeys),
          oldRegistrator(oldCenter, environment)
    {
        KestrixCenter::Hooks& hooks = center.hooks();
        hooks.unregisterAll = [this] { registrator.unregisterAll(); };
        hooks.registerAllHotKeys = [this] { registrator.registerAllHotKeys(); };
        hooks.registerAllHotkeysForCurrentApp = [this] { registrator.registerAllHotkeysForCurrentApp(); };
        registrator.setTapReset([this] { handler.reset(); });
        registrator.setShortcutsUsedHandler([this](bool used) { handler.setShortcutsUsed(used); });
        registrator.setLegacyPath(&oldRegistrator);
        registrator.setUpdateAllKeySequences([this] { recognizer.updateAll(); });
        oldRegistrator.setUpdateAllKeySequences([this] { recognizer.updateAll(); });
        handler.setKeySequenceFeed([this](const pvl::TapEvent& event) { recognizer.addKey(event); });
        recognizer.setLastUsedKeyboardType([this] { return handler.lastUsedKeyboardType(); });
        recognizer.setKeySequencesSwitch([this](bool used) {
            if (used)
                handler.activateKeySequences();
            else
                handler.disableKeySequences();
        });
    }
    ~PVLKeyboardInput()
    {
        KestrixCenter::Hooks& hooks = center.hooks();
        hooks.unregisterAll = nullptr;
        hooks.registerAllHotKeys = nullptr;
        hooks.registerAllHotkeysForCurrentApp = nullptr;
        registrator.setLegacyPath(nullptr);
    }
    PVLKeyboardInput(const PVLKeyboardInput&) = delete;
    PVLKeyboardInput& operator=(const PVLKeyboardInput&) = delete;

    // The program's keyboard input while its engine runs (main thread); null without
    // one. The preferences' recorders and keyboard form reach the handler and the
    // hot-key table through it.
    static PVLKeyboardInput* shared() { return sharedSlot(); }
    static void setShared(PVLKeyboardInput* input) { sharedSlot() = input; }

    KestrixCenter center;
    PVLHotKeyRegistrator registrator;
    PVLKeyboardShortcutHandler handler;
    PVLKeySequenceRecognizer recognizer;
    PVLOldKestrixCenter oldCenter;
    PVLOldHotKeyRegistrator oldRegistrator;

private:
    static PVLKeyboardInput*& sharedSlot()
    {
        static PVLKeyboardInput* input = nullptr;
        return input;
    }
};
