/*
 * Renders a day as one log line: its ISO date, then each item's kind and title in list order,
 * separated by commas.
 */
#include "widgets/PVLCalendarDay.h"

#include <QStringList>

QString PVLCalendarDay::description() const
{
    QStringList items;
    for (const pvl::CalendarItem& item : events)
        items << QStringLiteral("%1 %2").arg(item.isReminder() ? QStringLiteral("reminder") : QStringLiteral("event"),
                                             item.title);
    return QStringLiteral("%1 | (%2)").arg(dayDate.toString(Qt::ISODate), items.join(QStringLiteral(", ")));
}
