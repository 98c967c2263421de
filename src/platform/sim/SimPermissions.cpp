#include "platform/sim/SimPermissions.h"

#include "platform/core/DistributedNotificationCenter.h"

namespace pvl {

bool SimPermissions::isProcessTrusted() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_trusted;
}

bool SimPermissions::isAccessibilityApiEnabled() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_apiEnabled;
}

bool SimPermissions::enableAccessibilityApi()
{
    setAccessibilityApiEnabled(true);
    return true;
}

bool SimPermissions::canRecordScreen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_canRecordScreen;
}

void SimPermissions::registerForScreenRecording()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_screenRecordingRegistrations;
}

bool SimPermissions::checkPostEventAccess() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_postAccess;
}

bool SimPermissions::checkListenEventAccess() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_listenAccess;
}

bool SimPermissions::requestPostEventAccess()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_postRequests;
    return m_postAccess;
}

bool SimPermissions::requestListenEventAccess()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_listenRequests;
    return m_listenAccess;
}

bool SimPermissions::openSettings(PermissionPane pane)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_settingsOpened.append(pane);
    return true;
}

void SimPermissions::setProcessTrusted(bool trusted)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_trusted == trusted)
            return;
        m_trusted = trusted;
    }
    const QString name = QString::fromLatin1(kAccessibilityChangedNotification);
    DistributedNotificationCenter::shared().post(name, name);
}

void SimPermissions::setAccessibilityApiEnabled(bool enabled)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_apiEnabled = enabled;
}

void SimPermissions::setCanRecordScreen(bool can)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_canRecordScreen = can;
}

void SimPermissions::setPostEventAccess(bool granted)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_postAccess = granted;
}

void SimPermissions::setListenEventAccess(bool granted)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listenAccess = granted;
}

QList<PermissionPane> SimPermissions::settingsOpened() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_settingsOpened;
}

int SimPermissions::screenRecordingRegistrations() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_screenRecordingRegistrations;
}

int SimPermissions::postEventAccessRequests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_postRequests;
}

int SimPermissions::listenEventAccessRequests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_listenRequests;
}

} // namespace pvl
