/*
 * Answers which displays are active, either from the desktop's screen list or from values set by a
 * test, and hands out the installed service. A null g_service selects the screen-list service, so
 * storing null restores that default. An installed service is not owned and has to outlive its
 * use.
 */
#include "platform/displays/DisplayService.h"

#include "platform/core/NotificationCenter.h"
#include "platform/desktop/Desktop.h"

#include <atomic>

namespace pvl {

std::optional<QList<DisplayDescription>> ScreenListDisplayService::activeDisplays(QString*) const
{
    QList<DisplayDescription> out;
    const QList<Screen> screens = desktop().screens();
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const Screen& s = screens[i];
        DisplayDescription d;
        // Screens without a number of their own are numbered by their place in the list.
        d.displayID = s.displayNumber ? s.displayNumber : quint32(i + 1);
        d.unitNumber = i;
        d.physicalSize = s.physicalSize;
        // The first screen of the list counts as the main one.
        d.isMain = i == 0;
        d.isBuiltIn = s.builtIn;
        out.append(d);
    }
    return out;
}

std::optional<QList<DisplayDescription>> SimDisplayService::activeDisplays(QString* error) const
{
    // The failure text is the switch: while it is empty, even an empty display list is a
    // successful answer, distinct from nullopt.
    if (!m_failure.isEmpty()) {
        if (error)
            *error = m_failure;
        return std::nullopt;
    }
    return m_displays;
}

void SimDisplayService::postChange() const
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kScreenParametersChanged));
}

namespace {
ScreenListDisplayService g_screenList;
std::atomic<DisplayService*> g_service{nullptr};
} // namespace

DisplayService& displayService()
{
    DisplayService* s = g_service.load();
    return s ? *s : g_screenList;
}

void setDisplayService(DisplayService* service)
{
    g_service.store(service);
}

} // namespace pvl
