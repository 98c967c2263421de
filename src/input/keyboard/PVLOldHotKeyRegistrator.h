#pragma once

#include "input/keyboard/PVLKeyboardEnvironment.h"
#include "input/keyboard/PVLOldKestrixCenter.h"

#include <QHash>

#include <functional>
#include <memory>

class Gesture;

// The keyboard tab of the legacy preferences window as the legacy path sees it: the
// selected trigger row, its outline and its shortcut recorder control.
class PVLLegacyShortcutPane
{
public:
    virtual ~PVLLegacyShortcutPane() = default;
    // The first selected keyboard trigger row; null when none is selected.
    virtual Gesture* selectedRow() const = 0;
    // Removes the selected row through the tree controller.
    virtual void removeSelectedRow() = 0;
    virtual void reloadOutline() = 0;
    // Shows a combination in the recorder control.
    virtual void showCombination(quint64 modifiers, qint64 keyCode) = 0;
    // Lets the recorder control capture combinations that are global hot keys.
    virtual void setCanCaptureGlobalHotKeys(bool can) = 0;
    // Saves the store (the delegate's save action).
    virtual void saveAction() = 0;
};

// The legacy path's registration: turns keyboard-shortcut trigger rows into system hot
// keys, for all apps and for the frontmost app, and serves the keyboard tab of the
// legacy preferences window. A combination with the function flag is registered only for
// keys that always carry that flag. Rows matched by the process name count only in
// active presets, for registering and invoking alike, so that every registered key finds
// its rows. Main thread only.
class PVLOldHotKeyRegistrator : public PVLOldHotKeyRegistration
{
public:
    static constexpr const char* kHotKeyLabel = "PVLKey";
    static constexpr qint64 kOnOffAction = 101;

    PVLOldHotKeyRegistrator(PVLOldKestrixCenter& center, PVLKeyboardEnvironment& environment);
    ~PVLOldHotKeyRegistrator() override;

    // ---- the registrator's forwarded operations
    void addHotKey(int keyCode, quint64 modifiers, bool triggerOnDown, double repeatRate, double repeatDelay,
                   bool preventRecursiveTriggers) override;
    void unregisterHotKey(int keyCode, quint64 modifiers) override;
    void deleteHotKey(Gesture* row) override;
    void registerAllHotKeys() override;
    void registerAllHotkeysForCurrentApp() override;
    void unregisterAll() override;
    void unregisterAllNotNeeded() override;

    // The registered-since flag: a hot key was registered since the last unregisterAll.
    bool registeredSince() const { return m_registeredSince; }
    // Called after the enabled box of a trigger changed, to reload key sequences.
    void setUpdateAllKeySequences(std::function<void()> update) { m_updateKeySequences = std::move(update); }

    // ---- the legacy window's keyboard tab
    void setRecorderControl(PVLLegacyShortcutPane* pane) { m_pane = pane; }
    void enableShortcut();
    void deleteShortcut();
    void setAction(qint64 tag);
    void selectionDidChange();
    // The recorder control's new combination (Cocoa flags; a negative key code clears).
    void shortcutRecorderDidChange(quint64 flags, qint64 keyCode);
    // No combination counts as taken.
    static bool isKeyCodeTaken() { return false; }

private:
    // The row's key code (after the merge rule) and plain mask; none for a key that
    // cannot be a hot key.
    struct RowKey
    {
        qint64 keyCode;
        quint64 modifiers;
    };
    std::optional<RowKey> keyOfRow(const Gesture& row) const;
    // Registers the enabled row that runs an action; with `removeOthers`, takes any
    // other row's hot key away.
    void registerRow(const Gesture& row, bool removeOthers);
    void unregisterRowsNotOnOff(const QList<Gesture*>& rows);
    // The frontmost (or previous) app's rows.
    QList<Gesture*> appRows(const QString& bundleIdentifier, const QString& appName, const QStringList& groups);

    PVLOldKestrixCenter& m_center;
    PVLKeyboardEnvironment& m_env;
    PVLLegacyShortcutPane* m_pane = nullptr;
    std::function<void()> m_updateKeySequences;
    bool m_registeredSince = false;
};
