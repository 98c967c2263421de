#pragma once

#include "platform/desktop/SystemControls.h"

#include <QDBusConnection>

namespace pvl {

class X11Connection;

// The system controls of a Linux desktop session:
// - the trash is the desktop's shared home trash (files and their records);
// - locking is systemd-logind's Lock of the program's own session (the session of its
//   process) on the system bus, and the lock state that session's LockedHint;
// - the display sleeps and wakes through the X server's DPMS extension, where the
//   server has it;
// - an application comes to the front by activating its windows (its focused one only
//   when asked), the application switcher is the desktop's Alt+Tab, and a file opens
//   with an application through its desktop entry ("gio launch");
// - X delivers keys only to the focused window: keys for a background application are
//   refused (the caller records them); there is no table of system shortcuts, no
//   file-manager selection, no colour adaptation and no Bluetooth MIDI window.
// Without an X connection (null) the display does not sleep.
class LinuxSystemControls : public SystemControls
{
public:
    LinuxSystemControls(X11Connection* x, const QDBusConnection& systemBus = QDBusConnection::systemBus());

    bool lockSession() override;
    std::optional<bool> sessionLocked() const override;
    bool setDisplaySleeping(bool sleep) override;
    bool emptyTrash() override;
    bool openFileWithApplication(const QString& path, const QString& application) override;
    int applicationSwitcherModifierKey() const override { return 58; }
    bool activateApplication(qint64 pid, bool frontWindowOnly) override;

    // The desktop entry file of an application given by its desktop-entry id or window
    // class (case ignored; ".desktop" and ".app" endings dropped); empty when there is
    // none.
    static QString desktopEntryFor(const QString& application);

private:
    QString ownSessionPath() const;

    X11Connection* m_x;
    QDBusConnection m_system;
};

} // namespace pvl
