/*
 * Provides the shared access point for system services and a simulated set that records what it is
 * asked. systemServices returns the installed object, which is not owned here, or a fallback that
 * refuses. In the simulated set each action passes a line of text to record, which stores it and
 * decides the answer from the availability settings.
 */
#include "platform/desktop/SystemServices.h"

#include <atomic>

namespace pvl {

namespace {

std::atomic<SystemServices*> g_services{nullptr};

// A system without any of the services.
class NoSystemServices : public SystemServices
{
public:
    bool toggleOverview(Overview) override { return false; }
    bool addDesktop() override { return false; }
    bool suspend() override { return false; }
    bool logOut() override { return false; }
    bool startScreenSaver() override { return false; }
    bool toggleDoNotDisturb() override { return false; }
};

} // namespace

const char* SystemServices::overviewName(Overview overview)
{
    // The names stand in the order of the enum, whose value is the index: Spaces is 3 and gives
    // "Spaces". A change to the enum needs the same change here.
    static const char* const names[] = {"MissionControl", "ApplicationWindows", "Desktop",
                                        "Spaces",         "Launchpad",          "Dashboard"};
    return names[int(overview)];
}

SystemServices& systemServices()
{
    static NoSystemServices none;
    SystemServices* s = g_services.load();
    return s ? *s : none;
}

void setSystemServices(SystemServices* services)
{
    g_services.store(services);
}

bool SimSystemServices::record(const QString& call)
{
    // This takes the lock itself, so callers must not hold it.
    std::lock_guard lock(m_mutex);
    m_calls << call;
    // The match is by prefix: "overview Spaces" turns off one view, while "overview" turns off the
    // whole group.
    for (const QString& off : m_unavailable)
        if (call.startsWith(off))
            return false;
    return m_available;
}

bool SimSystemServices::toggleOverview(Overview overview)
{
    return record(QStringLiteral("overview ") + QLatin1String(overviewName(overview)));
}

bool SimSystemServices::addDesktop()
{
    return record(QStringLiteral("addDesktop"));
}
bool SimSystemServices::openKeyboardSettings()
{
    return record(QStringLiteral("keyboardSettings"));
}
bool SimSystemServices::suspend()
{
    return record(QStringLiteral("suspend"));
}
bool SimSystemServices::logOut()
{
    return record(QStringLiteral("logOut"));
}
bool SimSystemServices::startScreenSaver()
{
    return record(QStringLiteral("startScreenSaver"));
}

bool SimSystemServices::toggleDoNotDisturb()
{
    return record(QStringLiteral("toggleDoNotDisturb"));
}
bool SimSystemServices::switchToLoginScreen()
{
    return record(QStringLiteral("switchToLoginScreen"));
}

std::optional<double> SimSystemServices::cursorScale() const
{
    std::lock_guard lock(m_mutex);
    if (!m_available)
        return std::nullopt;
    return m_scale;
}

bool SimSystemServices::setCursorScale(double scale)
{
    // record has released the mutex by the time it returns, so it can be taken again below. A
    // refused call leaves the old scale in place.
    if (!record(QStringLiteral("cursorScale %1").arg(scale)))
        return false;
    std::lock_guard lock(m_mutex);
    m_scale = scale;
    return true;
}

void SimSystemServices::setUnavailable(const QStringList& calls)
{
    std::lock_guard lock(m_mutex);
    // The new list replaces the former one, so an empty list lifts the single refusals.
    m_unavailable = calls;
}

QStringList SimSystemServices::takeCalls()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_calls, {});
}

void SimSystemServices::setAvailable(bool available)
{
    std::lock_guard lock(m_mutex);
    m_available = available;
}

} // namespace pvl
