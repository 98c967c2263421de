/*
 * Drives the window for creating and editing calendar items against a simulated store and desktop.
 * A test shows the window with a date or an item, changes the controls as a user would, saves or
 * deletes, and then reads the store back. saveEvent reports whether the item was written, while
 * save also closes the window on success or shows an alert and leaves it open. The one window is
 * often shown several times in a test, because nothing of the item before may remain.
 */
#include "CalendarTestSupport.h"
#include "widgets/PVLCalendarNewEventWC.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>

using pvl::CalendarAlarm;
using pvl::CalendarItem;

class CalendarWindowTest : public CalendarTest
{
protected:
    void SetUp() override
    {
        CalendarTest::SetUp();
        // The last argument makes this calendar read-only. It is there so that the calendar menu
        // has something to leave out.
        store.addCalendar({"locked", "Locked", QColor(Qt::gray), false});
        window = std::make_unique<PVLCalendarNewEventWC>(store);
        vc = window->contentViewController();
    }
    void TearDown() override
    {
        // The window works on the fixture's store, so it goes before the base class tears down. vc
        // comes from the window and must not be used after this.
        window.reset();
        CalendarTest::TearDown();
    }
    // Chooses the menu entry with that data as the user would.
    static void choose(QComboBox* menu, const QVariant& data)
    {
        // The entry is found by its data, not its text, so the tests do not depend on how it is
        // worded. Selecting an index from code does not emit activated, which Qt keeps for the
        // user's choice, hence the explicit signal. A failed assertion here leaves only this
        // helper; the calling test goes on.
        const int index = menu->findData(data);
        ASSERT_GE(index, 0) << data.toString().toStdString();
        menu->setCurrentIndex(index);
        emit menu->activated(index);
    }
    // Returns all items with the title, so that a save which added a second copy would show in the
    // count.
    QList<CalendarItem> saved(const QString& title) const
    {
        QList<CalendarItem> out;
        for (const CalendarItem& i : store.items())
            if (i.title == title)
                out << i;
        return out;
    }
    static QStringList menuTexts(QComboBox* menu)
    {
        QStringList out;
        for (int i = 0; i < menu->count(); ++i)
            out << menu->itemText(i);
        return out;
    }

    std::unique_ptr<PVLCalendarNewEventWC> window;
    PVLCalendarNewEventVC* vc = nullptr;
};

TEST_F(CalendarWindowTest, ANewEventStartsAtTheDateForAnHourInTheDefaultCalendar)
{
    // What an item shown before had chosen does not carry over to a new event.
    CalendarItem free = store.addItem(event("Free one", pvlLocal(2027, 3, 11, 9), pvlLocal(2027, 3, 11, 10)));
    free.availability = CalendarItem::AvailabilityFree;
    free.alarms = {CalendarAlarm{pvlLocal(2027, 3, 11, 8), 0}};
    store.addItem(free);
    window->showWithEvent(free);
    EXPECT_EQ(vc->availability, int(CalendarItem::AvailabilityFree));
    // The alarm the item brings along shows as the item's own entry, not as one of the fixed
    // choices.
    EXPECT_EQ(vc->alertTime, PVLCalendarNewEventVC::kOwnAlarmCode);

    window->showWithDate(pvlLocal(2027, 3, 15, 10));
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(vc->currentEvent);
    EXPECT_EQ(vc->startDate, pvlLocal(2027, 3, 15, 10));
    EXPECT_EQ(vc->endDate, pvlLocal(2027, 3, 15, 11));
    ASSERT_TRUE(vc->currentCalendar);
    EXPECT_EQ(vc->currentCalendar->identifier, "work");
    EXPECT_TRUE(vc->eventTitle.isEmpty() && vc->location.isEmpty() && vc->notes.isEmpty());
    EXPECT_EQ(vc->availability, int(CalendarItem::AvailabilityBusy));
    EXPECT_EQ(vc->alertTime, 0);
    EXPECT_TRUE(vc->eventDeleteButton->isHidden());
    // Writable event calendars only; the default one chosen; the nine fixed alerts.
    EXPECT_EQ(menuTexts(vc->calendarPopupButton), QStringList({"Work", "Home"}));
    EXPECT_EQ(vc->calendarPopupButton->currentText(), "Work");
    // The codes run from 0, no alert, to 8. A new event has no alarm of its own, so there is no
    // tenth entry.
    EXPECT_EQ(vc->alertPopupButton->count(), 9);

    vc->titleField->setText("Review");
    // setText emits only textChanged; textEdited is for typing, so the test sends it itself.
    emit vc->titleField->textEdited("Review");
    choose(vc->calendarPopupButton, "home");
    choose(vc->alertPopupButton, 3);
    choose(vc->showAsPopupButton, int(CalendarItem::AvailabilityFree));
    vc->save();
    EXPECT_FALSE(window->isVisible());
    const QList<CalendarItem> items = saved("Review");
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].calendarIdentifier, "home");
    EXPECT_EQ(items[0].startDate, pvlLocal(2027, 3, 15, 10));
    EXPECT_EQ(items[0].availability, int(CalendarItem::AvailabilityFree));
    ASSERT_EQ(items[0].alarms.size(), 1);
    // Code 3 stands for ten minutes before the start: 10:00 becomes an absolute alarm at 9:50.
    EXPECT_EQ(items[0].alarms[0].absoluteDate, pvlLocal(2027, 3, 15, 9, 50));
}

TEST_F(CalendarWindowTest, AlertCodesWriteOneAbsoluteAlarmOrNone)
{
    const QDateTime start = pvlLocal(2027, 3, 15, 10);
    struct Row
    {
        int code;
        QList<CalendarAlarm> before;
        QList<CalendarAlarm> after;
    };
    // An alarm relative to the start: no absolute date, and an offset of -900 s, which is 15
    // minutes before.
    const CalendarAlarm own{QDateTime(), -900};
    // A fixed choice replaces the alarms the item had, and code 0 removes them. Code 3 with a
    // start at 10:00 gives 9:50; codes 7 and 8 go back 86400 s and 172800 s, one and two days. The
    // own entry keeps the relative alarm as it is and does not turn it into an absolute one.
    const Row rows[] = {
        {0, {own}, {}},
        {1, {}, {CalendarAlarm{start, 0}}},
        {3, {own}, {CalendarAlarm{start.addSecs(-600), 0}}},
        {7, {}, {CalendarAlarm{start.addSecs(-86400), 0}}},
        {8, {}, {CalendarAlarm{start.addSecs(-172800), 0}}},
        {PVLCalendarNewEventVC::kOwnAlarmCode, {own}, {own}},
    };
    for (const Row& row : rows) {
        // The code in the title makes it different for each row, so the lookup after saving finds
        // this row's item and not an earlier one.
        CalendarItem item = event(QStringLiteral("Code %1").arg(row.code), start, start.addSecs(1800));
        item.alarms = row.before;
        item = store.addItem(item);
        window->showWithEvent(item);
        // For its own alarm the item is saved with the menu untouched, as showing the item has
        // already selected that entry.
        if (row.code != PVLCalendarNewEventVC::kOwnAlarmCode)
            choose(vc->alertPopupButton, row.code);
        ASSERT_TRUE(vc->saveEvent());
        EXPECT_EQ(saved(item.title).value(0).alarms, row.after) << row.code;
    }
}

TEST_F(CalendarWindowTest, TheOwnAlarmEntryComesAndGoesWithTheItem)
{
    CalendarItem alarmed = event("Alarmed", pvlLocal(2027, 3, 15, 10), pvlLocal(2027, 3, 15, 11));
    alarmed.alarms = {CalendarAlarm{QDateTime(), -900}};
    alarmed = store.addItem(alarmed);
    const CalendarItem plain = store.addItem(event("Plain", pvlLocal(2027, 3, 16, 10), pvlLocal(2027, 3, 16, 11)));

    window->showWithEvent(alarmed);
    // Nine fixed entries and the item's own one at index 9. Its text is the moment it goes off,
    // 900 s before 10:00, so 9:45.
    ASSERT_EQ(vc->alertPopupButton->count(), 10);
    EXPECT_EQ(vc->alertPopupButton->currentIndex(), 9);
    EXPECT_EQ(vc->alertPopupButton->currentText(),
              QLocale().toString(pvlLocal(2027, 3, 15, 9, 45), QLocale::ShortFormat));
    EXPECT_FALSE(vc->eventDeleteButton->isHidden());
    // Showing the same item again must replace the extra entry; adding another would make eleven.
    window->showWithEvent(alarmed);
    EXPECT_EQ(vc->alertPopupButton->count(), 10);
    // Without an alarm the extra entry goes, and the selection returns to index 0 instead of
    // staying on an index that no longer exists.
    window->showWithEvent(plain);
    EXPECT_EQ(vc->alertPopupButton->count(), 9);
    EXPECT_EQ(vc->alertPopupButton->currentIndex(), 0);
}

TEST_F(CalendarWindowTest, AReminderKeepsItsDueDateUnlessTheDateIsEdited)
{
    // Due at 16:00 with an alarm at 9:00. The two differ so that a save which wrote the shown date
    // into the due date would be noticed.
    CalendarItem milk = reminderDue("Milk", pvlLocal(2027, 3, 15, 16), pvlLocal(2027, 3, 15, 9));
    milk = store.addItem(milk);
    CalendarItem rent = store.addItem(reminderDue("Rent", pvlLocal(2027, 3, 20, 12)));

    // The date shown is the alarm's; saving untouched leaves the due date as it was.
    window->showWithEvent(milk);
    EXPECT_TRUE(vc->reminder);
    EXPECT_EQ(vc->startDate, pvlLocal(2027, 3, 15, 9));
    EXPECT_FALSE(vc->completedCheckbox->isHidden());
    ASSERT_TRUE(vc->saveEvent());
    // value(0) gives a default item if nothing is found, so a lost reminder fails this comparison
    // and does not read past the end of the list.
    EXPECT_EQ(saved("Milk").value(0).dueDate, pvlLocal(2027, 3, 15, 16));
    EXPECT_FALSE(saved("Milk").value(0).completed);

    // Without alarms the due date shows; an edited date is written back, and the
    // completed box marks it done.
    window->showWithEvent(rent);
    EXPECT_EQ(vc->startDate, pvlLocal(2027, 3, 20, 12));
    EXPECT_FALSE(vc->completedCheckbox->isChecked());
    // Moving the picker from the 20th at 12:00 to the 21st at 8:00 counts as an edit, unlike the
    // save of the first reminder, which left the picker alone.
    vc->startDatePicker->setDateTime(pvlLocal(2027, 3, 21, 8));
    vc->completedCheckbox->setChecked(true);
    ASSERT_TRUE(vc->saveEvent());
    EXPECT_EQ(saved("Rent").value(0).dueDate, pvlLocal(2027, 3, 21, 8));
    EXPECT_TRUE(saved("Rent").value(0).completed);
    window->showWithEvent(saved("Rent").value(0));
    EXPECT_TRUE(vc->reminderIsCompleted);
    EXPECT_TRUE(vc->completedCheckbox->isChecked());
}

TEST_F(CalendarWindowTest, AFailedSaveIsShownAndTheWindowStays)
{
    window->showWithDate(pvlLocal(2027, 3, 15, 10));
    // From here on the store refuses to save. The text must reach the user unchanged, as the
    // alert's message.
    store.setSaveError("The calendar refused the item.");
    vc->save();
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(desktop.alertsShown().size(), 1);
    EXPECT_EQ(desktop.alertsShown()[0].messageText, "The calendar refused the item.");
    EXPECT_TRUE(store.items().isEmpty());
}

TEST_F(CalendarWindowTest, DeletingAsksFirstAndReportsAFailure)
{
    const CalendarItem office = store.addItem(event("Office", pvlLocal(2027, 3, 15, 9), pvlLocal(2027, 3, 15, 10)));
    window->showWithEvent(office);

    // The number is an index into the alert's buttons, 0 for Delete and 1 for Cancel. It has to be
    // queued beforehand, because deleteEvent asks and acts on the answer within one call.
    desktop.queueAlertResponse({1}); // Cancel
    vc->deleteEvent();
    EXPECT_EQ(store.items().size(), 1);
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(desktop.alertsShown().size(), 1);
    EXPECT_EQ(desktop.alertsShown()[0].informativeText, "Do you want to delete this event?");
    EXPECT_EQ(desktop.alertsShown()[0].buttons, QStringList({"Delete", "Cancel"}));

    // Gone meanwhile: the removal fails, is shown and the window stays.
    CalendarItem ghost = office;
    // Only the identifier changes, so the store no longer finds the item although the rest of it
    // is intact.
    ghost.calendarItemIdentifier = "gone";
    vc->currentEvent = ghost;
    desktop.queueAlertResponse({0});
    vc->deleteEvent();
    // The list keeps growing over the test: the question that was cancelled, the second question,
    // and the report of the failed removal make three.
    EXPECT_EQ(desktop.alertsShown().size(), 3);
    EXPECT_TRUE(window->isVisible());

    // Back to the item that is in the store, so this time the confirmed removal succeeds and the
    // window closes.
    vc->currentEvent = office;
    desktop.queueAlertResponse({0});
    vc->deleteEvent();
    EXPECT_TRUE(store.items().isEmpty());
    EXPECT_FALSE(window->isVisible());
}
