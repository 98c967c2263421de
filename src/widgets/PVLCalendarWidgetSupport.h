#pragma once

#include "platform/calendar/CalendarStore.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

class Gesture;
class PVLCalendarService;
class PVLTouchBarButton;
class QObject;
class QWidget;

namespace pvl {
class ScopedObserver;
}

// What the two calendar widgets of the bar share: reading their settings, the kind
// filter, the colours of calendars, opening an item or a new event in the application
// the settings choose, and the long press on their buttons.
namespace PVLCalendarWidgetSupport {

// An integer setting; the fallback when it is missing or not a finite number.
qint64 integerSetting(const QVariantMap& json, const char* key, qint64 fallback = 0);
// A string setting; empty when missing or not a string.
QString stringSetting(const QVariantMap& json, const char* key);
bool boolSetting(const QVariantMap& json, const char* key);

// "PVLTouchBarCalendarOnlyCalendarsWithNames": the names between the commas, each
// trimmed (empty parts stay); none for a missing or empty setting.
std::optional<QStringList> calendarNames(const QVariantMap& json);

// Whether the item passes the kind filter: 0 or less everything, 1 timed events (neither
// all-day nor reminders), 2 reminders, 3 all-day items, any other value nothing.
bool fitsKind(const pvl::CalendarItem& item, qint64 kind);
QList<pvl::CalendarItem> filteredByKind(const QList<pvl::CalendarItem>& items, qint64 kind);

// Grey 0.23 as a colour string, the background of buttons that name no colour.
QString greyColourString();
// The colour string of the item's calendar; the grey when the calendar's colour is not a
// colour (calendar files of any origin name it).
QString calendarColourString(const pvl::CalendarItem& item);

// The widget language: "PVLLanguageOverride", else the first preferred language.
QString widgetLocale();
// Today as the program's clock tells it, in local time.
QDate today();

// "x-fantastical2://show/mini/<yyyy-MM-dd>" for the date.
QUrl fantasticalURL(const QDateTime& date);

// Opens the item where the settings say: reminders by "PVLTouchBarReminderDefaultApp",
// events by "PVLTouchBarCalendarDefaultApp"; 0 the program's editor, 1 the item's file
// (found by its calendarItemIdentifier) with the desktop's application, 2 Fantastical at
// the item's start (a reminder's due date); other values nothing.
void openItem(PVLCalendarService& service, const pvl::CalendarItem& item, const QVariantMap& json);
// A new event on the day: "PVLTouchBarCalendarDefaultApp" 0 or 1 the program's editor,
// 2 Fantastical; other values nothing.
void addEventOnDay(PVLCalendarService& service, const QDateTime& day, const QVariantMap& json);

// A long press on the view goes to the bar's press-and-hold handling for the trigger; a
// trigger that repeats is recognised once held for its repeat delay.
void attachPressRecognizer(QWidget* view, Gesture* row);

// Watches "PVLCalendarUpdated", which the service posts from its worker thread: logs
// the line under "CAL" at once and calls `changed` on the main thread while `alive` lives.
pvl::ScopedObserver observeUpdates(const QObject* alive, const char* logLine, std::function<void()> changed);

// The trigger's icon as the bar sizes it with these settings (none without an icon).
QImage resizedIcon(Gesture* row, const QVariantMap& json);

} // namespace PVLCalendarWidgetSupport
