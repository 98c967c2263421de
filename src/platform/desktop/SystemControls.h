#pragma once

#include "platform/events/SyntheticEvent.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>

namespace pvl {

// One numbered system shortcut of the desktop (moving between workspaces, zoom, look-up)
// with its enabled state and the key that fires it.
struct SymbolicHotKey
{
    bool enabled = false;
    // The key's character; 0xFFFF for none.
    quint16 character = 0xFFFF;
    // The virtual key code and the modifier flag bits (PVLModifierFlags).
    quint16 keyCode = 0;
    quint64 modifiers = 0;
    bool operator==(const SymbolicHotKey&) const = default;
};

// One item the file manager shows selected.
struct FileManagerItem
{
    QString path; // empty when the item has no place in the file system
    bool folder = false;
};

// The system controls that the system actions drive and that have no place in the
// desktop or the system services: the table of system shortcuts, the session's lock,
// the display's power, the trash, keys for one application, the colour-tinting of the
// display, the Bluetooth MIDI peripheral list. A facility the system lacks answers false
// or nothing, and the caller logs that it is not available on this system.
class SystemControls
{
public:
    virtual ~SystemControls() = default;

    // ---- system shortcuts: nothing / false where the system keeps no such table
    virtual std::optional<SymbolicHotKey> symbolicHotKey(int number) const { return std::nullopt; }
    virtual bool setSymbolicHotKey(int number, const SymbolicHotKey& value) { return false; }

    // ---- session and display
    // Locks the program's own login session.
    virtual bool lockSession() { return false; }
    // Whether the program's session is locked now; nothing when that cannot be found out.
    virtual std::optional<bool> sessionLocked() const { return std::nullopt; }
    // Puts the display to sleep or wakes it; false without a way to do it.
    virtual bool setDisplaySleeping(bool sleep) { return false; }
    // The display's colour adaptation to the ambient light; nothing where there is none.
    virtual std::optional<bool> trueToneEnabled() const { return std::nullopt; }
    virtual bool setTrueToneEnabled(bool on) { return false; }

    // ---- files
    // Removes every item of the user's trash; false when it could not be emptied.
    virtual bool emptyTrash() { return false; }
    // The file manager's selected items, in its order; nothing where the file manager
    // cannot be asked.
    virtual std::optional<QList<FileManagerItem>> fileManagerSelection() const { return std::nullopt; }
    // The folder the file manager's front window shows; empty without one.
    virtual QString fileManagerFrontFolder() const { return {}; }
    // Opens the file or folder with the application of this name (or desktop-entry id);
    // false when there is no such application or it could not be started.
    virtual bool openFileWithApplication(const QString& path, const QString& application) { return false; }

    // ---- applications
    // The key that, held with Tab, runs the desktop's application switcher (55 command
    // or 58 option).
    virtual int applicationSwitcherModifierKey() const { return 55; }
    // Hands a key event to the application with this pid without bringing it to the
    // front; false where the system delivers keys only to the focused window.
    virtual bool postKeyToApplication(qint64 pid, const SyntheticEvent& event) { return false; }
    // Brings the application to the front (its front window only when frontWindowOnly).
    virtual bool activateApplication(qint64 pid, bool frontWindowOnly) { return false; }

    // ---- Bluetooth MIDI peripherals
    // Opens the system's window for connecting Bluetooth MIDI peripherals; false where
    // there is none.
    virtual bool showBluetoothMidiWindow() { return false; }
    virtual void hideBluetoothMidiWindow() { }
    // The names of the peripherals the window lists now, in its order.
    virtual QStringList bluetoothMidiPeripherals() const { return {}; }
    // Connects the listed peripheral at this position.
    virtual bool connectBluetoothMidiPeripheral(int index) { return false; }
};

// The controls the program uses (never null: one without any facility until the
// application installs another); tests install their own.
SystemControls& systemControls();
void setSystemControls(SystemControls* controls);

// Empties the trash folder of the desktop's shared trash layout: every item in
// "files" and its record in "info" (folders with their contents); false when an item
// could not be removed. A missing trash folder is an empty trash.
bool emptyTrashFolder(const QString& trashFolder);
// The user's home trash: "Trash" in the data folder ($XDG_DATA_HOME, else
// ~/.local/share).
QString homeTrashFolder();

// Controls kept in memory: a table of system shortcuts tests fill, a lock state, a
// display, a peripheral list; every call is recorded ("setSymbolicHotKey 79 ...",
// "lockSession", "displaySleeping YES", "emptyTrash", "key 12 down to 42",
// "activate 42 front", "midi window", "midi connect 1", "midi hide").
class SimSystemControls : public SystemControls
{
public:
    std::optional<SymbolicHotKey> symbolicHotKey(int number) const override;
    bool setSymbolicHotKey(int number, const SymbolicHotKey& value) override;
    bool lockSession() override;
    std::optional<bool> sessionLocked() const override;
    bool setDisplaySleeping(bool sleep) override;
    std::optional<bool> trueToneEnabled() const override;
    bool setTrueToneEnabled(bool on) override;
    bool emptyTrash() override;
    std::optional<QList<FileManagerItem>> fileManagerSelection() const override;
    QString fileManagerFrontFolder() const override;
    bool openFileWithApplication(const QString& path, const QString& application) override;
    bool postKeyToApplication(qint64 pid, const SyntheticEvent& event) override;
    bool activateApplication(qint64 pid, bool frontWindowOnly) override;
    bool showBluetoothMidiWindow() override;
    void hideBluetoothMidiWindow() override;
    QStringList bluetoothMidiPeripherals() const override;
    bool connectBluetoothMidiPeripheral(int index) override;

    // ---- driving
    // Puts a shortcut in the table (the table starts empty: no such shortcut).
    void defineSymbolicHotKey(int number, const SymbolicHotKey& value);
    // Nothing: the lock state cannot be found out.
    void setSessionLocked(std::optional<bool> locked);
    void setTrueTone(std::optional<bool> enabled);
    // The peripherals listed from now on; nothing: no MIDI window on this system.
    void setBluetoothMidiPeripherals(std::optional<QStringList> names);
    // The file manager's selection and front folder (nothing: no file manager).
    void setFileManager(std::optional<QList<FileManagerItem>> selection, const QString& frontFolder);
    // Called for each activation (the simulated desktop changes its frontmost app).
    void setActivationHandler(std::function<bool(qint64 pid)> handler);
    // Keys for a single app are refused (as on a system without per-app delivery).
    void setPerAppKeysAvailable(bool available);
    QStringList takeCalls();

private:
    void record(const QString& call) const;
    mutable std::mutex m_mutex;
    mutable QStringList m_calls;
    QHash<int, SymbolicHotKey> m_hotKeys;
    std::optional<bool> m_locked = false;
    bool m_displayAsleep = false;
    std::optional<bool> m_trueTone;
    std::optional<QStringList> m_peripherals;
    std::optional<QList<FileManagerItem>> m_selection;
    QString m_frontFolder;
    std::function<bool(qint64)> m_activation;
    bool m_perAppKeys = true;
};

} // namespace pvl
