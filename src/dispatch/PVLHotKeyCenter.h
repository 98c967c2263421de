#pragma once

#include <QString>

#include <memory>

// One of the program's own keyboard-shortcut triggers, as registered in the hot-key table.
class PVLHotKey
{
public:
    virtual ~PVLHotKey() = default;
    // Runs the hot key's trigger as if its key had gone down (YES) or up (NO); returns
    // whether it handled it.
    virtual bool invokePVLActionMTDown(bool down) = 0;
    // Whether the hot key is running its trigger right now (further up the call chain).
    virtual bool isRunning() const { return false; }
};

// What the dispatcher asks of the keyboard input: the hot-key table. All calls come on
// the main thread.
class PVLHotKeyCenter
{
public:
    virtual ~PVLHotKeyCenter() = default;

    // The program's own keyboard-shortcut trigger registered for the combination
    // (looked up with the keyboard type, then without), or null.
    virtual std::shared_ptr<PVLHotKey> hotkeyWithKeyCode(qint64 keyCode, qint64 modifiers, qint64 keyboardType) = 0;
};
