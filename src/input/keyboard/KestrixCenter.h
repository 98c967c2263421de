#pragma once

#include "dispatch/PVLHotKeyCenter.h"
#include "input/keyboard/Kestrix.h"
#include "input/keyboard/PVLKeyboardPredicates.h"

#include <QHash>
#include <QList>

#include <functional>
#include <memory>
#include <mutex>

class PVLKeyboardEnvironment;

// The hot-key table: every key combination the keyboard tap swallows, keyed by
// key code × 100000000 + modifier mask + keyboard type × 1234; a lookup falls back to
// keyboard type 0 (the hot keys for every keyboard). The table owns its hot keys.
class KestrixCenter : public PVLHotKeyCenter
{
public:
    // What the hot keys call beyond the environment: the registration (for the
    // recursion guard), the tap's last keyboard type and its repeat hook.
    struct Hooks
    {
        std::function<void()> unregisterAll;
        std::function<void()> registerAllHotKeys;
        std::function<void()> registerAllHotkeysForCurrentApp;
        std::function<qint64()> lastUsedKeyboardType;
        std::function<void()> startRepeatStopBlock;
        // The table's entries changed (the tap follows them with its grabs).
        std::function<void()> changed;
    };

    explicit KestrixCenter(PVLKeyboardEnvironment& environment);
    ~KestrixCenter() override;

    // The entry of a key code, modifiers and keyboard type. The keys that always carry fn
    // (the arrows, the function keys, ...) have it in their rows, which the start adds to
    // older ones, but no key event of this desktop carries it: their entries leave it out,
    // so that a stored row and the pressed key meet.
    static qint64 tableKey(qint64 keyCode, quint64 modifiers, qint64 keyboardType);

    // The program's table: the one made last that still exists (null without one).
    static KestrixCenter* current();

    PVLKeyboardEnvironment& environment() const { return m_env; }
    Hooks& hooks() { return m_hooks; }
    // The rows the hot keys run, kept between presses.
    PVLKeyboardPredicates::RowCache& rows() { return m_rows; }

    // Enters the hot key under its table key (replacing one there); a combination with a
    // negative key code is left out. Answers YES either way.
    bool registerHotKey(const std::shared_ptr<Kestrix>& hotKey);
    std::shared_ptr<Kestrix> hotkeyWithKeyCodeAndModifiersAndKeyboardType(qint64 keyCode, qint64 modifiers,
                                                                          qint64 keyboardType) const;
    std::shared_ptr<PVLHotKey> hotkeyWithKeyCode(qint64 keyCode, qint64 modifiers, qint64 keyboardType) override
    {
        return hotkeyWithKeyCodeAndModifiersAndKeyboardType(keyCode, modifiers, keyboardType);
    }
    void unregisterHotKeyWithKeyCode(qint64 keyCode, qint64 modifiers, qint64 keyboardType);
    void resetHotkeys();
    void stopAllRepeats();
    QList<std::shared_ptr<Kestrix>> allHotKeys() const;
    qsizetype count() const { return m_hotKeys.size(); }
    // Changes between beginUpdate() and the matching endUpdate() are announced once, at
    // the end (a rebuild enters hundreds of hot keys).
    void beginUpdate() { ++m_updateDepth; }
    void endUpdate();
    class UpdateScope
    {
    public:
        explicit UpdateScope(KestrixCenter& center) : m_center(center) { m_center.beginUpdate(); }
        ~UpdateScope() { m_center.endUpdate(); }
        UpdateScope(const UpdateScope&) = delete;
        UpdateScope& operator=(const UpdateScope&) = delete;

    private:
        KestrixCenter& m_center;
    };
    // Expires with the table: delayed work of the hot keys checks it.
    std::weak_ptr<void> lifetime() const { return m_lifetime; }

private:
    void notifyChanged();

    PVLKeyboardEnvironment& m_env;
    Hooks m_hooks;
    PVLKeyboardPredicates::RowCache m_rows;
    std::mutex m_lock;
    QHash<qint64, std::shared_ptr<Kestrix>> m_hotKeys;
    int m_updateDepth = 0;
    bool m_changedInUpdate = false;
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};
