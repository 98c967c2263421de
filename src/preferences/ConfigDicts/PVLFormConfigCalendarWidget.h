#pragma once

#include "preferences/forms/PVLFormItem.h"

// The settings groups of the two calendar widgets of the Touch Bar form: the calendar
// widget (type 658) and the next-events widget (type 659). Each group shows only for its
// widget type; every call builds new items.
class PVLFormConfigCalendarWidget
{
public:
    // The trigger is not consulted: the groups' rules read the trigger they are given.
    static PVLFormItemPtr calendarWidget(pvl::ManagedObject* trigger);
    static PVLFormItemPtr calendarWidgetTodayButton(pvl::ManagedObject* trigger);
    // The "calendarItemsToShow" popup both groups show.
    static PVLFormItemPtr itemsToShowDropdown();
};
