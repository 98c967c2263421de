/*
 * Answers permission questions from flags in memory and logs the requests made. Queries and most
 * setters go through the locking read and write helpers, so a method that already holds m_mutex
 * must not call them. Requests only count and report: they never change a grant, which takes a
 * call to a setter. Changing the process trust also posts a distributed notification.
 */
#include "platform/sim/SimPermissions.h"

#include "platform/core/DistributedNotificationCenter.h"

namespace pvl {

bool SimPermissions::isProcessTrusted() const
{
    return read(m_trusted);
}

bool SimPermissions::isAccessibilityApiEnabled() const
{
    return read(m_apiEnabled);
}

bool SimPermissions::enableAccessibilityApi()
{
    // Unlike the bus, the API can always be turned on, so this cannot fail.
    setAccessibilityApiEnabled(true);
    return true;
}

bool SimPermissions::canRecordScreen() const
{
    return read(m_canRecordScreen);
}

void SimPermissions::registerForScreenRecording()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_screenRecordingRegistrations;
}

bool SimPermissions::checkPostEventAccess() const
{
    return read(m_postAccess);
}

bool SimPermissions::checkListenEventAccess() const
{
    return read(m_listenAccess);
}

// The flag comes in by reference so that it is read here, under the same lock as the count.
// Passing it by value would read it in the caller, before the lock is taken.
bool SimPermissions::request(int& counter, const bool& granted)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++counter;
    return granted;
}

bool SimPermissions::requestPostEventAccess()
{
    return request(m_postRequests, m_postAccess);
}

bool SimPermissions::requestListenEventAccess()
{
    return request(m_listenRequests, m_listenAccess);
}

bool SimPermissions::openSettings(PermissionPane pane)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_settingsOpened.append(pane);
    return true;
}

bool SimPermissions::grantsControlWithoutAsking() const
{
    return read(m_grantsWithoutAsking);
}

bool SimPermissions::isAccessibilityBusEnabled() const
{
    return read(m_busEnabled);
}

bool SimPermissions::enableAccessibilityBus()
{
    // When switching is disallowed the answer is false even if the bus is already on, and its
    // state stays as it was.
    if (!read(m_busSwitchable))
        return false;
    setAccessibilityBusEnabled(true);
    return true;
}

void SimPermissions::setAccessibilityBusSwitchable(bool switchable)
{
    write(m_busSwitchable, switchable);
}

void SimPermissions::setGrantsControlWithoutAsking(bool grants)
{
    write(m_grantsWithoutAsking, grants);
}

void SimPermissions::setAccessibilityBusEnabled(bool enabled)
{
    write(m_busEnabled, enabled);
}

void SimPermissions::setProcessTrusted(bool trusted)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Setting the same value again returns early, so a notification goes out only on a real
        // change.
        if (m_trusted == trusted)
            return;
        m_trusted = trusted;
    }
    // Posted after the lock ends: a handler that runs during the post can then call
    // isProcessTrusted without deadlock, and it sees the new value.
    const QString name = QString::fromLatin1(kAccessibilityChangedNotification);
    DistributedNotificationCenter::shared().post(name, name);
}

void SimPermissions::setAccessibilityApiEnabled(bool enabled)
{
    write(m_apiEnabled, enabled);
}

void SimPermissions::setCanRecordScreen(bool can)
{
    write(m_canRecordScreen, can);
}

void SimPermissions::setPostEventAccess(bool granted)
{
    write(m_postAccess, granted);
}

void SimPermissions::setListenEventAccess(bool granted)
{
    write(m_listenAccess, granted);
}

QList<PermissionPane> SimPermissions::settingsOpened() const
{
    return read(m_settingsOpened);
}

int SimPermissions::screenRecordingRegistrations() const
{
    return read(m_screenRecordingRegistrations);
}

int SimPermissions::postEventAccessRequests() const
{
    return read(m_postRequests);
}

int SimPermissions::listenEventAccessRequests() const
{
    return read(m_listenRequests);
}

} // namespace pvl
