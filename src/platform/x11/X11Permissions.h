#pragma once

#include "platform/permissions/Permissions.h"

#include <QStringList>

namespace pvl {

// The permissions of a program in an X11 session. Every X client may control other
// applications' windows and read the screen, so those answer granted. Input monitoring
// is read access to the touchpads' event devices (/dev/input/event*), which the
// "input" group gives; posting events (XTest) needs nothing. No request can grant what
// is missing: the user joins the group, as the instructions say.
class X11Permissions : public Permissions
{
public:
    // The system's folders are read below the root (tests pass a tree of their own).
    explicit X11Permissions(QString root = QStringLiteral("/"));

    bool isProcessTrusted() const override { return true; }
    bool isAccessibilityApiEnabled() const override { return true; }
    bool enableAccessibilityApi() override { return true; }
    bool canRecordScreen() const override { return true; }
    void registerForScreenRecording() override { }
    bool checkPostEventAccess() const override { return true; }
    // Every touchpad can be read; true when the machine has none.
    bool checkListenEventAccess() const override;
    bool requestPostEventAccess() override { return true; }
    bool requestListenEventAccess() override { return checkListenEventAccess(); }
    // There is no settings page for these here.
    bool openSettings(PermissionPane) override { return false; }
    QString inputMonitoringInstructions() const override;
    bool grantsControlWithoutAsking() const override { return true; }
    // The session's accessibility bus service ("org.a11y.Bus") and its "IsEnabled"
    // switch; off when the session has no such service.
    bool isAccessibilityBusEnabled() const override;
    bool enableAccessibilityBus() override;

    // The event devices of the touchpads: udev's ID_INPUT_TOUCHPAD mark, or a device
    // name that says touchpad or trackpad.
    QStringList touchpadDevices() const;

private:
    QString m_root;
};

} // namespace pvl
