#pragma once

#include "platform/permissions/Permissions.h"

#include <QList>

#include <mutex>

namespace pvl {

// Permissions held in memory. Tests grant and revoke them and read back what the program
// asked for (settings pages opened, requests made). Nothing is granted at first; a
// request for input monitoring answers with what the test granted.
class SimPermissions : public Permissions
{
public:
    // ---- Permissions
    bool isProcessTrusted() const override;
    bool isAccessibilityApiEnabled() const override;
    bool enableAccessibilityApi() override;
    bool canRecordScreen() const override;
    void registerForScreenRecording() override;
    bool checkPostEventAccess() const override;
    bool checkListenEventAccess() const override;
    bool requestPostEventAccess() override;
    bool requestListenEventAccess() override;
    bool openSettings(PermissionPane pane) override;
    bool grantsControlWithoutAsking() const override;
    bool isAccessibilityBusEnabled() const override;
    bool enableAccessibilityBus() override;

    // ---- driving the simulation
    // Changing the trust posts the accessibility notification on the distributed centre,
    // as the desktop does.
    void setProcessTrusted(bool trusted);
    void setAccessibilityApiEnabled(bool enabled);
    void setCanRecordScreen(bool can);
    void setPostEventAccess(bool granted);
    void setListenEventAccess(bool granted);
    // A desktop without permission pages (as X11 is), with its accessibility bus on or off.
    void setGrantsControlWithoutAsking(bool grants);
    void setAccessibilityBusEnabled(bool enabled);
    // false: turning the bus on fails (a session without the accessibility service).
    void setAccessibilityBusSwitchable(bool switchable);

    QList<PermissionPane> settingsOpened() const;
    int screenRecordingRegistrations() const;
    int postEventAccessRequests() const;
    int listenEventAccessRequests() const;

private:
    // Reads or writes a field under the lock.
    template <typename T> T read(const T& field) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return field;
    }
    template <typename T> void write(T& field, const T& value)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        field = value;
    }
    // Counts one request and answers with the access granted.
    bool request(int& counter, const bool& granted);

    mutable std::mutex m_mutex;
    bool m_trusted = false;
    bool m_apiEnabled = false;
    bool m_canRecordScreen = false;
    bool m_postAccess = false;
    bool m_listenAccess = false;
    bool m_grantsWithoutAsking = false;
    bool m_busEnabled = true;
    bool m_busSwitchable = true;
    QList<PermissionPane> m_settingsOpened;
    int m_screenRecordingRegistrations = 0;
    int m_postRequests = 0;
    int m_listenRequests = 0;
};

} // namespace pvl
