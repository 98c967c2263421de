#pragma once

#include "platform/calendar/CalendarStore.h"

#include <QDateTime>
#include <QList>

#include <memory>

// One day as the calendar service hands it out: its start (local midnight) and its items,
// the events first and then the reminders, in the order the service produced them. The
// month widget links neighbouring days of a month list.
class PVLCalendarDay
{
public:
    QDateTime dayDate;
    QList<pvl::CalendarItem> events;
    std::shared_ptr<PVLCalendarDay> nextDay;
    // Weak, so that the days of a linked month do not keep each other alive.
    std::weak_ptr<PVLCalendarDay> previousDay;

    // "<date> | <items>", for log lines.
    QString description() const;
};

using PVLCalendarDayRef = std::shared_ptr<PVLCalendarDay>;
