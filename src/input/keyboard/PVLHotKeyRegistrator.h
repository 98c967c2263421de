#pragma once

#include "dispatch/context/PVLContextNeighbours.h"
#include "input/keyboard/KestrixCenter.h"
#include "platform/predicate/Predicate.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Gesture;
class PVLKeyboardEnvironment;
class PVLOldHotKeyRegistration;

// Fills the hot-key table from the keyboard-shortcut triggers of the store: the global
// pseudo-app's, the frontmost app's and its true activation groups' (replacing or taking
// away global ones), and the on-and-off shortcuts (action 101), which survive every
// clearing so that the program can always be switched back on. While the legacy mode is
// on, every operation goes to the legacy path instead. Main thread only.
class PVLHotKeyRegistrator : public PVLKeyboardContextInput
{
public:
    static constexpr const char* kIgnoreCapsLockKey = "PVLIgnoreCapsLockForShortcuts";
    static constexpr qint64 kOnOffAction = 101;
    // Valid virtual key codes and keyboard types; rows outside are skipped.
    static constexpr qint64 kMaxKeyCode = 0xFFFF;
    static constexpr qint64 kMaxKeyboardType = 0xFF;

    PVLHotKeyRegistrator(KestrixCenter& center, PVLKeyboardEnvironment& environment);

    void setLegacyPath(PVLOldHotKeyRegistration* legacy) { m_legacy = legacy; }
    // The tap's held-key reset (run by every rebuild) and its shortcuts-used switch.
    void setTapReset(std::function<void()> reset) { m_tapReset = std::move(reset); }
    void setShortcutsUsedHandler(std::function<void(bool)> handler) { m_shortcutsUsed = std::move(handler); }
    // The key-sequence reload (the environment's when none is set).
    void setUpdateAllKeySequences(std::function<void()> update) { m_updateKeySequences = std::move(update); }

    // The normalisation of modifier flags (caps lock counts while the defaults key says
    // so).
    static quint64 normalizedModifiers(quint64 flags, bool includeLeftRightInfo);

    // The hot key a row registers as: nothing for a row whose key code or keyboard type
    // is out of range.
    struct RowHotKey
    {
        qint64 keyCode;
        quint64 modifiers; // as stored, not yet normalised
        bool differentiateLeftRight;
        bool triggerOnDown;
        double repeatRate;
        double repeatDelay;
        bool preventRecursiveTriggers;
        qint64 keyboardType;
    };
    std::optional<RowHotKey> hotKeyForRow(const Gesture& row) const;

    std::shared_ptr<Kestrix> addHotKeyWithCode(qint64 keyCode, quint64 modifiers, bool triggerOnDown, double repeatRate,
                                               double repeatDelay, bool preventRecursiveTriggers,
                                               bool differentiateLeftRight, qint64 keyboardType);
    void unregisterHotkeyWithCode(qint64 keyCode, quint64 modifiers, bool leftRightDifferentiation,
                                  qint64 keyboardType);
    void deleteHotKey(Gesture* row);

    // ---- bulk operations
    void registerAllHotKeys() override;
    void registerAllHotkeysForCurrentApp();
    void registerDisableHotkeys();
    void unregisterAll() override;
    void unregisterAllNotNeeded() override;

    // ---- the context tracker's other calls
    void setShortcutsUsed(bool used) override;
    void updateAllKeySequences() override;

private:
    bool legacyMode() const;
    void forgetLegacyHotKeys();
    // Registers the row when it is enabled and runs an action; with `removeOthers`,
    // takes the table entry of any other row away.
    void registerRow(Gesture* row, bool removeOthers);
    const pvl::Predicate& appOwners(const QString& bundleIdentifier, const QString& appName);
    const pvl::Predicate& appOnOffRows(const QString& bundleIdentifier, const QString& appName);

    KestrixCenter& m_center;
    PVLKeyboardEnvironment& m_env;
    PVLOldHotKeyRegistration* m_legacy = nullptr;
    std::function<void()> m_tapReset;
    std::function<void(bool)> m_shortcutsUsed;
    std::function<void()> m_updateKeySequences;
    // Per-app predicates, kept for the run.
    QHash<QString, pvl::Predicate> m_appOwners;
    QHash<QString, pvl::Predicate> m_appOnOffRows;
};
