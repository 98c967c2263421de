/*
 * Gives calendar widgets a common set of helpers without state of their own: typed reads of a
 * trigger's settings, the kind filter, calendar colours, and the actions that open an item or
 * start a new event. The readers go through PVLTouchBarItemSettings and put a fallback in place of
 * a missing value, so openItem and addEventOnDay can switch on the result directly. observeUpdates
 * carries the service's notification over to the main thread, where a widget can rebuild.
 */
#include "widgets/PVLCalendarWidgetSupport.h"

#include "app/PVLColor.h"
#include "app/PVLLog.h"
#include "model/Gesture.h"
#include "platform/core/Clock.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/desktop/Desktop.h"
#include "touchbar/PVLTouchBarItemSettings.h"
#include "touchbar/PVLTouchBarPressRecognizer.h"
#include "widgets/PVLCalendarService.h"
#include "widgets/PVLDateFormatter.h"
#include "widgets/PVLWidgetEnvironment.h"

#include <QPointer>

#include <cmath>

using pvl::CalendarItem;

namespace PVLCalendarWidgetSupport {

// The fraction is cut off toward zero rather than rounded: 2.9 reads as 2 and -2.9 as -2.
qint64 integerSetting(const QVariantMap& json, const char* key, qint64 fallback)
{
    const std::optional<double> n = PVLTouchBarItemSettings(json).number(QLatin1String(key));
    if (!n)
        return fallback;
    // Counts of any size are taken as written, clamped to what an integer holds.
    const double clamped = std::clamp(std::trunc(*n), -9.0e18, 9.0e18);
    // The bounds of ±9.0e18 lie just inside the 64-bit range (about ±9.22e18); converting a double
    // beyond that range to an integer would be undefined.
    return qint64(clamped);
}

QString stringSetting(const QVariantMap& json, const char* key)
{
    return PVLTouchBarItemSettings(json).string(QLatin1String(key)).value_or(QString());
}

bool boolSetting(const QVariantMap& json, const char* key)
{
    return PVLTouchBarItemSettings(json).truth(QLatin1String(key));
}

// For example "Work, ,Home" gives three entries, "Work", an empty one and "Home". No value at all
// means that the setting names no calendars, which is not the same as an empty list.
std::optional<QStringList> calendarNames(const QVariantMap& json)
{
    const QString names = stringSetting(json, "PVLTouchBarCalendarOnlyCalendarsWithNames");
    if (names.isEmpty())
        return std::nullopt;
    QStringList out;
    for (const QString& part : names.split(QLatin1Char(',')))
        out << part.trimmed();
    return out;
}

bool fitsKind(const CalendarItem& item, qint64 kind)
{
    switch (kind) {
    case 1:
        return item.isEvent() && !item.allDay;
    case 2:
        return item.isReminder();
    case 3:
        // Reminders are not excluded here, so an all-day reminder passes under kind 3 as well as
        // under kind 2.
        return item.allDay;
    default:
        return kind <= 0;
    }
}

QList<CalendarItem> filteredByKind(const QList<CalendarItem>& items, qint64 kind)
{
    QList<CalendarItem> out;
    for (const CalendarItem& item : items)
        if (fitsKind(item, kind))
            out << item;
    return out;
}

QString greyColourString()
{
    return PVLColor::stringFromColor(QColor::fromRgbF(0.23f, 0.23f, 0.23f, 1.0f));
}

QString calendarColourString(const CalendarItem& item)
{
    return item.calendarColor.isValid() ? PVLColor::stringFromColor(item.calendarColor) : greyColourString();
}

QString widgetLocale()
{
    return PVLDateFormatter::preferredLocale();
}

QDate today()
{
    return pvl::clock().currentDateTime().toLocalTime().date();
}

// The day is taken in local time: 23:30 UTC on 1 March, in a zone two hours ahead, gives
// 2026-03-02 for the year 2026.
QUrl fantasticalURL(const QDateTime& date)
{
    return QUrl(QStringLiteral("x-fantastical2://show/mini/") +
                date.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd")));
}

void openItem(PVLCalendarService& service, const CalendarItem& item, const QVariantMap& json)
{
    const bool reminder = item.isReminder();
    switch (integerSetting(json, reminder ? "PVLTouchBarReminderDefaultApp" : "PVLTouchBarCalendarDefaultApp")) {
    case 0:
        service.showCalendarEditorWithEvent(item);
        break;
    case 1:
        // By the item's own identifier: the identifier an event shares with the other
        // occurrences of its series would find the series' first one.
        if (reminder)
            service.showReminderWithUUID(item.calendarItemIdentifier);
        else
            service.show(item.calendarItemIdentifier, item.calendarIdentifier);
        break;
    case 2: {
        // A reminder has no start: it opens at its due date.
        const QDateTime when = reminder ? item.dueDate : item.startDate;
        // A reminder without a due date has no day to open, so nothing happens.
        if (when.isValid())
            pvl::desktop().openURL(fantasticalURL(when));
        break;
    }
    default:
        break;
    }
}

void addEventOnDay(PVLCalendarService& service, const QDateTime& day, const QVariantMap& json)
{
    if (!day.isValid())
        return;
    switch (integerSetting(json, "PVLTouchBarCalendarDefaultApp")) {
    case 0:
    case 1:
        service.showCalendarEditorWithStartDate(day);
        break;
    case 2:
        pvl::desktop().openURL(fantasticalURL(day));
        break;
    default:
        break;
    }
}

void attachPressRecognizer(QWidget* view, Gesture* row)
{
    if (!view)
        return;
    // The trigger outlives the recogniser: the bar drops a widget (and its views) when its
    // trigger changes.
    auto* press = new PVLTouchBarPressRecognizer(
        view, [row](PVLTouchBarPressRecognizer& p) { PVLWidgetEnvironment::shared().pressAndHold(p, row); });
    // Both values must be above their small thresholds; otherwise the recogniser keeps its own
    // press duration.
    if (row && row->repeatRate() > 0.001 && row->repeatDelay() > 0.0001)
        press->setMinimumPressDuration(row->repeatDelay());
}

QImage resizedIcon(Gesture* row, const QVariantMap& json)
{
    return row ? PVLWidgetEnvironment::shared().resizedIconForGesture(row, json) : QImage();
}

// The guard is tested when the posted call runs, not when the notification arrives, so an object
// destroyed in between is not called. logLine is kept as a bare pointer and must outlive the
// observer; a string literal does.
pvl::ScopedObserver observeUpdates(const QObject* alive, const char* logLine, std::function<void()> changed)
{
    auto& center = pvl::NotificationCenter::defaultCenter();
    QPointer<const QObject> guard(alive);
    return pvl::ScopedObserver(
        center,
        center.addObserver(QLatin1String(PVLCalendarService::kUpdatedNotification), nullptr,
                           [guard, logLine, changed = std::move(changed)](const pvl::Notification&) {
                               PVLLog("CAL", QString::fromUtf8(logLine));
                               pvl::MainThread::post([guard, changed] {
                                   if (guard)
                                       changed();
                               });
                           }));
}

} // namespace PVLCalendarWidgetSupport
