#pragma once

#include "input/keyboard/PVLKeyboardPredicates.h"
#include "input/keyboard/PVLOldKestrix.h"
#include "platform/events/SystemHotKeys.h"

#include <QHash>
#include <QList>

#include <functional>
#include <memory>

class PVLKeyboardEnvironment;

// The legacy path's centre: registers hot keys with the desktop's system hot keys under
// numbers of its own and hands their presses and releases to them. Main thread only.
class PVLOldKestrixCenter
{
public:
    // What the hot keys call for the recursion guard: the legacy registration.
    struct Hooks
    {
        std::function<void()> unregisterAll;
        std::function<void()> registerAllHotKeys;
    };

    explicit PVLOldKestrixCenter(PVLKeyboardEnvironment& environment,
                                 pvl::SystemHotKeys& hotKeys = pvl::systemHotKeys());
    ~PVLOldKestrixCenter();
    PVLOldKestrixCenter(const PVLOldKestrixCenter&) = delete;
    PVLOldKestrixCenter& operator=(const PVLOldKestrixCenter&) = delete;

    PVLKeyboardEnvironment& environment() const { return m_env; }
    Hooks& hooks() { return m_hooks; }
    // The rows the hot keys run, kept between presses.
    PVLKeyboardPredicates::RowCache& rows() { return m_rows; }

    // Registers the hot key under the next number (unregistering it first when it is
    // registered); an invalid combination registers nothing and answers YES. Answers
    // whether the desktop accepted it.
    bool registerHotKey(const std::shared_ptr<PVLOldKestrix>& hotKey);
    void unregisterHotKey(const std::shared_ptr<PVLOldKestrix>& hotKey);
    // The first registered hot key with the key code and the plain mask of the flags.
    void unregisterHotKeyWithKeyCode(qint64 keyCode, quint64 modifiers);
    QList<std::shared_ptr<PVLOldKestrix>> allHotKeys() const;
    bool eventHandlerInstalled() const { return m_eventHandlerInstalled; }

    // A press or release the desktop reported for a registered number.
    void hotKeyEventHandler(quint32 id, pvl::SystemHotKeys::Kind kind);

    // Expires with the centre: delayed work of the hot keys checks it.
    std::weak_ptr<void> lifetime() const { return m_lifetime; }

private:
    PVLKeyboardEnvironment& m_env;
    pvl::SystemHotKeys& m_system;
    Hooks m_hooks;
    PVLKeyboardPredicates::RowCache m_rows;
    // Registered with the desktop, by number.
    QHash<quint32, std::shared_ptr<PVLOldKestrix>> m_hotKeys;
    quint32 m_nextID = 1;
    bool m_eventHandlerInstalled = false;
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};
