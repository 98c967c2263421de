#include "platform/sim/SimDesktop.h"

#include <QCoreApplication>

namespace pvl {

SimDesktop::SimDesktop()
{
    m_screens = {Screen{QRectF(0, 0, 1920, 1080), QRectF(0, 25, 1920, 1055), QStringLiteral("Built-in")}};
    m_pointer = QPointF(960, 540);
    m_ownPid = QCoreApplication::applicationPid();
}

QList<Screen> SimDesktop::screens() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_screens;
}

QPointF SimDesktop::pointerLocation() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pointer;
}

QList<RunningApplication> SimDesktop::runningApplications() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_apps;
}

std::optional<RunningApplication> SimDesktop::frontmostApplication() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& a : m_apps)
        if (a.pid == m_frontmostPid)
            return a;
    return std::nullopt;
}

qint64 SimDesktop::currentProcessId() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ownPid;
}

AlertResponse SimDesktop::runModalAlert(const AlertRequest& alert)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_alerts.append(alert);
    if (m_alertResponses.empty())
        return {};
    AlertResponse r = m_alertResponses.front();
    m_alertResponses.pop_front();
    return r;
}

void SimDesktop::setScreens(const QList<Screen>& screens)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_screens = screens;
}

void SimDesktop::setPointerLocation(const QPointF& p)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pointer = p;
}

void SimDesktop::launchApplication(const RunningApplication& app)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& a : m_apps) {
        if (a.pid == app.pid) {
            a = app;
            return;
        }
    }
    m_apps.append(app);
}

void SimDesktop::terminateApplication(qint64 pid)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_apps.removeIf([pid](const RunningApplication& a) { return a.pid == pid; });
    if (m_frontmostPid == pid)
        m_frontmostPid = 0;
}

bool SimDesktop::activateApplication(qint64 pid)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& a : m_apps) {
        if (a.pid == pid) {
            m_frontmostPid = pid;
            return true;
        }
    }
    return false;
}

void SimDesktop::setCurrentProcessId(qint64 pid)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ownPid = pid;
}

void SimDesktop::queueAlertResponse(AlertResponse r)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_alertResponses.push_back(r);
}

QList<AlertRequest> SimDesktop::alertsShown() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_alerts;
}

} // namespace pvl
