/*
 * Drives the next-events widget and the month calendar widget over a simulated calendar store and
 * checks the buttons they lay out, where taps lead and when they refresh. A test adds items to the
 * store, builds a widget from a settings map through todayWidget() or monthWidget(), and then
 * reads button titles, frames, corners and colours or clicks buttons. The widgets read their items
 * through the service that SetUp builds, and both the service and "today" follow the virtual
 * clock, so a test sets the time before it builds the widget. Loading a month is asynchronous, so
 * tests that move between months call settle() before they look at the cells.
 */
#include "CalendarTestSupport.h"
#include "WidgetTestSupport.h"

#include "touchbar/PVLTouchBarButton.h"
#include "touchbar/PVLTouchBarPressRecognizer.h"
#include "widgets/PVLCalendarNewEventWC.h"
#include "widgets/PVLCalendarTodayButtonWidgetVC.h"
#include "widgets/PVLCalendarWidgetVC.h"
#include "widgets/PVLTouchBarCalendarBadgeView.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

using pvl::CalendarItem;

// Turns a settings map into the compact JSON text that widgetRow() takes as a row's settings.
QByteArray settingsJson(const QVariantMap& map)
{
    return QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
}

// A button's corners as its fixed look says: the corners (-1 when unset, i.e. all) and
// the radius.
std::pair<qint64, double> corners(const PVLTouchBarButton* b)
{
    // A missing corner key becomes -1 so that it can't be mistaken for a stored 0. Both occur: a
    // weekday cell in the month row stores 0, while a lone item in the day view has no key.
    const QVariantMap f = b->fixedJSON();
    return {f.contains("PVLTouchBarApplyCornerRadiusTo") ? f.value("PVLTouchBarApplyCornerRadiusTo").toLongLong() : -1,
            f.value("PVLTouchBarButtonCornerRadius").toDouble()};
}

// Gives the stored colour text, which is empty when the fixed look has no colour key. The day view
// test relies on that for days other than today.
QString colourOf(const PVLTouchBarButton* b)
{
    return b->fixedJSON().value("PVLTouchBarButtonColor").toString();
}

// The bar's recording centre, which also notes long presses.
class CalendarWidgetEnvironment : public RecordingWidgetCenter
{
public:
    // Notes the recogniser's state as a number, followed by the row's description. A press on the
    // row "Next" is noted as "press 1 Next", and a null row leaves the description empty.
    void pressAndHold(PVLTouchBarPressRecognizer& p, Gesture* row) override
    {
        calls << QStringLiteral("press %1 %2").arg(int(p.state())).arg(row ? row->desc() : QString());
    }
};

// The widgets on a bar of their own over a simulated calendar store ("Work" blue, "Home"
// green, the "Tasks" list), in Berlin time and German, on the virtual clock.
class CalendarWidgetTest : public WidgetTest
{
protected:
    // The order matters: the Berlin zone must be in force before pvlLocal() makes a time, and the
    // calendars, the language and the clock are in place before the service starts reading the
    // store.
    void SetUp() override
    {
        WidgetTest::SetUp();
        zone = std::make_unique<PvlTimeZoneGuard>("Europe/Berlin");
        // Set after the base SetUp, so that this environment is the shared one when the widgets
        // are built and their presses end up in calendarEnv.calls.
        PVLWidgetEnvironment::setShared(&calendarEnv);
        defaults->setObject("PVLLanguageOverride", "de");
        calendars.addCalendar({"work", "Work", QColor(Qt::blue)});
        calendars.addCalendar({"home", "Home", QColor(Qt::green)});
        calendars.addCalendar({"tasks", "Tasks", QColor(Qt::red), true, pvl::CalendarEntityReminder});
        setNow(pvlLocal(2027, 3, 10, 10, 30));
        service = std::make_unique<PVLCalendarService>(calendars, [] { return false; });
        // A failed wait is a fatal failure, on which GoogleTest skips the test body but still runs
        // TearDown, so TearDown has to cope with widgets that were not built.
        ASSERT_TRUE(pvlWaitUntil([this] { return service->hasEventCache(); }, 10000));
    }
    // Both widgets hold a bare pointer to the service, so they go before it. Month loads still
    // running are waited for while the month widget and the service exist, and the zone is
    // restored once nothing here needs local times any more.
    void TearDown() override
    {
        today.reset();
        PVLCalendarWidgetVC::waitForLoads();
        month.reset();
        bar.reset();
        service.reset();
        zone.reset();
        WidgetTest::TearDown();
    }
    // The clock counts seconds since the epoch as a double, so the milliseconds are divided by
    // 1000.0 to keep the fraction.
    void setNow(const QDateTime& t) { clock.setNow(double(t.toMSecsSinceEpoch()) / 1000.0); }
    // Returns the item as the store gives it back; tests that compare URLs later carry on with
    // that one instead of the item they passed in.
    CalendarItem add(CalendarItem item) { return calendars.addItem(std::move(item)); }

    // The next-events widget with the settings, put on the bar and built.
    PVLCalendarTodayButtonWidgetVC& todayWidget(const QVariantMap& settings)
    {
        // Dropped first because the assignment below would build the new widget while the old one
        // was still alive, with its pending refresh. References and buttons from an earlier call
        // are dead from here on.
        today.reset();
        row = widgetRow(PVLCalendarTodayButtonWidgetVC::kType, "Next", settingsJson(settings));
        today = std::make_unique<PVLCalendarTodayButtonWidgetVC>(row, service.get());
        today->view()->setParent(bar.get());
        // The widget builds its buttons from the event loop, so without this the caller could find
        // none.
        processEvents();
        return *today;
    }
    // The calendar widget with the settings, put on the bar, its month read and built.
    PVLCalendarWidgetVC& monthWidget(QVariantMap settings)
    {
        // Fills in a width of 900 unless the caller gave one. The map is taken by value, so the
        // caller's own settings stay as they were.
        settings.insert("PVLTBWidgetWidth", settings.value("PVLTBWidgetWidth", 900));
        row = widgetRow(PVLCalendarWidgetVC::kType, "Calendar", settingsJson(settings));
        // Unlike todayWidget(), this does not drop the old widget first. Tests that build several
        // in a row reset month themselves.
        month = std::make_unique<PVLCalendarWidgetVC>(row, service.get());
        month->view()->setParent(bar.get());
        settle();
        return *month;
    }
    // Waits for the month being read and runs what its reading queued.
    void settle()
    {
        // Delivers what is already queued, so that a load started by it is seen by the wait below.
        // The second pass runs what the finished load has posted. A timeout ends settle() alone,
        // because a fatal assertion returns only from the function it stands in.
        processEvents();
        ASSERT_TRUE(pvlWaitUntil([this] { return !month || !month->isLoading(); }, 10000));
        processEvents();
    }
    // The cell of day n of the shown month.
    PVLTouchBarButton* dayButton(int n) { return PVLCalendarWidgetVC::dayButtonOf(month->dayCells().value(n - 1)); }
    // Null as long as the service has made no editor window. Tests read that as "no editor was
    // opened".
    PVLCalendarNewEventVC* editor() const
    {
        return service->eventEditorWC() ? service->eventEditorWC()->contentViewController() : nullptr;
    }

    std::unique_ptr<PvlTimeZoneGuard> zone;
    CalendarWidgetEnvironment calendarEnv;
    pvl::SimCalendarStore calendars;
    std::unique_ptr<PVLCalendarService> service;
    // Parent of both widgets' views, so it has to outlive the widgets; TearDown resets it after
    // them.
    std::unique_ptr<QWidget> bar = std::make_unique<QWidget>();
    // The row of the widget built last, by either helper. The press test changes its repeat times
    // through this pointer.
    Gesture* row = nullptr;
    std::unique_ptr<PVLCalendarTodayButtonWidgetVC> today;
    std::unique_ptr<PVLCalendarWidgetVC> month;
};

// ---- the next-events widget

TEST_F(CalendarWidgetTest, TodayWidgetCornersFollowTheModeAndTheDatePart)
{
    // At 10:30 Standup is running and the two others are still to come, so the row holds three
    // buttons: a first, a middle and a last one.
    add(pvlEvent("Standup", pvlLocal(2027, 3, 10, 9, 0), pvlLocal(2027, 3, 10, 11, 0)));
    add(pvlEvent("Review", pvlLocal(2027, 3, 10, 14, 0), pvlLocal(2027, 3, 10, 15, 0), "home"));
    add(pvlEvent("Dinner", pvlLocal(2027, 3, 10, 19, 0), pvlLocal(2027, 3, 10, 21, 0)));
    struct Case
    {
        const char* name;
        QVariantMap settings;
        std::pair<qint64, double> date; // {-2, 0}: no date part
        QList<std::pair<qint64, double>> items;
    };
    // Corner value 1 marks the left end of a group and 2 the right end. A row without a date
    // rounds its first button left and its last one right, by 5 unless a radius is set. A date
    // part takes over the left end, so the first item drops to radius 0. A radius of 8 limited to
    // the right reaches the last button, while the first keeps 5.
    const Case cases[] = {
        {"row without date", {{"PVLTouchBarCalendarShowNextEvent", 1000}}, {-2, 0}, {{1, 5}, {2, 0}, {2, 5}}},
        {"row with date",
         {{"PVLTouchBarCalendarShowNextEvent", 1000}, {"PVLTouchBarCalendarShowDate", true}},
         {1, 0},
         {{2, 0}, {2, 0}, {2, 5}}},
        {"row, own radius on all corners",
         {{"PVLTouchBarCalendarShowNextEvent", 1000}, {"PVLTouchBarButtonCornerRadius", 8}},
         {-2, 0},
         {{1, 8}, {2, 0}, {2, 8}}},
        {"row, radius only on the right",
         {{"PVLTouchBarCalendarShowNextEvent", 1000},
          {"PVLTouchBarButtonCornerRadius", 8},
          {"PVLTouchBarApplyCornerRadiusTo", 2}},
         {-2, 0},
         {{1, 5}, {2, 0}, {2, 8}}},
        {"next with date, radius right",
         {{"PVLTouchBarCalendarShowNextEvent", 1},
          {"PVLTouchBarCalendarShowDate", true},
          {"PVLTouchBarApplyCornerRadiusTo", 2},
          {"PVLTouchBarButtonCornerRadius", 7}},
         {0, 0},
         {{2, 7}}},
        {"next with date, radius left",
         {{"PVLTouchBarCalendarShowNextEvent", 1},
          {"PVLTouchBarCalendarShowDate", true},
          {"PVLTouchBarApplyCornerRadiusTo", 1}},
         {1, 0},
         {{0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PVLCalendarTodayButtonWidgetVC& w = todayWidget(c.settings);
        // The marker is -2 because corners() already uses -1 for an unset key.
        if (c.date.first == -2) {
            EXPECT_EQ(w.dateButton(), nullptr);
        } else {
            ASSERT_NE(w.dateButton(), nullptr);
            EXPECT_EQ(corners(w.dateButton()).first, c.date.first);
            // The date part's radius is compared just for corner value 0, where it must be 0. In
            // the {1, 0} cases the corner value alone counts.
            if (c.date.first == 0) {
                EXPECT_EQ(corners(w.dateButton()).second, 0);
            }
            EXPECT_EQ(w.dateButton()->frame(), QRectF(0, 0, 40, 30));
        }
        const QList<PVLTouchBarButton*> items = w.itemButtons();
        ASSERT_EQ(items.size(), c.items.size());
        // With a date part the items start at 41: its 40 points and one point of space.
        double x = c.date.first == -2 ? 0 : 41;
        for (qsizetype i = 0; i < items.size(); ++i) {
            EXPECT_EQ(corners(items[i]).first, c.items[i].first) << i;
            EXPECT_EQ(corners(items[i]).second, c.items[i].second) << i;
            EXPECT_EQ(items[i]->frame().x(), x) << "buttons stand one point apart";
            EXPECT_EQ(items[i]->frame().height(), 30);
            x += items[i]->frame().width() + 1;
        }
        if (c.items.size() == 1) {
            EXPECT_TRUE(items[0]->title().startsWith("Standup")) << items[0]->title().toStdString();
            // The frame is a QRectF, whose right() is x plus width, so it can be compared with the
            // view's width without the one-off of QRect::right().
            EXPECT_EQ(w.view()->width(), items[0]->frame().right()) << "the view ends with the item";
        }
    }
}

TEST_F(CalendarWidgetTest, TodayWidgetPicksTheItemByModeAndKind)
{
    // At 10:30 there is one item of each sort: a running event, an all-day event, an event that
    // has ended and a reminder still to come.
    add(pvlEvent("Running", pvlLocal(2027, 3, 10, 10, 0), pvlLocal(2027, 3, 10, 11, 0)));
    add(pvlAllDayEvent("Holiday", QDate(2027, 3, 10)));
    add(pvlEvent("Early", pvlLocal(2027, 3, 10, 7, 0), pvlLocal(2027, 3, 10, 8, 0)));
    add(pvlReminderDue("Call", pvlLocal(2027, 3, 10, 16, 0), pvlLocal(2027, 3, 10, 16, 0)));
    struct Case
    {
        qint64 mode, kind;
        bool always;
        QStringList titles; // first lines
    };
    // Mode 1 shows a single item, 1000 lists the whole day and 1001 leaves out Early, which ended
    // at 8:00. Kind 1 keeps the timed events and 2 the reminder, while 4 and 7 match nothing here.
    // The "always" flag puts the notice in place of a missing item in mode 1, but mode 0 stays
    // empty even with it.
    const Case cases[] = {
        {1, 0, false, {"Running"}},
        {1, 3, false, {}}, // the timed event is picked, then dropped by the kind
        {1, 3, true, {"No More Events"}},
        {1, 2, false, {"Call"}},
        {1, 7, true, {"No More Events"}},
        {0, 0, true, {}},
        {1000, 0, false, {"Running", "Holiday", "Early", "Call"}},
        {5, 1, false, {"Running", "Early"}},
        {1001, 0, false, {"Running", "Holiday", "Call"}},
        {1001, 1, true, {"Running"}},
        {1000, 4, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " kind " << c.kind << " always " << c.always);
        PVLCalendarTodayButtonWidgetVC& w = todayWidget({{"PVLTouchBarCalendarShowNextEvent", c.mode},
                                                         {"PVLTouchBarCalendarItemsToShow", c.kind},
                                                         {"PVLTouchBarCalendarShowNextEventAlways", c.always}});
        // A title may carry further lines and a "Next: " label. Both are cut off so that the table
        // can hold bare titles. The comparison also checks the order, which is the one the items
        // were added in and not that of their start times.
        QStringList shown;
        for (PVLTouchBarButton* b : w.itemButtons())
            shown << b->title().section('\n', 0, 0).remove(QStringLiteral("Next: "));
        EXPECT_EQ(shown, c.titles);
        // A widget with nothing to show must take no room on the bar.
        if (c.titles.isEmpty()) {
            EXPECT_EQ(w.view()->width(), 0);
        }
    }
}

TEST_F(CalendarWidgetTest, TodayWidgetDatePartCountsTodaysItemsInItsBadge)
{
    PVLCalendarTodayButtonWidgetVC& empty = todayWidget({{"PVLTouchBarCalendarShowDate", true}});
    ASSERT_NE(empty.dateButton(), nullptr);
    auto* badge = empty.dateContainer()->findChild<PVLTouchBarCalendarBadgeView*>();
    ASSERT_NE(badge, nullptr);
    // The title is the day of the month; the weekday stands in the badge view, in German because
    // of the language override.
    EXPECT_EQ(empty.dateButton()->title(), "10");
    EXPECT_EQ(badge->day(), "Mi.");
    EXPECT_EQ(badge->badge(), "") << "no items: the weekday alone";
    EXPECT_EQ(empty.view()->width(), 40);

    // Twelve events starting from 12:00 to 12:11, enough to make the badge show two digits.
    for (int i = 0; i < 12; ++i)
        add(pvlEvent(QString("E%1").arg(i), pvlLocal(2027, 3, 10, 12, i), pvlLocal(2027, 3, 10, 13, i)));
    // Builds a new widget, so the badge view has to be looked up again: empty and badge point into
    // the one just dropped.
    PVLCalendarTodayButtonWidgetVC& full = todayWidget({{"PVLTouchBarCalendarShowDate", true}});
    EXPECT_EQ(full.dateContainer()->findChild<PVLTouchBarCalendarBadgeView*>()->badge(), "12");
}

TEST_F(CalendarWidgetTest, TodayWidgetShowsCalendarTextAsPlainTextAndBadColoursAsGrey)
{
    // A calendar whose colour file did not parse.
    calendars.addCalendar({"odd", "Odd", QColor()});
    // The title looks like markup on purpose. It must come out letter for letter, since calendar
    // text is not the widget's own HTML.
    add(pvlEvent("<html><b>Boss</b></html>", pvlLocal(2027, 3, 10, 11, 0), pvlLocal(2027, 3, 10, 12, 0), "odd"));
    PVLCalendarTodayButtonWidgetVC& w = todayWidget({{"PVLTouchBarCalendarShowNextEvent", 1000},
                                                     {"PVLTouchBarCalendarUseCalendarColor", true},
                                                     {"PVLTouchBarCalendarDisplayFormat", "{eventTitle}"}});
    ASSERT_EQ(w.itemButtons().size(), 1);
    PVLTouchBarButton* b = w.itemButtons().first();
    EXPECT_FALSE(b->hasHTMLTitle());
    EXPECT_EQ(b->title(), "<html><b>Boss</b></html>");
    // An invalid QColor reports 0 for red and blue, so values near 0.23 show that a grey was put
    // in its place. The tolerance covers the rounding of colour channels.
    const QColor shown = b->backgroundColor();
    EXPECT_EQ(shown.alpha(), 255);
    EXPECT_NEAR(shown.redF(), 0.23, 0.01);
    EXPECT_NEAR(shown.blueF(), 0.23, 0.01);
}

TEST_F(CalendarWidgetTest, TodayWidgetFontSizesAndPressRecogniser)
{
    add(pvlEvent("Standup", pvlLocal(2027, 3, 10, 11, 0), pvlLocal(2027, 3, 10, 12, 0)));
    PVLCalendarTodayButtonWidgetVC& w = todayWidget({{"PVLTouchBarCalendarShowNextEvent", 1},
                                                     {"PVLTouchBarButtonFontSizeLine2", 9},
                                                     {"PVLTouchBarButtonTextAlignment", 3}});
    ASSERT_EQ(w.itemButtons().size(), 1);
    // The main font size was not set and comes out as 13, while the size of the second line and
    // the alignment come from the settings.
    const QVariantMap fixed = w.itemButtons().first()->fixedJSON();
    EXPECT_EQ(fixed.value("PVLTouchBarButtonFontSize").toDouble(), 13);
    EXPECT_EQ(fixed.value("PVLTouchBarButtonFontSizeLine2").toDouble(), 9);
    EXPECT_EQ(fixed.value("PVLTouchBarButtonTextAlignment").toLongLong(), 3) << "the setting wins over the 1";

    // A repeating trigger is recognised after its repeat delay; the press goes to the bar.
    row->setRepeatRate(0.2);
    row->setRepeatDelay(1.5);
    // The row's times are changed after the widget was built, so it takes a rebuild for the new
    // button's recogniser to get the delay. The button is fetched again afterwards for the same
    // reason.
    today->rebuild();
    auto* press = w.itemButtons().first()->findChild<PVLTouchBarPressRecognizer*>();
    ASSERT_NE(press, nullptr);
    EXPECT_EQ(press->minimumPressDuration(), 1.5);
    press->pressed(QPointF(5, 5));
    advance(1.5);
    press->released();
    // State 1 is noted when the 1.5 seconds are up and state 2 on release. The filter drops other
    // calls that the recording centre may have noted.
    EXPECT_EQ(calendarEnv.calls.filter("press"), QStringList({"press 1 Next", "press 2 Next"}));
}

TEST_F(CalendarWidgetTest, TodayWidgetRefreshesTwoSecondsAfterTheShownItemEnds)
{
    add(pvlEvent("Meeting", pvlLocal(2027, 3, 10, 10, 0), pvlLocal(2027, 3, 10, 11, 0)));
    add(pvlEvent("Lunch", pvlLocal(2027, 3, 10, 12, 0), pvlLocal(2027, 3, 10, 13, 0)));
    PVLCalendarTodayButtonWidgetVC& w = todayWidget(
        {{"PVLTouchBarCalendarShowNextEvent", 1}, {"PVLTouchBarCalendarDisplayFormat", "{nextLabel} {eventTitle}"}});
    ASSERT_EQ(w.itemButtons().size(), 1);
    EXPECT_EQ(w.itemButtons().first()->title(), "Next: Meeting");

    // From 10:30:00 this advances 1801 seconds, to 11:00:01. The meeting is over by then, but the
    // refresh is due one second later, so the old title must still stand.
    advance(pvlLocal(2027, 3, 10, 11, 0).toSecsSinceEpoch() + 1 - clock.now());
    EXPECT_EQ(w.itemButtons().first()->title(), "Next: Meeting");
    advance(1);
    EXPECT_EQ(w.itemButtons().first()->title(), "Next: Lunch") << "rebuilt at 11:00:02";
}

TEST_F(CalendarWidgetTest, TodayWidgetKeepsOnePendingRefreshAndNoneOnceDropped)
{
    add(pvlEvent("Meeting", pvlLocal(2027, 3, 10, 10, 0), pvlLocal(2027, 3, 10, 11, 0)));
    // Timers that run without the widget, such as the service's own, are counted first, so that
    // the widget's single refresh shows as a difference of one.
    const int others = clock.pendingCount();
    PVLCalendarTodayButtonWidgetVC& w = todayWidget({{"PVLTouchBarCalendarShowNextEvent", 1}});
    // Rebuilds by hand and store updates both schedule a refresh. Each has to replace the pending
    // one; if they piled up, the count below would grow with the loops.
    for (int i = 0; i < 100; ++i)
        w.rebuild();
    for (int i = 0; i < 20; ++i)
        service->eventStoreDidUpdate();
    service->waitForReloads();
    processEvents();
    EXPECT_EQ(clock.pendingCount(), others + 1);
    EXPECT_TRUE(w.pendingRefresh().isValid());
    today.reset();
    EXPECT_EQ(clock.pendingCount(), others) << "a dropped widget leaves no refresh behind";
}

TEST_F(CalendarWidgetTest, TodayWidgetTapsOpenWhereTheSettingsSay)
{
    pvl::CalendarItem meeting = pvlEvent("Meeting", pvlLocal(2027, 3, 10, 11, 0), pvlLocal(2027, 3, 10, 12, 0));
    meeting.url = QUrl::fromLocalFile(homePath() + "/work/meeting.ics");
    // The stored item replaces the local one, so that the URL expected in the table is the one the
    // widget will see.
    meeting = add(meeting);
    // Due today, its alarm yesterday: Fantastical opens it at the due date.
    pvl::CalendarItem call = pvlReminderDue("Call", pvlLocal(2027, 3, 10, 20, 0), pvlLocal(2027, 3, 9, 16, 0));
    call.url = QUrl::fromLocalFile(homePath() + "/tasks/call.ics");
    call = add(call);
    struct Case
    {
        qint64 kind, app;
        QString opened; // URL handed to the desktop; empty: none
        QString editorTitle; // the editor's item; empty: not opened
    };
    // App 0 opens the item in the editor, 1 hands its own file URL to the desktop and 2 a link to
    // its day. The unknown app 9 does nothing at all.
    const Case cases[] = {
        {1, 0, "", "Meeting"},
        {1, 1, meeting.url.toString(), ""},
        {1, 2, "x-fantastical2://show/mini/2027-03-10", ""},
        {1, 9, "", ""},
        {2, 0, "", "Call"},
        {2, 1, call.url.toString(), ""},
        {2, 2, "x-fantastical2://show/mini/2027-03-10", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " app " << c.app);
        // A new service has no editor window, so an editor left open by the previous case can't
        // pass for the result of this one.
        service.reset();
        service = std::make_unique<PVLCalendarService>(calendars, [] { return false; });
        // The desktop keeps its list of opened URLs over the cases, so just the part added after
        // this point is looked at.
        const qsizetype before = desktop.openedURLs().size();
        // Events and reminders have separate app settings. Both get the same value, and the kind
        // decides which of them applies.
        PVLCalendarTodayButtonWidgetVC& w = todayWidget({{"PVLTouchBarCalendarShowNextEvent", 1000},
                                                         {"PVLTouchBarCalendarItemsToShow", c.kind},
                                                         {"PVLTouchBarCalendarDefaultApp", c.app},
                                                         {"PVLTouchBarReminderDefaultApp", c.app}});
        ASSERT_EQ(w.itemButtons().size(), 1);
        w.itemButtons().first()->performClick();
        const QList<QUrl> opened = desktop.openedURLs().mid(before);
        EXPECT_EQ(opened.isEmpty() ? QString() : opened.last().toString(), c.opened);
        EXPECT_EQ(editor() && editor()->currentEvent ? editor()->currentEvent->title : QString(), c.editorTitle);
    }
}

TEST_F(CalendarWidgetTest, TodayWidgetNoticeStartsANewEventOnItsDay)
{
    // The notice has no item and so no file to open, which is why app 1 leads to the editor here
    // just as app 0 does.
    for (const qint64 app : {0, 1, 2}) {
        SCOPED_TRACE(app);
        const qsizetype before = desktop.openedURLs().size();
        PVLCalendarTodayButtonWidgetVC& w = todayWidget({{"PVLTouchBarCalendarShowNextEvent", 1},
                                                         {"PVLTouchBarCalendarShowNextEventAlways", true},
                                                         {"PVLTouchBarCalendarDefaultApp", app}});
        ASSERT_EQ(w.itemButtons().size(), 1);
        EXPECT_EQ(w.itemButtons().first()->title(), "No More Events");
        w.itemButtons().first()->performClick();
        if (app == 2) {
            EXPECT_EQ(desktop.openedURLs().mid(before), QList<QUrl>({QUrl("x-fantastical2://show/mini/2027-03-10")}));
        } else {
            ASSERT_NE(editor(), nullptr);
            // The new event starts at midnight of the day and not at the current 10:30. An empty
            // currentEvent tells a new event from an opened one.
            EXPECT_EQ(editor()->startDate, pvlLocal(2027, 3, 10));
            EXPECT_FALSE(editor()->currentEvent);
        }
    }
}

// ---- the month row

TEST_F(CalendarWidgetTest, MonthRowGroupsWeekendsAndColoursToday)
{
    add(pvlEvent("Standup", pvlLocal(2027, 3, 10, 11, 0), pvlLocal(2027, 3, 10, 12, 0)));
    add(pvlEvent("Party", pvlLocal(2027, 3, 13, 20, 0), pvlLocal(2027, 3, 13, 23, 0)));
    struct Case
    {
        const char* name;
        QDateTime now;
        int month; // shown month (moved to with the arrows from the month of now)
        QList<std::tuple<int, qint64, double>> cells; // day, corners, radius
    };
    // Saturday opens a weekend pair with 1 and Sunday closes it with 2, while a weekday stands by
    // itself with 0. A weekend cut by the month's edge keeps its half: 1 August 2027 is a Sunday
    // and gets 2, 31 July is a Saturday and gets 1.
    const Case cases[] = {
        {"a weekday month, pairs",
         pvlLocal(2027, 3, 10, 10, 30),
         3,
         {{5, 0, 5}, {6, 1, 5}, {7, 2, 5}, {8, 0, 5}, {10, 0, 5}, {31, 0, 5}}},
        {"begins on a Sunday", pvlLocal(2027, 8, 10, 10, 30), 8, {{1, 2, 5}, {2, 0, 5}, {7, 1, 5}, {8, 2, 5}}},
        {"ends on a Saturday", pvlLocal(2027, 7, 10, 10, 30), 7, {{30, 0, 5}, {31, 1, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setNow(c.now);
        PVLCalendarWidgetVC& w = monthWidget({{"PVLTouchBarCalendarWeekendHighlightColor", "10, 20, 30, 255"}});
        ASSERT_EQ(w.currentMonth(), c.month);
        const QList<QWidget*> cells = w.dayCells();
        ASSERT_EQ(cells.size(), QDate(c.now.date().year(), c.month, 1).daysInMonth());
        // Cells one point apart, four more after today on a weekday.
        for (qsizetype i = 0; i < cells.size(); ++i) {
            // Index i is day i + 1, so the gap begins with the cell after today. In March today is
            // Wednesday the 10th, and the 11th stands at 10 * 41 + 4 = 414. On 10 July, a
            // Saturday, there is no gap, because it would split the weekend pair.
            const int gap = i >= c.now.date().day() && c.now.date().dayOfWeek() < 6 ? 4 : 0;
            EXPECT_EQ(cells[i]->geometry(), QRect(int(i) * 41 + gap, 0, 40, 30)) << i;
            EXPECT_EQ(PVLCalendarWidgetVC::dayButtonOf(cells[i])->title(), QString::number(i + 1));
        }
        for (const auto& [day, cornerSide, radius] : c.cells) {
            EXPECT_EQ(corners(dayButton(day)), std::make_pair(cornerSide, radius)) << "day " << day;
            // QDate counts the weekdays from Monday as 1, so 6 and 7 are Saturday and Sunday.
            const bool weekend = QDate(c.now.date().year(), c.month, day).dayOfWeek() >= 6;
            const bool isToday = day == c.now.date().day();
            EXPECT_EQ(dayButton(day)->backgroundColor(),
                      isToday       ? QColor::fromRgbF(0.527f, 0.442f, 1.0f)
                          : weekend ? QColor(10, 20, 30)
                                    : QColor(Qt::black))
                << "day " << day;
        }
        month.reset();
    }
    setNow(pvlLocal(2027, 3, 10, 10, 30));
    PVLCalendarWidgetVC& w = monthWidget({});
    // The list counts from 0, so index 12 is Saturday the 13th with its one event, and index 11 is
    // the 12th, which has none and so an empty badge.
    auto* badge = w.dayCells().value(12)->findChild<PVLTouchBarCalendarBadgeView*>();
    EXPECT_EQ(badge->day(), "Sa.");
    EXPECT_EQ(badge->badge(), "1");
    EXPECT_EQ(w.dayCells().value(11)->findChild<PVLTouchBarCalendarBadgeView*>()->badge(), "");
    EXPECT_EQ(dayButton(13)->backgroundColor(), QColor::fromRgbF(0.23f, 0.23f, 0.23f)) << "the default weekend grey";
}

TEST_F(CalendarWidgetTest, MonthRowNextItemBesideToday)
{
    struct Case
    {
        const char* name;
        QDateTime now;
        qint64 kind;
        bool nextShown;
        std::pair<qint64, double> todayCorners, nextCorners;
        int gap; // after the next-item button
    };
    // On a weekday, today and the next item form a pair with 1 and 2, followed by the 4-point gap.
    // On a Saturday the item stands between Saturday and Sunday, so it has no rounding of its own
    // and one point of space. Without an item to show, today gets its single look back.
    const Case cases[] = {
        {"weekday", pvlLocal(2027, 3, 10, 8, 0), 0, true, {1, 5}, {2, 5}, 4},
        {"Saturday", pvlLocal(2027, 3, 13, 8, 0), 0, true, {1, 5}, {0, 0}, 1},
        {"reminders only, none today", pvlLocal(2027, 3, 10, 8, 0), 2, false, {0, 5}, {}, 0},
        {"kind 4 never", pvlLocal(2027, 3, 10, 8, 0), 4, false, {0, 5}, {}, 0},
    };
    add(pvlEvent("Standup", pvlLocal(2027, 3, 10, 11, 0), pvlLocal(2027, 3, 10, 12, 0)));
    add(pvlEvent("Brunch", pvlLocal(2027, 3, 13, 11, 0), pvlLocal(2027, 3, 13, 12, 0)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setNow(c.now);
        PVLCalendarWidgetVC& w = monthWidget({{"PVLTouchBarCalendarShowNextEvent", true},
                                              {"PVLTouchBarCalendarItemsToShow", c.kind},
                                              {"PVLTouchBarCalendarDisplayFormat", "{eventTitle}"}});
        const int day = c.now.date().day();
        if (day == 13)
            EXPECT_EQ(corners(dayButton(day)), c.todayCorners) << "Saturday opens its group";
        else
            EXPECT_EQ(corners(dayButton(day)), c.todayCorners);
        ASSERT_EQ(w.nextItemButton() != nullptr, c.nextShown);
        if (!c.nextShown) {
            // Day numbers start at 1 and the list at 0, so value(day) is the cell after today and
            // value(day - 1) is today's own.
            EXPECT_EQ(w.dayCells().value(day)->x(), w.dayCells().value(day - 1)->x() + 41 + 4) << "today's gap";
            month.reset();
            continue;
        }
        PVLTouchBarButton* next = w.nextItemButton();
        EXPECT_EQ(next->title(), day == 13 ? "Brunch" : "Standup");
        EXPECT_EQ(corners(next), c.nextCorners);
        // Today's cell and the item beside it must look like one block, so they share the colour
        // as well as the corners.
        EXPECT_EQ(colourOf(next), colourOf(dayButton(day)));
        EXPECT_EQ(next->frame().x(), w.dayCells().value(day - 1)->x() + 41);
        EXPECT_EQ(w.dayCells().value(day)->x(), next->frame().right() + c.gap);
        if (day == 13) {
            EXPECT_EQ(corners(dayButton(14)), std::make_pair(qint64(2), 5.0)) << "Sunday closes the group";
        }
        month.reset();
    }
}

TEST_F(CalendarWidgetTest, MonthNavigationWrapsAndTitlesInTheOverrideLanguage)
{
    setNow(pvlLocal(2027, 1, 10, 10, 0));
    PVLCalendarWidgetVC& w = monthWidget({});
    ASSERT_NE(w.monthButton(), nullptr);
    EXPECT_EQ(w.monthButton()->title(), "Jan.\n2027");
    w.goBackward();
    settle();
    EXPECT_EQ(std::make_pair(w.currentMonth(), w.currentYear()), std::make_pair(12, 2026));
    EXPECT_EQ(w.monthButton()->title(), "Dez.\n2026");
    EXPECT_EQ(w.dayCells().size(), 31);
    // Two steps without waiting between them take December to February while January may still be
    // loading. The late January result must not replace February.
    w.goForward();
    w.goForward();
    settle();
    EXPECT_EQ(std::make_pair(w.currentMonth(), w.currentYear()), std::make_pair(2, 2027));
    EXPECT_EQ(w.dayCells().size(), 28) << "only the last month asked for is shown";
    // Eleven steps from February 2027 end in January 2028, so the year has to change on the way.
    for (int i = 0; i < 11; ++i)
        w.goForward();
    settle();
    EXPECT_EQ(std::make_pair(w.currentMonth(), w.currentYear()), std::make_pair(1, 2028));
    EXPECT_EQ(PVLCalendarWidgetVC::previousMonth(1), 12);
    EXPECT_EQ(PVLCalendarWidgetVC::nextMonth(12), 1);
    // The navigation group: arrows rounded outside, the title square, one point apart.
    const auto group = w.leftContainer()->findChildren<PVLTouchBarButton*>();
    // The two arrows and the month title.
    ASSERT_EQ(group.size(), 3);
    EXPECT_EQ(w.scrollView()->x(), w.leftContainer()->width() + 3);

    // Months that begin on the same weekday (February and March 2027) share no cells.
    month.reset();
    setNow(pvlLocal(2027, 2, 10, 10, 0));
    PVLCalendarWidgetVC& feb = monthWidget({});
    // Kept to compare with the first cell of March. Both months begin on a Monday, so cells looked
    // up by weekday and position alone would be mixed up.
    QWidget* feb1 = feb.dayCells().first();
    feb.goForward();
    settle();
    EXPECT_NE(feb.dayCells().first(), feb1);
    // February's 28 cells stay in the cache next to March's 31, so the count is 59.
    EXPECT_EQ(feb.cachedDayButtonCount(), 28 + 31);
}

TEST_F(CalendarWidgetTest, MonthRowScrollsToToday)
{
    struct Case
    {
        QDateTime now;
        int width;
        double point;
    };
    // The scroll view is the widget's width less the navigation group and 3 points.
    const Case cases[] = {
        {pvlLocal(2027, 3, 3, 9, 0), 900, 2 * 41 - 15},
        {pvlLocal(2027, 3, 1, 9, 0), 900, -15},
    };
    for (const Case& c : cases) {
        setNow(c.now);
        PVLCalendarWidgetVC& w = monthWidget({{"PVLTBWidgetWidth", c.width}});
        // The wanted point is kept as calculated, without limiting it to the scroll range. On the
        // 3rd two cells lie before today, giving 2 * 41 - 15 = 67; on the 1st it is -15.
        EXPECT_EQ(w.scrollPoint(), c.point);
        month.reset();
    }
    // Today beyond the first screen width: today's group ends 15 points before the edge.
    setNow(pvlLocal(2027, 3, 30, 9, 0));
    PVLCalendarWidgetVC& w = monthWidget({{"PVLTBWidgetWidth", 400}});
    const double V = w.scrollView()->viewport()->width();
    // The cell of the 30th begins at 29 * 41 = 1189, and T is 15 points before that, 1174.
    const double T = 29 * 41 - 15;
    // Today's cell ends at 1189 + 40 = 1229, and 15 points more make 1244. That is T + 70, so the
    // scroll point is 1244 less the visible width V.
    EXPECT_EQ(w.scrollPoint(), 40 + (T - V) + 30);
    // The scroll bar takes whole numbers and stops at its maximum, so the wanted point is cut to
    // both before it is compared.
    EXPECT_EQ(w.scrollView()->horizontalScrollBar()->value(),
              std::min(int(w.scrollPoint()), w.scrollView()->horizontalScrollBar()->maximum()));
    EXPECT_GT(w.scrollView()->horizontalScrollBar()->value(), 0);
    // Another month starts at its beginning.
    w.goForward();
    settle();
    EXPECT_EQ(w.scrollPoint(), 0);
}

TEST_F(CalendarWidgetTest, MonthRowScrollsWithTheMouseWheel)
{
    // A month of 41-point days in a 400-point widget: the days past its width are reached
    // with the wheel, one notch after the other, and back.
    setNow(pvlLocal(2027, 3, 1, 9, 0));
    PVLCalendarWidgetVC& w = monthWidget({{"PVLTBWidgetWidth", 400}});
    QScrollBar* bar = w.scrollView()->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const int start = bar->value();
    // Qt reports one wheel notch as an angle of 120, and a negative value means turning towards
    // the user. The event has a vertical delta alone, so the row has to turn it into sideways
    // movement itself.
    const auto turn = [&](int notches) {
        QWidget* at = w.scrollView()->viewport();
        QWheelEvent e(QPointF(10, 10), at->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(at, &e);
    };
    turn(1);
    const int after = bar->value();
    EXPECT_GT(after, start);
    // Far more notches than the month needs, to show that the bar stops at its ends in both
    // directions.
    for (int i = 0; i < 100; ++i)
        turn(1);
    EXPECT_EQ(bar->value(), bar->maximum()) << "the month's last days";
    for (int i = 0; i < 100; ++i)
        turn(-1);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(CalendarWidgetTest, MonthRowRefreshesOncePerItemAndMovesTodayAtMidnight)
{
    const pvl::CalendarItem meeting =
        add(pvlEvent("Meeting", pvlLocal(2027, 3, 10, 10, 0), pvlLocal(2027, 3, 10, 11, 0)));
    PVLCalendarWidgetVC& w = monthWidget({{"PVLTouchBarCalendarShowNextEvent", true}});
    ASSERT_NE(w.nextItemButton(), nullptr);
    ASSERT_TRUE(w.pendingNextEventRefresh().isValid());
    // Redrawing the month again and again before the meeting ends must not add refreshes for the
    // same item.
    for (int i = 0; i < 5; ++i) {
        w.showMonthView();
        settle();
    }
    // Advances to 11:00:02, two seconds after the meeting's end, when the refresh is due.
    advance(pvlLocal(2027, 3, 10, 11, 0).toSecsSinceEpoch() + 2 - clock.now());
    settle();
    EXPECT_EQ(w.nextItemButton(), nullptr) << "the meeting has ended";
    EXPECT_FALSE(w.pendingNextEventRefresh().isValid());
    // The meeting next again (the clock set back): its refresh has fired once already.
    setNow(pvlLocal(2027, 3, 10, 10, 40));
    w.showMonthView();
    settle();
    ASSERT_NE(w.nextItemButton(), nullptr);
    EXPECT_FALSE(w.pendingNextEventRefresh().isValid()) << "one refresh per item";

    // At midnight the 11th becomes today.
    const QColor todayColour = QColor::fromRgbF(0.527f, 0.442f, 1.0f);
    EXPECT_EQ(dayButton(10)->backgroundColor(), todayColour);
    // Advances to 23:59:59, where the 10th must still be today; the next second brings midnight
    // and the redraw.
    advance(pvlLocal(2027, 3, 11, 0, 0).toSecsSinceEpoch() - 1 - clock.now());
    settle();
    EXPECT_EQ(dayButton(10)->backgroundColor(), todayColour);
    advance(1);
    settle();
    // The 10th is a Wednesday, so it falls back to the plain black of a weekday.
    EXPECT_EQ(dayButton(10)->backgroundColor(), QColor(Qt::black));
    EXPECT_EQ(dayButton(11)->backgroundColor(), todayColour);
    EXPECT_TRUE(w.pendingMidnightRedraw().isValid()) << "and again the next night";
    Q_UNUSED(meeting);
}

// ---- the day view

TEST_F(CalendarWidgetTest, DayViewButtonsCornersAndDateTitles)
{
    add(pvlEvent("One", pvlLocal(2027, 3, 10, 8, 0), pvlLocal(2027, 3, 10, 9, 0)));
    add(pvlEvent("Two", pvlLocal(2027, 3, 10, 11, 0), pvlLocal(2027, 3, 10, 12, 0), "home"));
    add(pvlEvent("Three", pvlLocal(2027, 3, 10, 14, 0), pvlLocal(2027, 3, 10, 15, 0)));
    add(pvlEvent("Solo", pvlLocal(2027, 3, 12, 8, 0), pvlLocal(2027, 3, 12, 9, 0)));
    struct Case
    {
        int day;
        QString dateFormat;
        QString dateTitle;
        QList<std::pair<qint64, double>> items;
    };
    // Three items are rounded at the outer ends, with radius 0 for the middle one; a lone item has
    // no corner key, which rounds it on all sides. The empty and the "dd" format come out behind
    // the arrow and the weekday, while "d. MMM" stands as it is.
    const Case cases[] = {
        {10, "", "▲ Mi. 10.03.27", {{1, 5}, {-1, 0}, {2, 5}}},
        {12, "dd", "▲ Fr. 12", {{-1, 5}}},
        {12, "d. MMM", "12. März", {{-1, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dateFormat.toStdString());
        PVLCalendarWidgetVC& w = monthWidget({{"PVLTouchBarCalendarDateFormat", c.dateFormat}});
        dayButton(c.day)->performClick();
        processEvents();
        ASSERT_TRUE(w.dayViewShown());
        EXPECT_TRUE(w.leftContainer()->isHidden());
        ASSERT_NE(w.backToMonthButton(), nullptr);
        EXPECT_EQ(w.backToMonthButton()->title(), c.dateTitle);
        // On other days the button has no colour key, so colourOf() gives an empty string.
        EXPECT_EQ(colourOf(w.backToMonthButton()), c.day == 10 ? w.todayHighlightColor() : QString())
            << "today's colour only on today";
        // ⟨, date, +, ⟩ one point apart from the left; the items from 5 in the scroll area.
        const QList<PVLTouchBarButton*> nav = {w.prevDayButton(), w.backToMonthButton(), w.newEventButton(),
                                               w.nextDayButton()};
        // Runs along the navigation buttons. After the last one it holds the place where the
        // scroll area has to begin.
        double x = 0;
        for (PVLTouchBarButton* b : nav) {
            EXPECT_EQ(b->frame().x(), x);
            x = b->frame().right() + 1;
        }
        EXPECT_TRUE(w.newEventButton()->hasHTMLTitle());
        EXPECT_EQ(w.scrollView()->x(), x);
        const QList<PVLTouchBarButton*> items = w.eventButtons();
        ASSERT_EQ(items.size(), c.items.size());
        double position = 5;
        for (qsizetype i = 0; i < items.size(); ++i) {
            EXPECT_EQ(corners(items[i]).first, c.items[i].first) << i;
            EXPECT_EQ(corners(items[i]).second, c.items[i].second) << i;
            EXPECT_EQ(items[i]->frame().x(), position);
            position = items[i]->frame().right() + 1;
        }
        if (c.day == 10) {
            // The second item belongs to the "home" calendar, which SetUp added in green.
            EXPECT_EQ(items[1]->backgroundColor(), QColor(Qt::green)) << "the item's calendar colour";
        }
        month.reset();
    }
}

TEST_F(CalendarWidgetTest, DayViewNavigationAndNoEvents)
{
    add(pvlEvent("Fools", pvlLocal(2027, 4, 1, 9, 0), pvlLocal(2027, 4, 1, 10, 0)));
    add(pvlEvent("Last", pvlLocal(2027, 3, 31, 9, 0), pvlLocal(2027, 3, 31, 10, 0)));
    PVLCalendarWidgetVC& w = monthWidget({{"PVLTouchBarCalendarDisplayFormat", "{eventTitle}"}});
    w.scrollView()->horizontalScrollBar()->setValue(200);
    // Read back instead of assuming 200, since the scroll bar may have limited the value.
    // Returning to the month has to restore exactly this position.
    const int saved = w.scrollView()->horizontalScrollBar()->value();
    // The last day of March, so that the next step has to leave the loaded month.
    dayButton(31)->performClick();
    processEvents();
    ASSERT_EQ(w.eventButtons().size(), 1);
    EXPECT_EQ(w.eventButtons().first()->title(), "Last");
    // The next day of the month's last day is asked of the service: April the 1st.
    w.nextDayButton()->performClick();
    processEvents();
    EXPECT_EQ(w.shownDay()->dayDate, pvlLocal(2027, 4, 1));
    ASSERT_EQ(w.eventButtons().size(), 1);
    EXPECT_EQ(w.eventButtons().first()->title(), "Fools");
    // Back through the days, across the month's linked days.
    w.prevDayButton()->performClick();
    processEvents();
    w.prevDayButton()->performClick();
    processEvents();
    EXPECT_EQ(w.shownDay()->dayDate, pvlLocal(2027, 3, 30));
    ASSERT_EQ(w.eventButtons().size(), 1);
    EXPECT_EQ(w.eventButtons().first()->title(), "No Events");
    EXPECT_EQ(corners(w.eventButtons().first()), std::make_pair(qint64(-1), 5.0));
    // Its tap starts an event on the day shown.
    w.eventButtons().first()->performClick();
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->startDate, pvlLocal(2027, 3, 30));
    // The date button leads back to the row where it was.
    w.backToMonthButton()->performClick();
    settle();
    EXPECT_FALSE(w.dayViewShown());
    EXPECT_EQ(w.prevDayButton(), nullptr);
    EXPECT_FALSE(w.leftContainer()->isHidden());
    EXPECT_EQ(w.dayCells().size(), 31);
    EXPECT_EQ(w.scrollView()->horizontalScrollBar()->value(), saved);
}

TEST_F(CalendarWidgetTest, DayViewStepsOneCalendarDayAcrossDaylightSaving)
{
    // Opened on today, the day has no links: each step asks the service.
    setNow(pvlLocal(2027, 3, 27, 12, 0));
    add(pvlEvent("Sunday", pvlLocal(2027, 3, 28, 9, 0), pvlLocal(2027, 3, 28, 10, 0)));
    add(pvlEvent("Monday", pvlLocal(2027, 3, 29, 9, 0), pvlLocal(2027, 3, 29, 10, 0)));
    PVLCalendarWidgetVC& w =
        monthWidget({{"PVLTouchBarCalendarTodayView", true}, {"PVLTouchBarCalendarDisplayFormat", "{eventTitle}"}});
    processEvents();
    ASSERT_TRUE(w.dayViewShown());
    EXPECT_EQ(w.shownDay()->dayDate, pvlLocal(2027, 3, 27));
    for (const char* title : {"Sunday", "Monday"}) {
        w.nextDayButton()->performClick();
        processEvents();
        // Adding 24 hours instead of a calendar day would go wrong on the second step: from
        // midnight on the 28th it would reach 01:00 on the 29th. Checking for midnight catches
        // that.
        EXPECT_EQ(w.shownDay()->dayDate.time(), QTime(0, 0));
        ASSERT_EQ(w.eventButtons().size(), 1);
        EXPECT_EQ(w.eventButtons().first()->title(), title);
    }
}

TEST_F(CalendarWidgetTest, DayViewTapsOpenWhereTheSettingsSay)
{
    pvl::CalendarItem meeting = pvlEvent("Meeting", pvlLocal(2027, 3, 12, 11, 0), pvlLocal(2027, 3, 12, 12, 0));
    meeting.url = QUrl::fromLocalFile(homePath() + "/work/meeting.ics");
    meeting = add(meeting);
    PVLCalendarWidgetVC& w = monthWidget({{"PVLTouchBarCalendarDefaultApp", 1}, {"PVLTouchBarCalendarItemsToShow", 1}});
    dayButton(12)->performClick();
    processEvents();
    ASSERT_EQ(w.eventButtons().size(), 1);
    w.eventButtons().first()->performClick();
    // Compares the whole list, so a second URL opened by the same tap would fail as well.
    EXPECT_EQ(desktop.openedURLs(), QList<QUrl>({meeting.url}));
    EXPECT_EQ(editor(), nullptr);
    w.newEventButton()->performClick();
    ASSERT_NE(editor(), nullptr) << "a new event goes to the program's window also with the app 1";
    EXPECT_EQ(editor()->startDate, pvlLocal(2027, 3, 12));
}

} // namespace
